#include "geometry/polygon/path_offset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "base/constants.h"
#include "geometry/path/path.h"
#include "geometry/polygon/polyline.h"

namespace torlen {
namespace {

TEST(OffsetPath, ClosedPathsGrowEitherWayAndKeepTheirDirection) {
  const Path ccw = rectPath(0, 0, 10, 10);
  const Path cw = reversePath(ccw);
  for (const Path* p : {&ccw, &cw}) {
    bool clockwise = p == &cw;
    std::vector<Path> out = offsetPath(*p, 1, 0.01, jkMiter);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(out[0].closed);
    Polyline ring = flattenPath(out[0], 0.01);
    EXPECT_NEAR(std::abs(polygonArea(ring)), 144, 1e-6);
    EXPECT_EQ(isCounterClockwise(ring), !clockwise);
    Rect b = pathBounds(out[0]);
    EXPECT_NEAR(b.minX, -1, 1e-9);
    EXPECT_NEAR(b.maxY, 11, 1e-9);
  }
  EXPECT_TRUE(offsetPath(ccw, -6, 0.01, jkRound).empty());
  EXPECT_TRUE(offsetPath(newPath(true), 1, 0.01, jkRound).empty());
}

TEST(OffsetPath, ArcsComeBackAsArcs) {
  // A circle grown by 1 stays within the tolerance of radius 6 (its flattened
  // edges bow more than half the tolerance, so they stay lines).
  std::vector<Path> out = offsetPath(circlePath({2, 3}, 5), 1, 0.01, jkRound);
  ASSERT_EQ(out.size(), 1u);
  for (Vec2 p : flattenPath(out[0], 0.001)) EXPECT_NEAR(length(p - Vec2{2, 3}), 6, 0.01);

  // The rounded corners of a square grown with round joins become arcs.
  std::vector<Path> sq = offsetPath(rectPath(0, 0, 10, 10), 1, 0.01, jkRound);
  ASSERT_EQ(sq.size(), 1u);
  int arcs = 0;
  for (const Vertex& v : sq[0].verts) arcs += v.kind == skArc;
  EXPECT_EQ(arcs, 4);
  EXPECT_NEAR(polygonArea(flattenPath(sq[0], 0.001)), 140 + kPi, 0.05);
}

TEST(OffsetPath, OpenPathsGiveTheirPieces) {
  Path open = newPath(false);
  addVertex(open, {0, 0});
  lineTo(open, {10, 0});
  arcTo(open, {10, 10}, 1);  // a half circle bulging to the right
  std::vector<Path> out = offsetPath(open, -1, 0.01, jkRound);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_FALSE(out[0].closed);
  EXPECT_EQ(out[0].verts.front().p, (Vec2{0, 1}));
  EXPECT_NEAR(length(endPoint(out[0]) - Vec2{10, 9}), 0, 0.1);  // along the last chord
  for (Vec2 p : flattenPath(out[0], 0.001)) {
    if (p.x > 10.01) {
      EXPECT_NEAR(length(p - Vec2{10, 5}), 4, 0.011);
    }
  }
  // One point: the source alone.
  Path dot = newPath(false);
  addVertex(dot, {3, 4});
  std::vector<Path> single = offsetPath(dot, 1, 0.01, jkRound);
  ASSERT_EQ(single.size(), 1u);
  ASSERT_EQ(single[0].verts.size(), 1u);
  EXPECT_EQ(single[0].verts[0].p, (Vec2{3, 4}));
}

}  // namespace
}  // namespace torlen
