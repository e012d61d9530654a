/*
 * Checks that a vector is projected onto the nearest multiple of 45 degrees, with angles signed
 * from -pi to pi and exact zeros on the axes.
 */
#include "geometry/core/snap.h"

#include <gtest/gtest.h>

#include <numbers>

namespace torlen {
namespace {

TEST(SnapTo45, NearestEighthTurnKeepsTheProjection) {
  constexpr double kEighth = std::numbers::pi / 4;
  struct Case {
    Vec2 v;
    double angle;
    Vec2 w;
  };
  const Case cases[] = {
      {{2, 0.5}, 0, {2, 0}},
      {{2, 1}, kEighth, {1.5, 1.5}},
      {{1, 1.1}, kEighth, {1.05, 1.05}},
      {{0, 0}, 0, {0, 0}},
      {{1e-13, 0}, 0, {1e-13, 0}},
      {{0.1, 3}, 2 * kEighth, {0, 3}},
      {{-3, 0.2}, 4 * kEighth, {-3, 0}},
      {{-3, -0.2}, -4 * kEighth, {-3, 0}},
      {{-1, -1.2}, -3 * kEighth, {-1.1, -1.1}},
      {{0.2, -5}, -2 * kEighth, {0, -5}},
  };
  for (const Case& c : cases) {
    // The result has the projected length, not the original one: (2, 1) lies at about 26.6
    // degrees, snaps to 45, and projects to (2 + 1) / 2 = 1.5 on each axis.
    SnappedVector r = snapTo45(c.v);
    EXPECT_DOUBLE_EQ(r.angle, c.angle) << c.v.x << "," << c.v.y;
    EXPECT_NEAR(r.w.x, c.w.x, 2e-15) << c.v.x << "," << c.v.y;
    EXPECT_NEAR(r.w.y, c.w.y, 2e-15) << c.v.x << "," << c.v.y;
  }
  // On the axes the other component is exactly zero.
  EXPECT_EQ(snapTo45({0.1, 3}).w.x, 0);
  EXPECT_EQ(snapTo45({-3, 0.2}).w.y, 0);
}

}  // namespace
}  // namespace torlen
