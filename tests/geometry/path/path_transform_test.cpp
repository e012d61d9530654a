/*
 * Checks how paths behave under affine maps and under reversal. The expected values rest on one
 * convention: a vertex holds the data of the segment that starts at it, so the last vertex of a
 * closed path describes the closing segment and that of an open path describes none. The transform
 * tests map a path and look for arcs that survive with a signed bulge or turn into cubic pieces.
 * The reversal tests share one small path and check that segment data moves to the other end of
 * its segment, with bulges negated and handles swapped.
 */
#include "geometry/path/path_transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "base/errors.h"
#include "geometry/core/core.h"
#include "geometry/path/arc.h"
#include "geometry/path/path_build.h"
#include "geometry/path/shapes.h"

namespace torlen {
namespace {

// Bulge of a quarter turn: the bulge is the tangent of a quarter of the sweep, here tan(pi / 8) =
// sqrt(2) - 1.
constexpr double kQuarter = 0.41421356237309503;

// Bernstein form of the cubic from a to b. At t = 0 and t = 1 it gives a and b themselves, so
// joints between pieces get sampled too.
Vec2 bezierPoint(Vec2 a, Vec2 c1, Vec2 c2, Vec2 b, double t) {
  double u = 1 - t;
  return a * (u * u * u) + c1 * (3 * u * u * t) + c2 * (3 * u * t * t) + b * (t * t * t);
}

// A similarity maps circles to circles, so the arcs can stay arcs. The bulge changes sign when the
// determinant is negative, as in -2 * 2 = -4 for the first case and 0 * 0 - 1 * 1 = -1 for the
// swap.
TEST(TransformPath, SimilaritiesKeepArcs) {
  Path circle = circlePath({1, 0}, 1);
  struct Case {
    Affine2 m;
    double bulge;
  };
  const Case cases[] = {
      {{-2, 0, 0, 2, 0, 0}, -kQuarter},  // uniform scale with a mirror
      {rotateAbout(0.7, {3, 4}), kQuarter},
      {mulAffine(translateAffine({5, 5}), scaleAffine(3, 3)), kQuarter},
      {{0, 1, 1, 0, 0, 0}, -kQuarter},  // swap of the axes
  };
  for (const Case& c : cases) {
    Path out = transformPath(circle, c.m);
    EXPECT_TRUE(out.closed);
    ASSERT_EQ(out.verts.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(out.verts[i].kind, skArc);
      // Compared with ==, so the bulge has to be carried over or negated; one recomputed from the
      // mapped points could differ in its last bits.
      EXPECT_EQ(out.verts[i].bulge, c.bulge);
      EXPECT_EQ(out.verts[i].p, applyAffine(c.m, circle.verts[i].p));
    }
  }
}

TEST(TransformPath, ShearTurnsArcsIntoQuarterTurnBeziersOnTheMappedCircle) {
  const Affine2 shear = {1, 0, 0.5, 1, 2, 0};
  struct Case {
    double bulge;
    std::size_t pieces;
  };
  // The count is the sweep, 4 * atan(|bulge|), divided by pi / 2 and rounded up: 4.6 / 1.5708 =
  // 2.93 gives 3, while bulge 0.1 sweeps 0.399 and gives 1. The sign sets the direction and leaves
  // the count alone.
  const Case cases[] = {
      {1, 2},                  // half circle, sweep pi
      {std::tan(4.6 / 4), 3},  // sweep 4.6
      {-std::tan(4.6 / 4), 3},
      {kQuarter, 1},
      {0.1, 1},
      {1.6e16, 4},  // nearly a full turn
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bulge);
    Path path;
    lineTo(path, {0, 0});
    arcTo(path, {4, 1}, c.bulge);
    lineTo(path, {4, 5});
    Path out = transformPath(path, shear);
    // The arc's start vertex becomes c.pieces vertices and the other two stay, which puts the
    // arc's end at index c.pieces.
    ASSERT_EQ(out.verts.size(), c.pieces + 2);
    ArcInfo arc = arcFromBulge({0, 0}, {4, 1}, c.bulge);
    EXPECT_EQ(out.verts[0].p, applyAffine(shear, Vec2{0, 0}));
    EXPECT_EQ(out.verts[c.pieces].p, applyAffine(shear, Vec2{4, 1}));
    EXPECT_EQ(out.verts.back().p, applyAffine(shear, Vec2{4, 5}));
    for (std::size_t j = 0; j < c.pieces; ++j) {
      const Vertex& v = out.verts[j];
      EXPECT_EQ(v.kind, skBezier);
      EXPECT_EQ(v.bulge, 0);
      // Samples of each piece, mapped back, lie on the source circle.
      Affine2 back = invertAffine(shear);
      for (double t : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        Vec2 q = applyAffine(back, bezierPoint(v.p, v.c1, v.c2, out.verts[j + 1].p, t));
        // A cubic for a quarter circle strays from the radius by about 2.7e-4 of it, so 3e-4
        // leaves little room for longer pieces or misplaced handles.
        EXPECT_NEAR(length(q - arc.center), arc.radius, arc.radius * 3e-4);
      }
    }
  }
}

TEST(TransformPath, QuarterArcBecomesTheStandardCubic) {
  Path path;
  lineTo(path, {1, 0});
  arcTo(path, {0, 1}, kQuarter);
  lineTo(path, {0, 0});
  // Unequal scales force the conversion. On the unit circle the handles are (1, 0.5523) and
  // (0.5523, 1); doubling y gives (1, 1.1046) and (0.5523, 2).
  Path out = transformPath(path, scaleAffine(1, 2));
  ASSERT_EQ(out.verts.size(), 3u);
  constexpr double kHandle = 0.5522847498307933;
  EXPECT_NEAR(out.verts[0].c1.x, 1, 1e-15);
  EXPECT_NEAR(out.verts[0].c1.y, 2 * kHandle, 1e-15);
  EXPECT_NEAR(out.verts[0].c2.x, kHandle, 1e-15);
  EXPECT_NEAR(out.verts[0].c2.y, 2, 1e-15);
}

TEST(TransformPath, StraightArcsAndTheOpenEndAreOnlyMoved) {
  const Affine2 shear = {1, 0, 0.5, 1, 0, 0};
  Path path;
  path.verts = {
      {{0, 0}, skArc, 1e-13, {7, 7}, {8, 8}},  // straight: kind and bulge kept
      {{1, 0}, skBezier, 0, {1, 1}, {2, 1}},
      {{2, 0}, skArc, 1, {}, {}},
      {{3, 0}, skArc, 0.5, {4, 4}, {5, 5}},  // open end: starts no segment
  };
  Path out = transformPath(path, shear);
  // One vertex each for the straight arc, the Bezier and the open end, plus two for the half
  // circle of bulge 1.
  ASSERT_EQ(out.verts.size(), 5u);
  EXPECT_EQ(out.verts[0].kind, skArc);
  EXPECT_EQ(out.verts[0].bulge, 1e-13);
  // Handles mean something on Bezier vertices; on an arc they are left unmapped.
  EXPECT_EQ(out.verts[0].c1, (Vec2{7, 7}));
  EXPECT_EQ(out.verts[1].c1, applyAffine(shear, Vec2{1, 1}));
  EXPECT_EQ(out.verts[1].c2, applyAffine(shear, Vec2{2, 1}));
  EXPECT_EQ(out.verts[2].kind, skBezier);
  EXPECT_EQ(out.verts[3].kind, skBezier);
  const Vertex& end = out.verts[4];
  EXPECT_EQ(end.p, applyAffine(shear, Vec2{3, 0}));
  EXPECT_EQ(end.kind, skArc);
  EXPECT_EQ(end.bulge, 0.5);
  EXPECT_EQ(end.c1, (Vec2{4, 4}));
  // A mirror leaves the open end's bulge alone too.
  Path mirrored = transformPath(path, scaleAffine(-1, 1));
  EXPECT_EQ(mirrored.verts[2].bulge, -1);
  EXPECT_EQ(mirrored.verts[3].bulge, 0.5);
  // Closed, the last vertex starts the closing arc (sweep 1.85) and is
  // converted as well.
  path.closed = true;
  Path closed = transformPath(path, shear);
  EXPECT_EQ(closed.verts.size(), 6u);  // two pieces for each arc
  EXPECT_TRUE(closed.closed);
  // A single vertex starts no segment, closed or not.
  Path single;
  single.verts = {{{1, 1}, skArc, 1, {2, 2}, {3, 3}}};
  single.closed = true;
  Path moved = transformPath(single, shear);
  ASSERT_EQ(moved.verts.size(), 1u);
  EXPECT_EQ(moved.verts[0].kind, skArc);
  EXPECT_EQ(moved.verts[0].p, applyAffine(shear, Vec2{1, 1}));
  EXPECT_EQ(moved.verts[0].c1, (Vec2{2, 2}));
}

// The later comments call the points A = (0, 0), B = (1, 0) and C = (1, 1): a line A->B, an arc
// B->C and, when the path is closed, a Bezier C->A.
Path sample() {
  Path path;
  path.verts = {
      {{0, 0}, skLine, 0, {}, {}},
      {{1, 0}, skArc, 0.5, {}, {}},
      {{1, 1}, skBezier, 0, {2, 2}, {3, 3}},
  };
  return path;
}

TEST(ReversePath, ClosedPathListsTheVerticesBackwards) {
  Path path = sample();
  path.closed = true;
  Path rev = reversePath(path);
  EXPECT_TRUE(rev.closed);
  ASSERT_EQ(rev.verts.size(), 3u);
  // C carries the reverse of B->C, B that of A->B, A that of C->A.
  EXPECT_EQ(rev.verts[0].p, (Vec2{1, 1}));
  EXPECT_EQ(rev.verts[0].kind, skArc);
  EXPECT_EQ(rev.verts[0].bulge, -0.5);
  EXPECT_EQ(rev.verts[1].p, (Vec2{1, 0}));
  EXPECT_EQ(rev.verts[1].kind, skLine);
  EXPECT_EQ(rev.verts[2].p, (Vec2{0, 0}));
  EXPECT_EQ(rev.verts[2].kind, skBezier);
  EXPECT_EQ(rev.verts[2].c1, (Vec2{3, 3}));
  EXPECT_EQ(rev.verts[2].c2, (Vec2{2, 2}));

  // Same outline and direction as rev, but rotated to begin at A: the order is A, C, B instead of
  // C, B, A.
  Path kept = reversePathKeepStart(path);
  ASSERT_EQ(kept.verts.size(), 3u);
  EXPECT_EQ(kept.verts[0].p, (Vec2{0, 0}));
  EXPECT_EQ(kept.verts[0].kind, skBezier);
  EXPECT_EQ(kept.verts[1].p, (Vec2{1, 1}));
  EXPECT_EQ(kept.verts[2].p, (Vec2{1, 0}));
  // For a closed path reversedIndex matches the order of reversePathKeepStart, not that of
  // reversePath: index 1 (B) maps to 3 - 1 = 2.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(kept.verts[reversedIndex(path, i)].p, path.verts[i].p);
  }
  // Reversing twice gives the path back.
  Path twice = reversePath(rev);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(twice.verts[i].p, path.verts[i].p);
    EXPECT_EQ(twice.verts[i].kind, path.verts[i].kind);
    EXPECT_EQ(twice.verts[i].bulge, path.verts[i].bulge);
    EXPECT_EQ(twice.verts[i].c1, path.verts[i].c1);
  }
}

