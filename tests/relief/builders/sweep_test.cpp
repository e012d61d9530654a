// Oracle: the analytic heights of sections swept between straight and circular rails, read
// through the same 512-sample interpolation.
#include <gtest/gtest.h>

#include <cmath>

#include "base/constants.h"
#include "relief/builders/builder_fixtures.h"
#include "relief/builders/builders_steps.h"

namespace torlen {
namespace {

// An arch of radius 5 over (0, 0) .. (10, 0).
Path sweepArch() {
  Path p = newPath(false);
  addVertex(p, {0, 0});
  // The -1.0 makes the arc a half circle bulging towards positive y, which agrees with archAt
  // being positive.
  arcTo(p, {10, 0}, -1.0);
  return p;
}

Path sweepTent(double height) {
  return test::builderPolyline({{0, 0}, {5, height}, {10, 0}}, false);
}

// With f from 0 to 1 across the width of 10, f = 0.1 lies 4 from the centre and gives sqrt(25 -
// 16) = 3. The max keeps a rounding error at the ends from reaching the square root as a negative
// number.
double archAt(double f) { return std::sqrt(std::max(0.0, 25 - (f * 10 - 5) * (f * 10 - 5))); }
// Matches sweepTent(2): 0 at both ends, 2 in the middle and 1 at f = 0.25. Other tents are scaled
// from it.
double tentAt(double f) { return 2 * (1 - std::abs(2 * f - 1)); }

// The section's analytic height at fraction f, through the 512-sample interpolation.
double sweepSampled(double (*section)(double), double f) {
  // Samples sit at the middle of their 512 intervals, not at the ends. Comparing with the plain
  // formula instead would count the interpolation's own error against the sweep. The tables are
  // static, so they are filled once, on the first call.
  static const auto table = [](double (*s)(double)) {
    std::vector<double> samples(512);
    for (std::size_t j = 0; j < samples.size(); ++j) samples[j] = s((j + 0.5) / 512);
    return samples;
  };
  static const std::vector<double> arch = table(archAt);
  static const std::vector<double> tent = table(tentAt);
  // The section is recognised by its function pointer, and anything other than archAt reads the
  // tent's table. A new section shape needs a table of its own here.
  return sampleProfile(section == archAt ? arch : tent, f);
}

// The arch's flattening moves its height by up to 0.01 along its normal.
double archTolerance(double f) {
  // A shift along the normal changes the height more where the arch is steep. At f = 0.1 the slope
  // is 4/3, so the tolerance is 0.011 * (1 + 4/3), about 0.026. The 1e-6 bounds the divisor at the
  // two ends, where the slope is infinite.
  const double x = f * 10 - 5;
  return 0.011 * (1 + std::abs(x) / std::sqrt(std::max(1e-6, 25 - x * x)));
}

TEST(SweepComponent, OneSectionBetweenParallelRails) {
  const double cell = 0.25;
  struct Case {
    double gap;
    bool scale;
    double factor;  // of the drawn heights
  };
  // Scaled with the width, rails twice the section's width apart double the heights; unscaled
  // the section is only stretched sideways.
  for (const Case& k : {Case{10, true, 1}, Case{20, true, 2}, Case{20, false, 1}}) {
    const ReliefRef r = test::builderRelief(cell);
    const Path rail1 = test::builderPolyline({{0, 0}, {30, 0}}, false);
    const Path rail2 = test::builderPolyline({{0, k.gap}, {30, k.gap}}, false);
    SweepOptions o;
    o.scaleWithWidth = k.scale;
    const std::vector<Path> sections = {sweepArch()};
    const ComponentRef c = newSweepComponent(*r, rail1, rail2, sections, o, "Sweep 1");
    std::size_t covered = 0;
    for (std::int64_t j = 0; j < c->field->h; ++j) {
      for (std::int64_t i = 0; i < c->field->w; ++i) {
        const Vec2 q = test::fieldCellCentre(*c, i, j);
        const bool inside = q.x > 0 && q.x < 30 && q.y > 0 && q.y < k.gap;
        // Cell centres lie on odd multiples of 0.125, so none falls on a rail or an end line and
        // the strict comparisons leave no doubtful cells.
        ASSERT_EQ(test::fieldMaskAt(*c, i, j) != 0, inside) << q.x << " " << q.y;
        if (!inside) continue;
        ++covered;
        // The first rail is where the section starts, so the fraction runs from 0 at y = 0 to 1 at
        // the second rail.
        const double f = q.y / k.gap;
        EXPECT_NEAR(test::fieldHeightAt(*c, i, j), k.factor * sweepSampled(archAt, f),
                    k.factor * archTolerance(f))
            << q.x << " " << q.y;
      }
    }
    // The length of 30 holds 120 cells, so a gap of 10 must cover 120 * 40 = 4800 cells. The count
    // also shows that the field is not cropped, which the loop over its own cells could not tell.
    EXPECT_EQ(covered, static_cast<std::size_t>(120 * k.gap / cell));
  }
}

TEST(SweepComponent, TwoSectionsBlendAlongOpenRails) {
  const ReliefRef r = test::builderRelief(0.25);
  const Path rail1 = test::builderPolyline({{0, 0}, {40, 0}}, false);
  const Path rail2 = test::builderPolyline({{0, 10}, {40, 10}}, false);
  const std::vector<Path> sections = {sweepArch(), sweepTent(2)};
  const ComponentRef c = newSweepComponent(*r, rail1, rail2, sections, {}, "Sweep");
  for (std::int64_t j = 0; j < c->field->h; ++j) {
    for (std::int64_t i = 0; i < c->field->w; ++i) {
      if (test::fieldMaskAt(*c, i, j) == 0) continue;
      const Vec2 q = test::fieldCellCentre(*c, i, j);
      const double f = q.y / 10;
      const double a = q.x / 40;  // both rails' parameter
      // The first section holds at the start of the open rails and the last at their end, with a
      // linear blend in between.
      const double want = (1 - a) * sweepSampled(archAt, f) + a * sweepSampled(tentAt, f);
      EXPECT_NEAR(test::fieldHeightAt(*c, i, j), want, archTolerance(f) + 1e-5);
      // 20.125 is exact in binary, so the equality does pick a column. There a is 0.503125, and
      // the plain mean differs from the blend by 0.003125 of the gap between the sections: about
      // 0.009 in the middle, where they are 5 and 2.
      if (q.x == 20.125) {  // halfway, by parameter, within a cell
        EXPECT_NEAR(test::fieldHeightAt(*c, i, j),
                    (sweepSampled(archAt, f) + sweepSampled(tentAt, f)) / 2,
                    archTolerance(f) + 0.01);
      }
    }
  }
}

TEST(SweepComponent, ThreeSectionsRoundARing) {
  const double cell = 0.25;
  const ReliefRef r = test::builderRelief(cell, {-17, -17});
  // Concentric squares of half sizes 5 and 15; rail 1, the inner one, starts at (5, -5) and
  // runs anticlockwise. With sharp corners the distances are d1 = m - 5 and d2 = 15 - m for
  // m = max(|x|, |y|), and the position along rail 1 is that of q clamped onto it.
  const Path inner = test::builderPolyline({{5, -5}, {5, 5}, {-5, 5}, {-5, -5}}, true);
  const Path outer = test::builderPolyline({{15, -15}, {15, 15}, {-15, 15}, {-15, -15}}, true);
  const std::vector<Path> sections = {sweepTent(2), sweepTent(4), sweepTent(6)};
  const ComponentRef c = newSweepComponent(*r, inner, outer, sections, {}, "Ring");
  const double heights[3] = {2, 4, 6};
  std::size_t checked = 0;
  for (std::int64_t j = 0; j < c->field->h; ++j) {
    for (std::int64_t i = 0; i < c->field->w; ++i) {
      const Vec2 q = test::fieldCellCentre(*c, i, j);
      const double m = std::max(std::abs(q.x), std::abs(q.y));
      ASSERT_EQ(test::fieldMaskAt(*c, i, j) != 0, m > 5 && m < 15) << q.x << " " << q.y;
      if (!(m > 5 && m < 15)) continue;
      // Clamping gives the nearest point of the inner square, and the branches below turn it into
      // a length along a perimeter of 40. The start corner (5, -5) fails the first test because of
      // p.y > -5 and ends up in the last branch as 40, not 0.
      const Vec2 p{std::clamp(q.x, -5.0, 5.0), std::clamp(q.y, -5.0, 5.0)};
      double along = 0;
      if (p.x == 5 && p.y > -5) {
        along = p.y + 5;
      } else if (p.y == 5) {
        along = 10 + (5 - p.x);
      } else if (p.x == -5) {
        along = 20 + (5 - p.y);
      } else {
        along = 30 + (p.x + 5);
      }
      // On a closed rail the three sections stand a third of the length apart, and the last blends
      // back into the first. At along = 20, t is 1.5, so the peak is halfway between 4 and 6.
      const double t = 3 * along / 40;
      // At along = 40, t is 3 and would name a fourth span. Capped to 2 it leaves s = 1, which
      // picks heights[0] and closes the ring without a jump.
      const auto k = std::min<std::int64_t>(2, static_cast<std::int64_t>(std::floor(t)));
      const double s = t - static_cast<double>(k);
      const double f = (m - 5) / 10;
      // tentAt peaks at 2, so halving it gives a tent of height 1 to scale by the blended peak.
      const double want = ((1 - s) * heights[k] + s * heights[(k + 1) % 3]) * tentAt(f) / 2;
      EXPECT_NEAR(test::fieldHeightAt(*c, i, j), want, 0.025) << q.x << " " << q.y;
      ++checked;
    }
  }
  // The area between the squares is 900 - 100 = 800, which at 0.0625 a cell makes 12800 cells.
  EXPECT_EQ(checked, static_cast<std::size_t>((30 * 30 - 10 * 10) / (cell * cell)));
}

TEST(SweepComponent, RailDirectionsDoNotMatter) {
  const ReliefRef r = test::builderRelief(0.25);
  const std::vector<Path> sections = {sweepArch(), sweepTent(3)};
  // b2 is the same rail as b with its points in reverse. The results must be equal to the bit, so
  // the direction has to be settled before any arithmetic depends on it.
  const auto same = [&](const Path& a, const Path& b, const Path& b2) {
    const ComponentRef one = newSweepComponent(*r, a, b, sections, {}, "x");
    const ComponentRef two = newSweepComponent(*r, a, b2, sections, {}, "y");
    EXPECT_EQ(one->cellX, two->cellX);
    EXPECT_EQ(one->cellY, two->cellY);
    EXPECT_EQ(one->mask, two->mask);
    EXPECT_EQ(one->field->data, two->field->data);
  };
  const Path rail1 = test::builderPolyline({{0, 0}, {12, 3}, {30, 0}}, false);
  same(rail1, test::builderPolyline({{0, 10}, {15, 14}, {30, 11}}, false),
       test::builderPolyline({{30, 11}, {15, 14}, {0, 10}}, false));
  // For the closed rails the reversed list also starts at another corner, so the start point must
  // not matter either.
  const Path ring = test::builderPolyline({{0, 0}, {30, 0}, {30, 30}, {0, 30}}, true);
  same(ring, test::builderPolyline({{8, 8}, {22, 8}, {22, 22}, {8, 22}}, true),
       test::builderPolyline({{8, 22}, {22, 22}, {22, 8}, {8, 8}}, true));
}

TEST(SweepComponent, SharpFrameCornersAreDiagonalSeams) {
  const double cell = 0.25;
  const ReliefRef r = test::builderRelief(cell);
  const Path outer = test::builderPolyline({{0, 0}, {40, 0}, {40, 40}, {0, 40}}, true);
  const Path inner = test::builderPolyline({{10, 10}, {30, 10}, {30, 30}, {10, 30}}, true);
  const std::vector<Path> sections = {sweepArch()};
  for (bool sharp : {true, false}) {
    SweepOptions o;
    o.sharpCorners = sharp;
    const ComponentRef c = newSweepComponent(*r, outer, inner, sections, o, "Frame");
    // The cast cuts towards zero, which equals floor here because the points read lie inside the
    // field.
    const auto at = [&](double x, double y) {
      return test::fieldHeightAt(*c, static_cast<std::int64_t>((x - c->field->ox) / cell),
                                 static_cast<std::int64_t>((y - c->field->oy) / cell));
    };
    int rounded = 0;
    for (double x = 0.125; x < 10; x += cell) {
      // Starting y one cell above x keeps to one side of the diagonal, where the left edge is the
      // nearest part of the outer square. The row at 20.125 is halfway up the frame, far from any
      // corner.
      for (double y = x + cell; y < 10; y += cell) {
        // The corner's cells read the straight part's height of their column, and mirror
        // about the diagonal.
        if (sharp) {
          EXPECT_EQ(at(x, y), at(x, 20.125)) << x << " " << y;
          EXPECT_EQ(at(x, y), at(y, x)) << x << " " << y;
        } else if (std::abs(at(x, y) - at(x, 20.125)) > 0.05) {
          ++rounded;
        }
      }
    }
    // The same cells must differ from the straight part when the option is off; otherwise the
    // sharp case would prove nothing about it.
    if (!sharp) {
      EXPECT_GT(rounded, 100);
    }
  }
}

TEST(SweepComponent, BaseIdsParamsAndTheEmptyField) {
  const ReliefRef r = test::builderRelief(0.5, {2, 3});
  r->nextId = 7;
  const Path rail1 = test::builderPolyline({{2, 3}, {20, 3}}, false);
  const Path rail2 = test::builderPolyline({{2, 9}, {20, 9}}, false);
  SweepOptions o;
  o.baseHeight = 1.5;
  const std::vector<Path> sections = {sweepTent(1)};
  const ComponentRef c = newSweepComponent(*r, rail1, rail2, sections, o, "Sweep 7");
  EXPECT_EQ(c->id, 7);
  EXPECT_EQ(r->nextId, 8);
  EXPECT_EQ(c->kind, "sweep");
  // The component's own base stays 0 although the option is 1.5; the base is found in the heights
  // themselves.
  EXPECT_EQ(c->baseHeight, 0);
  test::expectFieldOnLattice(*c, {2, 3}, 0.5);
  std::size_t lowest = 0;
  for (std::size_t i = 0; i < c->mask.size(); ++i) {
    // Uncovered cells are left out, as the base is checked for the swept surface alone.
    if (c->mask[i] == 0) continue;
    EXPECT_GE(c->field->data[i], 1.5f);
    if (c->field->data[i] < 1.5f + 0.5f) ++lowest;  // the cells along the rails
  }
  EXPECT_GT(lowest, 0u);
  std::vector<std::string> keys;
  for (const auto& [key, value] : c->params.get().items()) keys.push_back(key);
  // The keys are compared as a list, so their order is fixed as well as their names.
  EXPECT_EQ(keys, (std::vector<std::string>{"scaleWithWidth", "sharpCorners", "baseHeight", "rails",
                                            "section"}));
  EXPECT_EQ(c->params.get()["rails"].size(), 2u);

  // Only flat-width sections: the empty field at the relief origin.
  const std::vector<Path> upright = {test::builderPolyline({{1, 0}, {1, 4}}, false)};
  const ComponentRef empty = newSweepComponent(*r, rail1, rail2, upright, o, "Sweep 8");
  EXPECT_EQ(empty->id, 8);
  EXPECT_EQ(empty->field->w * empty->field->h, 1);
  EXPECT_EQ(empty->mask, std::vector<std::uint8_t>{0});
  EXPECT_EQ(empty->field->ox, 2);
  EXPECT_EQ(empty->field->oy, 3);
  // The base of 1.5 is not added to the empty field, although the call still uses up an id.
  EXPECT_EQ(empty->field->data[0], 0);
}

}  // namespace
}  // namespace torlen
