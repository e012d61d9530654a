#pragma once

// Pointing at the relief in the 3D view and sculpting one component with brush strokes: the
// pointer ray marched through the height field, evenly spaced dabs, one undo step a stroke.

#include <cstdint>

#include "geometry/core/core.h"
#include "relief/relief.h"
#include "simulation/scene/camera.h"

namespace torlen {

struct AppState;

struct ReliefPick {
  bool hit = false;
  Vec2 point;
};

struct ReliefPointerPick {
  ComponentRef component;
  Vec2 point;
  double z = 0;  // the relief surface's z at the point, work coordinates
};

// Steps of a relief march at most; a finer cell lengthens the step instead.
inline constexpr std::int64_t kMaxReliefMarchSteps = std::int64_t{1} << 20;

// The only selected component when exactly one is selected, it is in the live relief and is not
// a group; none otherwise.
ComponentRef singleSelectedComponent(AppState& app);
// The first crossing of the ray with the grid drawn at zOffset, bilinear between cell centres;
// no hit past the grid, above the horizon, or for a grid cell that is not finite and above 0.
ReliefPick marchReliefRay(const HeightGrid& grid, double zOffset, const Ray& ray);
// The same with the grid's value range already known.
ReliefPick marchReliefRay(const HeightGrid& grid, double zOffset, const Ray& ray, double zmin,
                          double zmax);
// The point of the live relief under the view pixel (x, y).
ReliefPick pickReliefPoint(AppState& app, double x, double y);
// The point, its surface z and the component under the view pixel.
ReliefPointerPick pickReliefUnderPointer(AppState& app, double x, double y);
// One dab of the brush; the cells it changed join the dirty rectangle the 3D view uploads.
void sculptDabAt(AppState& app, Component& component, Vec2 point, Vec2 motion);
// The press (starting) or a drag frame of a stroke at the relief point.
void sculptStroke(AppState& app, Vec2 point, bool starting);
// The release: the dirty cells are uploaded and the whole surface rebuilt in the next frame.
void finishSculptStroke(AppState& app);

// Sees every dab of a stroke, point and motion; tests put a recorder here.
using SculptDabObserver = void (*)(Vec2 point, Vec2 motion);
void setSculptDabObserver(SculptDabObserver observer);

}  // namespace torlen
