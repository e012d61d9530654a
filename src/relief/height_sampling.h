#pragma once

// Heights at world points and copies of height grids.

#include "relief/relief.h"

namespace torlen {

// Bilinear height between cell centres; the edge values continue beyond the grid; a NaN point
// gives NaN.
double sampleHeightGrid(const HeightGrid& grid, Vec2 p);
HeightGridRef cloneHeightGrid(const HeightGrid& grid);

}  // namespace torlen
