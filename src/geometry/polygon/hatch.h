#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "geometry/path/path.h"

namespace torlen {

struct LineSegment {
  Vec2 a;
  Vec2 b;
};

// Parallel fill lines in direction angle, spacing apart, on the offsets
// k * spacing from origin along the left normal, each cut to the inside of
// the rings by the even-odd rule. A non-empty clip limits the offsets to
// those that can meet it; at most maxLines offsets are tried.
std::vector<LineSegment> hatchLines(std::span<const Polyline> rings, double spacing, double angle,
                                    Vec2 origin, const Rect& clip, std::int64_t maxLines);

}  // namespace torlen
