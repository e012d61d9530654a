/*
 * Drives optimizeCutOrder and cutOrderCost over small hand-built toolpaths and compares moves,
 * linkRegion and seconds before and after. Most tests start from layeredSquares, whose cuts run
 * layer by layer, so a change to square-by-square order is easy to see. Where order matters, the
 * moves are replayed from toolpathHome and each descent that is not a rapid counts as one cut. The
 * last test also needs worker and stop state, set before the call and cleared after it.
 */
#include "toolpaths/cutorder/cut_order.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "toolpaths/cutorder/straight_runs.h"
#include "toolpaths/machining_time.h"
#include "toolpaths/progress.h"
#include "toolpaths/toolpath_fixtures.h"

namespace torlen {
namespace {

CutOrderOptions allOff() {
  CutOrderOptions o;
  o.stayDown = o.lowLifts = o.areaFirst = o.partsFirst = o.rapidDown = o.mergeLines = o.fitArcs =
      false;
  return o;
}

// Two depth passes of three separate squares, all first passes then all second passes.
ToolpathPtr layeredSquares(ToolPtr tool) {
  ToolpathPtr tp = newToolpath("P", "Profile", std::move(tool));
  for (double depth : {1.0, 2.0}) {
    for (double x : {0.0, 30.0, 60.0}) test::addShapeCut(*tp, {{x, 0}, 6}, depth);
  }
  // The region and the 99 are markers: a finished pass empties linkRegion and recomputes seconds,
  // while a refused one must leave both as they are.
  tp->linkRegion = {{{-5, -5}, {5, -5}, {5, 5}}};
  tp->seconds = 99;
  return tp;
}

TEST(CutOrderOptions, DefaultsAllOnWithGap2) {
  CutOrderOptions o = defaultCutOrderOptions();
  EXPECT_TRUE(o.stayDown && o.lowLifts && o.areaFirst && o.partsFirst && o.rapidDown &&
              o.mergeLines && o.fitArcs);
  EXPECT_EQ(o.gap, 2.0);
}

TEST(OptimizeCutOrder, UntouchedCases) {
  // The toolpath is taken by value, so the pass works on a copy and the caller's moves can serve
  // several checks.
  auto untouched = [](Toolpath tp, const CutOrderOptions& options) {
    std::string before = test::dumpMoves(tp);
    std::size_t region = tp.linkRegion.size();
    double seconds = tp.seconds;
    optimizeCutOrder(tp, options, 0);
    // Moves are compared as text because a NaN coordinate is unequal even to itself; seconds needs
    // the isnan test for the same reason.
    return test::dumpMoves(tp) == before && tp.linkRegion.size() == region &&
           (tp.seconds == seconds || (std::isnan(seconds) && std::isnan(tp.seconds)));
  };
  ToolpathPtr squares = layeredSquares(test::endMill(3));
  EXPECT_TRUE(untouched(*squares, allOff()));
  ToolpathPtr toolless = layeredSquares(nullptr);
  EXPECT_TRUE(untouched(*toolless, defaultCutOrderOptions()));
  ToolpathPtr single = newToolpath("P", "Profile", test::endMill(3));
  addFeed(*single, 1, 1, -1, 0);
  single->seconds = 5;
  EXPECT_TRUE(untouched(*single, defaultCutOrderOptions()));
  ToolpathPtr nan = layeredSquares(test::endMill(3));
  // One non-finite coordinate is enough to make the pass leave the whole toolpath alone, even with
  // every switch on.
  nan->moves[4].x = NAN;
  EXPECT_TRUE(untouched(*nan, defaultCutOrderOptions()));
  nan->moves[4].x = INFINITY;
  EXPECT_TRUE(untouched(*nan, defaultCutOrderOptions()));
  // Shows that the helper can fail: the same squares that passed with all switches off do change
  // with the defaults.
  EXPECT_FALSE(untouched(*squares, defaultCutOrderOptions()));
  CutOrderOptions areaOnly = allOff();
  areaOnly.areaFirst = true;  // a switch the pass does not act on still lets it finish
  ToolpathPtr area = layeredSquares(test::endMill(3));
  optimizeCutOrder(*area, areaOnly, 0);
  EXPECT_TRUE(area->linkRegion.empty());
  EXPECT_DOUBLE_EQ(area->seconds, toolpathSeconds(*area, 3000));
}

TEST(OptimizeCutOrder, FinishesSquareBySquare) {
  ToolpathPtr tp = layeredSquares(test::endMill(3));
  Toolpath before = *tp;
  double costBefore = cutOrderCost(before);
  optimizeCutOrder(*tp, defaultCutOrderOptions(), 0);
  EXPECT_TRUE(tp->linkRegion.empty());
  EXPECT_DOUBLE_EQ(tp->seconds, toolpathSeconds(*tp, 3000));
  EXPECT_LT(cutOrderCost(*tp), costBefore);
  // Each square's second pass follows its first: the squares are visited in the order 0, 30, 60,
  // each with its two depths.
  std::vector<std::pair<double, double>> cuts;  // (x of the square, depth) per plunge or feed down
  // The position must follow rapids too, since a descent is judged against the end of the move
  // before it.
  Vec3 at = toolpathHome(*tp);
  for (const Move& m : tp->moves) {
    // Rounding to the nearest multiple of 30 names the square: x = 33 gives 1.1, then 1, then 30.
    if (m.kind != mkRapid && m.z < at.z - 1e-9) cuts.push_back({std::round(m.x / 30) * 30, m.z});
    at = moveEnd(m);
  }
  ASSERT_EQ(cuts.size(), 6u);
  EXPECT_EQ(cuts, (std::vector<std::pair<double, double>>{
                      {0, -1}, {0, -2}, {30, -1}, {30, -2}, {60, -1}, {60, -2}}));
}

TEST(OptimizeCutOrder, KeepCutOrderAndLasers) {
  ToolpathPtr kept = layeredSquares(test::endMill(3));
  kept->keepCutOrder = true;
  optimizeCutOrder(*kept, defaultCutOrderOptions(), 0);
  std::vector<double> depths;
  Vec3 at = toolpathHome(*kept);
  for (const Move& m : kept->moves) {
    if (m.kind != mkRapid && m.z < at.z - 1e-9) depths.push_back(m.z);
    at = moveEnd(m);
  }
  // Without keepCutOrder the same squares alternate -1, -2, as the test above expects.
  EXPECT_EQ(depths, (std::vector<double>{-1, -1, -1, -2, -2, -2}));

  // A laser: straight runs merged, nothing else.
  ToolpathPtr laser = newToolpath("L", "Laser Cut", newTool("Laser", tkLaser, 0.2));
  laser->homeZ = 0;
  for (double x : {30.0, 0.0, 60.0}) {
    addRapid(*laser, x, 0, 0);
    for (int i = 1; i <= 10; ++i) addFeed(*laser, x + i, 0, 0, 900);  // collinear
    for (int i = 1; i <= 40; ++i) {
      double a = 3.14159265358979 * i / 40;
      // The arc is centred on x + 15 with radius 5, so it starts where the straight run ends, at x
      // + 10, and finishes at x + 20.
      addFeed(*laser, x + 10 + 5 - 5 * std::cos(a), 5 * std::sin(a), 0, 900);  // a half circle
    }
  }
  Toolpath before = *laser;
  optimizeCutOrder(*laser, defaultCutOrderOptions(), 0);
  Toolpath merged = before;
  mergeStraightRuns(merged);
  EXPECT_EQ(laser->moves, merged.moves);
  for (const Move& m : laser->moves) EXPECT_TRUE(m.kind == mkRapid || m.kind == mkFeed);
  EXPECT_EQ(laser->moves[0], before.moves[0]);  // no reordering
}

TEST(OptimizeCutOrder, CostCountsRetracts) {
  ToolpathPtr tp = newToolpath("P", "Profile", test::endMill(3));
  tp->tool->feedRate = 600;
  tp->homeZ = 5;
  addRapid(*tp, 0, 0, 10);  // from safe height: no retract
  addPlunge(*tp, 0, 0, -1, 600);
  addRapid(*tp, 0, 0, 5);  // a retract
  // This stops 2e-6 below the safe height of 5, just outside the 1e-6 tolerance, so the next rapid
  // starts low and counts.
  addFeed(*tp, 0, 0, 4.999998, 600);
  addRapid(*tp, 0, 0, 5 - 1e-6);  // ends at safe height - 1e-6: a retract
  // Each of the two retracts adds 1 to the machining time.
  EXPECT_DOUBLE_EQ(cutOrderCost(*tp), toolpathSeconds(*tp, 3000) + 2);
  EXPECT_DOUBLE_EQ(tp->seconds, toolpathSeconds(*tp, 3000));
}

TEST(OptimizeCutOrder, ReportsProgressInTheCallersRangeAndStops) {
  std::thread([] {
    markOpWorker();
    setOpStop(false);
    ToolpathPtr tp = layeredSquares(test::endMill(3));
    {
      OpSubRange range(0.5, 0.75);
      optimizeCutOrder(*tp, defaultCutOrderOptions(), 0);
    }
    // Progress is read in thousandths, so the end of the caller's range, 0.75, reads as 750.
    EXPECT_EQ(takeOpProgress(), 750);
    ToolpathPtr stopped = layeredSquares(test::endMill(3));
    std::string before = test::dumpMoves(*stopped);
    setOpStop(true);
    EXPECT_THROW(optimizeCutOrder(*stopped, defaultCutOrderOptions(), 0), OpStopped);
    setOpStop(false);
    EXPECT_EQ(test::dumpMoves(*stopped), before);
    // The throw must also unwind any progress range the pass had opened.
    EXPECT_EQ(currentOpRange().start, 0);
  }).join();
}

}  // namespace
}  // namespace torlen
