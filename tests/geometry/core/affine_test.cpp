/*
 * Checks the 2D affine maps by applying them to points: constructors and products against worked
 * coordinates, inverses by a round trip, and the mirror test and overall scale against known maps.
 */
#include "geometry/core/affine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace torlen {
namespace {

void expectNear(Vec2 got, Vec2 want, double tol = 1e-12) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
}

TEST(Affine, ConstructionMapsPoints) {
  struct Case {
    Affine2 m;
    Vec2 in, out;
  };
  const double pi = std::numbers::pi;
  // The two product rows fix the order: the right operand acts first. Scale then shift takes (1,
  // 1) to (2, 3) and then (7, 10); shift then scale takes it to (6, 8) and then (12, 24).
  const Case cases[] = {
      {identityAffine(), {3, 4}, {3, 4}},
      {translateAffine({1, -2}), {3, 4}, {4, 2}},
      {scaleAffine(2, -3), {3, 4}, {6, -12}},
      {rotateAffine(pi / 2), {1, 0}, {0, 1}},  // anticlockwise
      {rotateAbout(pi / 2, {1, 1}), {2, 1}, {1, 2}},
      {rotateAbout(pi, {1, 1}), {1, 1}, {1, 1}},
      {scaleAbout(2, 3, {1, 1}), {2, 2}, {3, 4}},
      {scaleAbout(2, 3, {1, 1}), {1, 1}, {1, 1}},
      {mulAffine(translateAffine({5, 7}), scaleAffine(2, 3)), {1, 1}, {7, 10}},
      {mulAffine(scaleAffine(2, 3), translateAffine({5, 7})), {1, 1}, {12, 24}},
  };
  for (const Case& c : cases) expectNear(applyAffine(c.m, c.in), c.out);
  // rotateAbout is translate * rotate * translate back.
  Affine2 composed =
      mulAffine(translateAffine({3, -2}), mulAffine(rotateAffine(0.7), translateAffine({-3, 2})));
  Affine2 direct = rotateAbout(0.7, {3, -2});
  for (Vec2 p : {Vec2{0, 0}, Vec2{10, 5}, Vec2{-4, 9}}) {
    expectNear(applyAffine(direct, p), applyAffine(composed, p));
  }
}

TEST(Affine, InverseUndoesTheMap) {
  const Affine2 maps[] = {
      {2, 1, -1, 3, 5, -7},
      {-1, 0, 0, 1, 4, 0},  // mirror
      mulAffine(rotateAbout(1.1, {2, 3}), scaleAffine(-0.5, 4)),
      {1e-140, 0, 0, 1e-140, 0, 0},  // det 1e-280: still regular
  };
  for (const Affine2& m : maps) {
    Affine2 inv = invertAffine(m);
    for (Vec2 p : {Vec2{0, 0}, Vec2{1, 2}, Vec2{-3, 8}}) {
      Vec2 back = applyAffine(inv, applyAffine(m, p));
      EXPECT_NEAR(back.x, p.x, 1e-9);
      EXPECT_NEAR(back.y, p.y, 1e-9);
    }
  }
  // Singular maps invert to the identity.
  for (const Affine2& m : {Affine2{0, 0, 0, 0, 3, 4}, Affine2{1, 2, 2, 4, 0, 0},
                           Affine2{1e-160, 0, 0, 1e-160, 0, 0}}) {
    // The last map has determinant 1e-320, subnormal but not zero, so a test for exactly zero
    // would not catch it. The fallback is the whole identity, so the first map's shift of (3, 4)
    // is dropped too.
    Affine2 inv = invertAffine(m);
    EXPECT_EQ(inv.a, 1);
    EXPECT_EQ(inv.b, 0);
    EXPECT_EQ(inv.c, 0);
    EXPECT_EQ(inv.d, 1);
    EXPECT_EQ(inv.tx, 0);
    EXPECT_EQ(inv.ty, 0);
  }
}

TEST(Affine, OrientationAndScale) {
  EXPECT_TRUE(isMirroring(scaleAffine(-1, 1)));
  EXPECT_FALSE(isMirroring(scaleAffine(-1, -1)));
  EXPECT_FALSE(isMirroring(rotateAffine(2)));
  EXPECT_TRUE(isMirroring({0, 1, 1, 0, 0, 0}));
  // The scale is the square root of the determinant's size: sqrt(|4 * -9|) = 6, so a mirror does
  // not make it negative.
  EXPECT_DOUBLE_EQ(affineScale(scaleAffine(4, -9)), 6);
  EXPECT_DOUBLE_EQ(affineScale(mulAffine(rotateAffine(0.3), scaleAffine(3, 3))), 3);
  EXPECT_EQ(affineScale(scaleAffine(0, 5)), 0);
}

}  // namespace
}  // namespace torlen
