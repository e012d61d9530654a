#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "geometry/path/path.h"

namespace torlen {

// pointInPolygons(rings, q) for every query point q (1 inside, 0 outside),
// with the very same answers, boundary rule and rounding included, in
// O((edges + queries) log edges) rather than edges times queries. A
// horizontal sweep keeps the edges whose half-open y-range holds the sweep
// line; an edge far enough to the right of a query counts without its cross
// product being formed (that product cannot round to the wrong sign there),
// and only the edges near the query are evaluated as the single-point rule
// does. Exact while no coordinate difference or product overflows or
// underflows (the range of predicates.h).
std::vector<std::uint8_t> pointsInPolygons(std::span<const Polyline> rings,
                                           std::span<const Vec2> queries);

}  // namespace torlen
