// Oracles: numpy for the exact copies and block means, scipy's map_coordinates for the linear
// filters and the masked bilinear sample.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "relief/render/render_fixtures.h"
#include "relief/render/render_steps.h"
#include "relief/samplers.h"

namespace torlen {
namespace {

// A fixed seed gives the same heights on each run, between -3 and 9.
std::vector<float> randomHeights(std::int64_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-3, 9);
  std::vector<float> v(static_cast<std::size_t>(n));
  for (float& x : v) x = d(rng);
  return v;
}

TEST(SourceRender, CoverageBytesAndWeights) {
  struct Case {
    double coverage;
    int byte;
  };
  // 0.5 * 255 = 127.5 rounds to 128, and 0.997 * 255 = 254.2 to 254. 0.005 would round to 1 but is
  // raised to 2, because byte 1 stands for full weight. Values above 1 and NaN give 255.
  for (const Case& c : {Case{0.5, 128}, Case{0.999, 255}, Case{0.005, 2}, Case{1.5, 255},
                        Case{std::nan(""), 255}, Case{0.997, 254}}) {
    EXPECT_EQ(coverageByte(c.coverage), c.byte) << c.coverage;
  }
  EXPECT_LT(0.003, kMinCoverage);  // such a cell stays uncovered
  EXPECT_EQ(maskByteWeight(0), 0);
  // Byte 1 weighs as much as 255, so masks holding only 0 and 1 work as well; other bytes weigh
  // byte / 255, as 51 / 255 = 0.2.
  EXPECT_EQ(maskByteWeight(1), 1);
  EXPECT_DOUBLE_EQ(maskByteWeight(51), 0.2);
}

TEST(SourceRender, UnscaledLinkOnTheLatticeCopiesTheSource) {
  std::vector<std::uint8_t> mask(20, 255);
  mask[3] = 1;
  mask[7] = 0;
  mask[11] = 128;
  const ReliefSourceRef s = test::makeSource(5, 4, randomHeights(20, 1), mask);
  const double cell = 0.5;
  // The matrix scales by exactly one target cell per source cell, which together with a whole-cell
  // corner lets the source be copied without filtering.
  const double m[4] = {cell, 0, 0, cell};
  const SourcePatch p = renderSourcePatch(*s, m, {7.5, 3}, cell, 1, 0, kUnboundedClip);
  ASSERT_FALSE(p.tooLarge);
  EXPECT_EQ(p.w, 5);
  EXPECT_EQ(p.h, 4);
  // The centre is given in target cells: 7.5 - 5 / 2 = 5 and 3 - 4 / 2 = 1.
  EXPECT_EQ(p.x0, 5);
  EXPECT_EQ(p.y0, 1);
  for (std::size_t i = 0; i < 20; ++i) {
    // Byte 1 is rewritten as 255, partial bytes such as 128 survive, and an uncovered cell gets
    // height 0 whatever the source held there.
    EXPECT_EQ(p.mask[i], mask[i] == 1 ? 255 : mask[i]) << i;
    EXPECT_EQ(p.data[i], mask[i] == 0 ? 0.0f : s->grid.data[i]) << i;
  }
}

TEST(SourceRender, HalfSizeAveragesBlocksLikeNumpy) {
  const ReliefSourceRef s = test::makeSource(8, 6, randomHeights(48, 2));
  const double m[4] = {0.5, 0, 0, 0.5};
  // The 4 x 3 result is centred on (2, 1.5), so its corner is at 0 and each target cell covers a
  // whole 2 x 2 block.
  const SourcePatch p = renderSourcePatch(*s, m, {2, 1.5}, 1, 1, 0, kUnboundedClip);
  ASSERT_EQ(p.w, 4);
  ASSERT_EQ(p.h, 3);
  const auto want = test::fromHex<float>(test::runRenderOracle(
      {{{"op", "blockmean"}, {"a", test::hexOf(s->grid.data)}, {"w", 8}, {"h", 6}}})[0]);
  // The peak rule may raise the one cell that holds the source's highest cell.
  int raised = 0;
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(p.mask[i], 255);
    // Equality is exact: the oracle averages in double and rounds to float once, and the renderer
    // has to give the same float.
    if (p.data[i] != want[i]) {
      ++raised;
      EXPECT_GT(p.data[i], want[i]);
    }
  }
  EXPECT_LE(raised, 1);
}

