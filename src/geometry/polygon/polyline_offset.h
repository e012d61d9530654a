#pragma once

#include <span>
#include <vector>

#include "geometry/path/path.h"
#include "geometry/polygon/polygon_offset.h"

namespace torlen {

// The open polyline moved by distance to the right of its direction of travel,
// cut where it comes closer to the source than the distance and joined again
// across short gaps: pieces of at least 2 points. A distance below 1e-12 in
// size, or a polyline of fewer than 2 distinct points, gives the source alone.
// Its steps are in polyline_offset_steps.h.
std::vector<Polyline> offsetPolyline(std::span<const Vec2> polyline, double distance,
                                     double tolerance, JoinKind kind,
                                     std::span<const CornerJoin> overrides);

}  // namespace torlen
