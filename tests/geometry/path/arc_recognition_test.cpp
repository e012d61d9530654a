/*
 * Checks pathFromPolyline, which turns a polyline into a path and replaces runs of points near a
 * common circle by single arcs. The first tests feed it hand-built points, many from circlePoints,
 * and pin where a run starts, where it ends and when the points stay lines. The random test goes
 * the whole way round: a path of arcs and lines is flattened, recognised again, and compared with
 * its points in both directions.
 */
#include "geometry/path/arc_recognition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>

#include "base/constants.h"
#include "geometry/path/flatten.h"
#include "geometry/path/path_build.h"
#include "geometry/path/path_eval.h"
#include "geometry/polygon/polygon.h"

namespace torlen {
namespace {

// An exclusive call divides by count, so a full turn does not repeat its first point: 36 points
// over 2 pi lie 10 degrees apart and end at 350. An inclusive call divides by count - 1 to land on
// the end angle, so it needs at least two points.
Polyline circlePoints(Vec2 c, double r, double from, double to, int count, bool inclusive) {
  Polyline pts;
  int steps = inclusive ? count - 1 : count;
  for (int i = 0; i < count; ++i) {
    double a = from + (to - from) * i / steps;
    pts.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
  }
  return pts;
}

// The two vectors run in parallel: arcs[i] describes the segment that leaves points[i].
struct Shape {
  std::vector<Vec2> points;
  std::vector<bool> arcs;  // per vertex: does an arc start there
  bool closed;
};

Shape shapeOf(const Path& path) {
  Shape s{{}, {}, path.closed};
  for (const Vertex& v : path.verts) {
    s.points.push_back(v.p);
    s.arcs.push_back(v.kind == skArc);
  }
  return s;
}

TEST(PathFromPolyline, RegularPolygonsAndHalfCircles) {
  // 36-gon of radius 10: edges' midpoints lie 0.038 inside the circle.
  Polyline gon = circlePoints({0, 0}, 10, 0, 2 * kPi, 36, false);
  // The tolerance is below the 0.038 sag of an edge, so no arc passes and the corners must come
  // back bit for bit.
  Path lines = pathFromPolyline(gon, 0.01, true);
  ASSERT_EQ(lines.verts.size(), 36u);
  EXPECT_TRUE(lines.closed);
  for (std::size_t i = 0; i < 36; ++i) {
    EXPECT_EQ(lines.verts[i].p, gon[i]);
    EXPECT_EQ(lines.verts[i].kind, skLine);
  }

  // With 0.05 one arc runs to the last corner (350 degrees) and a line closes.
  Path arc = pathFromPolyline(gon, 0.05, true);
  ASSERT_EQ(arc.verts.size(), 2u);
  EXPECT_EQ(arc.verts[0].kind, skArc);
  // A bulge is the tangent of a quarter of the sweep: 350 / 4 = 87.5 degrees, whose tangent is
  // about 22.9.
  EXPECT_NEAR(arc.verts[0].bulge, std::tan(350.0 / 4 * kPi / 180), 1e-9);
  EXPECT_NEAR(arc.verts[0].bulge, 22.9, 0.05);
  EXPECT_EQ(arc.verts[1].p, gon[35]);
  EXPECT_EQ(arc.verts[1].kind, skLine);

  // 72 points on a half circle, open: one arc of bulge tan(pi / 4).
  Polyline half = circlePoints({3, -2}, 10, 0, kPi, 72, true);
  // Neighbours lie pi / 71 apart, so an edge sags by 10 (1 - cos(pi / 142)), about 0.0024, well
  // within 0.01.
  Path h = pathFromPolyline(half, 0.01, false);
  ASSERT_EQ(h.verts.size(), 2u);
  EXPECT_FALSE(h.closed);
  EXPECT_EQ(h.verts[0].kind, skArc);
  EXPECT_NEAR(h.verts[0].bulge, 1, 1e-12);
  EXPECT_EQ(h.verts[1].p, half.back());

  // Clockwise the bulge turns negative.
  Polyline back(half.rbegin(), half.rend());
  Path hb = pathFromPolyline(back, 0.01, false);
  ASSERT_EQ(hb.verts.size(), 2u);
  EXPECT_NEAR(hb.verts[0].bulge, -1, 1e-12);
}

// Each case must come back as lines with its points unchanged, so a refused arc may neither drop
// nor move a point.
TEST(PathFromPolyline, RunsThatStayLines) {
  struct Case {
    const char* name;
    Polyline points;
    double tol;
    bool closed;
    std::size_t vertices;
  };
  // The four-point case rises about 1.1e-10 over a chord of 3, a bulge near 7.5e-11. The circle of
  // radius 2e6 sweeps 4e-6, which gives a bulge near 1e-6; that is above the 1e-9 limit, so there
  // the radius has to decide.
  const Case cases[] = {
      {"three points on a circle", circlePoints({0, 0}, 5, 0, 1, 3, true), 0.1, false, 3},
      {"four points, bulge below 1e-9", {{0, 0}, {1, 1e-10}, {2, 1e-10}, {3, 0}}, 1, false, 4},
      {"collinear", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}, 0.1, false, 5},
      {"radius above 1e6", circlePoints({0, -2e6}, 2e6, kPi / 2 - 2e-6, kPi / 2 + 2e-6, 6, true),
       0.1, false, 6},
      {"radius below the tolerance", circlePoints({0, 0}, 0.05, 0, 3, 8, true), 0.1, false, 8},
      {"tolerance 0", circlePoints({0, 0}, 10, 0, kPi, 72, true), 0, false, 72},
      {"negative tolerance", circlePoints({0, 0}, 10, 0, kPi, 20, true), -1, false, 20},
      {"NaN tolerance", circlePoints({0, 0}, 10, 0, kPi, 20, true), NAN, false, 20},
  };
  for (const Case& c : cases) {
    Path p = pathFromPolyline(c.points, c.tol, c.closed);
    ASSERT_EQ(p.verts.size(), c.vertices) << c.name;
    for (std::size_t i = 0; i < c.vertices; ++i) {
      EXPECT_EQ(p.verts[i].kind, skLine) << c.name;
      EXPECT_EQ(p.verts[i].p, c.points[i]) << c.name;
    }
  }
}

TEST(PathFromPolyline, RunEndsWhereAPointGoesBackOrTheCircleChanges) {
  // Eight points going round, then one that steps back against the turn.
  Polyline pts = circlePoints({0, 0}, 10, 0, 1.4, 8, true);  // sagitta 0.05
  // The points lie 0.2 apart and end at angle 1.4, so this one at 1.0 falls on the sixth again. It
  // is on the circle, and a distance check alone would accept it; the direction of travel has to
  // end the run.
  pts.push_back({10 * std::cos(1.0), 10 * std::sin(1.0)});
  Path p = pathFromPolyline(pts, 0.06, false);
  Shape s = shapeOf(p);
  ASSERT_EQ(s.points.size(), 3u);
  EXPECT_EQ(s.points[1], pts[7]);
  EXPECT_TRUE(s.arcs[0]);
  EXPECT_FALSE(s.arcs[1]);

  // A quarter circle, a straight run, then a quarter of another circle.
  Polyline mixed = circlePoints({0, 0}, 5, -kPi / 2, 0, 10, true);
  // The straight run is tangent to both quarter circles, at (5, 0) and (5, 10), so no corner marks
  // the joins. The second circle's first point equals the last one pushed here and is skipped
  // below.
  for (int i = 1; i <= 4; ++i) mixed.push_back({5, 2.5 * i});
  Polyline second = circlePoints({3, 10}, 2, 0, kPi / 2, 10, true);
  mixed.insert(mixed.end(), second.begin() + 1, second.end());
  Path m = pathFromPolyline(mixed, 0.03, false);
  Shape ms = shapeOf(m);
  ASSERT_EQ(ms.points.size(), 7u);
  EXPECT_EQ(ms.points[1], mixed[9]);
  EXPECT_EQ(ms.points[5], (Vec2{5, 10}));
  // The first arc swallows ten points, the four straight edges keep their vertices, and the second
  // arc starts at (5, 10). The last flag is false because nothing leaves the end of an open path.
  EXPECT_EQ(ms.arcs, (std::vector<bool>{true, false, false, false, false, true, false}));
  EXPECT_NEAR(m.verts[0].bulge, std::tan(kPi / 8), 1e-9);
}

// Rings too short for an arc still keep their closed flag. A second point 5e-8 from the first
// counts as a repeat of it, which leaves one vertex.
TEST(PathFromPolyline, TwoPointRings) {
  Path two = pathFromPolyline(Polyline{{0, 0}, {4, 1}}, 0.1, true);
  EXPECT_TRUE(two.closed);
  EXPECT_EQ(two.verts.size(), 2u);
  Path one = pathFromPolyline(Polyline{{0, 0}, {5e-8, 0}}, 0.1, true);
  EXPECT_TRUE(one.closed);
  EXPECT_EQ(one.verts.size(), 1u);
  EXPECT_TRUE(pathFromPolyline(Polyline{}, 0.1, false).verts.empty());
}

// Random outlines of arcs and lines, flattened: the result keeps the points'
// order, every vertex is an input point, and every input point and every
// point of the result lies within the tolerance of the other.
TEST(PathFromPolyline, FollowsRandomOutlinesWithinTolerance) {
  std::mt19937 rng(23);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int round = 0; round < 30; ++round) {
    Path source;
    Vec2 p{0, 0};
    addVertex(source, p);
    for (int seg = 0; seg < 6; ++seg) {
      // Steps run from -5 to 15 in x and from -10 to 10 in y, so the outline drifts to the right
      // on average.
      Vec2 q = p + Vec2{unit(rng) * 20 - 5, unit(rng) * 20 - 10};
      if (unit(rng) < 0.6) {
        arcTo(source, q, unit(rng) * 3 - 1.5);
      } else {
        lineTo(source, q);
      }
      p = q;
    }
    bool closed = round % 2;
    if (closed) closePath(source);
    // The remainders by 2 and by 3 combine, so every six rounds cover each tolerance both open and
    // closed.
    double tol = std::array{0.001, 0.01, 0.05}[round % 3];
    // Flattening at a quarter of the tolerance leaves the rest of it for the recognition to use.
    Polyline pts = flattenPath(source, tol / 4);
    Path got = pathFromPolyline(pts, tol, closed);
    EXPECT_EQ(got.closed, closed);
    ASSERT_FALSE(got.verts.empty());
    std::size_t from = 0;
    for (const Vertex& v : got.verts) {
      // The search resumes at the previous match, so a vertex out of input order is not found and
      // fails the test.
      auto it = std::find(pts.begin() + from, pts.end(), v.p);
      ASSERT_NE(it, pts.end()) << "round " << round;
      from = it - pts.begin();
    }
    std::size_t arcs = 0;
    for (const Vertex& v : got.verts) arcs += v.kind == skArc;
    // Returning the input as plain lines would pass every distance check, so at least one arc is
    // required.
    EXPECT_GT(arcs, 0u) << "round " << round;
    for (Vec2 q : pts) {
      EXPECT_LE(closestPointOnPath(got, q, tol / 10).distance, tol * 1.0001) << "round " << round;
    }
    Polyline back = flattenPath(got, tol / 10);
    for (Vec2 q : back) {
      double d = INFINITY;
      std::size_t m = pts.size();
      // A closed ring has one more edge, from the last point to the first; the modulo below wraps
      // for it alone.
      std::size_t edges = closed ? m : m - 1;
      for (std::size_t i = 0; i < edges; ++i)
        d = std::min(d, distToSegment(pts[i], pts[(i + 1) % m], q));
      // This direction allows 1.5 times the tolerance, while the input points above must keep to
      // the tolerance itself, bar rounding.
      EXPECT_LE(d, tol * 1.5) << "round " << round;
    }
  }
}

}  // namespace
}  // namespace torlen
