// The vertices the primitives queue, on a renderer without GPU objects.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "ui/render/render.h"

namespace torlen {
namespace {

// Begins a 200 x 100 frame and never flushes it, so a test reads the queued vertices straight
// after each call. Primitives append to one list in call order, four vertices to a quad; hence
// vertex 4n opens the nth quad counted from zero, and the indices in the tests follow from how
// many shapes came before.
struct Queue {
  Renderer2D r;
  Queue() { beginFrame2D(r, 200, 100); }
  std::size_t count() const { return r.vertices.size(); }
  int mode(std::size_t i) const { return r.vertices[i].mode; }
};

TEST(Primitives, RoundRectsGrowAndLimitTheirRadius) {
  Queue q;
  // A radius of 0.5 still takes the plain solid quad, whose corners are the rectangle's own: left
  // 10, bottom 10 + 20 = 30.
  fillRoundRect(q.r, {10, 10, 40, 20}, 0.5, whiteColor);
  ASSERT_EQ(q.count(), 4u);
  EXPECT_EQ(q.mode(0), dmSolid);
  EXPECT_EQ(q.r.vertices[0].x, 10);
  EXPECT_EQ(q.r.vertices[2].y, 30);
  // Just above 0.5 the rounded mode takes over, and its quad grows by one pixel a side to hold the
  // soft edge: 10 - 1 = 9, 50 + 1 = 51, 30 + 1 = 31.
  fillRoundRect(q.r, {10, 10, 40, 20}, 0.6, whiteColor);
  ASSERT_EQ(q.count(), 8u);
  EXPECT_EQ(q.mode(4), dmRoundRect);
  EXPECT_EQ(q.r.vertices[4].x, 9);
  EXPECT_EQ(q.r.vertices[6].x, 51);
  EXPECT_EQ(q.r.vertices[6].y, 31);
  // The radius is limited to half the shorter side, here 10 / 2 = 5.
  fillRoundRect(q.r, {0, 0, 20, 10}, 30, whiteColor);
  EXPECT_EQ(q.r.vertices[8].q[0], 5);
  strokeRoundRect(q.r, {0, 0, 10, 20}, 30, 2, whiteColor);
  EXPECT_EQ(q.r.vertices[12].q[0], 5);
  EXPECT_EQ(q.r.vertices[12].q[1], 2);
  // A shadow keeps the radius it was given, unlike the two shapes before it, and its quad reaches
  // out by the blur: 0 - 4 = -4.
  drawShadow(q.r, {0, 0, 10, 20}, 30, 4, whiteColor);
  EXPECT_EQ(q.r.vertices[16].q[0], 30);
  EXPECT_EQ(q.r.vertices[16].x, -4);
}

TEST(Primitives, AlphaZeroSkipsOnlyTheShapesThatSaySo) {
  Queue q;
  const Color clear = withAlpha(whiteColor, 0);
  fillRect(q.r, {0, 0, 5, 5}, clear);
  fillRoundRect(q.r, {0, 0, 5, 5}, 2, clear);
  strokeRect(q.r, {0, 0, 5, 5}, 1, clear);
  fillCircle(q.r, 5, 5, 3, clear);
  strokeCircle(q.r, 5, 5, 3, 1, clear);
  drawLine(q.r, {0, 0}, {5, 5}, 1, clear);
  drawDashedLine(q.r, {0, 0}, {50, 0}, 1, clear, 3, 2);
  EXPECT_EQ(q.count(), 0u);
  // These four queue their vertices even at alpha zero; the polygon's four points make a fan of
  // two triangles, hence its 8.
  Renderer2D& r = q.r;
  drawTexture(r, nullptr, {0, 0, 5, 5}, clear, 0, 0, 1, 1);
  fillTriangle(r, {0, 0}, {1, 0}, {0, 1}, clear);
  const Vec2 quad[] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
  fillConvexPolygon(r, quad, 4, clear);
  fillGradientRect(r, {0, 0, 5, 5}, clear, clear, clear, clear);
  // Four vertices a quad, a triangle padded to four.
  EXPECT_EQ(q.count(), 4u + 4 + 8 + 4);
}

TEST(Primitives, PolylinesTrianglesAndFans) {
  const Vec2 pts[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {5, 5}, {6, 6}, {7, 7}};
  struct Case {
    std::function<void(Renderer2D&)> draw;
    std::size_t vertices;
  };
  // Each case takes the first n points. Closing three points adds a third segment, 3 x 4 = 12
  // against 2 x 4 = 8; seven points hold two whole triangles and the odd one is dropped; a fan
  // needs three points.
  for (const Case& c : {
           Case{[&](Renderer2D& r) { drawPolyline(r, pts, 1, 1, whiteColor, true); }, 0},
           Case{[&](Renderer2D& r) { drawPolyline(r, pts, 3, 1, whiteColor, true); }, 12},
           Case{[&](Renderer2D& r) { drawPolyline(r, pts, 3, 1, whiteColor, false); }, 8},
           Case{[&](Renderer2D& r) { fillTriangles(r, pts, 7, whiteColor); }, 8},
           Case{[&](Renderer2D& r) { fillConvexPolygon(r, pts, 2, whiteColor); }, 0},
           Case{[&](Renderer2D& r) { fillConvexPolygon(r, pts, 4, whiteColor); }, 8},
           Case{[&](Renderer2D& r) { fillPolygon(r, pts, 4, whiteColor); }, 8},
       }) {
    Queue q;
    c.draw(q.r);
    EXPECT_EQ(q.count(), c.vertices);
  }
}

// The dash ends along the line, from the segment parameters of the queued capsules.
std::vector<std::pair<double, double>> dashes(const Renderer2D& r) {
  std::vector<std::pair<double, double>> out;
  // One capsule is four vertices, so the first of each four is enough. Only the x of both ends is
  // taken, which suits the horizontal lines drawn here.
  for (std::size_t i = 0; i < r.vertices.size(); i += 4)
    out.push_back({r.vertices[i].p[0], r.vertices[i].p[2]});
  return out;
}

TEST(Primitives, DashesStartAtTheFirstPointAndFollowTheClip) {
  using D = std::vector<std::pair<double, double>>;
  {
    Queue q;
    // The period is 3 + 2 = 5, so dashes begin at 0 and 5 and the last gap fills 8 to 10.
    drawDashedLine(q.r, {0, 0}, {10, 0}, 1, whiteColor, 3, 2);
    EXPECT_EQ(dashes(q.r), (D{{0, 3}, {5, 8}}));
  }
  {
    Queue q;
    drawDashedLine(q.r, {0, 0}, {10, 0}, 1, whiteColor, 4, 2);
    EXPECT_EQ(dashes(q.r), (D{{0, 4}, {6, 10}}));
  }
  // Patterns no caller should pass draw the segment once.
  for (auto [dash, gap] : {std::pair{0.0, 0.0}, {-1.0, 2.0}, {3.0, NAN}, {2.0, -2.0}}) {
    Queue q;
    drawDashedLine(q.r, {0, 0}, {10, 0}, 1, whiteColor, dash, gap);
    EXPECT_EQ(dashes(q.r), (D{{0, 10}})) << dash << " " << gap;
  }
  // A line millions of pixels long queues only the dashes near the 200 x 100 target.
  Queue q;
  drawDashedLine(q.r, {-5e6, 50}, {5e6, 50}, 2, whiteColor, 4, 4);
  // The period is 8, so 200 pixels hold 25 dashes; the upper bound leaves room for a few at the
  // edges.
  EXPECT_GE(q.count(), 4u * 25);
  EXPECT_LE(q.count(), 4u * 30);
  for (auto [a, b] : dashes(q.r)) {
    EXPECT_GE(b, -3);
    EXPECT_LE(a, 203);
    // Skipping ahead must keep the phase: each start is still a whole number of periods from -5e6.
    EXPECT_EQ(std::fmod(a + 5e6, 8.0), 0.0);
  }
  // This clip lies right of the 200 pixel wide target, so nothing of the line can show.
  pushClip(q.r, {1000, 0, 10, 10});
  const std::size_t before = q.count();
  drawDashedLine(q.r, {0, 50}, {5000, 50}, 2, whiteColor, 4, 4);
  EXPECT_EQ(q.count(), before);
}

}  // namespace
}  // namespace torlen
