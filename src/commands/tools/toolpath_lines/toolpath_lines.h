#pragma once

// The GPU lines of every toolpath of the document, kept in step with it, and the direction
// arrows near the pointer.

#include <cstdint>
#include <memory>

#include "geometry/core/core.h"
#include "toolpaths/segment_index.h"

namespace torlen {

struct AppState;

struct ToolpathPointHit {
  std::int64_t segment = -1;  // -1 none; a segment of the toolpath's move index
  double t = 0;               // fraction along that segment
  double distance = 0;        // screen px
};

// Brings app.command.toolpathLines and toolpathMeshes in step with the document's toolpaths:
// an entry is rebuilt only when its toolpath is a new object or has new moves or a new colour.
// A dropped entry's mesh is freed at once unless its toolpath is on the keep list, when it waits
// on the deferred list. Clears the toolpath drawing flags.
void refreshToolpathLines(AppState& app);
// Frees the meshes kept past a refresh; after the 3D pass that may still have drawn them.
void releaseDeferredMeshes(AppState& app);
// The move index of toolpath index, built on first use; none for an index out of range.
SegmentIndexPtr toolpathMoveIndex(AppState& app, std::int64_t index);
// The point of toolpath index nearest to worldPoint within 24 px x the UI scale; withZ measures
// in space (the 3D view), else in the x-y plane.
ToolpathPointHit nearestToolpathPoint(AppState& app, std::int64_t index, Vec3 worldPoint,
                                      const Mat4& viewProjection, bool withZ);
// Fills the arrow batch around the hit and draws it; the trailing values go to the arrow
// drawing unchanged.
void drawToolpathArrows(AppState& app, std::int64_t index, const ToolpathPointHit& hit,
                        const Mat4& viewProjection, bool depthTest = false, bool clipBelow = false,
                        double clipZ = 0);

// Pixels per mm at a point through a view-projection into a viewport viewportHeight pixels high.
double viewPixelsPerMm(const Mat4& viewProjection, const Vec3& point, double viewportHeight);
// Arrow length in mm: 1.5 x the tool's diameter (1.5 when that is 1 or less or not a number),
// 4.5 without a tool.
double toolpathArrowLength(const Toolpath& toolpath);
// The arrow size on screen: clamp(pixelsPerMm x length, 8 s, 28 s) for UI scale s.
double toolpathArrowPixels(double pixelsPerMm, double length, double uiScale);

}  // namespace torlen