TEST(SourceRender, LinearFilterAndMaskedSampleMatchScipy) {
  const std::int64_t w = 7, h = 5;
  const std::vector<float> heights = randomHeights(w * h, 3);
  std::vector<std::uint8_t> mask(static_cast<std::size_t>(w * h));
  std::mt19937 rng(4);
  // About a third of the cells are uncovered; the others get 1 to 255, including the special byte
  // 1.
  for (auto& b : mask) b = static_cast<std::uint8_t>(rng() % 3 == 0 ? 0 : 1 + rng() % 255);
  HeightGrid grid;
  grid.w = w;
  grid.h = h;
  grid.cell = 1;
  grid.data = heights;
  // Masked samples, unclamped: value of the masked heights and weight of the mask's weights.
  std::vector<float> masked(heights.size()), weights(heights.size());
  for (std::size_t i = 0; i < heights.size(); ++i) {
    masked[i] = mask[i] ? heights[i] : 0;
    weights[i] = static_cast<float>(maskByteWeight(mask[i]));
  }
  std::vector<double> xs, ys;
  // The range passes the grid by more than a cell on both sides, so samples with some or all
  // neighbours missing occur too.
  std::uniform_real_distribution<double> ux(-1.5, 7.5), uy(-1.5, 5.5);
  for (int i = 0; i < 60; ++i) {
    xs.push_back(ux(rng));
    ys.push_back(uy(rng));
  }
  // Linear taps of a step below 1, through applyFilterTaps, at g - 1/2.
  const FilterTaps cols = affineFilterTaps(w, 16, 0, 0.4, 0.3);
  const FilterTaps rows = affineFilterTaps(h, 12, 0, 0.45, -0.2);
  const GridWithMask up = applyFilterTaps(grid, {}, cols, rows, false);
  std::vector<double> ux2, uy2;
  for (int r = 0; r < 12; ++r) {
    for (int q = 0; q < 16; ++q) {
      ux2.push_back((q + 0.5) * 0.4 + 0.3 - 0.5);
      uy2.push_back((r + 0.5) * 0.45 - 0.2 - 0.5);
    }
  }
  // A scaled grid upwards.
  const GridWithMask scaled = resampleGridScaled(grid, {}, 2.5, 1.6, 1);
  std::vector<double> sx, sy;
  for (std::int64_t r = 0; r < scaled.grid->h; ++r) {
    for (std::int64_t q = 0; q < scaled.grid->w; ++q) {
      // Positions map back by the requested factor 2.5, not by the ratio of the rounded widths.
      // Dividing 18 by 7 instead would drift away from the expected values.
      sx.push_back((static_cast<double>(q) + 0.5) / 2.5 - 0.5);
      sy.push_back((static_cast<double>(r) + 0.5) / 1.6 - 0.5);
    }
  }
  // The masked samples use grid-constant, where cells outside the grid count as 0 and the values
  // fade out past the edge. The two filters use nearest, which repeats the edge cell. The order of
  // the cases fixes the answer indices 0 to 3 used below.
  const auto cases = nlohmann::json::array({{{"op", "map"},
                                             {"a", test::hexOf(masked)},
                                             {"w", w},
                                             {"h", h},
                                             {"xs", test::hexOf(xs)},
                                             {"ys", test::hexOf(ys)},
                                             {"mode", "grid-constant"}},
                                            {{"op", "map"},
                                             {"a", test::hexOf(weights)},
                                             {"w", w},
                                             {"h", h},
                                             {"xs", test::hexOf(xs)},
                                             {"ys", test::hexOf(ys)},
                                             {"mode", "grid-constant"}},
                                            {{"op", "map"},
                                             {"a", test::hexOf(heights)},
                                             {"w", w},
                                             {"h", h},
                                             {"xs", test::hexOf(ux2)},
                                             {"ys", test::hexOf(uy2)},
                                             {"mode", "nearest"}},
                                            {{"op", "map"},
                                             {"a", test::hexOf(heights)},
                                             {"w", w},
                                             {"h", h},
                                             {"xs", test::hexOf(sx)},
                                             {"ys", test::hexOf(sy)},
                                             {"mode", "nearest"}}});
  const auto answers = test::runRenderOracle(cases);
  // The map operation answers in float64, unlike blockmean, so the hex is decoded as double.
  const auto value = test::fromHex<double>(answers[0]);
  const auto weight = test::fromHex<double>(answers[1]);
  const auto near = [](double a, double b) {
    // The tolerance is relative above 1 and absolute below it, so expected values near 0 do not
    // demand impossible precision from float results.
    return std::abs(a - b) <= 1e-6 * std::max(1.0, std::abs(b));
  };
  for (std::size_t i = 0; i < xs.size(); ++i) {
    const auto [wt, v] = bilinearMaskedSample(grid, mask, xs[i], ys[i], false);
    EXPECT_TRUE(near(v, value[i])) << xs[i] << ", " << ys[i] << ": " << v << " vs " << value[i];
    EXPECT_TRUE(near(wt, weight[i])) << xs[i] << ", " << ys[i];
  }
  const auto lin = test::fromHex<double>(answers[2]);
  for (std::size_t i = 0; i < lin.size(); ++i) {
    const std::size_t q = i % 16, r = i / 16;
    // The taps of target q lie between offsets[q] and offsets[q + 1]; equal offsets mean it has
    // none, and its height stays 0.
    const bool hasTaps =
        cols.offsets[q + 1] > cols.offsets[q] && rows.offsets[r + 1] > rows.offsets[r];
    if (!hasTaps) {
      EXPECT_EQ(up.grid->data[i], 0.0f);
      continue;
    }
    EXPECT_TRUE(near(up.grid->data[i], lin[i])) << q << ", " << r;
  }
  const auto sc = test::fromHex<double>(answers[3]);
  // An assertion, because the loop below indexes both arrays with the same i.
  ASSERT_EQ(sc.size(), scaled.grid->data.size());
  for (std::size_t i = 0; i < sc.size(); ++i) EXPECT_TRUE(near(scaled.grid->data[i], sc[i])) << i;
}

