#include <gtest/gtest.h>

#include <cmath>

#include "relief/relief.h"
#include "toolpaths/params/params.h"

namespace torlen {
namespace {

TEST(CutSetup, RestTestSamplesTheStockBelowTheSurface) {
  // 4 x 4 cells of 1 mm: heights -1 on the left half, NaN in one cell, 2 (above the cap) right.
  HeightGridRef grid = newHeightGrid(4, 4, {0, 0}, 1.0, -1.0f);
  for (int y = 0; y < 4; ++y)
    for (int x = 2; x < 4; ++x) grid->data[y * 4 + x] = 2.0f;
  grid->data[0] = std::nanf("");
  CutSetup setup;
  setRestMaterial(setup, grid, Rect{0, 0, 4, 4});
  EXPECT_TRUE(setup.restActive);
  CutSetup copy = copyCutSetup(setup);
  EXPECT_EQ(grid.use_count(), 3);  // the closure's reference counted up
  struct Case {
    Vec2 p;
    double z;
    bool inside;
  };
  const Case cases[] = {
      {{1.0, 2.5}, -1.5, true},   // below the stock
      {{1.0, 2.5}, -0.5, false},  // above it
      {{3.5, 2.5}, -0.1, true},   // stock above the surface counts as the surface
      {{3.5, 2.5}, 0.5, false},  {{4.0, 4.0}, -5, true},  // on the rectangle's bound
      {{4.01, 2}, -5, false},                             // outside it
  };
  for (const Case& c : cases)
    EXPECT_EQ(copy.inMaterial(c.p, c.z), c.inside) << c.p.x << ", " << c.p.y << " z " << c.z;
  CutSetup moved = std::move(copy);
  EXPECT_EQ(grid.use_count(), 3);
  EXPECT_FALSE(CutSetup().restActive);
}

}  // namespace
}  // namespace torlen
