/*
 * Checks how grids are created, placed in the world and limited in size. A cell index maps to
 * origin + index * cell, and worldToCell inverts that without rounding or clamping, so fractional
 * and negative indices are valid.
 */
#include "geometry/raster/raster_grid.h"

#include <gtest/gtest.h>

#include "base/errors.h"
#include "support/error_text.h"

namespace torlen {
namespace {

TEST(RasterGrid, MadeZeroWithTheirPlacement) {
  ByteGrid b = newByteGrid(3, 2, {1, 2}, 0.5);
  EXPECT_EQ(b.cells, (std::vector<std::uint8_t>(6, 0)));
  FloatGrid f = newFloatGrid(0, 7, {0, 0}, 1);
  EXPECT_TRUE(f.cells.empty());

  EXPECT_EQ(cellToWorld(b, 2, 1), (Vec2{2, 2.5}));
  EXPECT_EQ(worldToCell(b, {2.25, 3}), (Vec2{2.5, 2}));
  FloatGrid g = newFloatGrid(1, 1, {-4, 8}, 2);
  EXPECT_EQ(cellToWorld(g, -1, 0.5), (Vec2{-6, 9}));
  EXPECT_EQ(worldToCell(g, {-6, 9}), (Vec2{-1, 0.5}));
}

TEST(RasterGrid, SizesFromOutsideAreBounded) {
  struct Case {
    std::int64_t nx, ny;
  };
  // A plain nx * ny check would miss the overflowing pairs: 2^40 * 2^40 wraps to 0 in 64 bits.
  const Case bad[] = {
      {-1, 4},
      {4, -1},
      {kMaxGridCells, 2},
      {std::int64_t{1} << 40, std::int64_t{1} << 40},  // product overflows int64
      {INT64_MAX, INT64_MAX},
  };
  for (const Case& c : bad) {
    EXPECT_THROW(newByteGrid(c.nx, c.ny, {}, 1), ValueError) << c.nx << " x " << c.ny;
    EXPECT_THROW(newFloatGrid(c.nx, c.ny, {}, 1), ValueError) << c.nx << " x " << c.ny;
  }
  // The limit is on the product, so a long side with no rows passes.
  EXPECT_NO_THROW(newByteGrid(kMaxGridCells, 0, {}, 1));
  EXPECT_EQ(test::valueErrorOf([] { newByteGrid(100000, 100000, {}, 1); }),
            "grid of 100000 x 100000 cells is too large (at most 268435456)");
}

}  // namespace
}  // namespace torlen
