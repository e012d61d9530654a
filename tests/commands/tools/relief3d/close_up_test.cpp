#include "commands/tools/relief3d/close_up.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/constants.h"

namespace torlen {
namespace {

// A 1000 x 500 grid of 1 mm cells from (0, 0).
CloseUpGrid gridFor(const Rect& r, double wanted, std::int64_t budget = kCloseUpCellBudget,
                    Vec2 origin = {0, 0}, double cell = 1) {
  return closeUpGrid(r, wanted, origin, cell, 1000, 500, budget);
}

TEST(CloseUpGridTest, TheRangeHasAMarginAndTheLevelFallsUntilTheBudgetFits) {
  // 10..20 mm grows by 1 mm each side: cells 9..21.
  const CloseUpGrid g = gridFor({10, 10, 20, 20}, 0.25);
  ASSERT_TRUE(g.valid);
  EXPECT_EQ(g.x0, 9);
  EXPECT_EQ(g.x1, 21);
  EXPECT_EQ(g.level, 2);
  EXPECT_EQ(g.cols, 12 * 4);
  EXPECT_EQ(g.rows, 12 * 4);
  EXPECT_DOUBLE_EQ(g.cell, 0.25);
  EXPECT_DOUBLE_EQ(g.origin.x, 9);
  // 12 x 12 cells at level 2 are 2304 cells: a budget of 2000 drops to level 1.
  EXPECT_EQ(gridFor({10, 10, 20, 20}, 0.25, 2000).level, 1);
  EXPECT_FALSE(gridFor({10, 10, 20, 20}, 0.25, 500).valid);
  // A wanted cell just finer than the relief's still asks for level 1.
  EXPECT_EQ(gridFor({10, 10, 20, 20}, 0.8).level, 1);
  // The range is clipped to the grid.
  const CloseUpGrid edge = gridFor({-50, 490, 5, 600}, 0.5);
  ASSERT_TRUE(edge.valid);
  EXPECT_EQ(edge.x0, 0);
  EXPECT_EQ(edge.y1, 500);
}

TEST(CloseUpGridTest, FarFinerWantedCellsAndBadBoundsNeverOverflow) {
  // A wanted cell 2^60 times finer than the grid's starts no higher than a level that can fit.
  const CloseUpGrid tiny = gridFor({10, 10, 10.5, 10.5}, std::ldexp(1.0, -60));
  ASSERT_TRUE(tiny.valid);
  EXPECT_LE(tiny.level, 11);
  EXPECT_LE(tiny.cols * tiny.rows, kCloseUpCellBudget);
  EXPECT_GT(tiny.cols, 0);
  struct Case {
    Rect r;
    double wanted, cell;
    Vec2 origin;
  } cases[] = {
      {{}, 0.5, 1, {0, 0}},                        // empty rectangle
      {{10, 10, 20, 20}, kInf, 1, {0, 0}},         // no wanted cell
      {{10, 10, 20, 20}, 0, 1, {0, 0}},            // zero wanted cell
      {{10, 10, 20, 20}, kNaN, 1, {0, 0}},         // NaN wanted cell
      {{kNaN, 10, 20, 20}, 0.5, 1, {0, 0}},        // NaN bound
      {{10, 10, kInf, 20}, 0.5, 1, {0, 0}},        // infinite bound
      {{10, 10, 20, 20}, 0.5, 1, {kNaN, 0}},       // NaN grid origin
      {{10, 10, 20, 20}, 0.5, kNaN, {0, 0}},       // NaN grid cell
      {{10, 10, 20, 20}, 1e-300, 1e-320, {0, 0}},  // denormal grid cell
      {{2000, 10, 3000, 20}, 0.5, 1, {0, 0}},      // wholly past the grid
  };
  for (const Case& c : cases) {
    const CloseUpGrid g = gridFor(c.r, c.wanted, kCloseUpCellBudget, c.origin, c.cell);
    EXPECT_EQ(g.level, 0) << c.r.minX << " " << c.wanted << " " << c.cell;
    EXPECT_LE(g.cols * g.rows, kCloseUpCellBudget);
  }
}

}  // namespace
}  // namespace torlen
