#include "geometry/path/path_eval.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "base/constants.h"
#include "base/errors.h"
#include "geometry/path/curve_oracle.h"
#include "geometry/path/path_build.h"
#include "geometry/path/shapes.h"

namespace torlen {
namespace {

Vertex lineV(Vec2 p) { return {p, skLine, 0, {}, {}}; }
Vertex arcV(Vec2 p, double bulge) { return {p, skArc, bulge, {}, {}}; }
Vertex bezierV(Vec2 p, Vec2 c1, Vec2 c2) { return {p, skBezier, 0, c1, c2}; }
Path makePath(std::vector<Vertex> verts, bool closed) {
  Path p;
  p.verts = std::move(verts);
  p.closed = closed;
  return p;
}

// Bounds of the exact segment shapes, densely sampled.
Rect sampledBounds(const Path& path, int samples) {
  Rect r;
  for (const Vertex& v : path.verts) r = includePoint(r, v.p);
  std::size_t n = path.verts.size();
  for (int i = 0; i < segmentCount(path); ++i) {
    const Vertex& v = path.verts[i];
    Vec2 b = path.verts[(i + 1) % n].p;
    for (int j = 0; j <= samples; ++j) {
      double t = double(j) / samples;
      if (v.kind == skArc) r = includePoint(r, test::trueArc(v.p, b, v.bulge).at(t));
      if (v.kind == skBezier) r = includePoint(r, test::casteljau(v.p, v.c1, v.c2, b, t));
    }
  }
  return r;
}

void expectBoxNear(const Rect& got, const Rect& want, double outside, double inside) {
  // got may exceed want by at most outside and fall short by at most inside.
  EXPECT_GE(got.minX, want.minX - outside);
  EXPECT_LE(got.minX, want.minX + inside);
  EXPECT_GE(got.minY, want.minY - outside);
  EXPECT_LE(got.minY, want.minY + inside);
  EXPECT_LE(got.maxX, want.maxX + outside);
  EXPECT_GE(got.maxX, want.maxX - inside);
  EXPECT_LE(got.maxY, want.maxY + outside);
  EXPECT_GE(got.maxY, want.maxY - inside);
}

TEST(ArcBounds, HalfCirclesReachTheirExtremes) {
  Rect up = arcBounds({1, 0}, {-1, 0}, 1);
  EXPECT_NEAR(up.maxY, 1, 1e-15);
  EXPECT_NEAR(up.minY, 0, 1e-15);
  Rect down = arcBounds({1, 0}, {-1, 0}, -1);
  EXPECT_NEAR(down.minY, -1, 1e-15);
  EXPECT_NEAR(down.maxY, 0, 1e-15);
  // A straight bulge gives the corners only.
  Rect flat = arcBounds({1, 0}, {-1, 0}, 5e-13);
  EXPECT_EQ(flat.minY, 0);
  EXPECT_EQ(flat.maxY, 0);
}

TEST(ArcBounds, ArcPastAFullTurnOfAngleReachesItsTop) {
  // Starts at 0.9 pi and sweeps 1.7 pi anticlockwise: its top lies at 2.5 pi.
  const double r = 3;
  const double start = 0.9 * kPi, sweep = 1.7 * kPi;
  Vec2 a{r * std::cos(start), r * std::sin(start)};
  Vec2 b{r * std::cos(start + sweep), r * std::sin(start + sweep)};
  Rect box = arcBounds(a, b, std::tan(sweep / 4));
  EXPECT_NEAR(box.maxY, r, 1e-12);
  EXPECT_NEAR(box.maxY - std::max(a.y, b.y), 0.049 * r, 0.001 * r);
  EXPECT_NEAR(box.minY, -r, 1e-12);
  EXPECT_NEAR(box.maxX, r, 1e-12);
}

TEST(ArcBounds, MatchDenseSamplingOfRandomArcs) {
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> coord(-20, 20);
  std::uniform_real_distribution<double> sweep(-1.98 * kPi, 1.98 * kPi);
  for (int i = 0; i < 60; ++i) {
    Vec2 a{coord(rng)}, b{coord(rng), coord(rng)};
    a.y = coord(rng);
    double bulge = std::tan(sweep(rng) / 4);
    Path arc = makePath({arcV(a, bulge), lineV(b)}, false);
    Rect want = sampledBounds(arc, 20000);
    double radius = test::trueArc(a, b, bulge).radius;
    // Samples 2 pi / 20000 apart fall short of an extreme by at most
    // r (1 - cos(pi / 20000)), about 1.2e-8 r.
    SCOPED_TRACE(testing::Message() << "bulge " << bulge);
    expectBoxNear(arcBounds(a, b, bulge), want, 1.3e-8 * radius, 1e-9 * radius);
  }
}

TEST(BezierBounds, ExactExtremes) {
  // A symmetric arch peaks at 3/4 of its controls' height; a quadratic made
  // cubic (no t^2 term in the derivative) at half its control's.
  Rect arch = bezierBounds({0, 0}, {0, 100}, {100, 100}, {100, 0});
  EXPECT_EQ(arch.maxY, 75);
  EXPECT_EQ(arch.minX, 0);
  EXPECT_EQ(arch.maxX, 100);
  Rect quad = bezierBounds({0, 0}, {100.0 / 3, 200.0 / 3}, {200.0 / 3, 200.0 / 3}, {100, 0});
  EXPECT_NEAR(quad.maxY, 50, 1e-12);
  // An S whose x overshoots both ends; x turns at t = 0.5 -+ sqrt(13 / 76).
  Rect s = bezierBounds({0, 0}, {-30, 10}, {130, 20}, {100, 30});
  EXPECT_NEAR(s.minX, -3.766062471453221, 1e-12);
  EXPECT_NEAR(s.maxX, 103.76606247145321, 1e-12);
  EXPECT_EQ(s.minY, 0);
  EXPECT_EQ(s.maxY, 30);
}

TEST(PathBounds, ArcsBeziersAndNaNVertices) {
  // The Bezier bulges well past its control polygon's chord, and its control
  // points lie outside the curve: they must not widen the box.
  Path path = makePath(
      {lineV({0, 0}), arcV({4, 0}, -0.7), bezierV({4, -4}, {12, -2}, {-6, -9}), lineV({0, -5})},
      true);
  Rect want = sampledBounds(path, 20000);
  // Exact: beyond the samples by at most their spacing's error (t steps of
  // 5e-5 miss an extreme by about |x''| (2.5e-5)^2 / 2), never short of them.
  expectBoxNear(pathBounds(path), want, 1e-7, 1e-12);

  EXPECT_TRUE(isEmpty(pathBounds(Path{})));
  Path withNaN = makePath({lineV({1, 2}), lineV({NAN, 7}), lineV({3, -1})}, false);
  Rect r = pathBounds(withNaN);
  EXPECT_EQ(r.minX, 1);
  EXPECT_EQ(r.maxX, 3);
  EXPECT_EQ(r.maxY, 7);
  // The last vertex of an open path shapes nothing.
  Path open = makePath({lineV({0, 0}), arcV({1, 0}, 1)}, false);
  EXPECT_EQ(pathBounds(open).maxY, 0);
}

// Rings of arcs, most inside the vertices' box and some bulging out of it, on either side.
TEST(PathBounds, ArcRingsAgainstSamples) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> coord(-10, 10), bulge(-1.5, 1.5);
  for (int round = 0; round < 30; ++round) {
    std::vector<Vertex> verts;
    for (int i = 0; i < 3 + round % 8; ++i) {
      const double b = bulge(rng);
      verts.push_back(round % 3 ? arcV({coord(rng), coord(rng)}, round % 2 ? b : b / 10)
                                : lineV({coord(rng), coord(rng)}));
    }
    const Path path = makePath(verts, true);
    expectBoxNear(pathBounds(path), sampledBounds(path, 20000), 1e-6, 1e-12);
  }
}

TEST(BezierPoint, MatchesDeCasteljauAndItsDerivativeDifferences) {
  const Vec2 p0{0, 0}, c1{1, 4}, c2{5, -3}, p3{6, 2};
  for (double t : {0.0, 0.1, 0.37, 0.5, 0.9, 1.0}) {
    Vec2 want = test::casteljau(p0, c1, c2, p3, t);
    Vec2 got = bezierPoint(p0, c1, c2, p3, t);
    EXPECT_NEAR(got.x, want.x, 1e-14);
    EXPECT_NEAR(got.y, want.y, 1e-14);
    const double h = 1e-6;
    Vec2 diff =
        (test::casteljau(p0, c1, c2, p3, t + h) - test::casteljau(p0, c1, c2, p3, t - h)) / (2 * h);
    Vec2 d = bezierDerivative(p0, c1, c2, p3, t);
    EXPECT_NEAR(d.x, diff.x, 1e-6);
    EXPECT_NEAR(d.y, diff.y, 1e-6);
  }
}

// A closed path with each kind of segment, an arc of more than a half turn
// among them.
Path mixedPath() {
  return makePath({lineV({0, 0}), arcV({6, 0}, 0.6), bezierV({8, 5}, {9, 9}, {2, 11}),
                   arcV({0, 7}, -1.8), lineV({-2, 3})},
                  true);
}

TEST(SegmentPoint, EndsMidpointsAndTangents) {
  Path path = mixedPath();
  std::size_t n = path.verts.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Vertex& v = path.verts[i];
    Vec2 b = path.verts[(i + 1) % n].p;
    auto id = static_cast<std::int64_t>(i);
    for (double t : {0.0, 1.0}) {
      Vec2 end = t == 0 ? v.p : b;
      EXPECT_NEAR(segmentPoint(path, id, t).x, end.x, 1e-12);
      EXPECT_NEAR(segmentPoint(path, id, t).y, end.y, 1e-12);
    }
    if (v.kind == skArc) {
      test::TrueArc arc = test::trueArc(v.p, b, v.bulge);
      for (double t : {0.25, 0.5, 0.8}) {
        EXPECT_NEAR(segmentPoint(path, id, t).x, arc.at(t).x, 1e-12);
        EXPECT_NEAR(segmentPoint(path, id, t).y, arc.at(t).y, 1e-12);
      }
    }
    // Tangent: the normalised central difference of the point.
    for (double t : {0.0, 0.3, 0.5, 1.0}) {
      const double h = 1e-6;
      Vec2 diff = segmentPoint(path, id, t + h) - segmentPoint(path, id, t - h);
      diff = diff / length(diff);
      Vec2 tan = segmentTangent(path, id, t);
      EXPECT_NEAR(tan.x, diff.x, 1e-6) << "segment " << i << " t " << t;
      EXPECT_NEAR(tan.y, diff.y, 1e-6) << "segment " << i << " t " << t;
    }
  }
}