// A plane z = ax + by + c turned and sheared: interior cells hold the plane at the cell's
// centre mapped back, the covered area is the source's area times |det|, and the crop is tight.
TEST(SourceRender, SupersampledTurnsKeepPlanesAndArea) {
  const std::int64_t w = 24, h = 16;
  const double a = 0.75, b = -0.4, c = 2;
  std::vector<float> plane(static_cast<std::size_t>(w * h));
  for (std::int64_t j = 0; j < h; ++j) {
    for (std::int64_t i = 0; i < w; ++i) {
      // Heights are taken at cell centres, the points between which linear filtering interpolates,
      // so a plane should be reproduced up to rounding.
      plane[static_cast<std::size_t>(i + j * w)] = static_cast<float>(
          a * (static_cast<double>(i) + 0.5) + b * (static_cast<double>(j) + 0.5) + c);
    }
  }
  const ReliefSourceRef s = test::makeSource(w, h, plane);
  const double pi = 3.141592653589793;
  const double cell = 1.3;
  for (const double deg : {30.0, 45.0}) {
    for (const double shear : {0.0, 0.35}) {
      SCOPED_TRACE(deg);
      SCOPED_TRACE(shear);
      const double co = std::cos(deg * pi / 180), si = std::sin(deg * pi / 180);
      // A shear followed by a turn, stored row by row. With det = 1 the covered area should stay
      // 24 * 16 = 384.
      const double m[4] = {co, -si + shear * co, si, co + shear * si};
      const double det = m[0] * m[3] - m[1] * m[2];
      const Vec2 t{10.25, 8.6};
      const SourcePatch p = renderSourcePatch(*s, m, t, cell, 1, 0, kUnboundedClip);
      ASSERT_FALSE(p.tooLarge);
      double area = 0;
      // Inverse of the placement: a point in target cells is scaled to world units relative to t,
      // multiplied by the inverse matrix and moved to the source's centre.
      const auto back = [&](double px, double py) {
        const double dX = (px - t.x) * cell, dY = (py - t.y) * cell;
        return Vec2{(m[3] * dX - m[1] * dY) / det + s->cx, (-m[2] * dX + m[0] * dY) / det + s->cy};
      };
      int interior = 0;
      for (std::int64_t r = 0; r < p.h; ++r) {
        for (std::int64_t q = 0; q < p.w; ++q) {
          const auto at = static_cast<std::size_t>(q + r * p.w);
          // Partly covered cells add their fraction, so the sum estimates the area in target
          // cells.
          area += maskByteWeight(p.mask[at]);
          const double px = static_cast<double>(p.x0 + q), py = static_cast<double>(p.y0 + r);
          bool inside = true;
          for (const auto& [ox, oy] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}}) {
            const Vec2 sp = back(px + ox, py + oy);
            // Staying half a cell away from the source's border keeps linear filtering between
            // real cell centres, with no edge clamping. Checking the four corners is enough,
            // because the mapped cell is a parallelogram and the allowed region is convex.
            inside = inside && sp.x >= 0.5 && sp.y >= 0.5 && sp.x <= w - 0.5 && sp.y <= h - 0.5;
          }
          if (!inside) continue;
          ++interior;
          const Vec2 centre = back(px + 0.5, py + 0.5);
          const double want = a * centre.x + b * centre.y + c;
          EXPECT_EQ(p.mask[at], 255);
          // The allowance covers float rounding only: a relative part for large heights and a
          // fixed part for those near 0.
          EXPECT_NEAR(p.data[at], want, 2e-6 * std::max(1.0, std::abs(want)) + 4e-6);
        }
      }
      // Without this, a placement error that left no interior cells would let the checks above
      // pass unrun.
      EXPECT_GT(interior, 20);
      // The columns of m give the lengths of the mapped unit steps, so this is the outline's
      // length in target cells. Coverage can only be inexact along the outline, and the area may
      // be off by one cell per cell of its length.
      const double perimeter = 2 * (w * std::hypot(m[0], m[2]) + h * std::hypot(m[1], m[3])) / cell;
      EXPECT_NEAR(area * cell * cell, static_cast<double>(w * h) * std::abs(det),
                  perimeter * cell * cell);
      // Cropped to the covered cells: every edge row and column holds a covered cell.
      bool top = false, bottom = false, left = false, right = false;
      for (std::int64_t q = 0; q < p.w; ++q) {
        top = top || p.mask[static_cast<std::size_t>(q)] != 0;
        bottom = bottom || p.mask[static_cast<std::size_t>(q + (p.h - 1) * p.w)] != 0;
      }
      for (std::int64_t r = 0; r < p.h; ++r) {
        left = left || p.mask[static_cast<std::size_t>(r * p.w)] != 0;
        right = right || p.mask[static_cast<std::size_t>(p.w - 1 + r * p.w)] != 0;
      }
      EXPECT_TRUE(top && bottom && left && right);
      bool partial = false;
      // Slanted edges cut through cells, so bytes between empty and full have to occur.
      for (std::uint8_t byte : p.mask) partial = partial || (byte >= 2 && byte <= 254);
      EXPECT_TRUE(partial);
    }
  }
}

