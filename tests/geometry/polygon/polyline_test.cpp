#include "geometry/polygon/polyline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "base/errors.h"

namespace torlen {
namespace {

const Polyline kUnitSquare{{0, 0}, {1, 0}, {1, 1}, {0, 1}};

Polyline reversedPolyline(Polyline ring) {
  std::reverse(ring.begin(), ring.end());
  return ring;
}

TEST(PolylineLength, OpenClosedAndDegenerate) {
  struct Case {
    Polyline points;
    bool closed;
    double expected;
  };
  const Case cases[] = {
      {{}, true, 0},
      {{{3, 4}}, true, 0},
      {{{0, 0}, {3, 4}}, false, 5},
      {{{0, 0}, {3, 4}}, true, 10},  // there and back
      {kUnitSquare, false, 3},
      {kUnitSquare, true, 4},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(polylineLength(c.points, c.closed), c.expected);
}

TEST(PointAtLength, WalksEdgesAndClampsAtTheEnds) {
  struct Case {
    Polyline points;
    double s;
    bool closed;
    Vec2 point;
    Vec2 dir;
    std::int64_t segment;
  };
  const Polyline zeroFirst{{2, 2}, {2, 2}, {5, 2}};
  const Case cases[] = {
      {kUnitSquare, 0.25, false, {0.25, 0}, {1, 0}, 0},
      {kUnitSquare, 1.0, false, {1, 0}, {1, 0}, 0},  // an edge's end belongs to it
      {kUnitSquare, 1.5, false, {1, 0.5}, {0, 1}, 1},
      {kUnitSquare, -3, false, {0, 0}, {1, 0}, 0},
      {kUnitSquare, 9, false, {0, 1}, {-1, 0}, 2},
      {kUnitSquare, 3.5, true, {0, 0.5}, {0, -1}, 3},
      {kUnitSquare, 9, true, {0, 0}, {0, -1}, 3},  // a ring ends where it starts
      {zeroFirst, 0, false, {2, 2}, {0, 0}, 0},
      {zeroFirst, 1, false, {3, 2}, {1, 0}, 1},
      {{{7, 8}}, 4, false, {7, 8}, {1, 0}, 0},
      {{{7, 8}}, 4, true, {7, 8}, {0, 0}, 0},
  };
  for (const Case& c : cases) {
    PolylinePos pos = pointAtLength(c.points, c.s, c.closed);
    EXPECT_NEAR(pos.point.x, c.point.x, 1e-15) << "s " << c.s;
    EXPECT_NEAR(pos.point.y, c.point.y, 1e-15) << "s " << c.s;
    EXPECT_EQ(pos.dir, c.dir) << "s " << c.s;
    EXPECT_EQ(pos.segment, c.segment) << "s " << c.s;
  }
  EXPECT_THROW(pointAtLength(Polyline{}, 0, false), IndexError);
  EXPECT_THROW(pointAtLength(Polyline{}, 0, true), IndexError);
}

TEST(WindingNumber, SquareInsideOutsideAndHalfOpenBoundary) {
  struct Case {
    Vec2 p;
    int ccw;
  };
  const Case cases[] = {
      {{0.5, 0.5}, 1}, {{2, 0.5}, 0}, {{-1, 0.5}, 0}, {{0.5, -0.1}, 0},
      {{0.5, 0}, 1},   {{0, 0.5}, 1}, {{0, 0}, 1},  // bottom and left edges are in
      {{0.5, 1}, 0},   {{1, 0.5}, 0}, {{1, 1}, 0},  // top and right edges are out
  };
  Polyline clockwise = reversedPolyline(kUnitSquare);
  for (const Case& c : cases) {
    EXPECT_EQ(windingNumber(kUnitSquare, c.p), c.ccw) << c.p.x << "," << c.p.y;
    EXPECT_EQ(pointInPolygon(kUnitSquare, c.p), c.ccw != 0) << c.p.x << "," << c.p.y;
    // Strictly inside, the other orientation counts -1.
    if (c.p.x > 0 && c.p.x < 1 && c.p.y > 0 && c.p.y < 1) {
      EXPECT_EQ(windingNumber(clockwise, c.p), -1);
    }
  }
  EXPECT_EQ(windingNumber(Polyline{}, {0, 0}), 0);
}

TEST(WindingNumber, TouchingSquaresShareTheirEdgeWithoutDoubleCount) {
  // Two squares side by side: every point of the shared edge belongs to
  // exactly one of them, so the union has no seam.
  const Polyline left{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const Polyline right{{1, 0}, {2, 0}, {2, 1}, {1, 1}};
  for (double y : {0.0, 0.25, 0.5, 0.999}) {
    Vec2 p{1, y};
    EXPECT_EQ(windingNumber(left, p) + windingNumber(right, p), 1) << y;
  }
}

// Winding number by summing the angles the edges subtend at p: an oracle that
// shares nothing with the crossing rule.
int windingByAngles(const Polyline& ring, Vec2 p) {
  double total = 0;
  for (std::size_t i = 0; i < ring.size(); ++i) {
    Vec2 a = ring[i] - p;
    Vec2 b = ring[(i + 1) % ring.size()] - p;
    total += std::atan2(cross(a, b), dot(a, b));
  }
  return static_cast<int>(std::lround(total / (2 * std::numbers::pi)));
}

TEST(WindingNumber, SelfOverlappingRingsMatchTheAngleSum) {
  // A pentagram winds twice around its centre; a ring going twice around a
  // circle winds 2 everywhere inside.
  Polyline star;
  for (int i = 0; i < 5; ++i) {
    double a = std::numbers::pi / 2 + i * 4 * std::numbers::pi / 5;
    star.push_back({std::cos(a), std::sin(a)});
  }
  EXPECT_EQ(windingNumber(star, {0, 0}), 2);
  EXPECT_EQ(windingNumber(star, {0, 0.7}), 1);  // in a point of the star

  std::mt19937 rng(7);
  std::uniform_real_distribution<double> coord(-10, 10);
  for (int trial = 0; trial < 40; ++trial) {
    Polyline ring(3 + trial % 9);
    for (Vec2& q : ring) q = {coord(rng), coord(rng)};
    for (int k = 0; k < 50; ++k) {
      Vec2 p{coord(rng), coord(rng)};
      EXPECT_EQ(windingNumber(ring, p), windingByAngles(ring, p)) << trial;
    }
  }
}

TEST(PointInPolygons, HolesCancelOnlyWhenOppositelyOriented) {
  const Polyline outer{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const Polyline inner{{3, 3}, {7, 3}, {7, 7}, {3, 7}};
  const std::vector<Polyline> withHole{outer, reversedPolyline(inner)};
  const std::vector<Polyline> nested{outer, inner};
  EXPECT_FALSE(pointInPolygons(withHole, {5, 5}));
  EXPECT_TRUE(pointInPolygons(withHole, {1, 5}));
  EXPECT_TRUE(pointInPolygons(nested, {5, 5}));
  EXPECT_FALSE(pointInPolygons(nested, {11, 5}));
  EXPECT_FALSE(pointInPolygons(std::vector<Polyline>{}, {0, 0}));
}

TEST(PolygonArea, SignedByOrientation) {
  struct Case {
    Polyline ring;
    double area;
  };
  const Case cases[] = {
      {kUnitSquare, 1},
      {reversedPolyline(kUnitSquare), -1},
      {{{0, 0}, {4, 0}, {0, 3}}, 6},
      {{{0, 0}, {2, 2}, {2, 0}, {0, 2}}, 0},  // figure eight: halves cancel
      {{{0, 0}, {5, 5}}, 0},
      {{}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(polygonArea(c.ring), c.area);
    EXPECT_EQ(isCounterClockwise(c.ring), c.area > 0);
  }
}

TEST(PolygonArea, EqualsTheIntegralOfTheWindingNumber) {
  // For any ring, self-crossing or not, the signed area is the integral of the
  // winding number; sample it on a fine grid of cell centres.
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> coord(0, 1);
  const int grid = 300;
  for (int trial = 0; trial < 6; ++trial) {
    Polyline ring(4 + trial);
    for (Vec2& q : ring) q = {coord(rng), coord(rng)};
    double sum = 0;
    for (int i = 0; i < grid; ++i)
      for (int j = 0; j < grid; ++j)
        sum += windingNumber(ring, {(i + 0.5) / grid, (j + 0.5) / grid});
    double sampled = sum / (grid * grid);
    // Error of a cell-centre sample: at most the cells the boundary crosses.
    double bound = polylineLength(ring, true) * 2.0 / grid;
    EXPECT_NEAR(polygonArea(ring), sampled, bound) << trial;
  }
}

TEST(ClosestOnSegment, ClampsAndHandlesPointSegments) {
  struct Case {
    Vec2 a, b, p;
    Vec2 point;
    double t;
    double dist;
  };
  const Case cases[] = {
      {{0, 0}, {4, 0}, {1, 3}, {1, 0}, 0.25, 3},      {{0, 0}, {4, 0}, {-3, 4}, {0, 0}, 0, 5},
      {{0, 0}, {4, 0}, {7, -4}, {4, 0}, 1, 5},        {{2, 2}, {2, 2}, {5, 6}, {2, 2}, 0, 5},
      {{2, 2}, {2 + 1e-10, 2}, {5, 6}, {2, 2}, 0, 5},  // shorter than 1e-9
  };
  for (const Case& c : cases) {
    SegmentParam r = closestOnSegment(c.a, c.b, c.p);
    EXPECT_EQ(r.point, c.point);
    EXPECT_EQ(r.t, c.t);
    EXPECT_DOUBLE_EQ(distToSegment(c.a, c.b, c.p), c.dist);
  }
}

TEST(SegmentsCross, CrossingsTouchesAndParallels) {
  struct Case {
    Vec2 p1, p2, p3, p4;
    bool found;
    double t, u;
  };
  const Case cases[] = {
      {{0, 0}, {4, 4}, {0, 4}, {4, 0}, true, 0.5, 0.5},
      {{0, 0}, {4, 0}, {1, -1}, {1, 3}, true, 0.25, 0.25},
      // touching at an end point, a hair beyond: clamped to exactly 1 and 0
      {{0, 0}, {1, 0}, {1 + 5e-10, -1}, {1 + 5e-10, 1}, true, 1, 0.5},
      {{0, 0}, {1, 0}, {0.5, 5e-10}, {0.5, 1}, true, 0.5, 0},
      {{0, 0}, {1, 0}, {1 + 1e-6, -1}, {1 + 1e-6, 1}, false, 0, 0},
      {{0, 0}, {4, 0}, {0, 1}, {4, 1}, false, 0, 0},  // parallel
      {{0, 0}, {4, 0}, {2, 0}, {6, 0}, false, 0, 0},  // collinear overlap
      {{0, 0}, {0, 0}, {0, 0}, {1, 1}, false, 0, 0},  // point segment
      {{0, 0}, {NAN, 1}, {0, 1}, {1, 0}, false, 0, 0},
  };
  for (const Case& c : cases) {
    SegmentCrossing r = segmentsCross(c.p1, c.p2, c.p3, c.p4);
    EXPECT_EQ(r.found, c.found) << c.p3.x << "," << c.p3.y;
    if (!c.found || !r.found) continue;
    EXPECT_DOUBLE_EQ(r.t, c.t);
    EXPECT_DOUBLE_EQ(r.u, c.u);
  }
}

TEST(PolylinesBounds, SkipsNaNAndStartsEmpty) {
  const std::vector<Polyline> set{{{1, 5}, {NAN, -7}}, {}, {{-2, NAN}, {3, 0}}};
  Rect r = polylinesBounds(set);
  EXPECT_EQ(r.minX, -2);
  EXPECT_EQ(r.minY, -7);
  EXPECT_EQ(r.maxX, 3);
  EXPECT_EQ(r.maxY, 5);
  EXPECT_TRUE(isEmpty(polylinesBounds(std::vector<Polyline>{})));
}

TEST(NearestPointOnPolylines, TakesTheClosestEdgeOfAnyRingWithItsDirection) {
  const std::vector<Polyline> rings = {{{0, 0}, {10, 0}, {10, 10}, {0, 10}},
                                       {{20, 0}, {20, 0}, {30, 0}}};
  struct Case {
    Vec2 p, point, direction;
    double distance;
  };
  const Case cases[] = {
      {{5, -2}, {5, 0}, {1, 0}, 2},                  // below the first edge
      {{-3, 5}, {0, 5}, {0, -1}, 3},                 // beside the closing edge
      {{12, 12}, {10, 10}, {0, 1}, std::sqrt(8.0)},  // a corner: the earlier edge wins the tie
      {{25, 1}, {25, 0}, {1, 0}, 1},  // the second ring; its zero-length edge is skipped
  };
  for (const Case& c : cases) {
    const NearestOnPolylines hit = nearestPointOnPolylines(rings, c.p);
    ASSERT_TRUE(hit.found);
    EXPECT_NEAR(hit.point.x, c.point.x, 1e-12) << c.p.x << "," << c.p.y;
    EXPECT_NEAR(hit.point.y, c.point.y, 1e-12);
    EXPECT_NEAR(hit.distance, c.distance, 1e-12);
    EXPECT_NEAR(std::abs(hit.direction.x), std::abs(c.direction.x), 1e-12);
    EXPECT_NEAR(std::abs(hit.direction.y), std::abs(c.direction.y), 1e-12);
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(nearestPointOnPolylines(rings, {nan, 0}).found);
  EXPECT_FALSE(nearestPointOnPolylines({}, {0, 0}).found);
  const std::vector<Polyline> dots = {{{1, 1}}, {{2, 2}, {2, 2}}};
  EXPECT_FALSE(nearestPointOnPolylines(dots, {0, 0}).found);
}

}  // namespace
}  // namespace torlen