TEST(SegmentPoint, DegenerateSegmentsAndIndexErrors) {
  Path path = makePath({lineV({2, 2}), lineV({2, 2}), bezierV({5, 5}, {5, 5}, {6, 9}),
                        arcV({7, 7}, 1e-13), lineV({9, 7})},
                       false);
  EXPECT_EQ(segmentTangent(path, 0, 0.5), (Vec2{0, 0}));  // zero length
  EXPECT_EQ(segmentPoint(path, 0, 0.5), (Vec2{2, 2}));
  EXPECT_EQ(segmentTangent(path, 2, 0), (Vec2{0, 0}));  // c1 on the start point
  EXPECT_EQ(segmentPoint(path, 3, 0.5), (Vec2{8, 7}));  // near-zero bulge: a line
  EXPECT_EQ(segmentTangent(path, 3, 0.5), (Vec2{1, 0}));
  EXPECT_EQ(segmentLength(path, 3), 2);
  for (std::int64_t bad : {std::int64_t{-1}, std::int64_t{5}}) {
    EXPECT_THROW(segmentPoint(path, bad, 0), IndexError);
    EXPECT_THROW(segmentTangent(path, bad, 0), IndexError);
    EXPECT_THROW(segmentLength(path, bad), IndexError);
  }
  EXPECT_THROW(segmentPoint(Path{}, 0, 0), IndexError);
}

