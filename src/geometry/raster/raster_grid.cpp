/*
 * Makes zero-filled grids and converts between drawing points and fractional cell coordinates.
 * Both makers and checkGridShape go through one size check, so a bad size throws ValueError before
 * storage is allocated or a length compared.
 */
#include "geometry/raster/raster_grid.h"

#include <string>

#include "base/errors.h"

namespace torlen {
namespace {

// Returns the product once it is known to fit the limit. With nx = 3 the largest ny accepted is
// 268435456 / 3 = 89478485 in integer division, and 3 * 89478485 = 268435455 stays within it. A
// zero side gives 0 cells and skips the division.
std::int64_t checkedCellCount(std::int64_t nx, std::int64_t ny) {
  if (nx < 0 || ny < 0) throw ValueError("grid size must not be negative");
  // Dividing first keeps the test free of overflow.
  if (nx != 0 && ny > kMaxGridCells / nx) {
    throw ValueError("grid of " + std::to_string(nx) + " x " + std::to_string(ny) +
                     " cells is too large (at most " + std::to_string(kMaxGridCells) + ")");
  }
  return nx * ny;
}

}  // namespace

ByteGrid newByteGrid(std::int64_t nx, std::int64_t ny, Vec2 origin, double cell) {
  std::int64_t count = checkedCellCount(nx, ny);
  return {nx, ny, origin, cell, std::vector<std::uint8_t>(static_cast<std::size_t>(count), 0)};
}

FloatGrid newFloatGrid(std::int64_t nx, std::int64_t ny, Vec2 origin, double cell) {
  std::int64_t count = checkedCellCount(nx, ny);
  return {nx, ny, origin, cell, std::vector<float>(static_cast<std::size_t>(count), 0.0f)};
}

Vec2 worldToCell(const ByteGrid& grid, Vec2 point) { return (point - grid.origin) / grid.cell; }
Vec2 worldToCell(const FloatGrid& grid, Vec2 point) { return (point - grid.origin) / grid.cell; }
Vec2 cellToWorld(const ByteGrid& grid, double i, double j) {
  return grid.origin + grid.cell * Vec2{i, j};
}
Vec2 cellToWorld(const FloatGrid& grid, double i, double j) {
  return grid.origin + grid.cell * Vec2{i, j};
}

void checkGridShape(std::int64_t nx, std::int64_t ny, std::size_t cellCount) {
  std::int64_t count = checkedCellCount(nx, ny);
  // The count cannot be negative here, so the cast to an unsigned size keeps its value.
  if (static_cast<std::size_t>(count) != cellCount) {
    throw ValueError("grid holds " + std::to_string(cellCount) + " cells, not " +
                     std::to_string(nx) + " x " + std::to_string(ny));
  }
}

}  // namespace torlen
