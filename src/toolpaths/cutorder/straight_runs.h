#pragma once

#include <span>
#include <vector>

#include "geometry/core/core.h"
#include "toolpaths/toolpath.h"

namespace torlen {

// Ramer-Douglas-Peucker in 3D: true for the points to keep. The ends are kept; with
// keepReversals also every inner point where the direction turns back by more than 90 degrees.
// An inner point is kept when it lies further than the tolerance from the segment of its
// stretch (the first of equally far points wins).
std::vector<bool> simplifyPolyline3(std::span<const Vec3> points, double tolerance,
                                    bool keepReversals);

// The points simplifyPolyline3 keeps without reversals, in their order.
std::vector<Vec3> simplifyPolyline3d(std::span<const Vec3> points, double tolerance);

// Runs of mkFeed moves of one feed and power without dwell, cut down to the moves whose end
// points simplifyPolyline3 keeps at 0.002 mm; the kept moves are unchanged.
void mergeStraightRuns(Toolpath& toolpath);

}  // namespace torlen
