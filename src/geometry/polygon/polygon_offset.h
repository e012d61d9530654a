#pragma once

#include <cstdint>
#include <span>

#include "geometry/path/path.h"

namespace torlen {

// How a corner on the outer side of an offset is filled.
enum JoinKind : std::uint8_t {
  jkRound = 0,  // arc of radius abs(distance) round the corner; any value but 1 and 2 acts so
  jkMiter = 1,  // offset lines extended to their crossing, when within 4 abs(distance); else bevel
  jkBevel = 2,  // straight line between the two offset points
};

// Per-corner override: a corner within 0.0001 of p (squared distance at most
// 1e-8) takes kind; the first matching entry wins.
struct CornerJoin {
  Vec2 p;
  JoinKind kind = jkRound;
};

// The set's boundaries moved by distance to the right of their direction of
// travel (outer rings anticlockwise grow for distance > 0), with the given
// corner joins, merged by the positive union at scale 10000; rings that come
// out closer to the input than the distance are dropped and the rest are
// simplified within 0.4 tolerance. A distance below 1e-12 in size gives the
// input merged the same way. Its steps are in polygon_offset_steps.h.
PolygonSet offsetPolygons(const PolygonSet& set, double distance, double tolerance, JoinKind kind,
                          std::span<const CornerJoin> overrides);

}  // namespace torlen
