#include "geometry/core/rect.h"
#include "base/constants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace torlen {
namespace {

bool same(const UiRect& a, const UiRect& b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

TEST(Rect, EmptyBoxesAndCorners) {
  Rect e = emptyRect();
  EXPECT_TRUE(isEmpty(e));
  EXPECT_EQ(e.minX, kInf);
  EXPECT_EQ(e.maxY, -kInf);
  Box3 b = emptyBox3();
  EXPECT_EQ(b.minZ, kInf);
  EXPECT_EQ(b.maxZ, -kInf);

  Rect point = includePoint(emptyRect(), {2, -3});
  EXPECT_FALSE(isEmpty(point));
  EXPECT_EQ(point.minX, 2);
  EXPECT_EQ(point.maxX, 2);
  EXPECT_EQ(point.minY, -3);
  EXPECT_EQ(point.maxY, -3);
  Rect skip = includePoint(point, {kNaN, 5});  // NaN x leaves that axis alone
  EXPECT_EQ(skip.minX, 2);
  EXPECT_EQ(skip.maxX, 2);
  EXPECT_EQ(skip.maxY, 5);

  Rect r = rectFromCorners({3, 1}, {-1, 4});
  EXPECT_EQ(r.minX, -1);
  EXPECT_EQ(r.minY, 1);
  EXPECT_EQ(r.maxX, 3);
  EXPECT_EQ(r.maxY, 4);
  Rect degenerate = rectFromCorners({1, 1}, {1, 1});
  EXPECT_FALSE(isEmpty(degenerate));
  Rect nanCorner = rectFromCorners({kNaN, 0}, {7, 1});
  EXPECT_EQ(nanCorner.minX, 7);
  EXPECT_EQ(nanCorner.maxX, 7);
}

TEST(Rect, IntersectUiRects) {
  struct Case {
    UiRect a, b, want;
  };
  const Case cases[] = {
      {{0, 0, 10, 10}, {5, 2, 10, 4}, {5, 2, 5, 4}},
      {{0, 0, 10, 10}, {20, 0, 5, 5}, {20, 0, 0, 5}},  // disjoint in x: w 0, not -10
      {{0, 0, 10, 10}, {0, 30, 10, 5}, {0, 30, 10, 0}},
      {{0, 0, 10, 10}, {10, 0, 5, 5}, {10, 0, 0, 5}},  // touching
      {{0, 0, kNaN, 10}, {1, 1, 2, 2}, {1, 1, 2, 2}},  // a NaN edge is skipped
      {{0, 0, 10, 10}, {1, 1, kNaN, 2}, {1, 1, 9, 2}},
      {{0, 0, kNaN, 10}, {1, 1, kNaN, 2}, {1, 1, 0, 2}},  // a NaN width becomes 0
  };
  for (const Case& c : cases) {
    UiRect got = intersectUiRects(c.a, c.b);
    EXPECT_TRUE(same(got, c.want)) << got.x << " " << got.y << " " << got.w << " " << got.h;
  }
}

TEST(Rect, ClampUiRectInto) {
  const UiRect container{10, 20, 100, 50};
  struct Case {
    UiRect r, want;
  };
  const Case cases[] = {
      {{30, 30, 10, 10}, {30, 30, 10, 10}},  // inside: unchanged
      {{0, 0, 10, 10}, {10, 20, 10, 10}},     {{200, 200, 10, 10}, {100, 60, 10, 10}},
      {{50, 50, 300, 10}, {10, 50, 300, 10}},  // wider than the container: left edge
      {{50, 50, 10, 80}, {50, 20, 10, 80}},    // taller: top edge
  };
  for (const Case& c : cases) {
    UiRect got = clampUiRectInto(c.r, container);
    EXPECT_TRUE(same(got, c.want)) << got.x << " " << got.y;
  }
}

TEST(Rect, PlaceUiRectAvoidingTriesUpThenDownByStep) {
  const UiRect container{0, 0, 100, 100};
  const UiRect r{10, 40, 20, 10};  // y 40..50; tries y 40, 35, 45, 30, 50, 25, 55, 20, ...
  struct Case {
    UiRect blocker;
    double y;
  };
  const Case cases[] = {
      {{0, 0, 100, 10}, 40},   // nothing in the way
      {{0, 41, 100, 8}, 30},   // 40, 35 and 45 refused
      {{0, 0, 100, 50}, 50},   // all above taken; touching edges do not overlap
      {{0, 38, 100, 14}, 25},  // 25 and 55 both free: up first
      {{0, 29, 100, 23}, 55},  // 25 taken, 55 free
      {{0, 30, 100, 30}, 20},
      {{0, 0, 100, 90}, 90},  // only the bottom is free; candidates are clamped
  };
  for (const Case& c : cases) {
    const UiRect placed[] = {c.blocker, {200, 0, 10, 10}};
    UiRect got = placeUiRectAvoiding(r, placed, container, 5);
    EXPECT_EQ(got.x, 10);
    EXPECT_EQ(got.y, c.y) << c.blocker.y;
  }
  // No candidate fits: r clamped into the container.
  const UiRect all[] = {{0, 0, 100, 100}};
  EXPECT_TRUE(same(placeUiRectAvoiding({10, 95, 20, 10}, all, container, 5), {10, 90, 20, 10}));
  EXPECT_TRUE(same(placeUiRectAvoiding({10, 95, 20, 10}, {}, container, 5), {10, 90, 20, 10}));
  // A zero step, an endless container and an endless blocker all end.
  EXPECT_TRUE(same(placeUiRectAvoiding(r, all, container, 0), r));
  EXPECT_EQ(placeUiRectAvoiding(r, all, {0, 0, 100, kInf}, 5).y, 100);
  const UiRect endless[] = {{0, 0, 100, kInf}};
  EXPECT_TRUE(same(placeUiRectAvoiding(r, endless, {0, 0, 100, kInf}, 1e-3), r));
}

}  // namespace
}  // namespace torlen
