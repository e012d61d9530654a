#pragma once

#include <cstdint>
#include <vector>

#include "geometry/path/path.h"
#include "toolpaths/adaptive/adaptive_grid.h"

namespace torlen {

// Whether the tool can travel straight from a to b through clear cells only, sampled every
// half cell.
bool segmentIsClear(const AdaptiveGrid& grid, Vec2 a, Vec2 b);

// A link from a to b through cleared area: the segment when clear, else the shortest path over
// clear cells pulled tight; empty when there is none. Checks for a stop every 8192 cells taken.
Polyline findLinkPath(AdaptiveGrid& grid, Vec2 a, Vec2 b);

}  // namespace torlen