TEST(SegmentLength, ArcsExactBeziersByTheirPolyline) {
  struct Case {
    Path path;
    double length;
    double within;
  };
  constexpr double kHandle = 0.5522847498307933;  // quarter-circle cubic
  const Case cases[] = {
      {makePath({arcV({1, 0}, 1), lineV({-1, 0})}, false), kPi, 1e-14},
      {makePath({arcV({1, 0}, -std::tan(3 * kPi / 8)), lineV({0, 1})}, false), 1.5 * kPi, 1e-14},
      {circlePath({3, 4}, 10), 20 * kPi, 1e-12},
      {rectPath(0, 0, 3, 4), 14, 1e-15},
      {makePath({bezierV({0, 0}, {1, 1}, {2, 2}), lineV({3, 3})}, false), 3 * std::sqrt(2.0),
       1e-15},
      {makePath({lineV({1, 1})}, true), 0, 0},
  };
  for (const Case& c : cases) EXPECT_NEAR(pathLength(c.path), c.length, c.within);

  // A Bezier's polyline at 0.01 is a little shorter than the curve, which is
  // measured here by 100000 exact chords.
  for (Path curve :
       {makePath({bezierV({10, 0}, {10, 10 * kHandle}, {10 * kHandle, 10}), lineV({0, 10})}, false),
        makePath({bezierV({0, 0}, {10, 10}, {0, 10}), lineV({10, 0})}, false)}) {
    const Vertex& v = curve.verts[0];
    Vec2 end = curve.verts[1].p;
    double exact = 0;
    for (int j = 1; j <= 100000; ++j)
      exact += length(test::casteljau(v.p, v.c1, v.c2, end, j / 1e5) -
                      test::casteljau(v.p, v.c1, v.c2, end, (j - 1) / 1e5));
    double got = segmentLength(curve, 0);
    EXPECT_LE(got, exact);
    EXPECT_GT(got, exact * (1 - 3e-4));  // chords sagging up to 0.01: about 1e-4 here
  }
}

