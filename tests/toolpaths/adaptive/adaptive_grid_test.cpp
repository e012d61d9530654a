#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "toolpaths/adaptive/adaptive.h"

namespace torlen {
namespace {

const PolygonSet kBox{{{0, 0}, {20, 0}, {20, 12}, {0, 12}}};

AdaptiveOptions optionsFor(double radius, double stepover) {
  AdaptiveOptions o;
  o.radius = radius;
  o.stepover = stepover;
  o.entryRadiusMax = 0.9 * radius;
  return o;
}

TEST(AdaptiveGrid, CellSizeFollowsRadiusStepoverAndBudget) {
  struct Case {
    double radius, stepover;
    std::int64_t budget;
    double cell;
  };
  const Case cases[] = {{6, 2.4, 0, 0.5}, {6, 1.2, 0, 0.3}, {6, 0.4, 0, 0.25}};
  for (const Case& c : cases) {
    AdaptiveOptions o = optionsFor(c.radius, c.stepover);
    o.cellBudget = c.budget;
    AdaptiveGrid g = buildAdaptiveGrid(kBox, o);
    EXPECT_NEAR(g.cell, c.cell, 1e-12) << c.stepover;
    EXPECT_NEAR(g.radiusCells, c.radius / c.cell, 1e-9);
    EXPECT_TRUE(g.hasInside);
  }
  // A small budget grows the cell by factors of 1.1 until the estimate fits.
  AdaptiveOptions o = optionsFor(6, 2.4);
  o.cellBudget = 500;
  AdaptiveGrid g = buildAdaptiveGrid(kBox, o);
  auto estimate = [&](double cell) { return ((12 + 20) / cell + 9) * ((12 + 12) / cell + 9); };
  EXPECT_LE(estimate(g.cell), 500);
  EXPECT_GT(estimate(g.cell / 1.1), 500);
  double steps = std::log(g.cell / 0.5) / std::log(1.1);
  EXPECT_NEAR(steps, std::round(steps), 1e-6);
  // radiusCells below 3.25: the counting disc has radius 1.
  EXPECT_LT(g.radiusCells, 3.25);
  EXPECT_EQ(g.countRadius, 1);
  ASSERT_EQ(g.rowHalfWidth.size(), 3u);
  EXPECT_EQ(g.rowHalfWidth[0], 0);
  EXPECT_EQ(g.rowHalfWidth[1], 1);
}

TEST(AdaptiveGrid, DegenerateInputGivesAnEmptyGridAndNarrowRegionsNoInside) {
  EXPECT_EQ(buildAdaptiveGrid({}, optionsFor(3, 1)).nx, 0);
  EXPECT_EQ(buildAdaptiveGrid(kBox, optionsFor(1e-6, 1)).nx, 0);
  EXPECT_EQ(buildAdaptiveGrid(kBox, optionsFor(3, 1e-6)).nx, 0);
  EXPECT_EQ(buildAdaptiveGrid(kBox, optionsFor(3, std::nan(""))).nx, 0);
  // A sliver one cell wide: no inside cell, nothing to cut.
  AdaptiveGrid g = buildAdaptiveGrid({{{0, 0}, {20, 0}, {20, 0.3}, {0, 0.3}}}, optionsFor(3, 1));
  EXPECT_GT(g.nx, 0);
  EXPECT_FALSE(g.hasInside);
  EXPECT_EQ(g.remaining, 0);
  EXPECT_EQ(nearestFrontierCell(g, {10, 0}), -1);
  EXPECT_EQ(nearestClearCell(g, {10, 0}), -1);
}

TEST(AdaptiveGrid, CountsStayInStepWithCutsAndNeverGoBelowZero) {
  AdaptiveGrid g = buildAdaptiveGrid(kBox, optionsFor(3, 1.2));
  std::int64_t start = g.remaining;
  EXPECT_GT(start, 0);
  // Before any cut no inside cell is clear, so there is no frontier.
  EXPECT_EQ(nearestFrontierCell(g, {10, 6}), -1);
  EXPECT_EQ(nearestFrontierByFlood(g, nearestClearCell(g, {10, 6})), -1);
  double full = engagementAt(g, {10, 6});
  EXPECT_NEAR(full, std::numbers::pi * g.radiusCells * g.radiusCells, 0.03 * full);
  cutDisc(g, {10, 6});
  std::int64_t after = g.remaining;
  EXPECT_LT(after, start);
  // Only the rim's partly cut cells remain under the tool.
  EXPECT_LT(engagementAt(g, {10, 6}), 0.15 * full);
  auto state = g.state;
  cutDisc(g, {10, 6});
  EXPECT_EQ(g.remaining, after);
  EXPECT_EQ(g.state, state);
  // uncutNear matches a direct count of the uncut targets in every counting disc.
  const std::int64_t R = g.countRadius;
  for (std::int64_t iy = 0; iy < g.ny; iy += 7)
    for (std::int64_t ix = 0; ix < g.nx; ix += 5) {
      int n = 0;
      for (std::int64_t k = -R; k <= R; ++k)
        for (std::int64_t x = ix - g.rowHalfWidth[k + R]; x <= ix + g.rowHalfWidth[k + R]; ++x) {
          std::int64_t y = iy + k;
          if (x < 0 || y < 0 || x >= g.nx || y >= g.ny) continue;
          std::int64_t j = x + y * g.nx;
          n += g.target[j] && g.state[j] >= 128;
        }
      ASSERT_EQ(g.uncutNear[ix + iy * g.nx], n) << ix << ' ' << iy;
    }
  // The disc's centre is now clear and a frontier lies at the rim of the cleared disc.
  EXPECT_TRUE(isClearCell(g, cellNearest(g, {10, 6})));
  std::int64_t f = nearestFrontierByFlood(g, nearestClearCell(g, {10, 6}));
  ASSERT_GE(f, 0);
  EXPECT_TRUE(isFrontierCell(g, f));
  EXPECT_EQ(nearestFrontierCell(g, cellCentre(g, f)), f);
  // Cutting everything ends at zero.
  for (double y = 0; y <= 12; y += 0.5)
    for (double x = 0; x <= 20; x += 0.5) cutDisc(g, {x, y});
  EXPECT_EQ(g.remaining, 0);
  EXPECT_EQ(nearestFrontierCell(g, {10, 6}), -1);
}

TEST(AdaptiveGrid, FarAndNonFinitePointsAreOffTheGrid) {
  AdaptiveGrid g = buildAdaptiveGrid(kBox, optionsFor(3, 1.2));
  cutDisc(g, {10, 6});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (Vec2 p : {Vec2{1e300, 6}, Vec2{10, -1e300}, Vec2{nan, 6}, Vec2{10, nan}, Vec2{inf, inf},
                 Vec2{-9.3e18, 6}, Vec2{9.3e18 * g.cell, 6}}) {
    EXPECT_EQ(cellNearest(g, p), -1);
    EXPECT_EQ(nearestClearCell(g, p), -1);
    EXPECT_FALSE(isInsideAt(g, p));
    EXPECT_EQ(engagementAt(g, p), 0);
    EXPECT_FALSE(discTouchesMaterial(g, p, 4));
    std::int64_t before = g.remaining;
    cutDisc(g, p);
    EXPECT_EQ(g.remaining, before);
    EXPECT_FALSE(segmentIsClear(g, {10, 6}, p));
    EXPECT_TRUE(findLinkPath(g, {10, 6}, p).empty());
  }
  // A point in the last column or row is never inside; one of the first inside cells is.
  Vec2 corner = cellCentre(g, g.nx * g.ny - 1);
  EXPECT_FALSE(isInsideAt(g, corner));
  EXPECT_FALSE(isInsideAt(g, {corner.x, 6}));
  EXPECT_FALSE(isInsideAt(g, {10, corner.y}));
  EXPECT_TRUE(isInsideAt(g, {10, 6}));
  EXPECT_FALSE(isInsideAt(g, {10, 0.01}));  // closer to the wall than a cell
}

TEST(AdaptiveGrid, MaterialHonoursLimitExcludedAndFilter) {
  AdaptiveOptions o = optionsFor(3, 1.2);
  o.limitRect = {0, 0, 10, 12};
  o.excluded = {{{12, 0}, {20, 0}, {20, 12}, {12, 12}}};
  o.materialFilter = [](Vec2 p) { return p.y < 6; };
  AdaptiveGrid g = buildAdaptiveGrid(kBox, o);
  for (std::int64_t i = 0; i < g.nx * g.ny; ++i) {
    Vec2 c = cellCentre(g, i);
    bool expect = c.x >= 0 && c.x <= 10 && c.y >= 0 && c.y <= 12 && c.y < 6;
    ASSERT_EQ(g.material[i], expect) << c.x << ' ' << c.y;
    if (g.target[i]) {
      ASSERT_TRUE(g.material[i]);
    }
  }
  // An empty limit rectangle is not in force.
  o = optionsFor(3, 1.2);
  o.limitRect = {5, 5, 5, 9};
  AdaptiveGrid all = buildAdaptiveGrid(kBox, o);
  EXPECT_TRUE(all.material[cellNearest(all, {15, 3})]);
}

TEST(AdaptiveGrid, ChainStartKeepsTheMaterialOnTheRequiredSide) {
  // Material above a straight cleared band: climb (material on the right) travels in -x along
  // the band's top edge, so it starts at the right-hand end; conventional at the left-hand end.
  for (bool climb : {true, false}) {
    AdaptiveGrid g = buildAdaptiveGrid({{{0, 0}, {30, 0}, {30, 20}, {0, 20}}}, optionsFor(3, 1.2));
    for (double x = 0; x <= 30; x += 0.25) cutDisc(g, {x, 2});
    std::int64_t f = nearestFrontierCell(g, {15, 8});
    ASSERT_GE(f, 0);
    Vec2 grad = engagementGradient(g, f);
    EXPECT_GT(grad.y, 0.9);
    Vec2 s = cellCentre(g, chooseChainStart(g, f, climb, {15, 8}));
    if (climb)
      EXPECT_GT(s.x, 24) << s.x;
    else
      EXPECT_LT(s.x, 6) << s.x;
  }
}

}  // namespace
}  // namespace torlen
