#include "toolpaths/pocket/pocket.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace torlen {
namespace {

TEST(SegmentInsideRegion, Links) {
  // An L shape with a square island in its foot.
  const PolygonSet region{{{0, 0}, {30, 0}, {30, 9}, {9.5, 9}, {9.5, 25}, {0, 25}},
                          {{20, 2}, {20, 6}, {24, 6}, {24, 2}}};
  struct Case {
    Vec2 a, b;
    bool inside;
  } cases[] = {
      {{2, 2}, {8, 20}, true},    // within the leg
      {{25, 5}, {5, 20}, false},  // across the notch: its middle is outside
      {{1, 8}, {28, 8}, true},    // along the foot above the island
      {{1, 4}, {28, 4}, false},   // through the island
      {{0, 1}, {30, 1}, true},    // ends on the walls
      {{5, 20}, {12, 5}, false},  // middle inside, but it leaves round the inner corner
      {{3, 3}, {3, 3}, true},     // a point inside
      {{22, 4}, {22, 4}, false},  // a point on the island
  };
  for (const Case& c : cases) {
    EXPECT_EQ(segmentInsideRegion(region, c.a, c.b), c.inside)
        << c.a.x << ',' << c.a.y << " - " << c.b.x << ',' << c.b.y;
  }
}

// A rectangle whose corner at (20, 0) is rounded by an 8-chord arc to (25, 5).
Polyline roundedCornerRing() {
  Polyline ring{{0, 0}};
  for (int i = 0; i <= 8; ++i) {
    double a = -std::numbers::pi / 2 + i * std::numbers::pi / 16;
    ring.push_back({20 + 5 * std::cos(a), 5 + 5 * std::sin(a)});
  }
  ring.push_back({25, 20});
  ring.push_back({0, 20});
  return ring;
}

TEST(StartRingNear, StartsWhereAFlattenedArcBegins) {
  const Polyline ring = roundedCornerRing();
  const Vec2 mid = ring[5];  // the middle of the arc
  const Vec2 out{std::cos(-std::numbers::pi / 4), std::sin(-std::numbers::pi / 4)};
  // Farther from the ring than the arc's first half is long: back to the arc's start.
  Polyline far = startRingNear(ring, mid + 5.0 * out);
  ASSERT_EQ(far.size(), ring.size());
  EXPECT_EQ(far[0], ring[1]);
  EXPECT_EQ(far[1], ring[2]);
  EXPECT_EQ(far.back(), ring[0]);
  // Close by: the nearest vertex itself.
  EXPECT_EQ(startRingNear(ring, mid + 1.0 * out)[0], ring[5]);
  // At a sharp corner between unlike edges.
  EXPECT_EQ(startRingNear(ring, {-3, 22})[0], ring[11]);
  // Equal corners of a square: no arc to walk back along.
  const Polyline square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  EXPECT_EQ(startRingNear(square, {11, 11}), (Polyline{{10, 10}, {0, 10}, {0, 0}, {10, 0}}));
  EXPECT_EQ(startRingNear({{1, 2}}, {5, 5}), (Polyline{{1, 2}}));
}

}  // namespace
}  // namespace torlen
