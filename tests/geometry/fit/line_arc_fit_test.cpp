/*
 * Checks the replacement of a run of polyline points, given by its first and last index, with
 * lines and arcs within a tolerance. The two run fitters append to a path that already holds the
 * run's start point, so one fitted piece shows as two vertices. The single-arc test and the index
 * search are checked on their own, the search with plain predicates in place of geometry.
 */
#include "geometry/fit/line_arc_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "fit_fixtures.h"
#include "geometry/path/arc.h"
#include "geometry/path/path_build.h"

namespace torlen {
namespace {

Path startAt(Vec2 p) {
  Path path = newPath(false);
  addVertex(path, p);
  return path;
}

// Returns count + 1 points, anticlockwise from (radius, 0) to (-radius, 0) with both ends
// included, so the last index equals count.
Polyline halfCircle(double radius, int count) {
  Polyline out;
  for (int i = 0; i <= count; ++i) {
    double a = std::numbers::pi * i / count;
    out.push_back({radius * std::cos(a), radius * std::sin(a)});
  }
  return out;
}

TEST(FitLinesRun, NoiseUpToTheToleranceGivesOneLine) {
  for (double noise : {0.05, 0.1}) {
    Polyline run;
    // Index 100 is even, so both ends lie on y = 0 and the odd points stand off that chord by the
    // full noise. At 0.1 this equals the tolerance, which must still be accepted.
    for (int i = 0; i <= 100; ++i) run.push_back({i * 0.1, i % 2 ? noise : 0.0});
    run.back().y = 0;
    Path path = startAt(run[0]);
    fitLinesRun(run, 0, 100, 0.1, path);
    ASSERT_EQ(path.verts.size(), 2u) << noise;
    EXPECT_EQ(path.verts[1].p, run.back());
  }
  // From (1, 0.3) to (3, 0) the chord passes y = 0.15 at x = 2, so the middle point is about 0.148
  // away, inside 0.2.
  Polyline bent{{0, 0}, {1, 0.3}, {2, 0}, {3, 0}};
  Path path = startAt(bent[1]);
  fitLinesRun(bent, 1, 3, 0.2, path);  // from the run's start, both ends kept
  EXPECT_EQ(path.verts.size(), 2u);
  EXPECT_EQ(path.verts[1].p, bent[3]);
}

TEST(FitArcsRun, HalfCircleIsOneArcAndAStraightRunOneLine) {
  Polyline half = halfCircle(10, 400);
  Path path = startAt(half[0]);
  fitArcsRun(half, 0, 400, 0.1, path);
  ASSERT_EQ(path.verts.size(), 2u);
  // A segment's kind and bulge are stored on the vertex it leaves. Bulge is the tangent of a
  // quarter of the swept angle, so a half circle gives tan(pi/4) = 1.
  EXPECT_EQ(path.verts[0].kind, skArc);
  EXPECT_NEAR(path.verts[0].bulge, 1, 1e-9);
  EXPECT_EQ(path.verts[1].p, half.back());

  Polyline line;
  for (int i = 0; i <= 50; ++i) line.push_back({i * 0.2, 1});
  Path straight = startAt(line[0]);
  fitArcsRun(line, 0, 50, 0.1, straight);
  ASSERT_EQ(straight.verts.size(), 2u);
  EXPECT_EQ(straight.verts[0].kind, skLine);
}

TEST(ArcThroughRun, RefusesWhatIsNoShortArc) {
  struct Case {
    const char* what;
    Polyline points;
    double tol;
    bool ok;
  };
  // The 40 points kept span about 245 units and bow less than 0.04 from their chord, well inside
  // the tolerance of 0.1, so it is the radius that rules this arc out.
  Polyline wide = test::circlePoints({0, 0}, 2e5, 200000);  // 6.3 per step
  wide.resize(40);
  Polyline almostFull = test::circlePoints({0, 0}, 10, 200);
  // This end lies 0.04 radians short of the start, a sweep of about 6.24 out of 6.28.
  almostFull.push_back({10 * std::cos(-0.04), 10 * std::sin(-0.04)});
  const Case cases[] = {
      {"half circle", halfCircle(10, 100), 0.1, true},
      {"two points", {{0, 0}, {1, 1}}, 0.1, false},
      {"collinear", {{0, 0}, {1, 0}, {2, 0}}, 0.1, false},
      {"radius above 1e5", wide, 0.1, false},
      {"radius below tol", halfCircle(0.05, 10), 0.1, false},
      {"turns more than pi/2 a step",
       {{1, 0}, {-0.2, 0.98}, {-0.98, -0.2}, {0.2, -0.98}},
       0.1,
       false},
      {"almost a full circle", almostFull, 0.1, false},
      {"NaN point", {{10, 0}, {0, 10}, {NAN, 5}, {-10, 0}}, 0.1, false},
  };
  for (const Case& c : cases) {
    ArcThroughRun arc = arcThroughRun(c.points, 0, std::ssize(c.points) - 1, c.tol);
    EXPECT_EQ(arc.ok, c.ok) << c.what;
  }
  EXPECT_NEAR(arcThroughRun(halfCircle(10, 100), 0, 100, 0.1).bulge, 1, 1e-12);
  // A clockwise run gives a negative bulge.
  Polyline cw = halfCircle(10, 100);
  for (Vec2& p : cw) p.y = -p.y;
  EXPECT_NEAR(arcThroughRun(cw, 0, 100, 0.1).bulge, -1, 1e-12);
}

TEST(FarthestFitting, ProbesThenBisects) {
  struct Case {
    std::int64_t start, b, lastTrue;  // fits(j) is j <= lastTrue
    std::int64_t expected;
  };
  // The step to start + 1 is granted even when the predicate denies it: lastTrue 0 still gives 1,
  // and {5, 6, 5} gives 6. A lastTrue beyond b is cut to b, as in {10, 11, 50}.
  const Case monotone[] = {
      {0, 100, 37, 37}, {0, 100, 100, 100}, {0, 100, 0, 1},
      {5, 6, 5, 6},     {10, 11, 50, 11},   {0, 1000, 513, 513},
  };
  for (const Case& c : monotone) {
    std::int64_t calls = 0;
    std::int64_t got = farthestFitting(c.start, c.b, [&](std::int64_t j) {
      ++calls;
      // The predicate may use j as an index without its own range check, because it is asked only
      // about indices after start and up to b.
      EXPECT_GT(j, c.start);
      EXPECT_LE(j, c.b);
      return j <= c.lastTrue;
    });
    EXPECT_EQ(got, c.expected) << c.start << " " << c.b << " " << c.lastTrue;
    // For b = 1000 the probes 2, 3, 5 and so on to 513, then 1000, make 11, and halving the 487
    // left takes about 9 more. A linear scan would break this limit.
    EXPECT_LE(calls, 2 * 11);
  }
  // A true probe beyond a false one moves the answer past it: probes at 2,
  // 3, 5, 9, 17, 20; 5 fails, 9 holds, 17 fails, then 13, 11, 10.
  std::int64_t got = farthestFitting(0, 20, [](std::int64_t j) { return j != 5 && j < 12; });
  EXPECT_EQ(got, 11);
}

}  // namespace
}  // namespace torlen
