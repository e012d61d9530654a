/*
 * Checks the grid resamplers on small inputs whose results can be worked out by hand: scaling
 * along the axes, mapping through a callback on a coarse lattice, and rotation. Besides values and
 * masks, the tests pin down rounding of sizes, behaviour at the edges, the bound on filter taps
 * and the refusal of oversized results.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "relief/render/render_fixtures.h"
#include "relief/render/render_steps.h"
#include "support/error_text.h"

namespace torlen {
namespace {

// Values are row by row, and their count must be a multiple of h because the width is an integer
// quotient. The size is read before the vector is moved from.
HeightGrid rowGrid(std::vector<float> values, std::int64_t h = 1) {
  HeightGrid g;
  g.w = static_cast<std::int64_t>(values.size()) / h;
  g.h = h;
  g.cell = 1;
  g.data = std::move(values);
  return g;
}

TEST(Resample, ScalingRows) {
  const HeightGrid g = rowGrid({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  // Even at scale 1 the mask is normalised: byte 1 comes out as 255, and byte 0 clears its height.
  const GridWithMask same = resampleGridScaled(g, {1, 0, 255, 7, 1, 1, 1, 1, 1, 1}, 1, 1, 1);
  EXPECT_EQ(same.grid->data, (std::vector<float>{1, 0, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(same.mask, (std::vector<std::uint8_t>{255, 0, 255, 7, 255, 255, 255, 255, 255, 255}));
  const GridWithMask half = resampleGridScaled(g, {}, 0.5, 1, 1);
  EXPECT_EQ(half.grid->data, (std::vector<float>{1.5, 3.5, 5.5, 7.5, 9.5}));
  EXPECT_TRUE(half.mask.empty());
  // 1.5 cells round to 2; the second box reaches past the end and counts the last cell again.
  const GridWithMask three = resampleGridScaled(rowGrid({2, 4, 8}), {}, 0.5, 1, 1);
  EXPECT_EQ(three.grid->data, (std::vector<float>{3, 8}));
  const GridWithMask twice = resampleGridScaled(rowGrid({2, 4}), {}, 2, 1, 1);
  // Target centres map to -0.25, 0.25, 0.75 and 1.25 in source cells; the outer two clamp to the
  // end values.
  EXPECT_EQ(twice.grid->data, (std::vector<float>{2, 2.5, 3.5, 4}));
}

TEST(Resample, TinyFactorsStayBounded) {
  // The box is 1e12 source cells wide here, yet the taps must be limited to the 100 that exist.
  const FilterTaps taps = scaleFilterTaps(100, 1, 1e-12);
  EXPECT_LE(taps.indices.size(), 101u);
  double sum = 0;
  for (double w : taps.weights) sum += w;
  EXPECT_NEAR(sum, 1, 1e-9);
  EXPECT_EQ(taps.indices.back(), 99);
  const GridWithMask r =
      resampleGridScaled(rowGrid(std::vector<float>(100, 3.0f)), {}, 1e-12, 1, 1);
  EXPECT_EQ(r.grid->w, 1);
  EXPECT_NEAR(r.grid->data[0], 3, 1e-6);
}

TEST(Resample, SizesPastTheLimitsAreRefused) {
  const HeightGrid g = rowGrid(std::vector<float>(1000, 1.0f));
  EXPECT_EQ(test::valueErrorOf([&] { resampleGridScaled(g, {}, 10000, 1, 1); }),
            "height grid too large (10000000 x 1)");
  EXPECT_THROW(resampleGridScaled(g, {}, std::nan(""), 1, 1), ValueError);
  const auto id = [](Vec2 p) { return p; };
  EXPECT_THROW(resampleGridMapped(g, {}, 1 << 20, 1 << 20, id, 1, false, false), OverflowError);
}

TEST(Resample, CoarseLatticeSamplesEveryStepAndTheLastCell) {
  const HeightGrid g = rowGrid(std::vector<float>(9 * 3, 1.0f), 3);
  std::vector<double> seen;
  const auto record = [&seen](Vec2 p) {
    if (p.y == 0.5) seen.push_back(p.x);
    // The callback gets target cell centres and returns positions where whole numbers are source
    // cell centres, hence the half.
    return Vec2{p.x - 0.5, p.y - 0.5};
  };
  const GridWithMask r = resampleGridMapped(g, {}, 9, 3, record, 4, true, true);
  // Steps of 4 visit cells 0, 4 and 8; the last cell is then added regardless, so 8.5 appears
  // twice.
  EXPECT_EQ(seen, (std::vector<double>{0.5, 4.5, 8.5, 8.5}));
  for (float v : r.grid->data) EXPECT_FLOAT_EQ(v, 1);
}

TEST(Resample, RotateGrid) {
  const HeightGrid g = rowGrid({1, 2, 3, 4, 5, 6, 7, 8}, 2);
  const PlacedGrid q = rotateGrid(g, {}, 10, 20, 90, 1);
  EXPECT_EQ(q.grid->w, 2);
  EXPECT_EQ(q.grid->h, 4);
  // The 4 x 2 grid at (10, 20) has its centre at (12, 21), which the turn keeps: 12 - 1 = 11 and
  // 21 - 2 = 19.
  EXPECT_EQ(q.cellX, 11);
  EXPECT_EQ(q.cellY, 19);
  const HeightGrid big = rowGrid(std::vector<float>(64, 2.0f), 8);
  const PlacedGrid d = rotateGrid(big, {}, 0, 0, 45, 1);
  EXPECT_EQ(d.mask.front(), 0);
  EXPECT_EQ(d.mask.back(), 0);
  bool partial = false;
  for (std::uint8_t b : d.mask) partial = partial || (b >= 2 && b <= 254);
  EXPECT_TRUE(partial);
  EXPECT_LE(d.grid->w, 12);
  const PlacedGrid none = rotateGrid(big, std::vector<std::uint8_t>(64, 0), 3, 4, 30, 1);
  const std::int64_t n = none.grid->w;
  // 8 * (cos 30 + sin 30) = 10.93 cells, rounded up to 11. With nothing covered, the box keeps
  // this size.
  EXPECT_EQ(n, 11);
  EXPECT_EQ(none.cellX, 2);  // nearest(4 + 3 - 5.5), halves away from zero
}

}  // namespace
}  // namespace torlen
