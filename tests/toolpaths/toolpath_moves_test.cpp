/*
 * Checks the functions that append moves, measure arcs, split arcs into chords and time a
 * toolpath. A move stores only its end point, so lengths and sweeps need the previous end as well,
 * and the loops here carry a running start that begins at home. Small cases have results worked
 * out by hand. Random toolpaths are checked against the chord tolerance, a Python script and
 * LinuxCNC's interpreter, which derive the same figures separately.
 */
#include "toolpaths/toolpath_moves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <sstream>

#include "base/constants.h"
#include "support/ngc_writer.h"
#include "support/rs274.h"
#include "toolpaths/machining_time.h"
#include "toolpaths/toolpath_fixtures.h"

namespace torlen {
namespace {

TEST(MoveBuilders, AppendMovesWithOtherFieldsZero) {
  ToolpathPtr tp = newToolpath("P", "Profile", nullptr);
  // With no moves yet, the last point is the home position, at its default height of 20.
  EXPECT_EQ(lastToolpathPoint(*tp), (Vec3{0, 0, 20}));
  addRapid(*tp, 1, 2, 3);
  addFeed(*tp, Vec3{4, 5, 6}, 700);
  addPlunge(*tp, 4, 5, -1, 200);
  // The fourth argument picks the direction: 0 gives a clockwise arc, 1 a counterclockwise one.
  addArc(*tp, {7, 8, -2}, {5, 5}, 0, 600);
  addArc(*tp, {9, 9, -2}, {6, 6}, 1, 0);
  ASSERT_EQ(tp->moves.size(), 5u);
  EXPECT_EQ(tp->moves[0], (Move{mkRapid, 1, 2, 3, 0, 0, 0, 0, 0}));
  EXPECT_EQ(tp->moves[1], (Move{mkFeed, 4, 5, 6, 0, 0, 700, 0, 0}));
  EXPECT_EQ(tp->moves[2], (Move{mkPlunge, 4, 5, -1, 0, 0, 200, 0, 0}));
  EXPECT_EQ(tp->moves[3], (Move{mkArcCW, 7, 8, -2, 5, 5, 600, 0, 0}));
  EXPECT_EQ(tp->moves[4], (Move{mkArcCCW, 9, 9, -2, 6, 6, 0, 0, 0}));
  EXPECT_EQ(lastToolpathPoint(*tp), (Vec3{9, 9, -2}));
}

TEST(MoveBuilders, TravelAtSafeZClimbsOnlyFromBelow) {
  ToolpathPtr tp = newToolpath("P", "Profile", nullptr);
  travelAtSafeZ(*tp, 1, 1);  // no climb from home
  EXPECT_EQ(tp->moves.size(), 1u);
  addFeed(*tp, 1, 1, -3, 0);
  // From Z -3 two rapids are added: straight up to 5 over the same point, then across at that
  // height. Crossing first would drag the tool through the material.
  travelAtSafeZ(*tp, 4, 4);
  ASSERT_EQ(tp->moves.size(), 4u);
  EXPECT_EQ(tp->moves[2], (Move{mkRapid, 1, 1, 5, 0, 0, 0, 0, 0}));
  EXPECT_EQ(tp->moves[3], (Move{mkRapid, 4, 4, 5, 0, 0, 0, 0, 0}));
  travelAtSafeZ(*tp, 6, 6);  // already at Z 5
  EXPECT_EQ(tp->moves.size(), 5u);
}

TEST(ArcSweep, FullCirclesAndDirections) {
  Move ccw{mkArcCCW, 10, 0, 0, 0, 0, 0, 0, 0};
  // An arc that ends at its start point is a full turn, not an empty one, and the kind gives the
  // sign.
  EXPECT_DOUBLE_EQ(arcSweep({10, 0, 0}, ccw), 2 * kPi);
  Move cw = ccw;
  cw.kind = mkArcCW;
  EXPECT_DOUBLE_EQ(arcSweep({10, 0, 0}, cw), -2 * kPi);
  Move quarter{mkArcCCW, 0, 10, 0, 0, 0, 0, 0, 0};
  EXPECT_DOUBLE_EQ(arcSweep({10, 0, 0}, quarter), kPi / 2);
  quarter.kind = mkArcCW;
  // Going clockwise from (10, 0) to (0, 10) takes the long way round, three quarters of a turn.
  EXPECT_DOUBLE_EQ(arcSweep({10, 0, 0}, quarter), -1.5 * kPi);
  // A helix: one full turn of radius 10 dropping 4.
  Move helix{mkArcCCW, 10, 0, -4, 0, 0, 0, 0, 0};
  // Unrolled, a helix is the hypotenuse of its flat arc length, here 20 pi, and its drop of 4.
  EXPECT_NEAR(moveLength({10, 0, 0}, helix), std::hypot(20 * kPi, 4), 1e-12);
  EXPECT_DOUBLE_EQ(moveLength({0, 0, 0}, Move{mkFeed, 3, 4, 12, 0, 0, 0, 0, 0}), 13);
}

TEST(Linearize, ChordCountsOfTheExamples) {
  ToolpathPtr tp = newToolpath("P", "Profile", nullptr);
  tp->homeZ = 0;
  addRapid(*tp, 10, 0, 0);
  addArc(*tp, {-10, 0, 0}, {0, 0}, 1, 800);  // half circle, radius 10
  std::vector<IndexedMove> flat = linearizedMovesIndexed(*tp, 0.05);
  // The largest step at radius 10 and tolerance 0.05 is 2 acos(1 - 0.05/10) = 0.2001, and pi /
  // 0.2001 = 15.7 rounds up to 16 chords.
  ASSERT_EQ(flat.size(), 17u);  // the rapid and 16 chords
  EXPECT_EQ(flat.back().move, (Move{mkFeed, -10, 0, 0, 0, 0, 800, 0, 0}));
  // Each chord keeps the index of the arc it came from, so results on the flat list can be traced
  // back to the original moves.
  for (std::size_t i = 1; i < flat.size(); ++i) EXPECT_EQ(flat[i].index, 1);

  ToolpathPtr small = newToolpath("P", "Profile", nullptr);
  small->homeX = 0.5;
  small->homeZ = 0;
  small->moves = {{mkArcCCW, -0.5, 0, 0, 0, 0, 0, 0, 3}};
  EXPECT_EQ(linearizedMoves(*small, 0.5).size(), 1u);  // tolerance not below the radius

  ToolpathPtr helix = newToolpath("P", "Profile", nullptr);
  helix->homeX = 1;
  helix->homeZ = 0;
  // A quarter turn of radius 1 at tolerance 0.025: step 2 acos(0.975) = 0.448, so 4 chords.
  helix->moves = {{mkArcCCW, 0, 1, -4, 0, 0, 500, 0, 2}};
  std::vector<Move> chords = linearizedMoves(*helix, 0.025);
  ASSERT_EQ(chords.size(), 4u);
  EXPECT_EQ(chords[0].z, -1);
  EXPECT_EQ(chords[1].z, -2);
  EXPECT_EQ(chords[2].z, -3);
  EXPECT_EQ(chords[3].z, -4);
  // The last chord must take the arc's stored end point. One computed from the angle would leave a
  // rounding residue, as cos(pi/2) is not exactly 0 in doubles, and this comparison is exact.
  EXPECT_EQ(chords[3].x, 0);
  EXPECT_EQ(chords[3].y, 1);
  // The dwell belongs to the end of the arc, so only the last chord carries it; repeating it on
  // each chord would multiply the pause.
  EXPECT_EQ(chords[0].dwell + chords[1].dwell + chords[2].dwell, 0);
  EXPECT_EQ(chords[3].dwell, 2);
  EXPECT_TRUE(linearizedMoves(*newToolpath("E", "Profile", nullptr), 0.1).empty());
}

// Every chord lies within the tolerance of the exact helix: the sag of a chord is largest at its
// middle, and its Z follows the helix's linear Z.
TEST(Linearize, ChordsStayWithinToleranceOfTheHelix) {
  std::mt19937 rng(11);
  for (double tolerance : {0.002, 0.02, 0.3}) {
    ToolpathPtr tp = test::randomToolpath(rng, 300);
    std::vector<IndexedMove> flat = linearizedMovesIndexed(*tp, tolerance);
    Vec3 start = toolpathHome(*tp);
    std::size_t f = 0;
    for (std::size_t i = 0; i < tp->moves.size(); ++i) {
      const Move& move = tp->moves[i];
      Vec3 previous = start;
      double radius = length(Vec2{start.x - move.cx, start.y - move.cy});
      // The chords of one move are contiguous and in move order, so f passes through the flat list
      // just once. The final check on f shows that no chord was left over.
      for (; f < flat.size() && flat[f].index == static_cast<std::int64_t>(i); ++f) {
        Vec3 end = moveEnd(flat[f].move);
        if (move.kind == mkArcCW || move.kind == mkArcCCW) {
          Vec2 mid{(previous.x + end.x) / 2, (previous.y + end.y) / 2};
          // The chord's midpoint is its point nearest the centre, so the radius minus that
          // distance is the largest gap to the arc.
          double sag = radius - length(mid - Vec2{move.cx, move.cy});
          EXPECT_LE(sag, tolerance + 1e-9) << "move " << i;
          EXPECT_NEAR(length(Vec2{end.x - move.cx, end.y - move.cy}), radius, 1e-9);
        }
        previous = end;
      }
      // Exact equality, so splitting a move cannot shift the start of the next one.
      EXPECT_EQ(previous, moveEnd(move));
      start = moveEnd(move);
    }
    EXPECT_EQ(f, flat.size());
  }
}

// Oracle: an independent Python reading of the move list: the sweep of each arc from numpy's
// angles, helix lengths by dense sampling of the helix, end points by walking the list, and the
// time by the rate rules applied to those lengths.
TEST(MoveGeometry, MatchesAnIndependentReadingOfTheMoveList) {
  std::mt19937 rng(5);
  ToolpathPtr tp = test::randomToolpath(rng, 400);
  // These rates are repeated as literals in the script, as is the rapid rate of 3000 passed to
  // toolpathSeconds below. Change them together.
  tp->tool->feedRate = 1000;
  tp->tool->plungeRate = 250;
  // In the script a feed of 0 falls back to a tool rate: the plunge rate for plunges and for feeds
  // that go straight down, the feed rate for other cuts. A dwell adds its seconds on top. It
  // prints one line of sweep and length per move, then the total.
  std::string out = test::runPythonOracle(R"(import sys, numpy as np
lines = open(sys.argv[1]).read().split('\n')
hx, hy, hz = map(float, lines[0].split()[1:])
prev = np.array([hx, hy, hz])
total = 0.0
for line in lines[1:]:
    if not line.strip():
        continue
    f = line.split()
    kind = int(f[0]); x, y, z, cx, cy, feed, dwell = map(float, f[1:])
    end = np.array([x, y, z])
    if kind in (3, 4):
        a0 = np.arctan2(prev[1] - cy, prev[0] - cx)
        a1 = np.arctan2(y - cy, x - cx)
        turn = np.mod(a1 - a0, 2 * np.pi) if kind == 4 else -np.mod(a0 - a1, 2 * np.pi)
        if abs(turn) < 1e-12:
            turn = 2 * np.pi if kind == 4 else -2 * np.pi
        r = np.hypot(prev[0] - cx, prev[1] - cy)
        t = np.linspace(0.0, 1.0, 20001)
        px = cx + r * np.cos(a0 + turn * t); py = cy + r * np.sin(a0 + turn * t)
        pz = prev[2] + (z - prev[2]) * t
        length = np.sum(np.sqrt(np.diff(px) ** 2 + np.diff(py) ** 2 + np.diff(pz) ** 2))
    else:
        turn = 0.0
        length = float(np.linalg.norm(end - prev))
    if kind == 0:
        rate = 3000.0
    elif kind == 2:
        rate = feed if feed > 0 else 250.0
    else:
        down = z < prev[2] - 1e-9 and abs(x - prev[0]) <= 1e-9 and abs(y - prev[1]) <= 1e-9
        rate = feed if feed > 0 else (250.0 if down else 1000.0)
    total += length / rate * 60 + max(dwell, 0.0)
    print('%.17g %.17g' % (turn, length))
    prev = end
print('total %.17g' % total)
)",
                                          test::dumpMoves(*tp));
  std::istringstream in(out);
  Vec3 start = toolpathHome(*tp);
  for (const Move& move : tp->moves) {
    double turn = 0, len = 0;
    ASSERT_TRUE(in >> turn >> len);
    if (move.kind == mkArcCW || move.kind == mkArcCCW) {
      EXPECT_NEAR(arcSweep(start, move), turn, 1e-9);
    }
    // The script sums 20000 short chords per arc, which comes out slightly under the true length,
    // so the allowance grows with the length.
    EXPECT_NEAR(moveLength(start, move), len, 1e-6 * (1 + len));
    start = moveEnd(move);
  }
  std::string word;
  double total = 0;
  ASSERT_TRUE(in >> word >> total);
  EXPECT_NEAR(toolpathSeconds(*tp, 3000), total, 1e-6 * total);
}

// Oracle: LinuxCNC's rs274 reads the moves written as G-code and gives end points, arc
// directions and, from its canonical arcs and rates, helix lengths and the machining time.
TEST(MoveGeometry, MatchesLinuxCncsReadingOfTheMoveList) {
  std::mt19937 rng(11);
  ToolpathPtr tp = test::randomToolpath(rng, 400);
  tp->tool->feedRate = 1000;
  tp->tool->plungeRate = 250;
  // The random moves have no dwell of their own, so some are given one: move 7 gets 0.5 s, move 44
  // gets 0.75 s and move 81 gets 0.25 s.
  for (std::size_t i = 7; i < tp->moves.size(); i += 37) tp->moves[i].dwell = 0.25 * (i % 3 + 1);
  test::Rs274Result run = test::runRs274(test::movesToNgc(*tp, {1000, 250}));
  ASSERT_EQ(run.exitCode, 0) << run.output;

  constexpr double kPrinted = 5.1e-5;  // rs274 prints 4 decimals
  std::size_t at = 1;                  // past the rapid to home
  // Two positions are tracked: the exact one from the move list and the rounded one printed by
  // rs274. Each side's lengths are measured from its own.
  Vec3 start = toolpathHome(*tp), canonStart = start;
  double seconds = 0;
  for (const Move& move : tp->moves) {
    ASSERT_LT(at, run.moves.size());
    const test::CanonMove& c = run.moves[at++];
    bool arc = move.kind == mkArcCW || move.kind == mkArcCCW;
    // Plunges and feeds both come back as plain feeds, so only three kinds can be told apart here.
    ASSERT_EQ(c.kind, arc                    ? test::CanonKind::arc
                      : move.kind == mkRapid ? test::CanonKind::traverse
                                             : test::CanonKind::feed);
    EXPECT_NEAR(c.x, move.x, kPrinted);
    EXPECT_NEAR(c.y, move.y, kPrinted);
    EXPECT_NEAR(c.z, move.z, kPrinted);
    double length = std::hypot(c.x - canonStart.x, c.y - canonStart.y, c.z - canonStart.z);
    if (arc) {
      EXPECT_EQ(c.rotation < 0, move.kind == mkArcCW);
      double sweep = test::canonSweep(canonStart.x, canonStart.y, c);
      double radius = std::hypot(canonStart.x - c.cx, canonStart.y - c.cy);
      length = std::hypot(radius * sweep, c.z - canonStart.z);
      // The sweep is worked out from coordinates rounded to 4 decimals. At the smallest radius,
      // 0.5, an error of 5e-5 already turns the angle by 1e-4, hence the looser tolerance.
      EXPECT_NEAR(arcSweep(start, move), sweep, 1e-3);
      EXPECT_NEAR(moveLength(start, move), length, 2e-3 + 1e-5 * length);
    } else {
      EXPECT_NEAR(moveLength(start, move), length, 2e-4);
    }
    // Rates are per minute, so the factor 60 gives seconds.
    seconds += length / (c.kind == test::CanonKind::traverse ? kDefaultRapidRate : c.feed) * 60;
    // A dwell is an entry of its own after its move, so it must be consumed here or later moves
    // would be compared with the wrong entries.
    if (move.dwell > 0) {
      ASSERT_LT(at, run.moves.size());
      ASSERT_EQ(run.moves[at].kind, test::CanonKind::dwell);
      seconds += run.moves[at++].seconds;
    }
    start = moveEnd(move);
    canonStart = {c.x, c.y, c.z};
  }
  EXPECT_EQ(at, run.moves.size());
  EXPECT_NEAR(toolpathSeconds(*tp, kDefaultRapidRate), seconds, 1e-5 * seconds);
}

}  // namespace
}  // namespace torlen
