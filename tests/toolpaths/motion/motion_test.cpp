/*
 * Checks the motion planner that estimates machining time with acceleration and cornering taken
 * into account. Controller settings become limits; planSegment turns a displacement, its length
 * and a feed into a cruise speed, an acceleration and a direction; segmentTimes then times a whole
 * chain that starts and ends at rest. Single segments are compared with closed forms, chains with
 * a separate fine-grid integration, and complete toolpaths with both. Rates and feeds are in
 * mm/min, planned speeds in mm/s, hence the factors of 60.
 */
#include "toolpaths/motion/motion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>

#include "base/constants.h"
#include "toolpaths/toolpath_fixtures.h"

namespace torlen {
namespace {

// Equal limits on the three axes mean that a move along one axis gets exactly this rate and
// acceleration, which the closed forms below rely on. A diagonal move may go faster, since each
// axis carries only a share of it.
MotionLimits uniformLimits(double rate, double accel, double deviation) {
  return {rate, rate, rate, accel, accel, accel, deviation};
}

TEST(MotionSettings, ReadsTheControllersTexts) {
  GrblSettings s{{110, " 500.000\t\r\n"},
                 {111, "500abc"},
                 {112, ""},
                 {120, "inf"},
                 {121, "1e3"},
                 {122, "-5"},
                 {11, "nan"}};
  // Surrounding white space is accepted, but text after the number or an empty text gives the
  // fallback.
  EXPECT_EQ(grblSettingFloat(s, 110, 7), 500);
  EXPECT_EQ(grblSettingFloat(s, 111, 7), 7);
  EXPECT_EQ(grblSettingFloat(s, 112, 7), 7);
  EXPECT_EQ(grblSettingFloat(s, 121, 7), 1000);
  // Reading does not judge the sign: a negative number comes through as it is, and
  // motionLimitsValid has to reject it.
  EXPECT_EQ(grblSettingFloat(s, 122, 7), -5);
  EXPECT_EQ(grblSettingFloat(s, 130, 7), 7);
  MotionLimits l = motionLimitsFromGrbl(
      {{110, "1000"}, {111, "2000"}, {112, "500"}, {120, "10"}, {121, "20"}, {122, "5"}});
  EXPECT_EQ(l.maxRateX, 1000);
  EXPECT_EQ(l.maxRateY, 2000);
  EXPECT_EQ(l.maxRateZ, 500);
  EXPECT_EQ(l.accelX, 10);
  EXPECT_EQ(l.accelY, 20);
  EXPECT_EQ(l.accelZ, 5);
  EXPECT_EQ(l.junctionDeviation, 0.01);  // $11 missing
  EXPECT_TRUE(motionLimitsValid(l));
  // Only the deviation has a usable default. With most rates and accelerations missing, the limits
  // must not pass as valid.
  EXPECT_FALSE(motionLimitsValid(motionLimitsFromGrbl({{110, "1000"}})));
}

TEST(MotionSettings, ValidOnlyWhenFiniteAndPositive) {
  const double nan = std::nan("");
  // The field number indexes the pointer array below: 0 to 2 are the rates, 3 to 5 the
  // accelerations, 6 the junction deviation. Only the deviation may be 0.
  struct Case {
    int field;
    double value;
    bool valid;
  } cases[] = {{6, 0, true},    {6, 0.02, true},  {6, -0.01, false}, {6, kInf, false},
               {6, nan, false}, {0, 0, false},    {1, -1, false},    {2, kInf, false},
               {3, nan, false}, {4, kInf, false}, {5, 0, false},     {5, 1e-300, true}};
  for (const Case& c : cases) {
    MotionLimits l = uniformLimits(1000, 100, 0.01);
    // The pointers lead into this round's fresh limits, so each case spoils one field and leaves
    // the others valid. Their order must match the field numbers of the cases.
    double* fields[] = {&l.maxRateX, &l.maxRateY, &l.maxRateZ,         &l.accelX,
                        &l.accelY,   &l.accelZ,   &l.junctionDeviation};
    *fields[c.field] = c.value;
    EXPECT_EQ(motionLimitsValid(l), c.valid) << c.field << " " << c.value;
  }
}

// A segment along X, rest to rest: L / v + v / A when it reaches its cruise speed, else
// 2 sqrt(L / A).
TEST(MotionPlanner, SingleSegmentsInClosedForm) {
  MotionLimits l = uniformLimits(6000, 200, 0.01);
  for (double L : {0.01, 1.0, 499.0, 500.0, 501.0, 3000.0}) {
    // An infinite feed leaves the axis limits alone to set the cruise speed: 6000 / 60 = 100 mm/s.
    PlannedSegment s = planSegment({L, 0, 0}, L, kInf, l);
    EXPECT_EQ(s.cruiseSpeed, 100);
    EXPECT_EQ(s.accel, 200);
    double v = 100, A = 200;
    // Speeding up and braking take v * v / A = 50 mm together. So 500 mm takes 5 + 0.5 = 5.5 s,
    // while 1 mm never reaches 100 mm/s and takes 2 * sqrt(1 / 200), about 0.141 s.
    double want = L >= v * v / A ? L / v + v / A : 2 * std::sqrt(L / A);
    std::vector<double> t = segmentTimes({s}, l);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_NEAR(t[0], want, 1e-12 * want) << L;
  }
  EXPECT_TRUE(segmentTimes({}, l).empty());
}

TEST(MotionPlanner, DirectionLimitsRatesAndAccelerations) {
  MotionLimits l{3000, 3000, 600, 100, 50, 20, 0.01};
  // X and Y each carry 1 / sqrt(2) of the motion, so the path may run sqrt(2) times faster than
  // one axis. The weaker axis decides: Y's 50 sets the acceleration, not X's 100.
  PlannedSegment diagonal = planSegment({10, 10, 0}, std::sqrt(200.0), kInf, l);
  EXPECT_NEAR(diagonal.cruiseSpeed, 3000 * std::numbers::sqrt2 / 60, 1e-9);
  EXPECT_NEAR(diagonal.accel, 50 * std::numbers::sqrt2, 1e-9);
  EXPECT_NEAR(diagonal.dirX, std::numbers::sqrt2 / 2, 1e-15);
  PlannedSegment fed = planSegment({10, 10, 0}, std::sqrt(200.0), 1200, l);
  EXPECT_EQ(fed.cruiseSpeed, 20);
  PlannedSegment down = planSegment({0, 0, -5}, 5, kInf, l);
  EXPECT_EQ(down.cruiseSpeed, 10);
  EXPECT_EQ(down.accel, 20);
  // A move of no length uses no axis, so nothing limits it.
  EXPECT_EQ(directionRateLimit({0, 0, 0}, 1, {1, 2, 3}), kInf);
  EXPECT_EQ(directionRateLimit({1e-12, 0, 1}, 1, {1, 2, 3}), 3);  // X's share too small
  // A zero feed and zero limits still give a finite time.
  PlannedSegment slow = planSegment({1, 0, 0}, 1, 0, MotionLimits{});
  // The speed and acceleration have lower bounds, which keep the divisions finite: 1 mm takes 1 /
  // 0.001 + 0.001 / 1 = 1000.001 s.
  EXPECT_EQ(slow.cruiseSpeed, 0.001);
  EXPECT_EQ(slow.accel, 1.0);
  double t = segmentTimes({slow}, MotionLimits{})[0];
  EXPECT_TRUE(std::isfinite(t));
  EXPECT_NEAR(t, 1 / 0.001 + 0.001, 1e-9);
}

TEST(MotionPlanner, ReversalsStopAndCollinearPiecesDoNot) {
  MotionLimits l = uniformLimits(6000, 200, 0.05);
  PlannedSegment there = planSegment({50, 0, 0}, 50, kInf, l);
  PlannedSegment back = planSegment({-50, 0, 0}, 50, kInf, l);
  double single = segmentTimes({there}, l)[0];
  // The reversal forces a stop between the two, so each takes as long as it does alone: 50 / 100 +
  // 100 / 200 = 1 s.
  std::vector<double> t = segmentTimes({there, back}, l);
  EXPECT_NEAR(t[0], single, 1e-12);
  EXPECT_NEAR(t[1], single, 1e-12);

  PlannedSegment whole = planSegment({300, 0, 0}, 300, 4800, l);
  // At 80 mm/s the ramp is 80 * 80 / 400 = 16 mm long, nearly two of these 8.1 mm pieces. The sum
  // matches only if speed carries over the joints; the whole line takes 3.75 + 0.4 = 4.15 s.
  std::vector<PlannedSegment> pieces(37, planSegment({300.0 / 37, 0, 0}, 300.0 / 37, 4800, l));
  double sum = 0;
  for (double s : segmentTimes(pieces, l)) sum += s;
  EXPECT_NEAR(sum, segmentTimes({whole}, l)[0], 1e-9);

  // A junction deviation of 0 makes a right angle a full stop.
  MotionLimits sharp = uniformLimits(6000, 200, 0);
  PlannedSegment up = planSegment({0, 50, 0}, 50, kInf, sharp);
  // The first segment was planned with the other limits, but only the deviation differs, and that
  // matters at the joint rather than in the segment.
  std::vector<double> corner = segmentTimes({there, up}, sharp);
  EXPECT_NEAR(corner[0] + corner[1], 2 * single, 1e-12);
  // A negative deviation (not valid limits) still gives finite times: a stop.
  MotionLimits negative = uniformLimits(6000, 200, -1);
  for (double s : segmentTimes({there, up}, negative)) EXPECT_NEAR(s, single, 1e-12);
}

// The time-optimal speed profile on a fine arc-length grid: speed capped by each segment's cruise
// speed and at each junction by the deviation formula written with the corner angle; forward and
// backward sweeps with the segment's acceleration.
double referenceSeconds(const std::vector<Vec3>& points, const std::vector<double>& feeds,
                        const MotionLimits& l) {
  struct Seg {
    double length, cruise, accel;
    Vec3 dir;
  };
  std::vector<Seg> segs;
  for (std::size_t i = 1; i < points.size(); ++i) {
    Vec3 d{points[i].x - points[i - 1].x, points[i].y - points[i - 1].y,
           points[i].z - points[i - 1].z};
    double L = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Consecutive points must differ, or this divides by zero.
    Vec3 u{d.x / L, d.y / L, d.z / L};
    double rate = feeds[i - 1], accel = kInf;
    const double ax[] = {std::abs(u.x), std::abs(u.y), std::abs(u.z)};
    const double rates[] = {l.maxRateX, l.maxRateY, l.maxRateZ};
    const double accels[] = {l.accelX, l.accelY, l.accelZ};
    for (int k = 0; k < 3; ++k) {
      // An axis that hardly moves sets no limit; skipping it also avoids dividing by zero.
      if (ax[k] <= 1e-9) continue;
      rate = std::min(rate, rates[k] / ax[k]);
      accel = std::min(accel, accels[k] / ax[k]);
    }
    segs.push_back({L, rate / 60, accel, u});
  }
  // There is one more node than there are steps: step k runs from node k to node k + 1.
  std::vector<double> cap, ds, acc;  // node speed caps; each step's length and acceleration
  cap.push_back(0);
  for (std::size_t i = 0; i < segs.size(); ++i) {
    // Steps of at most 5 microns, at least 4000 a segment.
    const int steps = std::max(4000, static_cast<int>(std::ceil(segs[i].length / 0.005)));
    for (int k = 1; k <= steps; ++k) {
      ds.push_back(segs[i].length / steps);
      acc.push_back(segs[i].accel);
      double c = segs[i].cruise;
      // The last node of a segment is also the first of the next one, so both cruise speeds and
      // the corner limit apply to it.
      if (k == steps && i + 1 < segs.size()) {
        const Seg& n = segs[i + 1];
        double cosTurn =
            segs[i].dir.x * n.dir.x + segs[i].dir.y * n.dir.y + segs[i].dir.z * n.dir.z;
        // A reversal gives 0 and thus a stop; going straight on gives pi, where 1 - sh is 0, hence
        // the exception for nearly straight joints. A right angle with acceleration 200 and
        // deviation 0.05 allows about 4.9 mm/s. The clamp keeps rounding from pushing the cosine
        // out of range.
        double theta = std::acos(std::clamp(-cosTurn, -1.0, 1.0));  // the corner's own angle
        double sh = std::sin(theta / 2), a = std::min(segs[i].accel, n.accel);
        double v = cosTurn > 0.9999 ? kInf : std::sqrt(a * l.junctionDeviation * sh / (1 - sh));
        c = std::min({c, n.cruise, v});
      }
      cap.push_back(k == steps && i + 1 == segs.size() ? 0 : c);
    }
  }
  std::vector<double> v = cap;
  // From rest, no node may be faster than accelerating from the node before allows.
  for (std::size_t k = 0; k + 1 < v.size(); ++k)
    v[k + 1] = std::min(v[k + 1], std::sqrt(v[k] * v[k] + 2 * acc[k] * ds[k]));
  // The same from the end, for braking. It only lowers a node that is faster than the next one, so
  // the forward limits still hold and one sweep each way is enough.
  for (std::size_t k = v.size() - 1; k > 0; --k)
    v[k - 1] = std::min(v[k - 1], std::sqrt(v[k] * v[k] + 2 * acc[k - 1] * ds[k - 1]));
  double t = 0;
  // Under constant acceleration the mean speed of a step is the average of its ends, so this is
  // exact, and it stays finite when one end is at rest.
  for (std::size_t k = 0; k + 1 < v.size(); ++k) t += 2 * ds[k] / (v[k] + v[k + 1]);
  return t;
}

// Needs one feed per segment, that is one fewer than there are points. The segments are timed in a
// single call because each one's end speeds depend on its neighbours.
double plannedSeconds(const std::vector<Vec3>& points, const std::vector<double>& feeds,
                      const MotionLimits& l) {
  std::vector<PlannedSegment> segs;
  for (std::size_t i = 1; i < points.size(); ++i) {
    Vec3 d{points[i].x - points[i - 1].x, points[i].y - points[i - 1].y,
           points[i].z - points[i - 1].z};
    segs.push_back(planSegment(d, std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), feeds[i - 1], l));
  }
  double t = 0;
  for (double s : segmentTimes(segs, l)) t += s;
  return t;
}

TEST(MotionPlanner, AgreesWithTheFineGridProfile) {
  // The fixed seed repeats the same cases on every run; adding or moving a draw changes those
  // after it.
  std::mt19937 rng(103);
  auto uniform = [&](double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng);
  };
  std::vector<std::vector<Vec3>> shapes;
  shapes.push_back({{0, 0, 0}, {40, 0, 0}, {40, 40, 0}, {0, 40, 0}, {0, 0, 0}});
  std::vector<Vec3> circle;
  // Running to 48 inclusive closes the circle. Its chords turn by 7.5 degrees each, enough for
  // every joint to count as a corner.
  for (int i = 0; i <= 48; ++i)
    circle.push_back(
        {25 * std::cos(i * std::numbers::pi / 24), 25 * std::sin(i * std::numbers::pi / 24), -1});
  shapes.push_back(circle);
  std::vector<Vec3> zigzag;
  // Long strokes with 3 mm steps between them make nearly full reversals, while Z sinks a little
  // each time.
  for (int i = 0; i < 12; ++i) zigzag.push_back({i * 3.0, i % 2 ? 30.0 : 0.0, -i * 0.2});
  shapes.push_back(zigzag);
  for (int r = 0; r < 6; ++r) {
    std::vector<Vec3> random{{0, 0, 0}};
    for (int i = 0; i < 10; ++i)
      random.push_back({uniform(-60, 60), uniform(-60, 60), uniform(-10, 5)});
    shapes.push_back(random);
  }
  for (std::size_t s = 0; s < shapes.size(); ++s) {
    for (int trial = 0; trial < 3; ++trial) {
      MotionLimits l{uniform(500, 8000), uniform(500, 8000), uniform(200, 3000), uniform(20, 800),
                     uniform(20, 800),   uniform(10, 300),   uniform(0, 0.2)};
      std::vector<double> feeds;
      // The first trial has no feeds, so the axis limits alone set the speeds; the others mix
      // both.
      for (std::size_t i = 1; i < shapes[s].size(); ++i)
        feeds.push_back(trial == 0 ? kInf : uniform(100, 5000));
      double ours = plannedSeconds(shapes[s], feeds, l);
      double ref = referenceSeconds(shapes[s], feeds, l);
      EXPECT_NEAR(ours, ref, 1e-4 * ref) << "shape " << s << " trial " << trial;
    }
  }
}