TEST(SourceRender, DegenerateFarAndClippedPlacements) {
  const ReliefSourceRef s = test::makeSource(4, 4, randomHeights(16, 5));
  const double flat[4] = {1e-10, 0, 0, 1e-9};  // |det| = 1e-19
  SourcePatch p = renderSourcePatch(*s, flat, {3.7, -2.2}, 1, 1, 0, kUnboundedClip);
  EXPECT_FALSE(p.tooLarge);
  // An almost singular matrix yields a single uncovered cell at the floor of the centre: 3.7 gives
  // 3 and -2.2 gives -3. It is not reported as too large.
  EXPECT_EQ(p.w, 1);
  EXPECT_EQ(p.x0, 3);
  EXPECT_EQ(p.y0, -3);
  EXPECT_EQ(p.mask[0], 0);
  const double wide[4] = {10000, 0, 0, 1};  // 40000 cells wide
  EXPECT_TRUE(renderSourcePatch(*s, wide, {0, 0}, 1, 1, 0, kUnboundedClip).tooLarge);
  // Clipped to the target it is small enough; a clip outside gives the empty patch.
  EXPECT_FALSE(renderSourcePatch(*s, wide, {0, 0}, 1, 1, 0, CellClip{0, 0, 8, 8}).tooLarge);
  const double unit[4] = {1, 0, 0, 1};
  // The unclipped patch would span cells 0 to 4, which misses a clip starting at 10.
  p = renderSourcePatch(*s, unit, {2, 2}, 1, 1, 0, CellClip{10, 10, 20, 20});
  EXPECT_FALSE(p.tooLarge);
  EXPECT_EQ(p.mask, std::vector<std::uint8_t>{0});
  // Far or broken placements are refused before they convert to integers.
  const double nan = std::nan("");
  // Converting NaN or an out-of-range double to an integer is undefined behaviour in C++, so the
  // size test has to work on doubles.
  for (const Vec2 t : {Vec2{nan, 0}, Vec2{1e300, 0}, Vec2{0, -1e30}}) {
    EXPECT_TRUE(renderSourcePatch(*s, unit, t, 1, 1, 0, kUnboundedClip).tooLarge);
  }
  // Here the centre is harmless and the matrix is the problem; its determinant overflows to
  // infinity.
  const double huge[4] = {1e300, 0, 0, 1e300};
  EXPECT_TRUE(renderSourcePatch(*s, huge, {0, 0}, 1, 1, 0, kUnboundedClip).tooLarge);

  ComponentRef c = newComponent();
  c->field = newHeightGrid(4, 4, {1, 2}, 1, 0);
  c->field->data = s->grid.data;
  // Gives the component a link first, so the failed render below has both a field and a link to
  // preserve.
  ensureSourceLink(*c);
  const SourceLinkRef link = c->src;
  const HeightGridRef field = c->field;
  EXPECT_FALSE(renderComponentFromSource(*c, s, wide, {0, 0}, 1, 0, 1, {1, 2}));
  // Field and link are compared as references: a failed render must not even replace them with
  // equal copies.
  EXPECT_EQ(c->field, field);
  EXPECT_EQ(c->src, link);
  EXPECT_TRUE(componentCacheValid(*c));
}

