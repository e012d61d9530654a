#include "post/readback/gcode_times.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "post/readback/gcode_times_steps.h"

namespace torlen {
namespace {

using Lines = std::vector<std::string>;

MotionLimits machine(double rate, double accel) {
  return {rate, rate, rate, accel, accel, accel, 0.01};
}

TEST(GcodeTimes, DwellsAndStopLines) {
  struct Case {
    const char* line;
    double dwell;
    bool stop;
  } cases[] = {{"G4 P2.5", 2.5, true},
               {"g04p1.5 (wait)", 1.5, true},
               {"G4 P0", 0, true},
               {"G1 X1 P2", 0, false},
               {"G4 P1 P3", 3, true},
               {"G4 ; P9", 0, true},
               {"M5", 0, true},
               {"M05", 0, true},
               {"M30", 0, true},
               {"M0", 0, true},
               {"M6 T1", 0, false},
               {"M3.5", 0, false},
               {"M-5", 0, false},
               {"(M5) G1 X1", 0, false},
               {"M1.2.3", 0, false},
               {"G1 X1 M 2", 0, true},
               {"G4.0000000001 P1", 1, true},
               {"", 0, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(dwellSeconds(c.line), c.dwell) << c.line;
    EXPECT_EQ(isStopLine(c.line), c.stop) << c.line;
  }
  EXPECT_EQ(compactGcodeLine("g1 x1 (a (b) c)\ty 2 ; z3"), "G1X1Y2");
}

TEST(GcodeTimes, PlainFeedRatesWithoutLimits) {
  EXPECT_TRUE(estimateLineTimes({}, 1000, {}).moveTime.empty());
  EXPECT_EQ(remainingSeconds({}, 0, 0, 5, false), -1);
  LineTimes t = estimateLineTimes({"G1 X100 F600", "G0 X0", "G4 P2.5", "G1 Y30"}, 1000, {});
  ASSERT_EQ(t.moveTime.size(), 4u);
  EXPECT_NEAR(t.moveTime[0], 10, 1e-12);
  EXPECT_NEAR(t.moveTime[1], 6, 1e-12);  // a rapid at the default feed
  EXPECT_EQ(t.dwellTime[2], 2.5);
  EXPECT_NEAR(t.moveTime[3], 3, 1e-12);  // the feed in force
  std::vector<double> c = cumulativeLineTimes({"G1 X100 F600", "G0 X0", "G4 P2.5"}, 1000, {});
  ASSERT_EQ(c.size(), 3u);
  EXPECT_NEAR(c[2], 18.5, 1e-12);
  // No feed and a default that is not usable: 1 mm/min.
  EXPECT_NEAR(estimateLineTimes({"G1 X1"}, std::nan(""), {}).moveTime[0], 60, 1e-12);
}

TEST(GcodeTimes, AFullCircleIsOneClosedLoop) {
  std::vector<Vec3> loop = arcToPoints({0, 0, 0}, {0, 0, -1}, {10, 0}, true);
  double step = 2 * std::acos(1 - 0.01 / 10);
  ASSERT_EQ(loop.size(), static_cast<std::size_t>(std::ceil(2 * std::numbers::pi / step)));
  double length = 0;
  Vec3 at{0, 0, 0};
  for (std::size_t i = 0; i < loop.size(); ++i) {
    EXPECT_NEAR(std::hypot(loop[i].x - 10, loop[i].y), 10, 1e-9);
    EXPECT_NEAR(loop[i].z, -(i + 1.0) / loop.size(), 1e-12);
    if (i == 0) {
      EXPECT_GT(loop[i].y, 0);  // clockwise about (10, 0) from its left
    }
    length += std::hypot(loop[i].x - at.x, loop[i].y - at.y);
    at = loop[i];
  }
  EXPECT_EQ(loop.back().x, 0);
  const double n = static_cast<double>(loop.size());
  EXPECT_NEAR(length, n * 20 * std::sin(std::numbers::pi / n), 1e-9);  // equal chords
  // Without limits the circle takes its chords' length at the feed.
  LineTimes t = estimateLineTimes({"G2 X0 Y0 I10 J0 F600"}, 1000, {});
  EXPECT_NEAR(t.moveTime[0], 2 * std::numbers::pi * 10 / 10, 0.01);
  EXPECT_EQ(arcToPoints({0, 0, 0}, {0, 0, 0}, {0, 0}, false).size(), 2u);  // radius 0: pi steps
  EXPECT_EQ(arcToPoints({0, 0, 0}, {-1e6, 0, 0}, {-5e5, 0}, false).size(), 1000u);
}

TEST(GcodeTimes, TrapezoidsTrianglesAndStopsWithValidLimits) {
  MotionLimits l = machine(6000, 100);  // 100 mm/s, 100 mm/s²
  // 100 mm reaches the cruise speed: L / v + v / A = 2 s; 25 mm does not: 2 sqrt(L / A) = 1 s.
  LineTimes t = estimateLineTimes({"G1 X100 F6000", "G4 P1", "G1 X75", "M5", "G0 X0"}, 1000, l);
  EXPECT_NEAR(t.moveTime[0], 2, 1e-12);
  EXPECT_NEAR(t.moveTime[2], 1, 1e-12);
  EXPECT_NEAR(t.moveTime[4], 2 * std::sqrt(0.75), 1e-12);
  EXPECT_EQ(t.dwellTime[1], 1);
  // Collinear moves run through without a stop, unless a stop line stands between.
  LineTimes through = estimateLineTimes({"G1 X50 F6000", "G1 X100"}, 1000, l);
  EXPECT_NEAR(through.moveTime[0] + through.moveTime[1], 2, 1e-12);
  LineTimes stopped = estimateLineTimes({"G1 X50 F6000", "M5", "G1 X100"}, 1000, l);
  EXPECT_NEAR(stopped.moveTime[0], 2 * std::sqrt(0.5), 1e-12);
  EXPECT_NEAR(stopped.moveTime[0], stopped.moveTime[2], 1e-12);
  EXPECT_GT(stopped.moveTime[0] + stopped.moveTime[2], 2 + 0.1);
  // Limits that are not valid: the plain estimate.
  MotionLimits bad = l;
  bad.junctionDeviation = -1;
  EXPECT_NEAR(estimateLineTimes({"G1 X100 F600"}, 1000, bad).moveTime[0], 10, 1e-12);
}

// Lines as posts write them (no blanks, comments or lower case) and the same lines written
// loosely give the same times to the bit, with the planner and without.
TEST(GcodeTimes, CompactAndLooseLinesGiveTheSameTimes) {
  const Lines compact = {"G21G90",       "G0X0Y0Z5",      "M3S12000",  "G4P2.5", "G1Z-1F300",
                         "G1X40Y0F1200", "G2X50Y10I0J10", "G1X50Y40",  "M0",     "G3X40Y50I-10J0",
                         "G4P1M5",       "G0Z5",          "G1X+10F-5", "M30"};
  const Lines loose = {"g21 g90",           "G0 X0 Y0 Z5 (safe)",
                       "m3 s12000",         "G4 P2.5 ; spin up",
                       "G1 Z-1 F300",       "g1 x40 y0 f1200",
                       "G2 X50 Y10 I0 J10", "G1 X50\tY40",
                       "M0 (check)",        "G3 X40 Y50 I-10 J0",
                       "G4 P1 M5",          "G0 Z5",
                       "G1 X+10 F-5",       "M30"};
  for (const MotionLimits& limits : {MotionLimits{}, machine(6000, 100)}) {
    const LineTimes a = estimateLineTimes(compact, 1000, limits);
    const LineTimes b = estimateLineTimes(loose, 1000, limits);
    EXPECT_EQ(a.moveTime, b.moveTime);
    EXPECT_EQ(a.dwellTime, b.dwellTime);
    EXPECT_EQ(a.dwellTime[3], 2.5);
    EXPECT_EQ(a.dwellTime[10], 1);
    // 40 mm at 1200 mm/min; longer with the machine's acceleration.
    if (motionLimitsValid(limits)) {
      EXPECT_GT(a.moveTime[5], 2);
    } else {
      EXPECT_NEAR(a.moveTime[5], 2, 1e-12);
    }
    EXPECT_EQ(cumulativeLineTimes(compact, 1000, limits), cumulativeLineTimes(loose, 1000, limits));
  }
  // A line holding a line feed reads as two lines, the second's move counted on the next line.
  const LineTimes broken = estimateLineTimes({"G1 X10 F600\nG1 X20", "G4 P1"}, 1000, {});
  EXPECT_NEAR(broken.moveTime[0], 1, 1e-12);
  EXPECT_NEAR(broken.moveTime[1], 1, 1e-12);
  EXPECT_EQ(broken.dwellTime[1], 1);
}

TEST(GcodeTimes, RemainingSecondsStretchesForASlowMachine) {
  const std::vector<double> c{10, 20, 30};
  struct Case {
    std::int64_t index;
    double lineSeconds, elapsed;
    bool skip;
    double want;
  } cases[] = {
      {1, 4, -1, false, 30},       // no start time yet: the total
      {1, 4, 14, false, 16},       // on time
      {1, 4, 5, false, 25},        // faster than the estimate: nothing stretched
      {1, 4, 43, false, 2 * 16},   // 2 g + 15 elapsed: twice what is left
      {1, 4, 1e6, false, 4 * 16},  // at most fourfold
      {1, 40, 20, false, 10},      // the line's own time at most
      {1, -3, 10, false, 20},      // no negative time on the line
      {1, 4, 10, true, 20},        // the partial time left out
      {7, 0, 30, false, 0},        // past the end
      {-2, 0, 0, false, 30},       // before the start
      {2, 100, 1e9, false, 0},     // nothing left, not below 0
  };
  for (const Case& k : cases)
    EXPECT_NEAR(remainingSeconds(c, k.index, k.lineSeconds, k.elapsed, k.skip), k.want, 1e-12)
        << k.index << " " << k.lineSeconds << " " << k.elapsed;
}

}  // namespace
}  // namespace torlen
