#pragma once

#include "geometry/core/core.h"

namespace torlen {

struct HeightGrid;

// The height of the stock that earlier toolpaths leave standing at p: -infinity outside limit
// (its bounds inside; a NaN point outside), top without a grid or over a grid of no cells, else
// the smaller of top and the grid's bilinear height, a NaN height counting as top.
double standingStockHeight(const HeightGrid* grid, const Rect& limit, double top, Vec2 p);

}  // namespace torlen
