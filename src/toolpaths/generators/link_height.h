#pragma once

#include <utility>
#include <vector>

#include "geometry/core/core.h"

namespace torlen {

struct SegmentGrid;

// What a V-Carve toolpath knows when it asks whether a link may stay in the cut.
struct LinkContext {
  double margin = 0.01;  // the setup tolerance
  double tipRadius = 0;
  double halfAngle = 0;                         // radians
  std::vector<std::pair<Vec2, Vec2>> boundary;  // segments of the design
  // The same segments indexed, measured instead of scanning boundary when set.
  const SegmentGrid* grid = nullptr;
  double step = 0.1;      // sampling step of the carve
  double carveTop = 0;    // topZ - startDepth
  double lowLiftZ = 2;    // topZ + max(gap, 0)
  double plungeRate = 1;  // mm/min, at least 1
  double feedRate = 1;    // mm/min, at least 1
};

// The height at which the tool may travel straight from a to b inside the carve, keeping the
// usable clearance from every boundary segment, or +infinity when it must retract (too close to
// the boundary, above the carve top, or slower than a retract plus one second).
double linkHeight(Vec3 a, Vec3 b, double depthLimit, const LinkContext& ctx);

}  // namespace torlen
