/*
 * Checks how paths are built point by point, closed, queried and moved. A vertex stores the shape
 * of the segment that leaves it, so each drawing operation writes to the vertex already at the end
 * and then appends its own end point as a plain line vertex. Closing relies on this: when a
 * repeated first point is dropped, the shape of the segment that led to it survives on the vertex
 * before.
 */
#include "geometry/path/path_build.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/errors.h"

namespace torlen {
namespace {

// Compares all five fields exactly, including those the kind does not use, so leftover values show
// up.
void expectVertex(const Vertex& v, Vec2 p, SegKind kind, double bulge, Vec2 c1 = {}, Vec2 c2 = {}) {
  EXPECT_EQ(v.p, p);
  EXPECT_EQ(v.kind, kind);
  EXPECT_EQ(v.bulge, bulge);
  EXPECT_EQ(v.c1, c1);
  EXPECT_EQ(v.c2, c2);
}

TEST(PathBuild, EachToOperationShapesTheSegmentBeforeItsEndPoint) {
  Path path = newPath(false);
  lineTo(path, {0, 0});
  arcTo(path, {1, 0}, 0.5);
  bezierTo(path, {1, 1}, {2, 1}, {2, 0});
  // The bulge is not stored either: vertex 2 is expected to hold 0, not 5e-13.
  arcTo(path, {3, 0}, 5e-13);  // too small a bulge: a line
  lineTo(path, {4, 0});
  ASSERT_EQ(path.verts.size(), 5u);
  expectVertex(path.verts[0], {0, 0}, skArc, 0.5);
  expectVertex(path.verts[1], {1, 0}, skBezier, 0, {1, 1}, {2, 1});
  expectVertex(path.verts[2], {2, 0}, skLine, 0);
  expectVertex(path.verts[3], {3, 0}, skLine, 0);
  expectVertex(path.verts[4], {4, 0}, skLine, 0);
  EXPECT_FALSE(path.closed);
  EXPECT_EQ(segmentCount(path), 4);
}

TEST(PathBuild, ReshapingASegmentChangesOnlyWhatTheOperationSets) {
  Path path;
  bezierTo(path, {}, {}, {0, 0});
  // Marks every field with its own value, so each operation below shows which ones it overwrites
  // and which it leaves.
  path.verts[0] = Vertex{{0, 0}, skBezier, 0.25, {5, 5}, {6, 6}};
  lineTo(path, {1, 0});
  expectVertex(path.verts[0], {0, 0}, skLine, 0.25, {5, 5}, {6, 6});
  // Removing the appended end point makes vertex 0 the last one again, so the next operation
  // reshapes the same segment.
  path.verts.pop_back();
  arcTo(path, {1, 0}, 0.5);
  expectVertex(path.verts[0], {0, 0}, skArc, 0.5, {5, 5}, {6, 6});
  path.verts.pop_back();
  bezierTo(path, {1, 1}, {2, 2}, {1, 0});
  // The bulge of 0.5 left by arcTo survives under a Bezier kind, so code that reads a vertex must
  // go by its kind and not by non-zero fields.
  expectVertex(path.verts[0], {0, 0}, skBezier, 0.5, {1, 1}, {2, 2});
}

// With no earlier vertex there is no segment to shape, so the bulge and the control points given
// here are discarded.
TEST(PathBuild, ToOperationsOnAnEmptyPathAppendOnlyTheEndPoint) {
  Path a, b, c, d;
  lineTo(a, {1, 2});
  arcTo(b, {1, 2}, 1);
  bezierTo(c, {5, 5}, {6, 6}, {1, 2});
  quadTo(d, {5, 5}, {1, 2});
  for (const Path* p : {&a, &b, &c, &d}) {
    ASSERT_EQ(p->verts.size(), 1u);
    expectVertex(p->verts[0], {1, 2}, skLine, 0);
  }
}

TEST(PathBuild, QuadToIsTheEqualCubic) {
  Path path;
  addVertex(path, {0, 0});
  // Each cubic control lies two thirds of the way from an end to the quadratic's control: (0, 0)
  // towards (3, 6) gives (2, 4), and (6, 0) towards it gives (4, 4).
  quadTo(path, {3, 6}, {6, 0});
  ASSERT_EQ(path.verts.size(), 2u);
  EXPECT_EQ(path.verts[0].kind, skBezier);
  EXPECT_DOUBLE_EQ(path.verts[0].c1.x, 2);
  EXPECT_DOUBLE_EQ(path.verts[0].c1.y, 4);
  EXPECT_DOUBLE_EQ(path.verts[0].c2.x, 4);
  EXPECT_DOUBLE_EQ(path.verts[0].c2.y, 4);
  // The cubic's midpoint equals the quadratic's: (s + 2 ctrl + p) / 4.
  Vec2 s = path.verts[0].p, c1 = path.verts[0].c1, c2 = path.verts[0].c2, e = path.verts[1].p;
  // In numbers, x is (0 + 6 + 12 + 6) / 8 = 3 and y is (0 + 12 + 12 + 0) / 8 = 3.
  Vec2 mid = (s + c1 * 3 + c2 * 3 + e) * 0.125;
  EXPECT_DOUBLE_EQ(mid.x, 3);
  EXPECT_DOUBLE_EQ(mid.y, 3);
}

TEST(PathBuild, ClosePathDropsARepeatedFirstPointWithin1e7) {
  struct Case {
    Vec2 last;
    std::size_t verts;
  };
  // The limit is inclusive and applies to each axis by itself: (1e-7, 1e-7) is about 1.4e-7 away
  // from the first point and is still dropped.
  const Case cases[] = {
      {{1e-7, 1e-7}, 2},                    // within on both axes: dropped
      {{-1e-7, 0}, 2},   {{1.1e-7, 0}, 3},  // just outside on one axis: kept
      {{0, -1.1e-7}, 3}, {{0, 0}, 2},
  };
  for (const Case& c : cases) {
    Path path;
    lineTo(path, {0, 0});
    arcTo(path, {5, 0}, 0.3);
    arcTo(path, c.last, 0.7);
    closePath(path);
    EXPECT_TRUE(path.closed);
    ASSERT_EQ(path.verts.size(), c.verts) << c.last.x << " " << c.last.y;
    // The segment into the dropped point now closes the path.
    EXPECT_EQ(path.verts[1].kind, skArc);
    // The 0.7 was written to the vertex at (5, 0) by the last arcTo, so it holds whether the point
    // after it is dropped or kept.
    EXPECT_EQ(path.verts[1].bulge, 0.7);
  }
  Path single;
  addVertex(single, {1, 1});
  closePath(single);
  EXPECT_TRUE(single.closed);
  // A lone vertex must not be dropped as a repeat of itself.
  EXPECT_EQ(single.verts.size(), 1u);
  EXPECT_EQ(segmentCount(single), 0);
}

TEST(PathBuild, PathFromPoints) {
  // The repeated corner goes only when the path is closed. Both paths then have four segments, the
  // closed one from four vertices and the open one from five.
  const std::vector<Vec2> square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
  Path closed = pathFromPoints(square, true);
  EXPECT_TRUE(closed.closed);
  ASSERT_EQ(closed.verts.size(), 4u);
  EXPECT_EQ(segmentCount(closed), 4);
  Path open = pathFromPoints(square, false);
  EXPECT_FALSE(open.closed);
  ASSERT_EQ(open.verts.size(), 5u);
  EXPECT_EQ(segmentCount(open), 4);
  for (std::size_t i = 0; i < 5; ++i) expectVertex(open.verts[i], square[i], skLine, 0);
  EXPECT_TRUE(pathFromPoints({}, true).verts.empty());
}

TEST(PathBuild, QueriesAndTheirIndexChecks) {
  Path open = pathFromPoints(std::vector<Vec2>{{0, 0}, {1, 0}, {2, 5}}, false);
  Path closed = open;
  // Sets only the flag, so both paths share the same vertices and differ just in whether the last
  // one leads back to the first.
  closed.closed = true;
  EXPECT_EQ(firstPoint(open), (Vec2{0, 0}));
  EXPECT_EQ(endPoint(open), (Vec2{2, 5}));
  // A closed path ends where it began, not at its last vertex (2, 5).
  EXPECT_EQ(endPoint(closed), (Vec2{0, 0}));
  EXPECT_EQ(nextVertexPoint(open, 0), (Vec2{1, 0}));
  EXPECT_EQ(nextVertexPoint(closed, 2), (Vec2{0, 0}));
  EXPECT_EQ(segmentCount(closed), 3);
  // The index is checked at both ends: 3 is the vertex count, one past the last valid index. An
  // empty path has no valid index, even when closed.
  EXPECT_THROW(nextVertexPoint(open, 3), IndexError);
  EXPECT_THROW(nextVertexPoint(open, -1), IndexError);
  Path empty = newPath(true);
  EXPECT_TRUE(empty.closed);
  EXPECT_EQ(segmentCount(empty), 0);
  EXPECT_THROW(firstPoint(empty), IndexError);
  EXPECT_THROW(endPoint(empty), IndexError);
  EXPECT_THROW(nextVertexPoint(empty, 0), IndexError);
}

// A defaulted move would copy the closed flag and leave it set in the source, so Path has to reset
// it for a moved-from path to equal a new open one. Construction and assignment are separate
// operations and are both tested.
TEST(PathBuild, MovedFromPathIsEmptyAndOpen) {
  Path a = pathFromPoints(std::vector<Vec2>{{0, 0}, {1, 0}, {1, 1}}, true);
  Path b = std::move(a);
  EXPECT_TRUE(a.verts.empty());  // NOLINT(bugprone-use-after-move): the rule under test
  EXPECT_FALSE(a.closed);
  EXPECT_EQ(b.verts.size(), 3u);
  Path c;
  c = std::move(b);
  EXPECT_TRUE(b.verts.empty());  // NOLINT(bugprone-use-after-move)
  EXPECT_FALSE(b.closed);
  EXPECT_TRUE(c.closed);
}

}  // namespace
}  // namespace torlen
