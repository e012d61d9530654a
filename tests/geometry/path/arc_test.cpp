/*
 * Checks the conversions between a bulge and a circular arc in both directions. arcFromBulge is
 * held against known circles, then bulgeFromCenter is fed points on a known circle and its bulge
 * is passed back through arcFromBulge to recover that circle.
 */
#include "geometry/path/arc.h"
#include "base/constants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace torlen {
namespace {

TEST(Arc, ArcFromBulge) {
  struct Case {
    Vec2 a, b;
    double bulge;
    Vec2 centre;
    double radius, startAngle, sweep;
  };
  // The first two cases share a chord and differ in sign, which mirrors the centre across it, from
  // (0, 0) to (1, 1). A straight bulge yields the chord's midpoint and half its length, here (2,
  // 0) and 2, so a zero sweep is what tells it from a real arc.
  const Case cases[] = {
      {{1, 0}, {0, 1}, 0.41421356237309503, {0, 0}, 1, 0, kPi / 2},
      {{1, 0}, {0, 1}, -0.41421356237309503, {1, 1}, 1, -kPi / 2, -kPi / 2},
      {{2, 0}, {-2, 0}, 1, {0, 0}, 2, 0, kPi},                            // half turn
      {{1, 0}, {0, -1}, std::tan(3 * kPi / 8), {0, 0}, 1, 0, 1.5 * kPi},  // centre across the chord
      {{0, 1}, {-1, 0}, -std::tan(3 * kPi / 8), {0, 0}, 1, kPi / 2, -1.5 * kPi},
      {{5, 5}, {5, 5}, 1, {5, 5}, 0, 0, 0},      // no chord
      {{0, 0}, {4, 0}, 5e-13, {2, 0}, 2, 0, 0},  // straight
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bulge);
    ArcInfo arc = arcFromBulge(c.a, c.b, c.bulge);
    EXPECT_NEAR(arc.center.x, c.centre.x, 1e-12);
    EXPECT_NEAR(arc.center.y, c.centre.y, 1e-12);
    EXPECT_NEAR(arc.radius, c.radius, 1e-12);
    EXPECT_NEAR(arc.startAngle, c.startAngle, 1e-12);
    EXPECT_NEAR(arc.sweep, c.sweep, 1e-12);
    // The end angle is not wrapped: the three-quarter turn from 0 ends at 1.5 pi.
    EXPECT_EQ(arc.endAngle, arc.startAngle + arc.sweep);
    EXPECT_EQ(arc.ccw, c.sweep > 0);
  }
}

TEST(Arc, BulgeFromCenterRoundTrips) {
  struct Case {
    double from, to;
    bool ccw;
    double sweep;
  };
  // The sweep is to - from, shifted by a full turn when its sign disagrees with ccw: from 3 to -3
  // anticlockwise, -6 becomes 2 pi - 6, about 0.28.
  const Case cases[] = {
      {0, 1, true, 1},
      {0, 1, false, 1 - 2 * kPi},
      {3, -3, true, 2 * kPi - 6},
      {-3, 3, false, 6 - 2 * kPi},
      {2, -2, false, -4},
  };
  const Vec2 centre{3, -1};
  const double r = 2.5;
  for (const Case& c : cases) {
    Vec2 a = centre + Vec2{std::cos(c.from), std::sin(c.from)} * r;
    Vec2 b = centre + Vec2{std::cos(c.to), std::sin(c.to)} * r;
    double bulge = bulgeFromCenter(a, b, centre, c.ccw);
    EXPECT_NEAR(bulge, bulgeFromSweep(c.sweep), 1e-12);
    ArcInfo arc = arcFromBulge(a, b, bulge);
    EXPECT_NEAR(arc.center.x, centre.x, 1e-9);
    EXPECT_NEAR(arc.center.y, centre.y, 1e-9);
    EXPECT_NEAR(arc.radius, r, 1e-9);
  }
  // Start equal to end: a full turn.
  double full = bulgeFromCenter({1, 0}, {1, 0}, {0, 0}, true);
  // The bulge would be tan(pi / 2), but the nearest double to pi / 2 has a finite tangent of about
  // 1.6e16.
  EXPECT_GT(full, 1e16);
  EXPECT_EQ(bulgeFromCenter({1, 0}, {1, 0}, {0, 0}, false), -full);
  EXPECT_EQ(bulgeFromSweep(kPi / 2), 0.41421356237309503);
}

}  // namespace
}  // namespace torlen
