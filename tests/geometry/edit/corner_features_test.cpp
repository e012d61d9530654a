// Oracle: shapely's area of the flattened results against the closed forms;
// tangency and centres measured analytically on lines and arcs and on the
// true curve of Beziers.
#include "geometry/edit/corner_features.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "base/constants.h"
#include "edit_fixtures.h"
#include "geometry/edit/corner_features_steps.h"
#include "geometry/path/path.h"

namespace torlen {
namespace {

// Vertex 1 differs with the direction: it is (10, 0) counter-clockwise and (10, 10) after the
// reversal, so a test for both directions has to read the corner from verts[1].
Path square(bool ccw) {
  std::vector<Vec2> pts{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  if (!ccw) std::reverse(pts.begin(), pts.end());
  return pathFromPoints(pts, true);
}

// Signed angle from a to b in radians. atan2 of cross and dot needs no unit vectors, since their
// lengths scale both arguments alike, and it stays accurate near zero, where acos of a dot product
// does not.
double turnBetween(Vec2 a, Vec2 b) { return std::atan2(cross(a, b), dot(a, b)); }

// The fillet arc at vertex k of result meets segment k - 1 and the segment
// after it tangentially, and its centre is r from both sides.
void expectTangentFillet(const Path& result, std::int64_t k, double r) {
  const auto n = static_cast<std::int64_t>(result.verts.size());
  // A closed path wraps, so the side before vertex 0 starts at the last vertex; on an open path k
  // must be at least 1.
  std::int64_t before = result.closed ? (k + n - 1) % n : k - 1;
  std::int64_t after = (k + 1) % n;
  EXPECT_LT(std::abs(turnBetween(segmentTangent(result, before, 1), segmentTangent(result, k, 0))),
            1e-6);
  EXPECT_LT(std::abs(turnBetween(segmentTangent(result, k, 1), segmentTangent(result, after, 0))),
            1e-6);
  ArcInfo arc = arcFromBulge(result.verts[k].p, nextVertexPoint(result, k), result.verts[k].bulge);
  EXPECT_NEAR(arc.radius, r, 1e-6);
  Path sideA, sideB;
  // Each side is copied into a path of its own, with the bulge or control points of its start
  // vertex, so that no other part of the outline can be the one nearest to the centre.
  sideA.verts = {result.verts[before], Vertex{}};
  sideA.verts[1].p = result.verts[k].p;
  sideB.verts = {result.verts[after], Vertex{}};
  sideB.verts[1].p = nextVertexPoint(result, static_cast<int>(after));
  EXPECT_NEAR(test::distanceToPath(sideA, arc.center), r, 1e-6);
  EXPECT_NEAR(test::distanceToPath(sideB, arc.center), r, 1e-6);
}

// Each call starts a Python process through shapelyAreas. The fine flattening keeps the area error
// of a small arc below the 1e-6 that the fillet test allows.
double flatArea(const Path& p) { return test::shapelyAreas({flattenPath(p, 1e-7)})[0]; }

TEST(Fillet, SquareCornersAndReduction) {
  for (bool ccw : {true, false}) {
    Path sq = square(ccw);
    CornerResult r = cornerFeature(sq, 1, ckRound, 2, {}, false);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_FALSE(r.reduced);
    EXPECT_EQ(r.sizeUsed, 2);
    ASSERT_EQ(r.path.verts.size(), 5u);
    // A bulge is the tangent of a quarter of the sweep, so a 90 degree fillet has tan(22.5
    // degrees), about 0.414, positive when the path runs counter-clockwise.
    EXPECT_NEAR(r.path.verts[1].bulge, (ccw ? 1 : -1) * std::tan(kPi / 8), 1e-9);
    Vec2 corner = sq.verts[1].p;
    EXPECT_NEAR(length(r.path.verts[1].p - corner), 2, 1e-9);
    EXPECT_NEAR(length(r.path.verts[2].p - corner), 2, 1e-9);
    EXPECT_EQ(r.feature.verts.size(), 2u);
    EXPECT_TRUE(r.feature.verts[1].p == r.path.verts[2].p);
    expectTangentFillet(r.path, 1, 2);
    EXPECT_TRUE(r.message.empty());
    // The area lost is the corner outside the quarter circle.
    EXPECT_NEAR(flatArea(sq) - flatArea(r.path), 4 * (1 - kPi / 4), 1e-6);

    // Index 1 is the vertex where the arc starts. The corner has to come back at the point where
    // the two sides meet, under the same index, and the path has to return to four vertices.
    UnfilletResult back = removeFillet(r.path, 1);
    ASSERT_TRUE(back.ok);
    EXPECT_LT(length(back.corner - corner), 1e-9);
    ASSERT_EQ(back.path.verts.size(), 4u);
    for (int k = 0; k < 4; ++k) EXPECT_LT(length(back.path.verts[k].p - sq.verts[k].p), 1e-9);
  }
  // Radius 20 would need 20 units of each 10 unit side, so the radius is cut to just under 10 and
  // reported in sizeUsed.
  CornerResult big = filletCorner(square(true), 1, 20);
  ASSERT_TRUE(big.ok);
  EXPECT_TRUE(big.reduced);
  EXPECT_LT(big.sizeUsed, 10);
  EXPECT_GT(big.sizeUsed, 9.99);
  expectTangentFillet(big.path, 1, big.sizeUsed);
}

TEST(Fillet, LineArcAndBezierSides) {
  // A line into an arc of radius 8 centred at (0, 8): a corner of 60 degrees.
  Path p = newPath(false);
  addVertex(p, {-10, -10 * std::sqrt(3.0) + 0});
  lineTo(p, {0, 0});
  arcTo(p, {8, 8}, std::tan(kPi / 8));
  // Replaces the start given above with a point 10 from the origin, so the line arrives at 60
  // degrees. The arc leaves the origin along +x, which makes a right turn of 60 degrees.
  p.verts[0].p = Vec2{0, 0} - 10 * Vec2{std::cos(kPi / 3), std::sin(kPi / 3)};
  ASSERT_TRUE(isCornerVertex(p, 1));
  CornerResult r = filletCorner(p, 1, 1.5);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_FALSE(r.reduced);
  expectTangentFillet(r.path, 1, 1.5);
  ArcInfo rest = arcFromBulge(r.path.verts[2].p, r.path.verts[3].p, r.path.verts[2].bulge);
  EXPECT_NEAR(rest.center.x, 0, 1e-9);
  EXPECT_NEAR(rest.center.y, 8, 1e-9);
  EXPECT_NEAR(rest.radius, 8, 1e-9);
  ArcInfo fillet = arcFromBulge(r.path.verts[1].p, r.path.verts[2].p, r.path.verts[1].bulge);
  // The corner turns right, away from the arc's centre: the circles touch
  // outside.
  EXPECT_NEAR(length(fillet.center - rest.center), 8 + 1.5, 1e-6);

  // A Bezier side: tangent within 1e-6 rad, its centre 1 from the curve.
  Path q = newPath(false);
  addVertex(q, {-10, 0});
  lineTo(q, {0, 0});
  bezierTo(q, {2, 4}, {6, 8}, {4, 12});
  CornerResult b = filletCorner(q, 1, 1);
  ASSERT_TRUE(b.ok) << b.message;
  EXPECT_LT(std::abs(turnBetween(segmentTangent(b.path, 0, 1), segmentTangent(b.path, 1, 0))),
            1e-6);
  EXPECT_LT(std::abs(turnBetween(segmentTangent(b.path, 1, 1), segmentTangent(b.path, 2, 0))),
            1e-6);
  ArcInfo arc = arcFromBulge(b.path.verts[1].p, b.path.verts[2].p, b.path.verts[1].bulge);
  EXPECT_NEAR(arc.radius, 1, 1e-6);
  EXPECT_NEAR(test::distanceToPath(q, arc.center), 1, 1e-6);
}

TEST(Chamfer, DistancesAlongTheSides) {
  Path sq = square(true);
  CornerResult r = chamferCorner(sq, 2, 3);
  ASSERT_TRUE(r.ok);
  EXPECT_NEAR(flatArea(sq) - flatArea(r.path), 4.5, 1e-9);
  EXPECT_NEAR(length(r.feature.verts[0].p - Vec2{10, 7}), 0, 1e-12);
  EXPECT_NEAR(length(r.feature.verts[1].p - Vec2{7, 10}), 0, 1e-12);

  Path shortSide = pathFromPoints(std::vector<Vec2>{{-10, 0}, {0, 0}, {0, 2}}, false);
  CornerResult cut = cornerFeature(shortSide, 1, ckChamfer, 3, {}, false);
  ASSERT_TRUE(cut.ok);
  EXPECT_TRUE(cut.reduced);
  // The shorter side is 2 long, so a size of 3 is reduced to 0.999 * 2 = 1.998, which leaves a
  // sliver of that side.
  EXPECT_NEAR(cut.sizeUsed, 1.998, 1e-12);
  Path tiny = pathFromPoints(std::vector<Vec2>{{-1e-7, 0}, {0, 0}, {0, 1e-7}}, false);
  EXPECT_EQ(cornerFeature(tiny, 1, ckChamfer, 1, {}, false).message,
            "No room for a chamfer at this corner");

  // On a Bezier side the chamfer starts 3 along the curve.
  Path q = newPath(false);
  addVertex(q, {-10, 0});
  lineTo(q, {0, 0});
  bezierTo(q, {0, 5}, {5, 5}, {8, 12});
  CornerResult b = chamferCorner(q, 1, 3);
  ASSERT_TRUE(b.ok);
  Vec2 start = b.feature.verts[1].p;
  // The curve leaves the origin at 3 * 5 = 15 units per unit of t, so 0.2 is a good first guess
  // for a point 3 units along. Splitting there makes segment 1 the piece cut off, whose length is
  // then integrated.
  double t = segmentParamNear(q, 1, start, 0.2);
  Path cutAway = q;
  splitSegmentAt(cutAway, 1, t);
  EXPECT_NEAR(test::segmentTrueLength(cutAway, 1), 3, 1e-3);
  EXPECT_GT(length(start - Vec2{0, 0}), 2.9);
}

TEST(Notches, DogBoneAndTBoneExits) {
  const double rho = 1.5;
  Path sq = square(true);
  Vec2 corner = sq.verts[1].p;
  CornerResult dog = cornerFeature(sq, 1, ckDogBone, rho, {}, false);
  ASSERT_TRUE(dog.ok) << dog.message;
  // The circle of radius rho passes through the right-angled corner, so the two exits are the ends
  // of a diameter: 2 * rho apart and rho * sqrt(2), about 2.12, from the corner.
  EXPECT_NEAR(length(dog.path.verts[1].p - corner), rho * std::sqrt(2.0), 1e-9);
  EXPECT_NEAR(length(dog.path.verts[2].p - corner), rho * std::sqrt(2.0), 1e-9);
  // The arc passes through the corner.
  EXPECT_LT(test::distanceToSegment(dog.path, 1, corner), 1e-9);

  // Side A is the longer one by default; the hint picks the nearer side.
  Path rect = pathFromPoints(std::vector<Vec2>{{0, 0}, {20, 0}, {20, 10}, {0, 10}}, true);
  CornerResult alongA = cornerFeature(rect, 1, ckTBone, rho, {}, false);
  ASSERT_TRUE(alongA.ok);
  EXPECT_NEAR(length(alongA.path.verts[1].p - Vec2{20, 0}), 2 * rho, 1e-9);
  EXPECT_TRUE(alongA.path.verts[2].p == (Vec2{20, 0}));
  // The hint (20.5, 5) is 0.5 from the right side and about 5 from the bottom one, so the shorter
  // side gets the notch and the arc starts at the corner.
  CornerResult alongB = cornerFeature(rect, 1, ckTBone, rho, {20.5, 5}, true);
  ASSERT_TRUE(alongB.ok);
  EXPECT_TRUE(alongB.path.verts[1].p == (Vec2{20, 0}));
  EXPECT_NEAR(length(alongB.path.verts[2].p - Vec2{20, 0}), 2 * rho, 1e-9);
  EXPECT_NEAR(std::abs(arcFromBulge(alongB.path.verts[1].p, alongB.path.verts[2].p,
                                    alongB.path.verts[1].bulge)
                           .sweep),
              kPi, 1e-9);
  // Too big for the sides: reduced until it fits.
  CornerResult small = cornerFeature(square(true), 1, ckDogBone, 8, {}, false);
  ASSERT_TRUE(small.ok);
  EXPECT_TRUE(small.reduced);
  EXPECT_LT(small.sizeUsed * std::sqrt(2.0), 10);
}

TEST(CornerFeature, MessagesLeaveThePathUnchanged) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  Path open = pathFromPoints(std::vector<Vec2>{{0, 0}, {5, 0}, {10, 0.01}, {10, 10}}, false);
  struct Case {
    std::int64_t k;
    double size;
    const char* message;
  } cases[] = {
      {1, 2, "Not a corner"},  // turns by about 0.1 degree
      {0, 2, "Not a corner"},
      {3, 2, "Not a corner"},
      {7, 2, "Not a corner"},
      {2, 0, "The size must be more than 0"},
      {2, -1, "The size must be more than 0"},
      {2, nan, "The size must be more than 0"},
      {2, inf, "The size must be more than 0"},
  };
  // Vertices 0 and 3 are the ends of an open path and 7 is out of range. Vertex 2 is a real corner
  // of nearly 90 degrees, so there the size alone is what gets refused.
  for (const Case& c : cases) {
    for (CornerKind kind : {ckRound, ckChamfer, ckDogBone, ckTBone}) {
      CornerResult r = cornerFeature(open, c.k, kind, c.size, {}, false);
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.message, c.message) << c.k << " " << c.size;
      EXPECT_EQ(r.path.verts.size(), open.verts.size());
    }
  }
  // The path turns back on itself. With 1e-10 radians between the sides, a fillet of radius 1
  // would start about 2e10 from the corner, on sides 10 long.
  Path hairpin = pathFromPoints(std::vector<Vec2>{{0, 0}, {10, 0}, {0, 1e-9}}, false);
  EXPECT_EQ(cornerFeature(hairpin, 1, ckRound, 1, {}, false).message,
            "No room for a fillet at this corner");
  Path tiny = pathFromPoints(std::vector<Vec2>{{-1e-7, 0}, {0, 0}, {0, 1e-7}}, false);
  EXPECT_EQ(cornerFeature(tiny, 1, ckDogBone, 1, {}, false).message,
            "No room for a notch at this corner");
  EXPECT_EQ(cornerFeature(tiny, 1, ckTBone, 1, {}, false).message,
            "No room for a notch at this corner");
  EXPECT_EQ(cornerKindName(ckRound), "Round");
  EXPECT_EQ(cornerKindName(ckChamfer), "Chamfer");
  EXPECT_EQ(cornerKindName(ckDogBone), "Dog-bone");
  EXPECT_EQ(cornerKindName(ckTBone), "T-bone");
  EXPECT_EQ(cornerKindName(static_cast<CornerKind>(9)), "");
}

TEST(RemoveFillet, SlotEndsAreFilletsThatStay) {
  Path slot = newPath(true);
  addVertex(slot, {0, 0});
  lineTo(slot, {10, 0});
  arcTo(slot, {10, 4}, 1);
  lineTo(slot, {0, 4});
  arcTo(slot, {0, 0}, 1);
  closePath(slot);
  // A bulge of 1 is a half circle that meets both straight sides tangentially, which makes it a
  // fillet. Those sides are parallel and have no meeting point, so removing it must fail.
  EXPECT_TRUE(isFilletArc(slot, 1));
  EXPECT_FALSE(isFilletArc(slot, 0));
  EXPECT_FALSE(isFilletArc(slot, 9));
  UnfilletResult r = removeFillet(slot, 1);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.path.verts.size(), 4u);
}

