/*
 * Gives the height of the material at one XY point from its rectangle, its top and an optional
 * height grid.
 */
#include "toolpaths/standing_stock.h"

#include <algorithm>
#include <cmath>

#include "base/constants.h"
#include "relief/height_sampling.h"

namespace torlen {

double standingStockHeight(const HeightGrid* grid, const Rect& limit, double top, Vec2 p) {
  // Comparisons with NaN are false, so the negated test puts a NaN coordinate outside.
  if (!(p.x >= limit.minX && p.x <= limit.maxX && p.y >= limit.minY && p.y <= limit.maxY))
    return -kInf;
  if (!grid || grid->w <= 0 || grid->h <= 0) return top;
  double h = sampleHeightGrid(*grid, p);
  return std::isnan(h) ? top : std::min(h, top);
}

}  // namespace torlen
