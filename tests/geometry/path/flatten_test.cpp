#include "geometry/path/flatten.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "base/constants.h"
#include "geometry/path/curve_oracle.h"
#include "geometry/path/path_build.h"
#include "geometry/path/shapes.h"

namespace torlen {
namespace {

struct Deviation {
  double curveToPolyline = 0;  // farthest curve point from the polyline
  double polylineToCurve = 0;  // farthest polyline point from the curve
};

Deviation arcDeviation(const test::TrueArc& arc, const Polyline& points) {
  Deviation dev;
  int samples = std::max<int>(2000, 40 * static_cast<int>(points.size()));
  for (int i = 0; i <= samples; ++i)
    dev.curveToPolyline =
        std::max(dev.curveToPolyline, test::distToPolyline(points, arc.at(double(i) / samples)));
  for (std::size_t i = 0; i + 1 < points.size(); ++i)
    for (int j = 0; j <= 8; ++j)
      dev.polylineToCurve = std::max(dev.polylineToCurve,
                                     arc.distance(test::lerp(points[i], points[i + 1], j / 8.0)));
  return dev;
}

Deviation cubicDeviation(Vec2 p0, Vec2 c1, Vec2 c2, Vec2 p3, const Polyline& points) {
  const int samples = 4000;
  Polyline dense;
  for (int i = 0; i <= samples; ++i)
    dense.push_back(test::casteljau(p0, c1, c2, p3, double(i) / samples));
  Deviation dev;
  for (Vec2 q : dense)
    dev.curveToPolyline = std::max(dev.curveToPolyline, test::distToPolyline(points, q));
  for (std::size_t i = 0; i + 1 < points.size(); ++i)
    for (int j = 1; j < 4; ++j)
      dev.polylineToCurve =
          std::max(dev.polylineToCurve,
                   test::distToPolyline(dense, test::lerp(points[i], points[i + 1], j / 4.0)));
  return dev;
}

TEST(FlattenArc, StaysWithinToleranceOfTheTrueArcAndUsesFewPieces) {
  struct Case {
    Vec2 a, b;
    double bulge, tol;
  };
  const Case cases[] = {
      {{10, 0}, {0, 10}, 0.41421356237309503, 0.01},  // quarter circle
      {{1, 0}, {-1, 0}, 1, 0.001},                    // half circle
      {{1, 0}, {-1, 0}, -1, 0.05},
      {{0, 0}, {3, 1}, -0.3, 0.002},
      {{-2, 5}, {-2.5, 5}, 20, 0.0005},  // nearly a full turn, small radius
      {{0, 0}, {1000, 0}, 0.05, 0.02},   // large radius
      {{5, 5}, {5, 9}, 2.5, 0.3},        // coarse
      {{0, 0}, {1, 0}, 1e-6, 0.01},      // nearly straight: one chord
  };
  for (const Case& c : cases) {
    Polyline points;
    flattenArc(c.a, c.b, c.bulge, c.tol, points, true);
    ASSERT_GE(points.size(), 2u);
    EXPECT_EQ(points.front(), c.a);
    EXPECT_EQ(points.back(), c.b);  // exactly: segments join without gaps
    Deviation dev = arcDeviation(test::trueArc(c.a, c.b, c.bulge), points);
    SCOPED_TRACE(testing::Message() << "bulge " << c.bulge << " tol " << c.tol);
    EXPECT_LE(dev.curveToPolyline, c.tol * (1 + 1e-6) + 1e-12);
    EXPECT_LE(dev.polylineToCurve, c.tol * (1 + 1e-6) + 1e-12);
    // Pieces of equal angle, the fewest that meet the tolerance: each one
    // sags by more than a quarter of it.
    if (points.size() > 2) {
      EXPECT_GT(dev.curveToPolyline, 0.25 * c.tol);
    }
  }
}

TEST(FlattenArc, PieceCountsAtCoarseAndDegenerateTolerances) {
  struct Case {
    double bulge, tol;
    std::size_t points;  // start included
  };
  const double tinySweep = 0.001;
  const Case cases[] = {
      {1, 1, 2},  // tolerance not below the radius: one chord
      {1, 3e8, 2},
      {1, 0, 4097},  // ceil(pi / 1e-4) pieces, capped at 4096
      {1, -0.5, 4097},
      {1, NAN, 4097},
      {1, 1e-300, 4097},
      {-1, 0, 4097},
      {std::tan(tinySweep / 4), 0, 11},  // ten steps of the 1e-4 floor
      {5e-13, 0, 2},                     // straight
      {NAN, 0.01, 2},                    // no usable arc: a chord
  };
  for (const Case& c : cases) {
    Polyline points;
    flattenArc({1, 0}, {-1, 0}, c.bulge, c.tol, points, true);
    EXPECT_EQ(points.size(), c.points) << "bulge " << c.bulge << " tol " << c.tol;
    EXPECT_EQ(points.back(), (Vec2{-1, 0}));
  }
  // Without the start point, one point fewer.
  Polyline points;
  flattenArc({1, 0}, {-1, 0}, 1, 1, points, false);
  EXPECT_EQ(points, (Polyline{{-1, 0}}));
}

TEST(FlattenBezier, StaysWithinToleranceOfTheTrueCubic) {
  struct Case {
    Vec2 p0, c1, c2, p3;
    double tol;
  };
  std::vector<Case> cases = {
      {{0, 0}, {0, 10}, {10, 10}, {10, 0}, 0.01},
      {{0, 0}, {10, 10}, {0, 10}, {10, 0}, 0.05},  // self-crossing loop
      {{0, 0}, {10, 5}, {-5, 5}, {5, 0}, 0.02},    // cusp-like
      {{2, 2}, {8, 9}, {-4, 9}, {2, 2}, 0.01},     // closed loop: zero chord
      // Control points on the chord's line but beyond its ends: the curve
      // runs past both end points.
      {{0, 0}, {5, 0}, {-4, 0}, {1, 0}, 0.01},
      {{0, 0}, {2, 1e-3}, {-1, 1e-3}, {1, 0}, 0.01},
  };
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> coord(-10, 10);
  for (int i = 0; i < 6; ++i)
    cases.push_back({{coord(rng), coord(rng)},
                     {coord(rng), coord(rng)},
                     {coord(rng), coord(rng)},
                     {coord(rng), coord(rng)},
                     i % 2 ? 0.1 : 0.005});
  for (const Case& c : cases) {
    Polyline points;
    flattenBezier(c.p0, c.c1, c.c2, c.p3, c.tol, points, true);
    EXPECT_EQ(points.front(), c.p0);
    EXPECT_EQ(points.back(), c.p3);
    Deviation dev = cubicDeviation(c.p0, c.c1, c.c2, c.p3, points);
    SCOPED_TRACE(testing::Message() << "c1 " << c.c1.x << "," << c.c1.y << " tol " << c.tol);
    // The dense reference polyline itself lies within about 1e-5 of the curve.
    EXPECT_LE(dev.curveToPolyline, c.tol + 1e-5);
    EXPECT_LE(dev.polylineToCurve, c.tol + 1e-5);
    EXPECT_LT(points.size(), 2000u);
  }
}

TEST(FlattenBezier, PieceCountsAtCoarseAndDegenerateTolerances) {
  struct Case {
    Vec2 p0, c1, c2, p3;
    double tol;
    std::size_t points;  // start included
  };
  const Vec2 a{0, 0}, b{1, 3}, c{4, -2}, d{5, 1};
  const Case cases[] = {
      {a, b, c, d, 100, 2},
      {a, b, c, d, 0, 65537},  // full depth: 2^16 pieces
      {a, b, c, d, -1, 65537},
      {a, b, c, d, NAN, 65537},
      {a, {NAN, 0}, c, d, 0.01, 65537},
      {{0, 0}, {1, 1}, {2, 2}, {3, 3}, 0, 2},  // controls on the chord: flat at once
      {{0, 0}, {1, 1}, {2, 2}, {3, 3}, 0.01, 2},
      {{1, 1}, {1.001, 1}, {1, 1.001}, {1, 1}, 0.01, 2},  // a dot: flat when its controls are near
      {{1, 1}, {1.001, 1}, {1, 1.001}, {1, 1}, -0.01, 65537},
  };
  for (const Case& k : cases) {
    Polyline points;
    flattenBezier(k.p0, k.c1, k.c2, k.p3, k.tol, points, true);
    EXPECT_EQ(points.size(), k.points) << "tol " << k.tol;
  }
}

TEST(FlattenPath, CircleOfTenAtOneHundredth) {
  Polyline points = flattenPath(circlePath({0, 0}, 10), 0.01);
  ASSERT_EQ(points.size(), 72u);  // 18 pieces per quarter, first point not repeated
  EXPECT_EQ(points.front(), (Vec2{10, 0}));
  EXPECT_EQ(points[18], (Vec2{0, 10}));  // quarter ends are the vertices themselves
  EXPECT_EQ(points[36], (Vec2{-10, 0}));
  for (std::size_t i = 0; i < points.size(); ++i) {
    Vec2 mid = (points[i] + points[(i + 1) % points.size()]) * 0.5;
    EXPECT_NEAR(length(points[i]), 10, 1e-12);
    EXPECT_LE(10 - length(mid), 0.01);
  }
  // Bounded however fine the tolerance.
  EXPECT_EQ(flattenPath(circlePath({0, 0}, 10), NAN).size(), 4u * 4096);
  EXPECT_EQ(flattenPath(circlePath({0, 0}, 10), 3e8).size(), 4u);
}

TEST(FlattenPath, SegmentRulesAndTheClosingPoint) {
  struct Case {
    const char* name;
    Path path;
    Polyline expected;
  };
  auto vertex = [](Vec2 p, SegKind kind = skLine, double bulge = 0) {
    Vertex v;
    v.p = p;
    v.kind = kind;
    v.bulge = bulge;
    v.c1 = {50, 50};
    v.c2 = {-50, 50};
    return v;
  };
  auto path = [](std::vector<Vertex> verts, bool closed) {
    Path p;
    p.verts = std::move(verts);
    p.closed = closed;
    return p;
  };
  const Case cases[] = {
      {"empty", path({}, true), {}},
      {"one point", path({vertex({3, 4}, skBezier)}, true), {{3, 4}}},
      {"open lines",
       path({vertex({0, 0}), vertex({1, 0}), vertex({1, 1})}, false),
       {{0, 0}, {1, 0}, {1, 1}}},
      {"closed lines",
       path({vertex({0, 0}), vertex({1, 0}), vertex({1, 1})}, true),
       {{0, 0}, {1, 0}, {1, 1}}},
      {"near bulge is straight",
       path({vertex({0, 0}, skArc, 5e-13), vertex({1, 0})}, false),
       {{0, 0}, {1, 0}}},
      {"unknown kind is a line",
       path({vertex({0, 0}, SegKind(7)), vertex({1, 0})}, false),
       {{0, 0}, {1, 0}}},
      {"last open Bezier vertex starts nothing",
       path({vertex({0, 0}), vertex({1, 0}), vertex({2, 0}, skBezier)}, false),
       {{0, 0}, {1, 0}, {2, 0}}},
      {"last open arc vertex starts nothing",
       path({vertex({0, 0}), vertex({1, 0}), vertex({2, 0}, skArc, 1)}, false),
       {{0, 0}, {1, 0}, {2, 0}}},
      // Only the exact repeat of the first point goes; a last vertex 2e-9 off
      // the first stays.
      {"near-closing vertex kept",
       path({vertex({0, 0}), vertex({1, 0}), vertex({1, 1}), vertex({2e-9, 0})}, true),
       {{0, 0}, {1, 0}, {1, 1}, {2e-9, 0}}},
  };
  for (const Case& c : cases) EXPECT_EQ(flattenPath(c.path, 0.01), c.expected) << c.name;
}

}  // namespace
}  // namespace torlen