// The loop over the corners from the last one back, as described.
CornersDone plainCornerLoop(const Path& path, CornerKind kind, double size) {
  CornersDone out{path, 0};
  // Going backwards keeps the indices valid: a cut at k adds a vertex and shifts the ones after
  // it, while those still to be visited stay put.
  for (auto k = static_cast<std::int64_t>(path.verts.size()) - 1; k >= 0; --k) {
    CornerResult r = cornerFeature(out.path, k, kind, size, {0, 0}, false);
    if (!r.ok) continue;
    out.path = r.path;
    ++out.changed;
  }
  return out;
}

TEST(ApplyCornerToAll, MatchesTheLoopOverEveryCorner) {
  Path triangle = pathFromPoints(std::vector<Vec2>{{0, 0}, {10, 0}, {5, 8}}, true);
  CornersDone round = applyCornerToAll(triangle, ckRound, 1);
  // Each corner is replaced by two vertices, so three corners give six. The open path below has
  // two inner corners, and its ends do not count.
  EXPECT_EQ(round.changed, 3);
  EXPECT_EQ(round.path.verts.size(), 6u);
  Path open4 = pathFromPoints(std::vector<Vec2>{{0, 0}, {10, 0}, {10, 10}, {20, 10}}, false);
  EXPECT_EQ(applyCornerToAll(open4, ckChamfer, 1).changed, 2);

  std::mt19937 rng(13);
  std::uniform_real_distribution<double> coord(-10, 10);
  std::uniform_int_distribution<int> kindOf(0, 2);
  for (int round = 0; round < 24; ++round) {
    Path p = newPath(round % 2 == 0);
    addVertex(p, {coord(rng), coord(rng)});
    for (int k = 0; k < 2 + round % 7; ++k) {
      Vec2 to{coord(rng), coord(rng)};
      switch (kindOf(rng)) {
        case 0:
          lineTo(p, to);
          break;
        case 1:
          arcTo(p, to, coord(rng) / 20);
          break;
        default:
          bezierTo(p, {coord(rng), coord(rng)}, {coord(rng), coord(rng)}, to);
          break;
      }
    }
    // The last vertex holds the closing segment back to vertex 0, so a closed path gets a random
    // arc there too.
    if (p.closed) p.verts.back().bulge = coord(rng) / 20, p.verts.back().kind = skArc;
    for (CornerKind kind : {ckRound, ckChamfer, ckDogBone, ckTBone}) {
      CornersDone fast = applyCornerToAll(p, kind, 1.5);
      CornersDone plain = plainCornerLoop(p, kind, 1.5);
      EXPECT_EQ(fast.changed, plain.changed);
      ASSERT_EQ(fast.path.verts.size(), plain.path.verts.size());
      EXPECT_EQ(fast.path.closed, plain.path.closed);
      for (std::size_t i = 0; i < fast.path.verts.size(); ++i) {
        const Vertex &a = fast.path.verts[i], &b = plain.path.verts[i];
        // Exact equality, without a tolerance: applyCornerToAll has to reach the same
        // floating-point values as the plain loop, so even a harmless reordering of the arithmetic
        // in one of them can fail here.
        EXPECT_TRUE(a.p == b.p && a.kind == b.kind && a.bulge == b.bulge && a.c1 == b.c1 &&
                    a.c2 == b.c2)
            << "round " << round << " kind " << int(kind) << " vertex " << i;
      }
    }
  }
}

}  // namespace
}  // namespace torlen
