/*
 * Tests how a path becomes toolpath moves at a fixed height and where a closed loop begins. The
 * emission test builds paths from bulges, emits each into a fresh toolpath and checks the kind,
 * height and end of its moves. The loop tests offset a shape or take a small triangle, then check
 * the first point after alignment or rotation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "geometry/polygon/polygon.h"
#include "toolpaths/generators/generators.h"
#include "toolpaths/toolpath_moves.h"

namespace torlen {
namespace {

Path arcPath(double bulge, double chord) {
  Path p = newPath(false);
  addVertex(p, {0, 0});
  arcTo(p, {chord, 0}, bulge);
  return p;
}

TEST(EmitPathAtZ, ArcsUpTo270DegreesStayArcs) {
  struct Case {
    const char* what;
    Path path;
    bool oneArc;
  };
  Path circle = newPath(true);  // two semicircles
  addVertex(circle, {0, 0});
  arcTo(circle, {10, 0}, 1.0);
  // The last vertex holds the segment that closes the loop back to (0, 0), so it needs its own
  // bulge to form the second semicircle.
  circle.verts.back().kind = skArc;
  circle.verts.back().bulge = 1.0;
  // A bulge is the tangent of a quarter of the sweep: 300 / 4 = 75 degrees gives about 3.73.
  Path full = arcPath(std::tan(300.0 / 4 * std::numbers::pi / 180), 1);
  // Chord 10 with bulge 1e-4 gives a radius of 10 x (1 + b x b) / (4b), about 25000.
  const Case cases[] = {
      {"semicircle", arcPath(1.0, 10), true},
      {"300 degrees", full, false},
      {"radius above 5000", arcPath(1e-4, 10), false},
  };
  for (const Case& c : cases) {
    ToolpathPtr tp = newToolpath("t", "Profile", nullptr);
    emitPathAtZ(*tp, c.path, -2, 0.01);
    ASSERT_FALSE(tp->moves.empty()) << c.what;
    // A single move means the path's start point is not emitted as a move of its own.
    if (c.oneArc) {
      EXPECT_EQ(tp->moves.size(), 1u) << c.what;
    }
    // This comparison relies on the arc kinds coming after the straight ones in the enumeration.
    for (const Move& m : tp->moves) EXPECT_EQ(m.kind >= mkArcCW, c.oneArc) << c.what;
    for (const Move& m : tp->moves) EXPECT_EQ(m.z, -2) << c.what;
    EXPECT_NEAR(tp->moves.back().x, nextVertexPoint(c.path, 0).x, 1e-9) << c.what;
  }
  ToolpathPtr tp = newToolpath("t", "Profile", nullptr);
  emitPathAtZ(*tp, circle, -1, 0.01);
  ASSERT_EQ(tp->moves.size(), 2u);
  EXPECT_EQ(tp->moves[0].kind, mkArcCCW);
  EXPECT_EQ(tp->moves[1].x, 0);
}

TEST(AlignLoopStart, StartsAtTheCornerArcMiddleOrStraightOut) {
  Polyline square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  PolygonSet out = offsetPolygons({square}, 3, 0.01, jkRound, {});
  ASSERT_EQ(out.size(), 1u);
  Polyline start = alignLoopStart(out[0], square, 0.01);
  // The middle of the corner arc round (0, 0) lies on the bisector, 3 out.
  EXPECT_NEAR(start[0].x, -3 / std::sqrt(2.0), 0.02);
  EXPECT_NEAR(start[0].y, -3 / std::sqrt(2.0), 0.02);
  EXPECT_NEAR(polylineLength(start, true), polylineLength(out[0], true), 1e-9);

  Polyline circle;
  for (int i = 0; i < 72; ++i)
    circle.push_back(pointOnCircle({0, 0}, 10, i * std::numbers::pi / 36 + 0.3));
  PolygonSet grown = offsetPolygons({circle}, 2, 0.01, jkRound, {});
  Polyline s = alignLoopStart(grown[0], circle, 0.01);
  // The ring's first vertex sits at angle 0.3, so growing radius 10 by 2 puts the expected start
  // at radius 12 on that same angle.
  Vec2 out0 = pointOnCircle({0, 0}, 12, 0.3);
  EXPECT_NEAR(length(s[0] - out0), 0, 0.05);
}

TEST(RotateLoopAt, StartsAtPointsOrBetween) {
  Polyline loop = {{0, 0}, {10, 0}, {10, 10}};
  EXPECT_EQ(rotateLoopAt(loop, 1, 0).front().x, 10);
  EXPECT_EQ(rotateLoopAt(loop, 0, 1).front().x, 10);
  // Segment 2 runs from (10, 10) back to (0, 0). Its midpoint (5, 5) becomes a new vertex, so
  // three points become four and the loop ends at (10, 10).
  Polyline mid = rotateLoopAt(loop, 2, 0.5);
  ASSERT_EQ(mid.size(), 4u);
  EXPECT_EQ(mid[0].x, 5);
  EXPECT_EQ(mid[0].y, 5);
  EXPECT_EQ(mid[3].x, 10);
  EXPECT_EQ(mid[3].y, 10);
}

}  // namespace
}  // namespace torlen
