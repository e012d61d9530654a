/*
 * Checks where a 300 x 200 x 18 stock lies for each choice of origin and Z zero, and how turning
 * it over maps points.
 */
#include "document/stock.h"

#include <gtest/gtest.h>

#include "geometry/core/core.h"

namespace torlen {
namespace {

JobSetup job(StockOrigin origin) {
  JobSetup j;
  j.width = 300;
  j.height = 200;
  j.thickness = 18;
  j.origin = origin;
  return j;
}

TEST(Stock, OriginCornersPlaceTheStock) {
  struct Case {
    StockOrigin origin;
    Vec2 offset;
    Rect rect;
  };
  // The offset is the origin's distance from the bottom left corner, and the rectangle is the
  // stock moved back by it: for soTopRight, x runs from 0 - 300 = -300 to 300 - 300 = 0.
  const Case cases[] = {
      {soBottomLeft, {0, 0}, {0, 0, 300, 200}},       {soBottomRight, {300, 0}, {-300, 0, 0, 200}},
      {soTopRight, {300, 200}, {-300, -200, 0, 0}},   {soTopLeft, {0, 200}, {0, -200, 300, 0}},
      {soCenter, {150, 100}, {-150, -100, 150, 100}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(originOffset(job(c.origin)), c.offset) << int(c.origin);
    Rect r = stockRect(job(c.origin));
    EXPECT_EQ(r.minX, c.rect.minX) << int(c.origin);
    EXPECT_EQ(r.minY, c.rect.minY) << int(c.origin);
    EXPECT_EQ(r.maxX, c.rect.maxX) << int(c.origin);
    EXPECT_EQ(r.maxY, c.rect.maxY) << int(c.origin);
  }
}

TEST(Stock, ZZeroSetsTopAndBottom) {
  JobSetup surface = job(soBottomLeft), bed = job(soBottomLeft);
  bed.zZero = zzMachineBed;
  EXPECT_EQ(stockTopZ(surface), 0);
  EXPECT_EQ(stockBottomZ(surface), -18);
  EXPECT_EQ(stockTopZ(bed), 18);
  EXPECT_EQ(stockBottomZ(bed), 0);
}

TEST(Stock, FlipSideMirrorsAboutTheStockCentre) {
  JobSetup j = job(soTopRight);
  j.flipHorizontal = true;
  // Here x runs from -300 to 0, so the mirror gives -300 - x, and -100 becomes -200. Without
  // flipHorizontal y is mirrored instead, as -200 - y, and -50 becomes -150.
  Affine2 flip = flipSideTransform(j);
  EXPECT_EQ(applyAffine(flip, {-300, -50}), (Vec2{0, -50}));
  EXPECT_EQ(applyAffine(flip, {-100, -20}), (Vec2{-200, -20}));
  j.flipHorizontal = false;
  flip = flipSideTransform(j);
  EXPECT_EQ(applyAffine(flip, {-300, -50}), (Vec2{-300, -150}));
  // The second point lies outside the stock and is mirrored by the same rule: 9 goes to -209 and
  // back.
  for (Vec2 p : {Vec2{-12.5, -3}, Vec2{7, 9}}) {
    EXPECT_EQ(applyAffine(flip, applyAffine(flip, p)), p);  // its own inverse
  }
}

}  // namespace
}  // namespace torlen
