#pragma once

// Heights at world points, outlines at a level and copies of height grids.

#include "geometry/path/path.h"
#include "relief/relief.h"

namespace torlen {

// Bilinear height between cell centres; the edge values continue beyond the grid; a NaN point
// gives NaN.
double sampleHeightGrid(const HeightGrid& grid, Vec2 p);
// Closed outlines in world mm around the cells whose value is at least level, merged into
// clean polygons; cells outside the grid count as level - 1. Each outline is simplified with
// tolerance when it is positive; outlines of fewer than three points are dropped.
PolygonSet gridOutline(const HeightGrid& grid, double level, double tolerance);
HeightGridRef cloneHeightGrid(const HeightGrid& grid);

}  // namespace torlen
