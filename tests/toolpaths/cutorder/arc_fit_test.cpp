/*
 * Checks that runs of short feeds become arc moves without leaving the path they replace.
 * Toolpaths are built feed by feed, changed in place by fitArcMoves and read back for kind,
 * centre, sweep, feed and level, or for the places where a run has to break. The last test applies
 * mergeStraightRuns before the fitting, keeps a copy of each stage and measures the drift between
 * them. An arc move holds its end and centre but not its start, so the checks carry the start
 * along from home or from the previous move.
 */
#include "toolpaths/cutorder/arc_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>

#include "base/constants.h"
#include "support/ngc_writer.h"
#include "support/rs274.h"
#include "toolpaths/cutorder/straight_runs.h"
#include "toolpaths/toolpath_fixtures.h"

namespace torlen {
namespace {

// A level run of feeds around the circle from angle 0 through the sweep, in steps.
ToolpathPtr circleRun(double radius, double sweep, int steps) {
  ToolpathPtr tp = newToolpath("P", "Profile", test::endMill(3));
  // Home lies on the circle at angle 0 and at cutting level, so the first feed already follows the
  // circle. The loop therefore starts at step 1, and a negative sweep runs clockwise.
  tp->homeX = radius;
  tp->homeZ = -1;
  for (int i = 1; i <= steps; ++i) {
    double a = sweep * i / steps;
    addFeed(*tp, radius * std::cos(a), radius * std::sin(a), -1, 700);
  }
  return tp;
}

TEST(FitArcMoves, PiecesOfAtMostAHalfTurn) {
  ToolpathPtr tp = circleRun(10, 1.5 * kPi, 120);
  fitArcMoves(*tp);
  ASSERT_EQ(tp->moves.size(), 2u);
  for (const Move& m : tp->moves) {
    EXPECT_EQ(m.kind, mkArcCCW);
    EXPECT_NEAR(m.cx, 0, 1e-6);
    EXPECT_NEAR(m.cy, 0, 1e-6);
    EXPECT_EQ(m.feed, 700);
    EXPECT_EQ(m.z, -1);
  }
  Vec3 start{10, 0, -1};
  // The sweep of 270 degrees is over a half turn and is divided evenly into two arcs of 135
  // degrees, not into 180 and 90.
  EXPECT_NEAR(arcSweep(start, tp->moves[0]), 0.75 * kPi, 1e-6);
  EXPECT_NEAR(arcSweep(moveEnd(tp->moves[0]), tp->moves[1]), 0.75 * kPi, 1e-6);
  EXPECT_NEAR(tp->moves[1].x, 0, 1e-12);
  EXPECT_NEAR(tp->moves[1].y, -10, 1e-12);

  // Exactly a half turn still fits in a single arc.
  ToolpathPtr half = circleRun(10, -kPi, 90);  // clockwise
  fitArcMoves(*half);
  ASSERT_EQ(half->moves.size(), 1u);
  EXPECT_EQ(half->moves[0].kind, mkArcCW);

  ToolpathPtr two = circleRun(10, kPi / 4, 2);  // a run of 2 stays
  std::vector<Move> before = two->moves;
  fitArcMoves(*two);
  EXPECT_EQ(two->moves, before);
}

TEST(FitArcMoves, OnlyLevelFeedsOfOneFeedWithoutDwell) {
  ToolpathPtr tp = circleRun(10, kPi, 60);
  tp->moves[30].z = -1.5;  // leaves the level: two runs
  tp->moves[45].dwell = 0.5;
  fitArcMoves(*tp);
  int dwells = 0;
  // The dwell and the lower level each sit on one move inside the circle. An arc fitted across
  // either of them would lose it, so both must still be found.
  for (const Move& m : tp->moves) dwells += m.dwell > 0;
  EXPECT_EQ(dwells, 1);
  bool found = false;
  for (const Move& m : tp->moves) found = found || m.z == -1.5;
  EXPECT_TRUE(found);
}

// Oracle: shapely's Hausdorff distance between the cutting geometry linearised before and after
// merging straight runs, and after fitting arcs; each fitted arc has one radius at both ends and
// LinuxCNC's rs274 accepts the fitted program.
TEST(FitArcMoves, GeometryStaysWithinTolerance) {
  ToolpathPtr tp = newToolpath("P", "Profile", test::endMill(3));
  tp->homeZ = -2;
  // A circle of 300 points, a sine wave, a jittered straight line and a square.
  for (int i = 1; i <= 300; ++i) {
    double a = 2 * kPi * i / 300;
    addFeed(*tp, 8 * std::cos(a) - 8, 8 * std::sin(a), -2, 800);
  }
  // The shapes join end to end: the circle closes at the origin, where the sine starts, and the
  // jittered line ends at (65, 0), where the square begins and ends.
  for (int i = 1; i <= 400; ++i) addFeed(*tp, i * 0.1, 3 * std::sin(i * 0.05), -2, 800);
  // The jitter of 0.0015 stays under the 0.002 that merging may move the path.
  for (int i = 1; i <= 50; ++i) addFeed(*tp, 40 + i * 0.5, (i % 2) * 0.0015, -2, 800);
  for (Vec2 p : {Vec2{65, 10}, Vec2{55, 10}, Vec2{55, 0}, Vec2{65, 0}})
    addFeed(*tp, p.x, p.y, -2, 800);
  // Both steps work in place, so the earlier stages have to be copied before they are overwritten.
  Toolpath original = *tp;
  mergeStraightRuns(*tp);
  Toolpath merged = *tp;
  fitArcMoves(*tp);
  EXPECT_LT(tp->moves.size(), merged.moves.size() / 4);

  std::string input;
  for (const Toolpath* stage : {&original, &merged, tp.get()}) {
    std::vector<Move> flat = linearizedMoves(*stage, 1e-4);
    // The home point is written ahead of the moves as the start of the line, hence one point more
    // than there are moves.
    input += std::to_string(flat.size() + 1) + "\n";
    input += test::fullPrecision(stage->homeX) + " " + test::fullPrecision(stage->homeY) + "\n";
    for (const Move& m : flat)
      input += test::fullPrecision(m.x) + " " + test::fullPrecision(m.y) + "\n";
  }
  std::istringstream out(test::runPythonOracle(R"(import sys
from shapely.geometry import LineString
tokens = open(sys.argv[1]).read().split()
lines = []; pos = 0
while pos < len(tokens):
    n = int(tokens[pos]); pos += 1
    lines.append(LineString([(float(tokens[pos + 2 * i]), float(tokens[pos + 2 * i + 1])) for i in range(n)]))
    pos += 2 * n
print('%.17g %.17g' % (lines[0].hausdorff_distance(lines[1]), lines[1].hausdorff_distance(lines[2])))
)",
                                               input));
  double mergeDistance = 0, fitDistance = 0;
  ASSERT_TRUE(out >> mergeDistance >> fitDistance);
  // The extra 1e-4 here and below is the tolerance used when the stages were linearised.
  EXPECT_LE(mergeDistance, 0.002 + 1e-4);
  EXPECT_LE(fitDistance, 0.011 + 1e-4);
  // A distance of zero would mean that no arc had replaced anything.
  EXPECT_GT(fitDistance, 0);

  Vec3 start = toolpathHome(*tp);
  int arcs = 0;
  for (const Move& m : tp->moves) {
    if (m.kind == mkArcCW || m.kind == mkArcCCW) {
      ++arcs;
      double r0 = length(Vec2{start.x - m.cx, start.y - m.cy});
      double r1 = length(Vec2{m.x - m.cx, m.y - m.cy});
      EXPECT_NEAR(r0, r1, 1e-6 * (1 + r0));
      EXPECT_LE(std::abs(arcSweep(start, m)), kPi + 1e-9);
    }
    start = moveEnd(m);
  }
  // The full circle needs at least two arcs of up to a half turn, and the sine wave has to supply
  // another.
  EXPECT_GE(arcs, 3);
  // rs274 refuses an arc whose end is off its circle.
  test::Rs274Result run = test::runRs274(test::movesToNgc(*tp, {}));
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.moves.size(), tp->moves.size() + 1);
}

}  // namespace
}  // namespace torlen