ToolpathPtr motionToolpath(double feed, double plunge) {
  ToolPtr tool = test::endMill(6);
  tool->feedRate = feed;
  tool->plungeRate = plunge;
  ToolpathPtr tp = newToolpath("T", "Profile", tool);
  tp->homeX = tp->homeY = tp->homeZ = 0;
  return tp;
}

TEST(PlannedToolpathSeconds, RatesByMoveKind) {
  // Ramps then cost at most about 1e-4 s, below the tolerance of 1e-3, so length over rate is the
  // expected time.
  MotionLimits l = uniformLimits(60000, 1e7, 0.01);  // nearly instant acceleration
  ToolpathPtr tp = motionToolpath(600, 120);
  EXPECT_EQ(plannedToolpathSeconds(*tp, l), 0);
  addFeed(*tp, 0, 0, 0, 0);
  tp->moves.back().dwell = 5;
  EXPECT_EQ(plannedToolpathSeconds(*tp, l), 0);  // never leaves home: dwells not counted
  tp->moves.clear();
  // The third number from the end of a move is its own feed; 0 leaves the choice to the tool's
  // rates. Straight down 10 mm takes 5 s at the plunge rate of 120, but 2 s with its own feed of
  // 300.
  struct Case {
    Vec3 start;
    Move move;
    double seconds;  // at the rate the move runs at
  } cases[] = {
      {{0, 0, 0}, {mkFeed, 0, 0, -10, 0, 0, 0, 0, 0}, 10 / 120.0 * 60},  // straight down: plunge
      {{0, 0, 0}, {mkFeed, 10, 0, -10, 0, 0, 0, 0, 0}, std::hypot(10, 10) / 600 * 60},  // with XY
      {{0, 0, 0}, {mkFeed, 0, 0, 10, 0, 0, 0, 0, 0}, 10 / 600.0 * 60},  // straight up: feed rate
      {{0, 0, 0}, {mkPlunge, 10, 0, 0, 0, 0, 0, 0, 0}, 10 / 120.0 * 60},
      {{0, 0, 0}, {mkPlunge, 0, 0, -10, 0, 0, 300, 0, 0}, 10 / 300.0 * 60},
      {{0, 0, 0}, {mkFeed, 0, 0, -10, 0, 0, 1200, 0, 0}, 10 / 1200.0 * 60},
      {{0, 0, 0}, {mkRapid, 0, 0, 100, 0, 0, 0, 0, 0}, 100 / 60000.0 * 60},
  };
  for (const Case& c : cases) {
    tp->moves = {c.move};
    tp->homeX = c.start.x, tp->homeY = c.start.y, tp->homeZ = c.start.z;
    EXPECT_NEAR(plannedToolpathSeconds(*tp, l), c.seconds, 1e-3)
        << int(c.move.kind) << " " << c.move.x << " " << c.move.z;
  }
  // Dwells count once something moves; a zero feed rate gives a finite time.
  ToolpathPtr stalled = motionToolpath(0, 0);
  addFeed(*stalled, 1, 0, 0, 0);
  stalled->moves.back().dwell = 2;
  double t = plannedToolpathSeconds(*stalled, l);
  EXPECT_TRUE(std::isfinite(t));
  // The zero feed rate counts as 1 mm/min, so 1 mm takes 60 s and the dwell makes it 62.
  EXPECT_NEAR(t, 1 / (1.0 / 60) + 2, 1e-3);
}

