#pragma once

#include <cstdint>
#include <vector>

#include "geometry/core/core.h"

namespace torlen {

// Rasters of sample points: cell (i, j) stands for the point origin + cell (i, j)
// and is element j nx + i of cells (row-major, rows going up).
struct ByteGrid {
  std::int64_t nx = 0;
  std::int64_t ny = 0;
  Vec2 origin;
  double cell = 1;
  std::vector<std::uint8_t> cells;
};

struct FloatGrid {
  std::int64_t nx = 0;
  std::int64_t ny = 0;
  Vec2 origin;
  double cell = 1;
  std::vector<float> cells;
};

// The most cells a grid may hold (2^28: 1 GiB of float32).
inline constexpr std::int64_t kMaxGridCells = std::int64_t{1} << 28;

// Grids of nx ny zero cells. A negative size or more than kMaxGridCells cells
// raises ValueError.
ByteGrid newByteGrid(std::int64_t nx, std::int64_t ny, Vec2 origin, double cell);
FloatGrid newFloatGrid(std::int64_t nx, std::int64_t ny, Vec2 origin, double cell);

// Fractional cell coordinates (point - origin) / cell.
Vec2 worldToCell(const ByteGrid& grid, Vec2 point);
Vec2 worldToCell(const FloatGrid& grid, Vec2 point);
// origin + cell (i, j).
Vec2 cellToWorld(const ByteGrid& grid, double i, double j);
Vec2 cellToWorld(const FloatGrid& grid, double i, double j);

// Raises ValueError unless cells holds exactly nx ny elements.
void checkGridShape(std::int64_t nx, std::int64_t ny, std::size_t cellCount);

}  // namespace torlen
