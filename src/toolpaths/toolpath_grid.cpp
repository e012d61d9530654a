/*
 * Guards the step from floating-point coordinates to grid indices: it checks a toolpath's
 * coordinates, enlarges a cell until the grid is small enough and turns a coordinate into an
 * index. Range tests are made on doubles before the cast, because casting NaN or a value outside
 * the integer's range is undefined.
 */
#include "toolpaths/toolpath_grid.h"

#include <cmath>

namespace torlen {
namespace {

std::int64_t heldToGrid(double u, std::int64_t count) {
  if (!(u > 0)) return 0;
  if (u >= static_cast<double>(count - 1)) return count - 1;
  return static_cast<std::int64_t>(u);
}

}  // namespace

bool toolpathCoordinatesUsable(const Toolpath& toolpath) {
  // NaN fails the comparison too.
  auto usable = [](double v) { return std::abs(v) <= kFarthestCoordinate; };
  if (!usable(toolpath.homeX) || !usable(toolpath.homeY) || !usable(toolpath.homeZ)) return false;
  for (const Move& move : toolpath.moves) {
    if (!usable(move.x) || !usable(move.y) || !usable(move.z) || !usable(move.cx) ||
        !usable(move.cy)) {
      return false;
    }
  }
  return true;
}

double coarsenedCell(double cell, double width, double height) {
  // From 0.2 mm up to the largest double takes fewer than 1800 steps.
  while ((width / cell) * (height / cell) > kMaxGridPoints) cell *= 1.5;
  // An extent of 1e7 by 0.1 with cell 1 passes the first loop but needs 2e7 points; three steps
  // bring the cell to 3.375.
  while ((std::ceil(width / cell) + 1) * (std::ceil(height / cell) + 1) > 2 * kMaxGridPoints) {
    cell *= 1.5;
  }
  return cell;
}

std::int64_t cellFloor(double coordinate, double origin, double cell, std::int64_t count) {
  return heldToGrid(std::floor((coordinate - origin) / cell), count);
}

std::int64_t cellCeil(double coordinate, double origin, double cell, std::int64_t count) {
  return heldToGrid(std::ceil((coordinate - origin) / cell), count);
}

std::int64_t nearestCell(double coordinate, double origin, double cell, std::int64_t count) {
  double u = std::round((coordinate - origin) / cell);
  // A point less than half a cell before the origin rounds to -0.0, which passes and gets cell 0.
  if (!(u >= 0 && u < static_cast<double>(count))) return -1;
  return static_cast<std::int64_t>(u);
}

}  // namespace torlen
