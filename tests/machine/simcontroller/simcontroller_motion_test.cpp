// Oracle: closed forms of acceleration-limited motion (v = a t, s = v^2 / 2a)
// and of circles, on a clock the test sets to the microsecond.
#include <gtest/gtest.h>

#include <cmath>

#include "base/constants.h"
#include "machine/grblprotocol/grblprotocol.h"
#include "sim_rig.h"

namespace torlen {
namespace {

using test::kSecond;
using test::SimRig;

SimTime microsecondsOf(double seconds) { return static_cast<SimTime>(std::ceil(seconds * 1e6)); }

double reportedFeed(SimRig& sim) { return parseStatusReport(sim.status(), false).feed; }

TEST(SimMotion, StraightMoveTakesItsClosedFormTime) {
  SimRig sim;
  sim.send("G1 X100 F1000\n");
  // 16.667 mm/s reached at 500 mm/s^2 in 1/30 s over 0.2778 mm, both ends.
  const SimTime end = microsecondsOf(6.0 + 1.0 / 30.0);
  sim.at(10000);
  EXPECT_NEAR(sim.c.speed, 5, 1e-9);
  EXPECT_EQ(reportedFeed(sim), 300);
  sim.at(3 * kSecond);
  EXPECT_EQ(reportedFeed(sim), 1000);
  EXPECT_NEAR(sim.c.workPos[0], 1000.0 / 60 / 500 / 2 * 1000.0 / 60 + (3 - 1.0 / 30) * 1000.0 / 60,
              1e-9);
  sim.at(end - 1);
  EXPECT_EQ(sim.c.stateText, "Run");
  sim.at(end);
  EXPECT_EQ(sim.c.stateText, "Idle");
  EXPECT_EQ(sim.c.workPos, (SimPoint{100, 0, 25}));
  EXPECT_EQ(reportedFeed(sim), 0);
}

TEST(SimMotion, CornersSlowCollinearPiecesKeepSpeedReversalsStop) {
  const double s = std::sqrt(0.5);
  SimRig corner;
  corner.send("G1 X10 F6000\nG1 Y10\n");
  EXPECT_NEAR(corner.c.exitSpeed, std::sqrt(0.01 * 500 * s / (1 - s)), 1e-12);

  SimRig straight;
  straight.send("G1 X10 F600\nG1 X20\n");
  EXPECT_EQ(straight.c.exitSpeed, 10);
  // Two pieces take the time of one 20 mm move.
  const SimTime end = microsecondsOf(0.02 + 1.98 + 0.02);
  straight.at(end - 2);
  EXPECT_EQ(straight.c.stateText, "Run");
  straight.at(end + 1);
  EXPECT_EQ(straight.c.stateText, "Idle");
  EXPECT_EQ(straight.c.workPos[0], 20);

  SimRig reversal;
  reversal.send("G1 X10 F600\nG1 X0\n");
  EXPECT_EQ(reversal.c.exitSpeed, 0);
}

TEST(SimMotion, FeedOverrideMidMoveReplansFromThePresent) {
  SimRig sim;
  sim.send("G1 X100 F1000\n");
  sim.at(3 * kSecond);
  const double v = 1000.0 / 60, a = 500;
  const double x3 = v * v / (2 * a) + (3 - v / a) * v;
  ASSERT_NEAR(sim.c.workPos[0], x3, 1e-9);
  for (int i = 0; i < 5; ++i) receiveSimBytes(sim.c, "\x92");
  EXPECT_EQ(sim.c.overrideFeed, 50);
  EXPECT_NEAR(sim.c.segStart[0], x3, 1e-9);
  // The rest at half speed, then the stop.
  const double half = v / 2;
  const double rest = 100 - x3;
  const SimTime end =
      3 * kSecond + microsecondsOf((rest - half * half / (2 * a)) / half + half / a);
  sim.at(5 * kSecond);
  EXPECT_EQ(reportedFeed(sim), 500);
  sim.at(end - 1);
  EXPECT_EQ(sim.c.stateText, "Run");
  sim.at(end);
  EXPECT_EQ(sim.c.stateText, "Idle");
  EXPECT_EQ(sim.c.workPos[0], 100);
}

TEST(SimMotion, RapidWithFeedTakesTheRapidOverride) {
  SimRig sim;
  sim.send("G0 X10 F300\n");
  sim.at(kSecond);
  EXPECT_EQ(reportedFeed(sim), 300);
  receiveSimBytes(sim.c, "\x96");
  sim.at(kSecond + 1000);
  EXPECT_EQ(reportedFeed(sim), 150);
  // Feed overrides leave a rapid alone.
  receiveSimBytes(sim.c, "\x92");
  EXPECT_EQ(sim.c.segFactor, 0.5);
}

TEST(SimMotion, ModalRelativeAndJogs) {
  SimRig sim;
  sim.send("G91 G0 X5\nX5\n");
  EXPECT_EQ(sim.c.plannerEnd[0], 10);
  sim.send("G90\n$J=G91 X10 F500\nG0 X1\n");
  EXPECT_FALSE(sim.c.relative);
  EXPECT_EQ(sim.c.plannerEnd[0], 1);
  EXPECT_EQ(sim.c.queue.back().target[0], 1);
  EXPECT_EQ(sim.c.queue[sim.c.queue.size() - 2].target[0], 20);
}

struct ArcCase {
  const char* line;
  SimPoint end;
  double cx, cy;
  bool clockwise;
  double sweep;  // radians, signed
};

TEST(SimArcs, PointsAtEqualAnglesOnTheCircle) {
  const ArcCase cases[] = {
      {"G2 X10 Y0 I5 J0", {10, 0, 25}, 5, 0, true, -kPi},
      {"G3 X10 Y0 I5 J0", {10, 0, 25}, 5, 0, false, kPi},
      {"G2 X10 Y10 R10", {10, 10, 25}, 10, 0, true, -kPi / 2},
      {"G2 X10 Y10 R-10", {10, 10, 25}, 0, 10, true, -1.5 * kPi},
      {"G3 X10 Y10 R10", {10, 10, 25}, 0, 10, false, kPi / 2},
      {"G2 X0 Y0 I5 J5 Z20", {0, 0, 20}, 5, 5, true, -2 * kPi},
      {"G3 X0 Y0 I-3", {0, 0, 25}, -3, 0, false, 2 * kPi},
  };
  for (const ArcCase& a : cases) {
    SCOPED_TRACE(a.line);
    SimRig sim;
    const SimPoint start = sim.c.plannerEnd;
    const std::vector<SimPoint> points = simArcPoints(sim.c, a.line, start, a.end, a.clockwise);
    ASSERT_FALSE(points.empty());
    EXPECT_EQ(points.back(), a.end);
    const double radius = std::hypot(start[0] - a.cx, start[1] - a.cy);
    const double tol = 0.002;
    const double k = std::fabs(0.5 * a.sweep * radius) / std::sqrt((2 * radius - tol) * tol);
    const std::size_t n = static_cast<std::size_t>(std::floor(k));
    ASSERT_EQ(points.size(), n);
    const double startAngle = std::atan2(start[1] - a.cy, start[0] - a.cx);
    for (std::size_t i = 0; i + 1 < n; ++i) {
      const double angle =
          startAngle + a.sweep * static_cast<double>(i + 1) / static_cast<double>(n);
      EXPECT_NEAR(points[i][0], a.cx + radius * std::cos(angle), 1e-6);
      EXPECT_NEAR(points[i][1], a.cy + radius * std::sin(angle), 1e-6);
      EXPECT_NEAR(points[i][2], start[2] + (a.end[2] - start[2]) * (i + 1.0) / n, 1e-9);
    }
    // n is k rounded down, so the chord error may exceed the tolerance by
    // (k / n)^2 but no more.
    const double chordError =
        radius * (1 - std::cos(std::fabs(a.sweep) / static_cast<double>(n) / 2));
    EXPECT_LE(chordError, tol * (k / n) * (k / n) * (1 + 1e-6));
  }
  SimRig half;
  std::vector<SimPoint> p =
      simArcPoints(half.c, "G2 X10 Y0 I5 J0", half.c.plannerEnd, {10, 0, 25}, true);
  EXPECT_GT(p[p.size() / 2][1], 4.9);  // clockwise from the left runs over the top
}

TEST(SimArcs, DegenerateAndHugeArcsStayBounded) {
  SimRig sim;
  const SimPoint start = sim.c.plannerEnd;
  // A fillet below half the tolerance, and any arc after $12=1e300: the end point.
  EXPECT_EQ(simArcPoints(sim.c, "G2 X0.001 Y0 I0.0005", start, {0.001, 0, 25}, true),
            (std::vector<SimPoint>{{0.001, 0, 25}}));
  EXPECT_EQ(simArcPoints(sim.c, "G2 X0 Y0 I0", start, {0, 0, 25}, true),
            (std::vector<SimPoint>{{0, 0, 25}}));
  // A radius of 10^12 mm: capped.
  std::vector<SimPoint> huge = simArcPoints(sim.c, "G2 X0 Y0 I1000000000000", start, start, true);
  EXPECT_EQ(huge.size(), kMaxArcSegments);
  EXPECT_EQ(huge.back(), start);
  // A 2 m full circle at the tolerance floor is well inside the cap.
  sim.send("$12=0.0001\n");
  EXPECT_LT(simArcPoints(sim.c, "G2 I2000", start, start, true).size(), 10000u);
  sim.send("$12=1e300\n");
  EXPECT_EQ(simArcPoints(sim.c, "G2 X10 I5", start, {10, 0, 25}, true).size(), 1u);
  // Queued, such an arc is a single block that ends.
  sim.send("G2 X10 Y0 I5 F600\n");
  sim.at(10 * kSecond);
  EXPECT_EQ(sim.c.stateText, "Idle");
  EXPECT_EQ(sim.c.workPos, (SimPoint{10, 0, 25}));
}

TEST(SimProbing, TravelContactMissAndSurfaces) {
  SimRig free;
  EXPECT_EQ(free.send("G38.2 Z-10 F100\n"), "ok\r\n");
  EXPECT_EQ(free.at(10 * kSecond), "[PRB:-600.000,-500.000,-18.000:1]\r\n");
  EXPECT_EQ(free.c.stateText, "Idle");

  SimRig miss;
  miss.send("G38.2 Z23 F100\nG0 X5\n");
  EXPECT_EQ(miss.at(10 * kSecond), "[PRB:-600.000,-500.000,-17.000:0]\r\nALARM:5\r\n");
  EXPECT_EQ(miss.c.stateText, "Alarm");
  EXPECT_TRUE(miss.c.queue.empty());

  // A Z face under the tool, 15 mm down; the probe tip widens its extents.
  const SimProbeSurface bed{2, -1, -30, -610, -510, -601, -501};
  SimRig hit;
  setSimProbeSurfaces(hit.c, {bed}, 1.5);
  hit.send("G38.2 Z-50 F600\n");
  EXPECT_EQ(hit.at(20 * kSecond), "[PRB:-600.000,-500.000,-30.000:1]\r\n");

  SimRig beside;
  setSimProbeSurfaces(beside.c, {{2, -1, -30, -610, -510, -602, -502}}, 1.5);
  beside.send("G38.2 Z-25 F6000\n");
  EXPECT_EQ(beside.at(20 * kSecond), "[PRB:-600.000,-500.000,-65.000:0]\r\nALARM:5\r\n");

  // An X face meets the tip's edge: the centre stops a radius short.
  SimRig side;
  setSimProbeSurfaces(side.c, {{0, 1, -590, -510, -20, -490, 0}}, 2);
  side.send("G38.2 X20 F600\n");
  EXPECT_EQ(side.at(20 * kSecond), "[PRB:-592.000,-500.000,-15.000:1]\r\n");
}

TEST(SimReport, SpindleOverrideAndAccessories) {
  SimRig sim;
  sim.send("S10000 M3\n");
  receiveSimBytes(sim.c, "\x9a\x9a");
  MachineStatus s = parseStatusReport(sim.status(), false);
  EXPECT_EQ(s.spindle, 12000);
  EXPECT_EQ(s.accessories, "S");
  sim.send("M5\n");
  EXPECT_EQ(parseStatusReport(sim.status(), false).accessories, "");
  EXPECT_EQ(formatSimNumber(0.0625, 3), "0.063");
  EXPECT_EQ(formatSimNumber(-0.0625, 3), "-0.063");
  EXPECT_EQ(formatSimNumber(-0.0004, 3), "0.000");
  EXPECT_EQ(formatSimNumber(2.5, 0), "3");
  EXPECT_EQ(formatSimNumber(1e300, 0).size(), 301u);
}

}  // namespace
}  // namespace torlen
