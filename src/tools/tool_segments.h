#pragma once

#include <cstdint>
#include <vector>

#include "geometry/core/core.h"
#include "toolpaths/toolpath.h"

namespace torlen {

// A straight piece of a toolpath's cutting moves, work coordinates in mm.
struct ToolSegment {
  Vec3 start;
  Vec3 end;
  std::int64_t move = 0;  // index of the move it comes from
};

// The feed, plunge and arc moves of a toolpath whose tool undercuts, as
// straight segments from the home position on; arcs in pieces of at most
// π/32 of sweep, at least 2. Rapids and vertical feeds give none; an arc that
// ends where it starts is a full circle. A move with a non-finite coordinate
// (or starting from one) gives none.
std::vector<ToolSegment> toolpathSegments(const Toolpath& toolpath);
// The segments along which the top of the tool's lowest blade stays more
// than 0.001 below topZ; all of them when topZ is +infinity.
std::vector<ToolSegment> segmentsBelow(const Toolpath& toolpath, double topZ);

}  // namespace torlen