TEST(SourceRender, NarrowPeakSurvivesAndEdgesFallOff) {
  std::vector<float> heights(64, 0.0f);
  heights[3 + 5 * 8] = 10;
  const ReliefSourceRef s = test::makeSource(8, 8, heights);
  const double quarter[4] = {0.25, 0, 0, 0.25};
  const SourcePatch p = renderSourcePatch(*s, quarter, {1, 1}, 1, 1, 0, kUnboundedClip);
  ASSERT_EQ(p.w, 2);
  // Source cell (3, 5) has its centre in target cell (0, 1).
  EXPECT_EQ(p.data[0 + 1 * 2], 10.0f);
  EXPECT_EQ(p.data[1], 0.0f);
  // At double size a target cell whose centre maps outside the source has no taps.
  const double twice[4] = {2, 0, 0, 2};
  const SourcePatch q = renderSourcePatch(*s, twice, {8.9, 8}, 1, 1, 0, kUnboundedClip);
  // The 16-cell width runs from 0.9 to 16.9 and touches columns 0 to 16. The centre of column 0 is
  // at 0.5, outside the source, so the column is in the patch but uncovered.
  EXPECT_EQ(q.w, 17);
  EXPECT_EQ(q.mask[0], 0);
  EXPECT_EQ(q.mask[1 + 1 * 17], 255);
}

TEST(SourceRender, EnsureSourceLinkAndNativeCell) {
  ComponentRef c = newComponent();
  // With neither field nor link there is no cell size, and infinity leaves a minimum over several
  // components unaffected.
  EXPECT_TRUE(std::isinf(componentNativeCell(*c)));
  c->field = newHeightGrid(3, 2, {0, 0}, 0.5, 1);
  c->mask = {0, 1, 255, 2, 3, 4};
  ensureSourceLink(*c);
  ASSERT_TRUE(componentCacheValid(*c));
  // The mask is copied byte for byte into the source; byte 1 is not rewritten at this stage.
  EXPECT_EQ(c->src->source->mask, c->mask);
  EXPECT_DOUBLE_EQ(c->src->m[0], 0.5);
  EXPECT_TRUE(isIdentityLink(*c));
  EXPECT_DOUBLE_EQ(componentNativeCell(*c), 0.5);
  c->mask.clear();
  // Clearing the mask makes the first link outdated, so this call has to build a new one. A source
  // carries a full mask of 3 * 2 bytes of 255, while the component's own mask stays empty.
  ensureSourceLink(*c);
  EXPECT_EQ(c->src->source->mask, std::vector<std::uint8_t>(6, 255));
  EXPECT_TRUE(c->mask.empty());
  // The link is copied, changed and put back instead of being edited in place, so other holders of
  // the old link would not see the change.
  auto fine = std::make_shared<SourceLink>(*c->src);
  fine->m[0] = 0.1;
  fine->m[3] = 0.2;
  c->src = fine;
  // With unequal axis scales of 0.1 and 0.2, the finer one counts.
  EXPECT_DOUBLE_EQ(componentNativeCell(*c), 0.1);
}

}  // namespace
}  // namespace torlen
