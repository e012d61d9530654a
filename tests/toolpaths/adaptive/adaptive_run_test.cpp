#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "base/errors.h"
#include "toolpaths/adaptive/adaptive.h"
#include "toolpaths/adaptive/adaptive_run_steps.h"
#include "toolpaths/pocket/pocket_fixtures.h"
#include "toolpaths/progress.h"

namespace torlen {
namespace {

AdaptiveOptions runOptionsFor(double radius, double stepover, bool climb = true) {
  AdaptiveOptions o;
  o.radius = radius;
  o.stepover = stepover;
  o.climb = climb;
  o.entryRadiusMax = 0.9 * radius;
  return o;
}

TEST(AdaptiveRun, CyclicRunsWrapAroundTheRing) {
  struct Case {
    std::vector<bool> flags;
    bool value;
    std::vector<std::pair<std::int64_t, std::int64_t>> runs;
  };
  const Case cases[] = {
      {{1, 1, 0, 0, 1, 0, 1}, true, {{4, 1}, {6, 3}}},
      {{1, 1, 0, 0, 1, 0, 1}, false, {{2, 2}, {5, 1}}},
      {{0, 1, 1, 0}, true, {{1, 2}}},
      {{1, 1, 1}, true, {}},
      {{0, 0}, true, {}},
      {{}, true, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(cyclicRuns(c.flags, c.value), c.runs);
}

TEST(AdaptiveRun, DegenerateAndFullyExcludedRegionsGiveNothing) {
  const PolygonSet box{{{0, 0}, {30, 0}, {30, 20}, {0, 20}}};
  EXPECT_TRUE(adaptiveClear({}, runOptionsFor(3, 1.2), {0, 0}).passes.empty());
  EXPECT_TRUE(adaptiveClear(box, runOptionsFor(0, 1.2), {0, 0}).walls.empty());
  AdaptiveOptions o = runOptionsFor(3, 1.2);
  o.excluded = {{{-10, -10}, {40, -10}, {40, 30}, {-10, 30}}};
  AdaptiveResult r = adaptiveClear(box, o, {0, 0});
  EXPECT_TRUE(r.passes.empty());
  EXPECT_TRUE(r.walls.empty());
  // Too narrow for an inside cell: walls only.
  AdaptiveResult thin =
      adaptiveClear({{{0, 0}, {30, 0}, {30, 0.2}, {0, 0.2}}}, runOptionsFor(3, 1.2), {0, 0});
  EXPECT_TRUE(thin.passes.empty());
  EXPECT_EQ(thin.walls.size(), 1u);
}

TEST(AdaptiveRun, ClearsARectangleStartingWithAHelix) {
  const PolygonSet box{{{0, 0}, {30, 0}, {30, 20}, {0, 20}}};
  for (bool climb : {true, false}) {
    AdaptiveResult r = adaptiveClear(box, runOptionsFor(3, 1.2, climb), {-50, -50});
    ASSERT_FALSE(r.passes.empty());
    EXPECT_EQ(r.passes[0].kind, pkHelix);
    EXPECT_NEAR(r.passes[0].entryCentre.y, 10, 0.3);  // a deepest cell
    EXPECT_TRUE(r.passes[0].entryCentre.x >= 9.7 && r.passes[0].entryCentre.x <= 20.3);
    EXPECT_NEAR(r.passes[0].entryRadius, 2.7, 1e-9);  // 0.9 of the radius
    ASSERT_EQ(r.walls.size(), 1u);
    EXPECT_TRUE(r.walls[0].closed);
    EXPECT_EQ(r.walls[0].points, box[0]);
    for (const AdaptivePass& p : r.passes) {
      EXPECT_EQ(p.kind == pkRetract, p.link.empty());
      for (Vec2 q : p.points) ASSERT_TRUE(q.x > 0 && q.x < 30 && q.y > 0 && q.y < 20);
    }
  }
}

TEST(AdaptiveRun, NarrowSeedGetsAPlungeEntry) {
  // A strip 1.6 mm wide: its deepest cell is too close to the wall for a helix.
  const PolygonSet strip{{{0, 0}, {40, 0}, {40, 1.6}, {0, 1.6}}};
  AdaptiveResult r = adaptiveClear(strip, runOptionsFor(3, 1.2), {0, 0});
  ASSERT_FALSE(r.passes.empty());
  EXPECT_EQ(r.passes[0].kind, pkHelix);
  EXPECT_EQ(r.passes[0].entryRadius, 0);
  // Partly cut rim cells are no material to cut: passes do not shuttle along the cleared strip
  // (about 200,000 points when they count).
  std::size_t points = 0;
  for (const AdaptivePass& p : r.passes) points += p.points.size();
  EXPECT_LT(points, 2000u);
}

TEST(AdaptiveRun, WallsFollowOnlyThePartsWithMaterial) {
  const PolygonSet box{{{0, 0}, {40, 0}, {40, 20}, {0, 20}}};
  AdaptiveOptions o = runOptionsFor(2, 1);
  // Material only right of x = 25: an open wall along that part, reaching half a radius (1 mm)
  // at most into the empty stretch on either side.
  o.limitRect = {25, -10, 60, 30};
  std::vector<WallPass> walls = wallPasses(buildAdaptiveGrid(box, o), box, o.radius);
  ASSERT_EQ(walls.size(), 1u);
  EXPECT_FALSE(walls[0].closed);
  for (Vec2 p : walls[0].points) EXPECT_GE(p.x, 25 - 2 - 1 - 1.01);
  EXPECT_NEAR(walls[0].points.front().y, 0, 1e-9);  // starts on the bottom edge, anticlockwise
  EXPECT_NEAR(walls[0].points.back().y, 20, 1e-9);
  // A gap shorter than four radii is bridged: one closed wall.
  o.limitRect = {};
  o.excluded = {{{18, 8}, {22, 8}, {22, 30}, {18, 30}}};
  walls = wallPasses(buildAdaptiveGrid(box, o), box, o.radius);
  ASSERT_EQ(walls.size(), 1u);
  EXPECT_TRUE(walls[0].closed);
  // A wide gap is not.
  o.excluded = {{{10, 8}, {30, 8}, {30, 30}, {10, 30}}};
  walls = wallPasses(buildAdaptiveGrid(box, o), box, o.radius);
  ASSERT_EQ(walls.size(), 1u);
  EXPECT_FALSE(walls[0].closed);
}

TEST(AdaptiveRun, TracedPassEndsAfterAirAndIsCutBack) {
  const PolygonSet box{{{0, 0}, {30, 0}, {30, 20}, {0, 20}}};
  AdaptiveOptions o = runOptionsFor(3, 1.2);
  // Material in a band below y = 6 only: a pass heading east along it runs out at x = 15.
  o.limitRect = {-10, -10, 15, 6};
  AdaptiveGrid g = buildAdaptiveGrid(box, o);
  Polyline points;
  traceAdaptivePass(g, o, {4, 9}, 0, std::max(0.25 * o.radius, 1.5 * g.cell), points);
  ASSERT_GE(points.size(), 2u);
  EXPECT_LT(points.back().x, 15 + o.radius + 1);
  // The last point kept still removed material.
  AdaptiveGrid fresh = buildAdaptiveGrid(box, o);
  for (std::size_t i = 0; i + 1 < points.size(); ++i) cutDisc(fresh, points[i]);
  EXPECT_GT(engagementAt(fresh, points.back()), 0);
}

TEST(AdaptiveRun, LimitsAndStopsNeverEndTheRunInSilence) {
  const PolygonSet box{{{0, 0}, {30, 0}, {30, 20}, {0, 20}}};
  try {
    adaptiveClearWithin(box, runOptionsFor(3, 1.2), {0, 0}, 3);
    FAIL();
  } catch (const ValueError& e) {
    EXPECT_EQ(std::string(e.what()), "stepover 1.2 mm: more than 3 adaptive passes");
  }
  EXPECT_FALSE(adaptiveClearWithin(box, runOptionsFor(3, 1.2), {0, 0}, 100000).passes.empty());
  // A run whose last iteration leaves nothing to cut is whole.
  AdaptiveOptions rest = runOptionsFor(3, 1.2);
  rest.excluded = {{{-10, -10}, {40, -10}, {40, 30}, {-10, 30}}};
  EXPECT_TRUE(adaptiveClearWithin(box, rest, {0, 0}, 1).passes.empty());
  std::thread([&] {
    markOpWorker();
    setOpStop(true);
    EXPECT_THROW(adaptiveClear(box, runOptionsFor(3, 1.2), {0, 0}), OpStopped);
    setOpStop(false);
  }).join();
}

}  // namespace
}  // namespace torlen