TEST(ReversePath, OpenPathEndsWithAPlainVertex) {
  Path path = sample();
  path.verts[2].kind = skArc;  // ignored: the open end starts no segment
  Path rev = reversePath(path);
  EXPECT_FALSE(rev.closed);
  ASSERT_EQ(rev.verts.size(), 3u);
  EXPECT_EQ(rev.verts[0].p, (Vec2{1, 1}));
  EXPECT_EQ(rev.verts[0].bulge, -0.5);
  EXPECT_EQ(rev.verts[1].kind, skLine);
  const Vertex& last = rev.verts[2];
  EXPECT_EQ(last.p, (Vec2{0, 0}));
  EXPECT_EQ(last.kind, skLine);
  EXPECT_EQ(last.bulge, 0);
  // An open path has to begin at its old end once reversed, so there is no start to keep.
  Path kept = reversePathKeepStart(path);
  EXPECT_EQ(kept.verts[0].p, (Vec2{1, 1}));

  Path one;
  one.verts = {{{2, 3}, skArc, 0.5, {1, 1}, {1, 1}}};
  one.closed = true;
  for (const Path& r : {reversePath(one), reversePathKeepStart(one)}) {
    ASSERT_EQ(r.verts.size(), 1u);
    EXPECT_EQ(r.verts[0].p, (Vec2{2, 3}));
    EXPECT_EQ(r.verts[0].kind, skLine);
    EXPECT_TRUE(r.closed);
  }
  EXPECT_TRUE(reversePath(Path{}).verts.empty());
}

TEST(ReversePath, ReversedIndex) {
  Path open = pathFromPoints(std::vector<Vec2>{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}, false);
  Path closed = open;
  closed.closed = true;
  // With five vertices a closed path keeps index 0 and maps i to 5 - i, while an open one maps i
  // to 4 - i.
  EXPECT_EQ(reversedIndex(closed, 0), 0);
  EXPECT_EQ(reversedIndex(closed, 1), 4);
  EXPECT_EQ(reversedIndex(closed, 4), 1);
  EXPECT_EQ(reversedIndex(open, 0), 4);
  EXPECT_EQ(reversedIndex(open, 4), 0);
  // A negative index comes back unchanged, as does an index into an empty path; one past the end
  // of a path with vertices throws.
  EXPECT_EQ(reversedIndex(open, -1), -1);
  EXPECT_EQ(reversedIndex(Path{}, 3), 3);
  EXPECT_THROW(reversedIndex(open, 5), IndexError);
}

}  // namespace
}  // namespace torlen
