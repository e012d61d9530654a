// Strokes and dashes as plain polygons: vertex counts, caps, joins, the dash walk and its
// windowed form.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "geometry/polygon/line_stroke.h"

namespace torlen {
namespace {

TEST(LineStroke, CircleVertexCounts) {
  struct Case {
    double radius;
    std::size_t vertices;
  };
  const Case cases[] = {{0.5, 8},    {2.9, 8},   {3, 9},
                        {4, 12},     {15.9, 47}, {16, 48},
                        {1e300, 48}, {-1, 8},    {std::numeric_limits<double>::quiet_NaN(), 8}};
  for (const Case& c : cases)
    EXPECT_EQ(circlePolygon({1, 2}, c.radius).size(), c.vertices) << c.radius;
  const Polyline circle = circlePolygon({1, 2}, 3);
  EXPECT_DOUBLE_EQ(circle[0].x, 4);
  EXPECT_DOUBLE_EQ(circle[0].y, 2);
  EXPECT_LT(circle[1].y, 2);  // decreasing angle
}

TEST(LineStroke, PiecesJoinsAndCaps) {
  const std::vector<Vec2> corner = {{0, 0}, {10, 0}, {10, 10}};
  struct Case {
    bool closed;
    double width;
    const char* cap;
    const char* join;
    std::size_t polygons;
  };
  const Case cases[] = {
      {false, 2, "butt", "miter", 3},   // two segments and a round join
      {false, 2, "butt", "bevel", 2},   // no join piece
      {false, 3, "butt", "bevel", 3},   // round again above 2.5
      {false, 2, "butt", "arcs", 3},    // not five letters: round
      {false, 2, "round", "bevel", 4},  // two caps
      {true, 2, "round", "miter", 6},   // three segments, three joins, no caps
      {true, 2, "square", "bevel", 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(strokePolyline(corner, c.closed, c.width, c.cap, c.join).size(), c.polygons)
        << c.closed << " " << c.width << " " << c.cap << " " << c.join;
  }
  // Square caps lengthen both ends by half the width.
  const std::vector<Vec2> line = {{0, 0}, {10, 0}};
  const std::vector<Polyline> square = strokePolyline(line, false, 4, "square", "miter");
  ASSERT_EQ(square.size(), 1u);
  EXPECT_EQ(square[0], (Polyline{{-2, 2}, {12, 2}, {12, -2}, {-2, -2}}));
  EXPECT_TRUE(strokePolyline(std::vector<Vec2>{{1, 1}}, false, 2, "round", "round").empty());
  // A segment of no length gives no rectangle, but round caps still give a dot.
  EXPECT_EQ(strokePolyline(std::vector<Vec2>{{1, 1}, {1, 1}}, false, 2, "round", "round").size(),
            2u);
}

TEST(LineStroke, Dashes) {
  const std::vector<Vec2> line = {{0, 0}, {10, 0}, {10, 10}};
  const std::vector<Polyline> dashes = dashPolyline(line, std::vector<double>{3, 2});
  // 0-3, 5-8, 10-13 (round the corner), 15-18.
  ASSERT_EQ(dashes.size(), 4u);
  EXPECT_EQ(dashes[0], (Polyline{{0, 0}, {3, 0}}));
  EXPECT_EQ(dashes[2], (Polyline{{10, 0}, {10, 3}}));
  EXPECT_NEAR(dashes[3].back().y, 8, 1e-12);
  // Zero dashes are pieces of two equal points.
  const std::vector<Polyline> dots = dashPolyline(line, std::vector<double>{0, 5});
  ASSERT_EQ(dots.size(), 4u);
  EXPECT_EQ(dots[1], (Polyline{{5, 0}, {5, 0}}));
  // One piece, a copy, for patterns that do not cut.
  for (const std::vector<double>& pattern : {std::vector<double>{},
                                             {0, 0},
                                             {1e-7},
                                             {-1, 1.0000001},
                                             {2, -1},
                                             {1, std::numeric_limits<double>::infinity()}}) {
    EXPECT_EQ(dashPolyline(line, pattern),
              std::vector<Polyline>{Polyline(line.begin(), line.end())});
  }
}

TEST(LineStroke, WindowedDashesMatchInsideAndSkipOutside) {
  // A zigzag that leaves a window and comes back: the pieces that reach into the window are
  // those of the plain walk, cut at its edge.
  std::vector<Vec2> zigzag;
  for (int i = 0; i <= 40; ++i) zigzag.push_back({i * 7.0, i % 2 ? 300.0 : -250.0});
  const std::vector<double> pattern = {4, 3, 1, 3};
  const Rect window{0, 0, 100, 100};
  const std::vector<Polyline> all = dashPolyline(zigzag, pattern);
  std::vector<Polyline> windowed;
  forEachDashPiece(zigzag, pattern, 1, 11, window,
                   [&](const Polyline& piece) { windowed.push_back(piece); });
  // Every windowed point lies on the window or inside it, and every plain piece point inside
  // the window is matched within rounding by a windowed piece point.
  auto inside = [&](Vec2 p, double slack) {
    return p.x >= window.minX - slack && p.x <= window.maxX + slack && p.y >= window.minY - slack &&
           p.y <= window.maxY + slack;
  };
  std::size_t matched = 0, needed = 0;
  for (const Polyline& piece : windowed) {
    for (Vec2 p : piece) EXPECT_TRUE(inside(p, 1e-9)) << p.x << " " << p.y;
  }
  for (const Polyline& piece : all) {
    for (Vec2 p : piece) {
      if (!inside(p, -1e-6)) continue;
      ++needed;
      for (const Polyline& w : windowed) {
        bool found = false;
        for (Vec2 q : w)
          found = found || (std::abs(p.x - q.x) < 1e-6 && std::abs(p.y - q.y) < 1e-6);
        if (found) {
          ++matched;
          break;
        }
      }
    }
  }
  EXPECT_GT(needed, 20u);
  EXPECT_EQ(matched, needed);
  // A line far longer than its dashes, almost all of it outside: quick, and only what lies in
  // the window is visited.
  const std::vector<Vec2> huge = {{-1e300, 50}, {1e300, 50}};
  std::size_t pieces = 0;
  forEachDashPiece(huge, pattern, 1, 11, window, [&](const Polyline&) { ++pieces; });
  EXPECT_GT(pieces, 10u);
  EXPECT_LT(pieces, 40u);
}

}  // namespace
}  // namespace torlen