// The nearest point by dense sampling of the exact segments, refined twice
// around the best sample of each segment.
double bruteDistance(const Path& path, Vec2 p) {
  double best = INFINITY;
  for (int i = 0; i < segmentCount(path); ++i) {
    double lo = 0, hi = 1;
    double bestT = 0;
    for (int round = 0; round < 3; ++round) {
      const int samples = round == 0 ? 4000 : 200;
      double segBest = INFINITY;
      for (int j = 0; j <= samples; ++j) {
        double t = lo + (hi - lo) * j / samples;
        const Vertex& v = path.verts[i];
        Vec2 b = path.verts[(i + 1) % path.verts.size()].p;
        Vec2 q = v.kind == skArc      ? test::trueArc(v.p, b, v.bulge).at(t)
                 : v.kind == skBezier ? test::casteljau(v.p, v.c1, v.c2, b, t)
                                      : test::lerp(v.p, b, t);
        double d = length(q - p);
        if (d < segBest) {
          segBest = d;
          bestT = t;
        }
      }
      double width = (hi - lo) / samples;
      lo = std::max(0.0, bestT - width);
      hi = std::min(1.0, bestT + width);
      best = std::min(best, segBest);
    }
  }
  return best;
}

Path randomPath(std::mt19937& rng, bool withBeziers) {
  std::uniform_real_distribution<double> coord(-10, 10);
  std::uniform_real_distribution<double> bulge(-2.5, 2.5);
  std::vector<Vertex> verts;
  for (int i = 0; i < 6; ++i) {
    Vec2 p{coord(rng), coord(rng)};
    int kind = static_cast<int>(rng() % (withBeziers ? 3 : 2));
    if (kind == 0) verts.push_back(lineV(p));
    if (kind == 1) verts.push_back(arcV(p, bulge(rng)));
    if (kind == 2) verts.push_back(bezierV(p, {coord(rng), coord(rng)}, {coord(rng), coord(rng)}));
  }
  return makePath(verts, rng() % 2 == 0);
}

TEST(ClosestPointOnPath, MatchesBruteForceOnRandomPaths) {
  std::mt19937 rng(23);
  std::uniform_real_distribution<double> coord(-14, 14);
  const double tol = 1e-4;
  for (int trial = 0; trial < 16; ++trial) {
    bool withBeziers = trial % 2 == 1;
    Path path = randomPath(rng, withBeziers);
    for (int q = 0; q < 12; ++q) {
      Vec2 p{coord(rng), coord(rng)};
      PathHit hit = closestPointOnPath(path, p, tol);
      double want = bruteDistance(path, p);
      SCOPED_TRACE(testing::Message() << "trial " << trial << " p " << p.x << "," << p.y);
      EXPECT_NEAR(hit.distance, length(hit.point - p), 1e-12);
      ASSERT_GE(hit.segment, 0);
      ASSERT_LT(hit.segment, segmentCount(path));
      EXPECT_GE(hit.t, 0);
      EXPECT_LE(hit.t, 1);
      if (!withBeziers) {
        // Lines and arcs are exact: the hit lies on its segment at t.
        EXPECT_NEAR(hit.distance, want, 1e-7);
        Vec2 on = segmentPoint(path, hit.segment, hit.t);
        EXPECT_NEAR(on.x, hit.point.x, 1e-9);
        EXPECT_NEAR(on.y, hit.point.y, 1e-9);
      } else {
        EXPECT_NEAR(hit.distance, want, tol + 1e-7);
      }
    }
  }
}

