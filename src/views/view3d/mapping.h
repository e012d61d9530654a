#pragma once

// The 3D view's mappings of work points to screen pixels (on the stock-top plane, or on the
// live relief where there is one) and the pointer's way back onto the material. A mapping holds
// a copy of the frame's camera: it is used within the frame that built it and released with
// destroyViewMapping.

#include "commands/tools/pick/pick.h"
#include "geometry/core/core.h"

namespace torlen {

struct AppState;

struct OrbitCamera;

// Pixels per mm at p; NaN and 1e-6 or less count as 1e-6.
double pixelsPerMmAt3D(const OrbitCamera& camera, Vec3 p);

// A pointer on the material: not ok (the point (0, 0)) for a level ray or one that meets the
// plane behind the eye.
struct PointerPoint {
  bool ok = false;
  Vec2 point;  // work mm
};

// Work points on the stock top; view in window pixels, its origin added to every point.
ViewMapping stockTopMapping(AppState& app, const UiRect& view);
// Work points on the live relief as the view draws it, else on the stock top; segments are
// straight in 3D between their ends.
ViewMapping surfaceMapping(AppState& app, const UiRect& view);
// The height the surface mapping lifts p to.
double surfaceZ(AppState& app, Vec2 p);

// x, y relative to the view: the pointer on the stock top, each coordinate rounded to the grid
// while snapGrid is on with a spacing above 0 (halves away from zero).
PointerPoint snappedStockTopPoint(AppState& app, double x, double y);
// pointer in window pixels: the pointer on the stock top, unsnapped.
PointerPoint stockTopPointAt(AppState& app, const UiRect& view, Vec2 pointer);
// pointer in window pixels: the relief under it, else the plane the relief stands on (the stock
// top without a relief surface).
PointerPoint surfacePointAt(AppState& app, const UiRect& view, Vec2 pointer);

}  // namespace torlen
