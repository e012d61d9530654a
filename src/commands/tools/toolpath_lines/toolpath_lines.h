#pragma once

// The GPU lines of every toolpath of the document, kept in step with it, and the direction
// arrows near the pointer.

#include <cstdint>

#include "geometry/core/core.h"

namespace torlen {

struct AppState;

struct ToolpathPointHit {
  std::int64_t segment = -1;  // -1 none
  double t = 0;               // fraction along that move
  double distance = 0;        // screen px
};

// Brings app.command.toolpathLines in step with the document's toolpaths.
void refreshToolpathLines(AppState& app);
// The point of toolpath index nearest to worldPoint within 24 px x the UI scale; withZ measures
// in space (the 3D view), else in the x-y plane.
ToolpathPointHit nearestToolpathPoint(AppState& app, std::int64_t index, Vec3 worldPoint,
                                      const Mat4& viewProjection, bool withZ);
void drawToolpathArrows(AppState& app, std::int64_t index, const ToolpathPointHit& hit,
                        const Mat4& viewProjection);

}  // namespace torlen