TEST(ClosestPointOnPath, TiesEmptyPathsAndArcEnds) {
  PathHit centre = closestPointOnPath(rectPath(0, 0, 10, 10), {5, 5}, 0.01);
  EXPECT_EQ(centre.segment, 0);
  EXPECT_EQ(centre.t, 0.5);
  EXPECT_EQ(centre.point, (Vec2{5, 0}));
  EXPECT_EQ(centre.distance, 5);

  PathHit none = closestPointOnPath(makePath({lineV({1, 1})}, true), {0, 0}, 0.01);
  EXPECT_EQ(none.distance, INFINITY);
  EXPECT_EQ(none.segment, 0);

  // Behind a half circle's open side the nearest points are its ends.
  Path half = makePath({arcV({1, 0}, 1), lineV({-1, 0})}, false);
  PathHit below = closestPointOnPath(half, {0.9, -3}, 0.01);
  EXPECT_EQ(below.point, (Vec2{1, 0}));
  EXPECT_EQ(below.t, 0);
  PathHit above = closestPointOnPath(half, {0, 5}, 0.01);
  EXPECT_NEAR(above.point.y, 1, 1e-15);
  EXPECT_NEAR(above.t, 0.5, 1e-15);

  // A Bezier reports the fraction of its polyline.
  Path straight = makePath({bezierV({0, 0}, {1, 0}, {2, 0}), lineV({4, 0})}, false);
  EXPECT_NEAR(closestPointOnPath(straight, {1, 1}, 0.01).t, 0.25, 1e-15);
}

TEST(SegmentIntersectsRect, ClosedRectangleClip) {
  const Rect r{0, 0, 10, 5};
  struct Case {
    Vec2 a, b;
    bool hit;
  };
  const Case cases[] = {
      {{2, 2}, {3, 3}, true},     // inside
      {{-5, 2}, {15, 2}, true},   // across
      {{-5, 2}, {-1, 2}, false},  // short of it
      {{-1, -1}, {0, 0}, true},   // reaches a corner
      {{-1, 1}, {1, -1}, true},   // grazes the corner at (0, 0)
      {{-1, 1.1}, {1.1, -1}, true}, {{-1, 0.9}, {0.9, -1}, false},
      {{12, -3}, {12, 8}, false},  // vertical, outside the slab
      {{10, -3}, {10, 8}, true},   // vertical, on the boundary
      {{3, 3}, {3, 3}, true},      // a point inside
      {{3, 6}, {3, 6}, false},      {{NAN, 2}, {3, 3}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(segmentIntersectsRect(c.a, c.b, r), c.hit) << c.a.x << "," << c.a.y;
  EXPECT_FALSE(segmentIntersectsRect({2, 2}, {3, 3}, Rect{}));
  EXPECT_FALSE(segmentIntersectsRect({2, 2}, {3, 3}, Rect{5, 0, 4, 5}));
}

TEST(PathIntersectsRect, OutlinesNotInteriors) {
  Path square = rectPath(0, 0, 10, 10);
  Path half = makePath({arcV({1, 0}, 1), lineV({-1, 0})}, false);
  Path triangle = makePath({lineV({0, 0}), lineV({10, 0}), lineV({10, 10})}, true);
  Path openPolyline = makePath({lineV({-5, 5}), lineV({5, -5})}, false);
  struct Case {
    const char* name;
    const Path* path;
    Rect r;
    bool hit;
  };
  const Case cases[] = {
      {"rectangle inside a closed square", &square, {4, 4, 6, 6}, false},
      {"rectangle over an edge", &square, {4, -1, 6, 1}, true},
      {"rectangle around the path", &square, {-1, -1, 11, 11}, true},
      {"disjoint", &square, {20, 20, 30, 30}, false},
      {"empty rectangle", &square, {}, false},
      {"crossing a corner", &openPolyline, {-1, -1, 2, 2}, true},
      {"open polyline near a corner", &openPolyline, {0.1, 0.1, 2, 2}, false},
      {"under the arc's top", &half, {-0.1, 0.95, 0.1, 1.2}, true},
      {"above the arc's top", &half, {-0.1, 1.01, 0.1, 1.2}, false},
      {"only the closing edge", &triangle, {4, 5, 6, 6}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(pathIntersectsRect(*c.path, c.r, 0.001), c.hit) << c.name;
  EXPECT_FALSE(pathIntersectsRect(Path{}, {0, 0, 1, 1}, 0.01));
  Path dot = makePath({lineV({3, 3})}, false);
  EXPECT_TRUE(pathIntersectsRect(dot, {0, 0, 5, 5}, 0.01));
  EXPECT_FALSE(pathIntersectsRect(dot, {4, 4, 5, 5}, 0.01));
}

}  // namespace
}  // namespace torlen
