#pragma once

#include <cstdint>
#include <vector>

#include "geometry/path/path.h"
#include "geometry/polygon/polygon.h"

namespace torlen {

// The smallest stepover a clearing takes (mm).
inline constexpr double kMinStepover = 1e-6;
// Offset levels of one region at most; the clearing fails beyond them.
inline constexpr std::int64_t kMaxOffsetLevels = 10000;
// Raster rows of one region at most.
inline constexpr std::int64_t kMaxRasterRows = 100000;

// Raises ValueError unless the stepover is a finite number above kMinStepover.
void checkStepover(double stepover);

// levels[0] is the region (non-zero rule), levels[k] the region offset inwards by k steps with
// arc tolerance tol, for as long as the offset is not empty. Raises ValueError naming the step
// when it is not a valid stepover or when more than limit levels would be needed; checks for a
// stop request once per level.
std::vector<PolygonSet> offsetLevels(const PolygonSet& region, double step, double tol,
                                     std::int64_t limit);

// One row of a raster: the parts of its line inside the region, in order along it.
using RasterRow = std::vector<LineSegment>;

// Rows spacing apart at angle degrees across the region's bounds, from the right of the
// direction to its left, spaced from the centre of the bounds; empty
// rows are left out. Raises ValueError naming the spacing when it is not a valid stepover or
// when more than kMaxRasterRows rows would be needed; checks for a stop request once per row.
std::vector<RasterRow> rasterRows(const PolygonSet& region, double spacing, double angle);

// The parts of segment a-b inside the region (non-zero rule), in order from a; the pieces
// between neighbouring crossings with the region's edges whose middles lie inside.
std::vector<LineSegment> clipLineToRegion(const PolygonSet& region, Vec2 a, Vec2 b);

}  // namespace torlen
