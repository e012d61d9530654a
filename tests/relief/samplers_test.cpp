/*
 * Checks the small sampling helpers against values worked out by hand: cell maps, clamped reads of
 * grids and images, mask bytes, segment distances and drops. The tests share no state and build
 * tiny inputs in place, so each expected number can be traced from the literals beside it. Many
 * inputs lie outside the grid or are not finite, to pin down the edge behaviour.
 */
#include "relief/samplers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace torlen {
namespace {

TEST(Samplers, CellMapsAndClampedSamples) {
  const Vec2 f = placeFootprintWorld({3, -1}, {2, 0.5});
  EXPECT_EQ(f.x, 1);
  EXPECT_EQ(f.y, -2.5);
  const Vec2 a = affineCellMap({5, 7}, {1, 2, 10, 0, 2, 20});  // a quarter turn, scale 2
  EXPECT_EQ(a.x, 10 + 2 * 5 - 0.5);
  EXPECT_EQ(a.y, 20 - 2 * 4 - 0.5);

  ComponentRef c = newComponent();
  c->field = newHeightGrid(2, 2, {0, 0}, 1);
  c->field->data = {1, 2, 3, 4};
  EXPECT_EQ(gridCellValue(*c->field, 1, 1), 4);
  // Column -5 clamps to 0 and row 9 to 1, which is index 2 and so the value 3.
  EXPECT_EQ(cellSampleClamped(*c, -5, 9), 3);
  EXPECT_EQ(cellSampleClamped(*c, 7, -1), 2);
  EXPECT_TRUE(maskCellCounts({}, 3));
  EXPECT_FALSE(maskCellCounts({1, 0}, 1));

  const std::vector<float> g = {0, 10, 20, 30};
  EXPECT_EQ(bilinearSampleClamped(2, 2, g, 0.5, 0.5), 15);
  EXPECT_EQ(bilinearSampleClamped(2, 2, g, -3, 4), 20);
  // A quarter of the way from 0 to 10 along the first row.
  EXPECT_EQ(bilinearSampleClamped(2, 2, g, 0.25, 0), 2.5);

  Bitmap b;
  b.width = 2;
  b.height = 1;
  b.pixels = {255, 0, 0, 255, 0, 0, 255, 51};
  // Column -1 clamps to the opaque red pixel; (9, 9) clamps to the blue one, whose alpha is 51 /
  // 255 = 0.2.
  const LumaAlpha red = imageLumaSample(b, -1, 0);
  EXPECT_DOUBLE_EQ(red.luma, 0.299);
  EXPECT_EQ(red.alpha, 1);
  const LumaAlpha blue = imageLumaSample(b, 9, 9);
  EXPECT_DOUBLE_EQ(blue.luma, 0.114);
  EXPECT_DOUBLE_EQ(blue.alpha, 0.2);
}

TEST(Samplers, CoverageBytes) {
  // Results stay within 2 to 254, even for negative or NaN coverage. Between them the value is
  // rounded: 0.5 * 255 = 127.5 gives 128.
  struct Case {
    double coverage;
    int byte;
  } cases[] = {{0, 2},        {0.5, 128},     {1, 254}, {0.002, 2},
               {0.9981, 254}, {3.5 / 255, 4}, {-1, 2},  {std::nan(""), 2}};
  for (const Case& c : cases) EXPECT_EQ(coverageToMaskByte(c.coverage), c.byte) << c.coverage;
}

TEST(Samplers, SegmentDistanceAndDrop) {
  SegmentBuckets set;
  set.cell = 1;
  set.margin = 0.5;
  set.segments = {{{0, 0}, {0, 1}}, {{3, 5}, {4, 5}}, {{2, -9}, {2, -8}}};
  set.buckets = {{0, 1, 2}, {}};
  EXPECT_EQ(rowSegmentDistance(set, 0, 0), 0.5);                          // (0.5, 0.5)
  EXPECT_DOUBLE_EQ(rowSegmentDistance(set, 0, 4), std::hypot(2.5, 0.5));  // only the second
  EXPECT_EQ(rowSegmentDistance(set, 1, 0), INFINITY);
  EXPECT_EQ(rowSegmentDistance(set, 0, 20), INFINITY);

  HeightGrid a{3, 1, 0, 0, 1, {5, 2, std::nanf("")}};
  HeightGrid b{3, 1, 0, 0, 1, {2, 8, 1}};
  // The 4 agrees with 5 - 0.5 * 2 in the first cell; masking that cell out leaves 0.
  EXPECT_EQ(maxDropValue(0.5, a, b, {}, false), 4);
  EXPECT_EQ(maxDropValue(0.5, a, b, {0, 1, 1}, true), 0);
}

}  // namespace
}  // namespace torlen
