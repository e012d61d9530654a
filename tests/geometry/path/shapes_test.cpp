/*
 * Checks the builders of ready-made outlines: rectangles, rounded rectangles, circles, ellipses,
 * stars, regular polygons and arcs. Most tests compare the vertex list with hand-computed points,
 * segment kinds and bulges, then use the signed area as a second check on size and direction,
 * positive meaning anticlockwise. Degenerate input such as flat sides, oversized or NaN radii and
 * too few corners is covered next to the regular case of each shape.
 */
#include "geometry/path/shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "base/constants.h"
#include "geometry/path/arc.h"
#include "geometry/path/path_build.h"

namespace torlen {
namespace {

// tan(pi / 8), the bulge of an anticlockwise quarter turn.
constexpr double kShapesQuarter = 0.41421356237309503;

// Shoelace area of the vertex polygon plus, for each arc, the circular
// segment between its chord and the arc (signed by the bulge).
double signedArea(const Path& path) {
  double area = 0;
  std::size_t n = path.verts.size();
  for (std::size_t i = 0; i < n; ++i) {
    // The modulo joins the last vertex to the first, so the outline is measured as closed whatever
    // path.closed says.
    Vec2 a = path.verts[i].p, b = path.verts[(i + 1) % n].p;
    area += (a.x * b.y - b.x * a.y) * 0.5;
    if (path.verts[i].kind == skArc) {
      double sweep = 4 * std::atan(path.verts[i].bulge);
      double chord = std::hypot(b.x - a.x, b.y - a.y);
      // Half the chord is r * sin(sweep / 2). A chord of 2 with bulge 1 sweeps pi, so r = 1 and
      // the segment below is pi / 2, half the unit disc. A zero bulge would divide by zero, so
      // arcs passed in must bend.
      double r = chord / (2 * std::sin(std::abs(sweep) / 2));
      double segment = 0.5 * r * r * (std::abs(sweep) - std::sin(std::abs(sweep)));
      area += sweep > 0 ? segment : -segment;
    }
  }
  return area;
}

// One wanted vertex: its position, and the kind and bulge of the segment that starts there.
struct Expected {
  Vec2 p;
  SegKind kind;
  double bulge;
};

// A tol of 0 compares positions with ==; a positive one loosens the positions while kind and bulge
// stay exact. The size is asserted first because the loop indexes path.verts by the wanted count.
void expectVertices(const Path& path, const std::vector<Expected>& want, double tol = 0) {
  ASSERT_EQ(path.verts.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    if (tol == 0) {
      EXPECT_EQ(path.verts[i].p, want[i].p);
    } else {
      EXPECT_NEAR(path.verts[i].p.x, want[i].p.x, tol);
      EXPECT_NEAR(path.verts[i].p.y, want[i].p.y, tol);
    }
    EXPECT_EQ(path.verts[i].kind, want[i].kind);
    EXPECT_EQ(path.verts[i].bulge, want[i].bulge);
  }
}

TEST(Shapes, RectanglesAreAnticlockwiseWithExactCorners) {
  Path rect = rectPath(1, 2, 3, 4);
  EXPECT_TRUE(rect.closed);
  expectVertices(
      rect, {{{1, 2}, skLine, 0}, {{4, 2}, skLine, 0}, {{4, 6}, skLine, 0}, {{1, 6}, skLine, 0}});
  EXPECT_DOUBLE_EQ(signedArea(rect), 12);
  // A negative size mirrors the outline.
  EXPECT_DOUBLE_EQ(signedArea(rectPath(0, 0, -3, 4)), -12);
  // A flat rectangle closes onto its first point, which is dropped.
  Path flat = rectPath(0, 0, 5, 1e-8);
  EXPECT_EQ(flat.verts.size(), 3u);
  EXPECT_TRUE(flat.closed);
}

TEST(Shapes, RoundedRectangle) {
  Path path = roundedRectPath(0, 0, 10, 4, 1);
  EXPECT_TRUE(path.closed);
  expectVertices(path, {{{1, 0}, skLine, 0},
                        {{9, 0}, skArc, kShapesQuarter},
                        {{10, 1}, skLine, 0},
                        {{10, 3}, skArc, kShapesQuarter},
                        {{9, 4}, skLine, 0},
                        {{1, 4}, skArc, kShapesQuarter},
                        {{0, 3}, skLine, 0},
                        {{0, 1}, skArc, kShapesQuarter}});
  // Each rounded corner loses 1 - pi / 4 of its unit square, 4 - pi in all.
  EXPECT_NEAR(signedArea(path), 40 - (4 - kPi), 1e-12);
  // The radius is limited to half the shorter side: a zero-length line is
  // kept between the two arcs of each short side.
  Path capsule = roundedRectPath(0, 0, 10, 4, 7);
  ASSERT_EQ(capsule.verts.size(), 8u);
  EXPECT_EQ(capsule.verts[2].p, capsule.verts[3].p);
  EXPECT_NEAR(signedArea(capsule), 6 * 4 + kPi * 4, 1e-12);
  // A NaN radius is skipped by the limiting min, like a too large one.
  Path nanRadius = roundedRectPath(0, 0, 10, 4, std::nan(""));
  ASSERT_EQ(nanRadius.verts.size(), 8u);
  EXPECT_EQ(nanRadius.verts[0].p, capsule.verts[0].p);
  // Small radii give the plain rectangle.
  for (double r : {0.0, 1e-9, -1.0}) {
    Path plain = roundedRectPath(0, 0, 10, 4, r);
    EXPECT_EQ(plain.verts.size(), 4u);
    // The second vertex is the sharp corner itself, where a rounded outline would have the start
    // of an arc.
    EXPECT_EQ(plain.verts[1].p, (Vec2{10, 0}));
  }
}

TEST(Shapes, CircleIsFourQuarterArcs) {
  Path circle = circlePath({2, 3}, 5);
  EXPECT_TRUE(circle.closed);
  // Positions must match exactly. The cosine of a double pi / 2 is about 6e-17 rather than 0, and
  // five times that is enough to move the 2 by one last bit.
  expectVertices(circle, {{{7, 3}, skArc, kShapesQuarter},
                          {{2, 8}, skArc, kShapesQuarter},
                          {{-3, 3}, skArc, kShapesQuarter},
                          {{2, -2}, skArc, kShapesQuarter}});
  EXPECT_EQ(segmentCount(circle), 4);
  EXPECT_NEAR(signedArea(circle), kPi * 25, 1e-12);
  // Points and bulges could agree with the list and still bend the wrong way, so the centre is
  // recovered from the first arc.
  ArcInfo arc = arcFromBulge(circle.verts[0].p, circle.verts[1].p, kShapesQuarter);
  EXPECT_NEAR(arc.center.x, 2, 1e-12);
  EXPECT_NEAR(arc.center.y, 3, 1e-12);
  EXPECT_NEAR(arc.radius, 5, 1e-12);
}

TEST(Shapes, EllipseKeepsArcsOnlyForEqualRadii) {
  Path round = ellipsePath({1, 1}, 2, 2);
  expectVertices(round, {{{3, 1}, skArc, kShapesQuarter},
                         {{1, 3}, skArc, kShapesQuarter},
                         {{-1, 1}, skArc, kShapesQuarter},
                         {{1, -1}, skArc, kShapesQuarter}});
  // Mirrored by one negative radius: the arcs turn the other way.
  Path mirrored = ellipsePath({0, 0}, -2, 2);
  ASSERT_EQ(mirrored.verts.size(), 4u);
  EXPECT_EQ(mirrored.verts[0].bulge, -kShapesQuarter);
  EXPECT_LT(signedArea(mirrored), 0);

  Path oval = ellipsePath({0, 0}, 2, 1);
  EXPECT_TRUE(oval.closed);
  // The oval is built from cubics and its corners are allowed an error of 1e-15, unlike the exact
  // corners of the round case.
  const Vec2 corners[] = {{2, 0}, {0, 1}, {-2, 0}, {0, -1}};
  ASSERT_EQ(oval.verts.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(oval.verts[i].kind, skBezier);
    EXPECT_NEAR(oval.verts[i].p.x, corners[i].x, 1e-15);
    EXPECT_NEAR(oval.verts[i].p.y, corners[i].y, 1e-15);
  }
  // First quarter: the standard cubic of a quarter circle, scaled.
  constexpr double kHandle = 0.5522847498307933;
  EXPECT_NEAR(oval.verts[0].c1.x, 2, 1e-15);
  EXPECT_NEAR(oval.verts[0].c1.y, kHandle, 1e-15);
  EXPECT_NEAR(oval.verts[0].c2.x, 2 * kHandle, 1e-15);
  EXPECT_NEAR(oval.verts[0].c2.y, 1, 1e-15);

  // Zero radii are equal too, yet the result is four Bezier vertices collapsed onto the centre,
  // not arcs.
  Path point = ellipsePath({4, 5}, 0, 0);
  ASSERT_EQ(point.verts.size(), 4u);
  for (const Vertex& v : point.verts) {
    EXPECT_EQ(v.kind, skBezier);
    EXPECT_EQ(v.p, (Vec2{4, 5}));
    EXPECT_EQ(v.c1, (Vec2{4, 5}));
  }
}

TEST(Shapes, StarsAndRegularPolygons) {
  Path star = starPath({0, 0}, 2, 1, 5, 0);
  ASSERT_EQ(star.verts.size(), 10u);
  EXPECT_TRUE(star.closed);
  for (int i = 0; i < 10; ++i) {
    // The first tip points straight up and the step is half the angle between tips. The expression
    // is compared with ==, so regrouping its terms could change the last bit and fail the test.
    double angle = i * kPi / 5 + kPi / 2;
    // Even indices are tips on the outer radius, odd ones are notches on the inner radius.
    double r = i % 2 == 0 ? 2 : 1;
    EXPECT_EQ(star.verts[i].p, (Vec2{r * std::cos(angle), r * std::sin(angle)}));
    EXPECT_EQ(star.verts[i].kind, skLine);
  }
  EXPECT_GT(signedArea(star), 0);
  EXPECT_EQ(starPath({0, 0}, 2, 1, 2, 0).verts.size(), 6u);  // raised to three points

  Path hexagon = regularPolygonPath({1, 0}, 2, 6, 0.25);
  ASSERT_EQ(hexagon.verts.size(), 6u);
  // A regular hexagon covers 1.5 * sqrt(3) * r^2, with r = 2.
  EXPECT_NEAR(signedArea(hexagon), 1.5 * std::sqrt(3.0) * 4, 1e-12);
  for (int j = 0; j < 6; ++j) {
    double angle = j * 2 * kPi / 6 + 0.25 + kPi / 2;
    EXPECT_EQ(hexagon.verts[j].p, (Vec2{1 + 2 * std::cos(angle), 2 * std::sin(angle)}));
  }
  // One corner is raised to three, the fewest that enclose an area.
  EXPECT_EQ(regularPolygonPath({0, 0}, 1, 1, 0).verts.size(), 3u);
}

TEST(Shapes, ArcPathSweeps) {
  // Angles are in radians; verts is one more than the number of arcs, and bulge is shared by the
  // arcs of a case.
  struct Case {
    double start, end;
    bool ccw;
    std::size_t verts;
    double bulge;
  };
  // A sweep beyond half a turn is split into two equal arcs, so the bulge is tan(sweep / 8)
  // instead of tan(sweep / 4). Going clockwise from 0 to pi / 2 sweeps -3 pi / 2, which gives two
  // arcs of -3 pi / 4. Equal angles mean a full turn, not an empty path.
  const Case cases[] = {
      {0, kPi / 2, true, 2, kShapesQuarter},
      {0, kPi / 2, false, 3, std::tan((kPi / 2 - 2 * kPi) / 8)},
      {1, 1, true, 3, 0.9999999999999999},  // a full turn in two halves
      {1, 1, false, 3, -0.9999999999999999},
      {0, kPi, true, 2, std::tan(kPi / 4)},  // exactly a half turn: one arc
      {kPi / 2, 0, true, 3, std::tan(1.5 * kPi / 8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end);
    Path path = arcPath({1, 2}, 3, c.start, c.end, c.ccw);
    EXPECT_FALSE(path.closed);
    ASSERT_EQ(path.verts.size(), c.verts);
    EXPECT_EQ(path.verts.front().p, (Vec2{1 + 3 * std::cos(c.start), 2 + 3 * std::sin(c.start)}));
    EXPECT_EQ(path.verts.back().p, (Vec2{1 + 3 * std::cos(c.end), 2 + 3 * std::sin(c.end)}));
    EXPECT_EQ(path.verts.back().kind, skLine);
    // Stops before the last vertex, which ends the open path and is a plain line vertex.
    for (std::size_t i = 0; i + 1 < c.verts; ++i) {
      EXPECT_EQ(path.verts[i].kind, skArc);
      EXPECT_DOUBLE_EQ(path.verts[i].bulge, c.bulge);
      ArcInfo arc = arcFromBulge(path.verts[i].p, path.verts[i + 1].p, path.verts[i].bulge);
      // Both halves of a split arc must give back the requested centre; a bulge of the wrong sign
      // or size would move it.
      EXPECT_NEAR(arc.center.x, 1, 1e-12);
      EXPECT_NEAR(arc.center.y, 2, 1e-12);
    }
  }
}

}  // namespace
}  // namespace torlen
