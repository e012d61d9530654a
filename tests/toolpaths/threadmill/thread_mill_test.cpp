// Thread Mill. Oracle: LinuxCNC's rs274; the helix hand is read from its canonical arcs alone
// (their rotation and the change of Z per turn).

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/error_text.h"
#include "toolpaths/machining_time.h"
#include "toolpaths/operation_checks.h"
#include "toolpaths/threadmill/threadmill.h"
#include "toolpaths/toolpath_fixtures.h"
#include "toolpaths/toolpath_moves.h"

namespace torlen {
namespace {

CutSetup threadSetup() {
  CutSetup s;
  s.safeZ = 5;
  s.homeX = -30;
  s.homeY = -30;
  s.topZ = 0;
  s.tolerance = 0.01;
  return s;
}

ToolPtr threadTool(double diameter, std::int64_t teeth = 0, double pitch = 1) {
  ToolPtr t = newTool("Thread mill", tkThreadMill, diameter);
  t->threadPitch = pitch;
  t->threadTeeth = teeth;
  t->fluteLength = 0;
  t->feedRate = 600;
  return t;
}

// The canonical helix arcs about a hole centre, with the point each starts from.
struct CanonHelix {
  std::vector<test::CanonMove> arcs;
  std::vector<Vec3> starts;
};

CanonHelix helixArcs(const test::Rs274Result& rs, Vec2 centre) {
  CanonHelix h;
  Vec3 at;
  for (const test::CanonMove& m : rs.moves) {
    if (m.kind == test::CanonKind::dwell) continue;
    if (m.kind == test::CanonKind::arc && std::abs(m.cx - centre.x) < 1e-4 &&
        std::abs(m.cy - centre.y) < 1e-4) {
      h.arcs.push_back(m);
      h.starts.push_back(at);
    }
    at = {m.x, m.y, m.z};
  }
  return h;
}

struct HandCase {
  ThreadSide side;
  ThreadHand hand;
  CutDirection direction;
};

TEST(ThreadMill, HelixHandReadFromTheInterpreterIsTheThreadsHand) {
  std::vector<Path> paths{circlePath({10, 5}, 3)};  // M6
  for (ThreadSide side : {tsInternal, tsExternal})
    for (ThreadHand hand : {thRight, thLeft})
      for (CutDirection direction : {cdClimb, cdConventional}) {
        SCOPED_TRACE(std::to_string(side) + " " + std::to_string(hand) + " " +
                     std::to_string(direction));
        ThreadMillParams p = defaultThreadMillParams();
        p.side = side;
        p.hand = hand;
        p.direction = direction;
        p.cutDepth = 4;
        ToolpathPtr tp = calcThreadMill(paths, threadTool(4), p, threadSetup(), "T");
        EXPECT_EQ(tp->opKind, "Thread Mill");
        EXPECT_NEAR(tp->seconds, toolpathSeconds(*tp, 3000), 1e-9);
        test::Rs274Result rs = test::expectRs274MatchesMoves(*tp);
        CanonHelix h = helixArcs(rs, {10, 5});
        ASSERT_EQ(h.arcs.size(), 16u);
        double t = threadDepthOf(p);
        double rho = side == tsInternal ? 3 - 2 : 3 - t + 2;
        int turning = h.arcs.front().rotation > 0 ? 1 : -1;
        for (std::size_t i = 0; i < h.arcs.size(); ++i) {
          const test::CanonMove& a = h.arcs[i];
          EXPECT_EQ(a.rotation > 0 ? 1 : -1, turning);
          // A quarter turn at the orbit radius, a quarter pitch up or down.
          EXPECT_NEAR(std::hypot(a.x - 10, a.y - 5), rho, 1e-4);
          EXPECT_NEAR(std::abs(test::canonSweep(h.starts[i].x, h.starts[i].y, a)), M_PI / 2, 1e-3);
          EXPECT_NEAR(std::abs(a.z - h.starts[i].z), 0.25, 1e-4);
        }
        double climb = h.arcs.back().z - h.starts.front().z;
        EXPECT_NEAR(std::abs(climb), 4, 1e-4);
        // A right-hand thread advances along +Z turning anticlockwise seen from +Z.
        bool rightHand = (turning > 0) == (climb > 0);
        EXPECT_EQ(rightHand, hand == thRight);
        EXPECT_EQ(climb > 0, threadCutsBottomUp(p));
      }
}

TEST(ThreadMill, DefaultM6RunsFortyQuarterArcsBottomUp) {
  std::vector<Path> paths{circlePath({0, 0}, 3)};
  ToolPtr single = threadTool(4, 1);
  ThreadMillParams p = defaultThreadMillParams();
  ToolpathPtr tp = calcThreadMill(paths, single, p, threadSetup(), "T");
  test::Rs274Result rs = test::expectRs274MatchesMoves(*tp);
  CanonHelix h = helixArcs(rs, {0, 0});
  ASSERT_EQ(h.arcs.size(), 40u);
  EXPECT_NEAR(h.starts.front().z, -10, 1e-4);
  EXPECT_NEAR(h.arcs.back().z, 0, 1e-4);
  for (const test::CanonMove& a : h.arcs) EXPECT_GT(a.rotation, 0);
  // The arcs' feed moves the cutting edge at the tool's feed: 600 x rho / R.
  EXPECT_NEAR(h.arcs.front().feed, 600 * 1.0 / 3, 1e-3);
  // Lead-in from the hole centre, a semicircle about the middle of centre and orbit start.
  const Move* lead = nullptr;
  for (const Move& m : tp->moves)
    if (m.kind == mkArcCCW && m.cx != 0) {
      lead = &m;
      break;
    }
  ASSERT_NE(lead, nullptr);
  EXPECT_DOUBLE_EQ(lead->cx, 0.5);
  EXPECT_DOUBLE_EQ(lead->x, 1);
  // The plunge is at the centre, then the tool rises to safe Z after the hole.
  EXPECT_EQ(tp->moves.back().kind, mkRapid);
  EXPECT_EQ(tp->moves.back().z, 5);
}

TEST(ThreadMill, LevelsStepByTheTeethAndTheLastIsPulledDown) {
  ThreadMillParams p = defaultThreadMillParams();
  std::vector<ThreadLevel> levels = threadLevels(p, *threadTool(4, 3), -10, 0);
  ASSERT_EQ(levels.size(), 4u);
  const double bottoms[] = {-10, -7, -4, -3};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(levels[i].z, bottoms[i]);
    EXPECT_EQ(levels[i].turns, 1);
  }
  levels = threadLevels(p, *threadTool(4, 1), -10, 0);
  ASSERT_EQ(levels.size(), 1u);
  EXPECT_EQ(levels[0].turns, 10);
  // A three-tooth cut through the interpreter: four one-turn orbits, rising.
  ToolpathPtr tp = calcThreadMill(std::vector<Path>{circlePath({0, 0}, 3)}, threadTool(4, 3), p,
                                  threadSetup(), "T");
  CanonHelix h = helixArcs(test::expectRs274MatchesMoves(*tp), {0, 0});
  ASSERT_EQ(h.arcs.size(), 16u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(h.starts[4 * i].z, bottoms[i], 1e-4);
  // A left-hand internal climb thread runs top down, its levels top first.
  p.hand = thLeft;
  EXPECT_FALSE(threadCutsBottomUp(p));
  tp = calcThreadMill(std::vector<Path>{circlePath({0, 0}, 3)}, threadTool(4, 3), p, threadSetup(),
                      "T");
  h = helixArcs(test::expectRs274MatchesMoves(*tp), {0, 0});
  ASSERT_EQ(h.arcs.size(), 16u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(h.starts[4 * i].z, bottoms[3 - i] + 1, 1e-4);
  EXPECT_GT(h.arcs.front().rotation, 0);
}

// The distinct orbit radii of the helix arcs about the centre, in order.
std::vector<double> orbitRadii(const Toolpath& tp, Vec2 centre) {
  std::vector<double> radii;
  for (const Move& m : tp.moves) {
    if (m.kind != mkArcCW && m.kind != mkArcCCW) continue;
    if (m.cx != centre.x || m.cy != centre.y) continue;
    double r = std::hypot(m.x - centre.x, m.y - centre.y);
    if (radii.empty() || std::abs(radii.back() - r) > 1e-9) radii.push_back(r);
  }
  return radii;
}

TEST(ThreadMill, RadialPassesAndTheSpringPass) {
  std::vector<Path> paths{circlePath({0, 0}, 5)};  // M10
  ThreadMillParams p = defaultThreadMillParams();
  p.pitch = 1.5;
  p.cutDepth = 3;
  p.passes = 2;
  p.springPass = true;
  const double t = 0.5413 * 1.5;
  ToolpathPtr tp = calcThreadMill(paths, threadTool(6, 1), p, threadSetup(), "T");
  test::expectRs274MatchesMoves(*tp);
  // Half depth, full depth, full depth again; each orbit one helix: the distinct radii seen are
  // two, the second run twice.
  std::vector<double> radii = orbitRadii(*tp, {0, 0});
  ASSERT_EQ(radii.size(), 2u);
  EXPECT_NEAR(radii[0], 5 - t / 2 - 3, 1e-12);
  EXPECT_NEAR(radii[1], 5 - 3, 1e-12);
  int helixCount = 0;
  for (const Move& m : tp->moves)
    if ((m.kind == mkArcCW || m.kind == mkArcCCW) && m.cx == 0 && m.cy == 0) ++helixCount;
  EXPECT_EQ(helixCount, 3 * 4 * 2);
  // External, two passes: from the stud's surface in to full depth, each pass entered from
  // beside the stud at its own distance, which the tool reaches by moving in beside it.
  p.side = tsExternal;
  p.springPass = false;
  tp = calcThreadMill(paths, threadTool(6, 1), p, threadSetup(), "T");
  test::expectRs274MatchesMoves(*tp);
  radii = orbitRadii(*tp, {0, 0});
  const double te = 0.6134 * 1.5;
  ASSERT_EQ(radii.size(), 2u);
  EXPECT_NEAR(radii[0], 5 - te / 2 + 3, 1e-12);
  EXPECT_NEAR(radii[1], 5 - te + 3, 1e-12);
}

TEST(ThreadMill, ToolsThatDoNotFitAndHolesFromVectors) {
  ThreadMillParams p = defaultThreadMillParams();
  std::vector<Path> m6{circlePath({0, 0}, 3)};
  const double t = 0.5413;
  // The tool goes down the hole drilled to the minor diameter: one wider cuts nothing, and the
  // form says so. 2.999 is not below 3 - 0.001; 2.6 is below that but wider than the hole.
  for (double radius : {2.999, 2.6, 3 - t - 0.001}) {
    ToolPtr tool = threadTool(2 * radius, 1);
    EXPECT_FALSE(toolFitsThread(*tool, p, 6)) << radius;
    EXPECT_TRUE(calcThreadMill(m6, tool, p, threadSetup(), "T")->moves.empty()) << radius;
  }
  ToolPtr fits = threadTool(2 * (3 - t - 0.0011), 1);
  EXPECT_TRUE(toolFitsThread(*fits, p, 6));
  EXPECT_FALSE(calcThreadMill(m6, fits, p, threadSetup(), "T")->moves.empty());
  // Any tool fits an external thread.
  ThreadMillParams external = p;
  external.side = tsExternal;
  EXPECT_TRUE(toolFitsThread(*threadTool(20, 1), external, 6));

  // An open vector: no hole from its size; with a set diameter a hole at its first point.
  std::vector<Vec2> line{{7, 8}, {20, 8}};
  std::vector<Path> open{pathFromPoints(line, false)};
  EXPECT_TRUE(threadHoles(open, p).empty());
  p.useVectorSize = false;
  p.diameter = 8;
  std::vector<ThreadHole> holes = threadHoles(open, p);
  ASSERT_EQ(holes.size(), 1u);
  EXPECT_EQ(holes[0].x, 7);
  EXPECT_EQ(holes[0].y, 8);
  EXPECT_EQ(holes[0].diameter, 8);
  p.diameter = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(threadHoles(open, p).empty());
  // Closed vectors: the centre and the mean size of their bounds.
  p.useVectorSize = true;
  holes = threadHoles(std::vector<Path>{rectPath(0, 0, 10, 6)}, p);
  ASSERT_EQ(holes.size(), 1u);
  EXPECT_EQ(holes[0].x, 5);
  EXPECT_EQ(holes[0].y, 3);
  EXPECT_EQ(holes[0].diameter, 8);
  // Holes are cut nearest first from home.
  std::vector<Path> two{circlePath({40, 0}, 3), circlePath({-20, -20}, 3)};
  ToolpathPtr tp =
      calcThreadMill(two, threadTool(4, 1), defaultThreadMillParams(), threadSetup(), "T");
  ASSERT_FALSE(tp->moves.empty());
  EXPECT_EQ(tp->moves.front().x, -20);
}

TEST(ThreadMill, InvalidInputCutsNothingAndRunawayCountsAreRefused) {
  std::vector<Path> m6{circlePath({0, 0}, 3)};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Empty {
    const char* what;
    double pitch, start, cut;
  } empties[] = {
      {"zero pitch", 0, 0, 10},  {"NaN pitch", nan, 0, 10},    {"infinite pitch", HUGE_VAL, 0, 10},
      {"NaN start", 1, nan, 10}, {"NaN cut depth", 1, 0, nan}, {"no height", 1, 5, 5}};
  for (const Empty& e : empties) {
    ThreadMillParams p = defaultThreadMillParams();
    p.pitch = e.pitch;
    p.startDepth = e.start;
    p.cutDepth = e.cut;
    ToolpathPtr tp = calcThreadMill(m6, threadTool(4, 1), p, threadSetup(), "T");
    EXPECT_TRUE(tp->moves.empty()) << e.what;
    EXPECT_EQ(tp->seconds, 0) << e.what;
  }
  EXPECT_TRUE(calcThreadMill({}, threadTool(4, 1), defaultThreadMillParams(), threadSetup(), "T")
                  ->moves.empty());
  ThreadMillParams p = defaultThreadMillParams();
  p.pitch = 1.5e-6;  // 6,666,667 turns of 4 arcs each
  EXPECT_EQ(
      test::valueErrorOf([&] { calcThreadMill(m6, threadTool(4, 1), p, threadSetup(), "T"); }),
      "Thread Mill: Pitch asks for more than 20000000 moves");
  EXPECT_EQ(test::valueErrorOf([&] { threadLevels(p, *threadTool(4, 1), -10, 0); }),
            "Thread Mill: Pitch asks for more than 20000000 moves");
  p = defaultThreadMillParams();
  p.passes = std::int64_t{1} << 40;
  EXPECT_EQ(
      test::valueErrorOf([&] { calcThreadMill(m6, threadTool(4, 1), p, threadSetup(), "T"); }),
      "Thread Mill: Passes asks for more than 20000000 moves");
  CutSetup low = threadSetup();
  low.safeZ = 0;
  EXPECT_EQ(test::valueErrorOf(
                [&] { calcThreadMill(m6, threadTool(4, 1), defaultThreadMillParams(), low, "T"); }),
            "Safe Z must lie above the material surface");
}

}  // namespace
}  // namespace torlen