TEST(PlannedToolpathSeconds, ArcsRunAsTheirChords) {
  MotionLimits l = uniformLimits(3000, 500, 0.02);
  ToolpathPtr tp = motionToolpath(900, 300);
  addFeed(*tp, 20, 0, 0, 0);
  addArc(*tp, {20, 0, 0}, {0, 0}, 1, 0);  // a full circle of radius 20
  std::vector<Vec3> points{{0, 0, 0}};
  // The reference gets the arc as chords within 0.01 mm, with home as the first point, so that it
  // turns the same corners as the planner.
  for (const Move& m : linearizedMoves(*tp, 0.01)) points.push_back({m.x, m.y, m.z});
  std::vector<double> feeds(points.size() - 1, 900);
  double ref = referenceSeconds(points, feeds, l);
  EXPECT_NEAR(plannedToolpathSeconds(*tp, l), ref, 1e-4 * ref);
  // About the circle's length at the feed rate, somewhat more for the corners.
  double plain = (20 + 40 * std::numbers::pi) / 900 * 60;
  // The feed of 15 mm/s lies below the axis limit of 50, so the plain time is about 9.71 s. Ramps
  // and corners add more than the chords save by being shorter than the arc.
  EXPECT_GT(plannedToolpathSeconds(*tp, l), plain);
  EXPECT_LT(plannedToolpathSeconds(*tp, l), plain * 1.05);
}

}  // namespace
}  // namespace torlen
