/*
 * Reads heights between cell centres, traces outlines at a level and copies grids, leaving the
 * source grid unchanged throughout.
 */
#include "relief/height_sampling.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "geometry/fit/fit.h"
#include "relief/samplers.h"

namespace torlen {

double sampleHeightGrid(const HeightGrid& grid, Vec2 p) {
  double fx = (p.x - grid.ox) / grid.cell - 0.5;
  double fy = (p.y - grid.oy) / grid.cell - 0.5;
  // NaN has to leave here, because clamp would pass it on and its conversion to an integer is
  // undefined.
  if (std::isnan(fx) || std::isnan(fy)) return std::numeric_limits<double>::quiet_NaN();
  // Beyond the grid both neighbours are the edge cell, so clamping the fraction one cell past
  // the edge changes nothing and keeps the conversion to an integer defined.
  fx = std::clamp(fx, -1.0, static_cast<double>(grid.w));
  fy = std::clamp(fy, -1.0, static_cast<double>(grid.h));
  const double fi = std::floor(fx);
  const double fj = std::floor(fy);
  const double tx = fx - fi;
  const double ty = fy - fj;
  const auto i = static_cast<std::int64_t>(fi);
  const auto j = static_cast<std::int64_t>(fj);
  // Each neighbour is clamped by itself. In a grid four cells wide, fx = 3.5 gives i = 3 and tx =
  // 0.5, and both i0 and i1 are 3, so the edge height comes out whatever tx is.
  const std::int64_t i0 = std::clamp<std::int64_t>(i, 0, grid.w - 1);
  const std::int64_t i1 = std::clamp<std::int64_t>(i + 1, 0, grid.w - 1);
  const std::int64_t j0 = std::clamp<std::int64_t>(j, 0, grid.h - 1);
  const std::int64_t j1 = std::clamp<std::int64_t>(j + 1, 0, grid.h - 1);
  const auto v = [&](std::int64_t a, std::int64_t b) {
    return static_cast<double>(grid.data[static_cast<std::size_t>(a + b * grid.w)]);
  };
  return (v(i0, j0) * (1 - tx) + v(i1, j0) * tx) * (1 - ty) +
         (v(i0, j1) * (1 - tx) + v(i1, j1) * tx) * ty;
}

PolygonSet gridOutline(const HeightGrid& grid, double level, double tolerance) {
  const auto value = [&grid](std::int64_t col, std::int64_t row) {
    return gridCellValue(grid, col, row);
  };
  return traceContours(grid.w, grid.h, value, {grid.ox, grid.oy}, grid.cell, level, tolerance,
                       true);
}

// The copy owns its cell data, so writing to it does not reach the original.
HeightGridRef cloneHeightGrid(const HeightGrid& grid) { return std::make_shared<HeightGrid>(grid); }

}  // namespace torlen
