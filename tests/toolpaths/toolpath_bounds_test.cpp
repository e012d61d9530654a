/*
 * Checks the box around a toolpath's cutting moves, and how far cuts go below a floor height and
 * are raised back to it. Each toolpath is built move by move from its home point, so a first cut
 * starts at home and that point counts as cut. Rapids add nothing to either measure. The depth can
 * be answered from a lowest cut stored on the toolpath, which holds only while the revision, move
 * count and home height stored with it still match.
 */
#include "toolpaths/toolpath_bounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "toolpaths/toolpath_fixtures.h"

namespace torlen {
namespace {

TEST(CutBounds, EmptyAndRapidOnly) {
  ToolpathPtr tp = newToolpath("P", "Profile", test::endMill(6));
  Box3 box = toolpathCutBounds(*tp);
  // With nothing cut the box is inverted, minimum above maximum, so callers can tell it from a box
  // around a single point.
  EXPECT_GT(box.minX, box.maxX);
  addRapid(*tp, 5, 5, 5);
  box = toolpathCutBounds(*tp);
  EXPECT_EQ(box.minX, INFINITY);
  EXPECT_EQ(box.maxZ, -INFINITY);
}

TEST(CutBounds, FullCircleBoundsTheWholeCircle) {
  ToolpathPtr tp = newToolpath("P", "Profile", test::endMill(6));
  addRapid(*tp, 10, 0, 5);
  addPlunge(*tp, 10, 0, -1, 0);
  // The arc ends where it starts, so its end points alone would give minX 10. The other three
  // extremes must come from the circle of radius 10 itself.
  addArc(*tp, {10, 0, -1}, {0, 0}, 1, 0);
  Box3 box = toolpathCutBounds(*tp);
  EXPECT_DOUBLE_EQ(box.minX, -10);
  EXPECT_DOUBLE_EQ(box.maxX, 10);
  EXPECT_DOUBLE_EQ(box.minY, -10);
  EXPECT_DOUBLE_EQ(box.maxY, 10);
  EXPECT_EQ(box.minZ, -1);
  EXPECT_EQ(box.maxZ, 5);  // the plunge starts at 5
}

// The bounds equal those of a dense linearisation of the same moves (within its sag).
TEST(CutBounds, MatchDenseLinearisation) {
  std::mt19937 rng(17);
  for (int round = 0; round < 20; ++round) {
    ToolpathPtr tp = test::randomToolpath(rng, 60);
    Box3 box = toolpathCutBounds(*tp);
    Box3 dense = emptyBox3();
    Vec3 previous = toolpathHome(*tp);
    for (const Move& m : linearizedMoves(*tp, 1e-6)) {
      // A rapid's own points are left out, but its end still becomes previous and counts once a
      // cut starts there.
      if (m.kind != mkRapid) {
        for (Vec3 p : {previous, moveEnd(m)}) {
          dense.minX = std::min(dense.minX, p.x);
          dense.minY = std::min(dense.minY, p.y);
          dense.minZ = std::min(dense.minZ, p.z);
          dense.maxX = std::max(dense.maxX, p.x);
          dense.maxY = std::max(dense.maxY, p.y);
          dense.maxZ = std::max(dense.maxZ, p.z);
        }
      }
      previous = moveEnd(m);
    }
    EXPECT_NEAR(box.minX, dense.minX, 1e-5);
    EXPECT_NEAR(box.minY, dense.minY, 1e-5);
    EXPECT_NEAR(box.maxX, dense.maxX, 1e-5);
    EXPECT_NEAR(box.maxY, dense.maxY, 1e-5);
    // Z runs linearly along a helix, so its extremes lie at move ends and match exactly, while X
    // and Y can bulge between chord ends.
    EXPECT_EQ(box.minZ, dense.minZ);
    EXPECT_EQ(box.maxZ, dense.maxZ);
    // The box holds every dense point.
    EXPECT_LE(box.minX, dense.minX);
    EXPECT_GE(box.maxX, dense.maxX);
  }
}

TEST(CutBounds, NaNCoordinatesAreSkipped) {
  ToolpathPtr tp = newToolpath("P", "Profile", test::endMill(6));
  tp->homeZ = 0;
  addFeed(*tp, 1, 2, -1, 0);
  // NaN is skipped per coordinate, not per move: X is dropped here, yet Y 3 and Z -2 still widen
  // the box.
  addFeed(*tp, NAN, 3, -2, 0);
  addArc(*tp, {NAN, NAN, -2}, {0, 0}, 1, 0);
  Box3 box = toolpathCutBounds(*tp);
  EXPECT_EQ(box.minX, 0);
  EXPECT_EQ(box.maxX, 1);
  EXPECT_EQ(box.maxY, 3);
  EXPECT_EQ(box.minZ, -2);
}

TEST(FloorClamp, RaisesMovesBelowTheFloorExceptForLasers) {
  ToolpathPtr tp = newToolpath("P", "Profile", test::endMill(6));
  EXPECT_EQ(depthBelowFloor(*tp, -18), 0);
  addRapid(*tp, 0, 0, 5);
  addPlunge(*tp, 0, 0, -18.5, 0);
  addFeed(*tp, 10, 0, -18.25, 0);
  addFeed(*tp, 10, 10, -17, 0);
  // The depth is floor minus lowest cut, as a positive number: -18 - (-18.5) = 0.5.
  EXPECT_DOUBLE_EQ(depthBelowFloor(*tp, -18), 0.5);
  EXPECT_EQ(depthBelowFloor(*tp, -18.5), 0);
  EXPECT_EQ(depthBelowFloor(*tp, -18.5 + 5e-7), 0);  // less than 1e-6 below
  EXPECT_TRUE(clampToolpathFloor(*tp, -18));
  EXPECT_EQ(tp->moves[1].z, -18);
  EXPECT_EQ(tp->moves[2].z, -18);
  EXPECT_EQ(tp->moves[3].z, -17);
  // The return value tells whether a move was changed, so a second clamp to the same floor gives
  // false.
  EXPECT_FALSE(clampToolpathFloor(*tp, -18));
  EXPECT_EQ(depthBelowFloor(*tp, -18), 0);

  ToolpathPtr laser = newToolpath("L", "Laser Cut", newTool("Laser", tkLaser, 0.1));
  addFeed(*laser, 0, 0, -20, 0);
  EXPECT_TRUE(isLaserToolpath(*laser));
  EXPECT_FALSE(isLaserToolpath(*tp));
  EXPECT_FALSE(clampToolpathFloor(*laser, -18));
  EXPECT_EQ(laser->moves[0].z, -20);
  EXPECT_EQ(depthBelowFloor(*laser, -18), 0);
}

TEST(FloorClamp, DepthCountsTheStartOfTheFirstCutAndSkipsNaN) {
  ToolpathPtr tp = newToolpath("P", "Profile", test::endMill(6));
  tp->homeZ = -3;
  addFeed(*tp, 1, 1, NAN, 0);
  // The feed's end has no usable Z, so the home height it starts from decides: -2 - (-3) = 1.
  EXPECT_DOUBLE_EQ(depthBelowFloor(*tp, -2), 1);
  ToolpathPtr rapids = newToolpath("P", "Profile", test::endMill(6));
  addRapid(*rapids, 0, 0, -30);
  EXPECT_EQ(depthBelowFloor(*rapids, -2), 0);
}

TEST(FloorClamp, TheRecordedLowestCutServesOnlyTheMovesItWasFoundFor) {
  ToolpathPtr tp = newToolpath("P", "Profile", test::endMill(6));
  addRapid(*tp, 0, 0, 5);
  addFeed(*tp, 10, 0, -19, 0);
  touchToolpathMoves(*tp);
  recordLowestCut(*tp);
  EXPECT_DOUBLE_EQ(tp->lowestCut.z, -19);
  EXPECT_DOUBLE_EQ(depthBelowFloor(*tp, -18), 1);
  // The record is what is read while it belongs to the moves...
  tp->lowestCut.z = -20;
  // The moves still reach only -19, which a scan would report as 1. The answer 2 can come only
  // from the planted -20.
  EXPECT_DOUBLE_EQ(depthBelowFloor(*tp, -18), 2);
  // ...and not once they change, their count changes or the home height does.
  touchToolpathMoves(*tp);
  EXPECT_DOUBLE_EQ(depthBelowFloor(*tp, -18), 1);
  recordLowestCut(*tp);
  tp->lowestCut.z = -20;
  // The third move is shallower than -19, so a fresh scan still gives 1 and a stale record would
  // show as 2.
  addFeed(*tp, 10, 10, -18.5, 0);
  EXPECT_DOUBLE_EQ(depthBelowFloor(*tp, -18), 1);
  tp->lowestCut = {tp->movesRevision, tp->moves.size(), tp->homeZ, -20};
  tp->homeZ = 0;
  EXPECT_DOUBLE_EQ(depthBelowFloor(*tp, -18), 1);
}

TEST(ProjectedOrRested, EitherFlag) {
  ToolpathPtr tp = newToolpath("P", "Profile", nullptr);
  EXPECT_FALSE(isProjectedOrRested(*tp));
  tp->rested = true;
  EXPECT_TRUE(isProjectedOrRested(*tp));
  EXPECT_FALSE(isLaserToolpath(*tp));
}

}  // namespace
}  // namespace torlen
