// Oracles: a brute-force stamp that looks at every cell of the grid (the same float32 rule at every
// cell within the profile's reach), and the exact lowest tool surface over a sloped move
// (support/stock_reference.h, golden section on the tool's own shape).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "base/constants.h"
#include "geometry/polygon/polygon.h"
#include "support/error_text.h"
#include "support/stock_reference.h"
#include "toolpaths/stock/stock_fixtures.h"
#include "toolpaths/stock/stock_steps.h"
#include "tools/tool_shape.h"

namespace torlen {
namespace {

constexpr double kStep = 0.005;

HeightGridRef stockGrid(std::int64_t w, std::int64_t h, double cell, float fill) {
  return newHeightGrid(w, h, {-4, 3}, cell, fill);
}

// The highest cell of each 8 x 8 block, NaN passed over.
std::vector<float> blockMaxima(const HeightGrid& g) {
  std::int64_t bx = (g.w + 7) / 8, by = (g.h + 7) / 8;
  std::vector<float> out(static_cast<std::size_t>(bx * by), -kInf);
  for (std::int64_t j = 0; j < g.h; ++j)
    for (std::int64_t i = 0; i < g.w; ++i) {
      float& m = out[static_cast<std::size_t>((j / 8) * bx + i / 8)];
      m = std::max(m, g.data[static_cast<std::size_t>(j * g.w + i)]);
    }
  return out;
}

void expectBlocksHold(const StockModel& m, const char* what) {
  std::vector<float> want = blockMaxima(*m.grid);
  for (std::size_t b = 0; b < want.size(); ++b) {
    EXPECT_GE(m.blockMax[b], want[b]) << what << " block " << b;
    if (!m.dirty[b]) {
      EXPECT_EQ(m.blockMax[b], want[b]) << what << " clean block " << b;
    }
  }
}

// The first cell where two grids differ, for a readable failure.
testing::AssertionResult sameCells(const HeightGrid& ours, const HeightGrid& want) {
  for (std::size_t i = 0; i < want.data.size(); ++i) {
    if (ours.data[i] != want.data[i] && !(std::isnan(ours.data[i]) && std::isnan(want.data[i])))
      return testing::AssertionFailure() << "cell " << i % want.w << ", " << i / want.w << ": "
                                         << ours.data[i] << " against " << want.data[i];
  }
  return testing::AssertionSuccess();
}

TEST(StockModel, MovesEqualTheBruteForceStampBitForBit) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> x(-8, 30), y(-1, 37), z(-4, 0.5), len(0, 12),
      turn(0, kTwoPi);
  std::vector<test::StockTool> tools = test::stockTools();
  tools.push_back({"hollow", nullptr});
  for (const test::StockTool& t : tools) {
    HeightGridRef grid = stockGrid(96, 144, 0.25, 0);
    HeightGrid want = *grid;
    std::vector<double> profile = t.tool ? toolProfile(*t.tool, kStep) : test::hollowProfile(kStep);
    StockModel m = newStockModel(grid, profile, kStep);
    EXPECT_EQ(m.monotone, t.tool != nullptr) << t.what;
    // 10,000 moves over the tools, one in three sloped, some ending beyond the grid and some of
    // no length.
    for (int batch = 0; batch < 5; ++batch) {
      for (int i = 0; i < 250; ++i) {
        Vec3 a{x(rng), y(rng), z(rng)};
        double l = i % 17 == 0 ? 0 : len(rng), angle = turn(rng);
        Vec3 b{a.x + l * std::cos(angle), a.y + l * std::sin(angle), i % 3 ? a.z : z(rng)};
        stampSegment(m, a, b);
        test::bruteStamp(want, profile, kStep, a, b);
        // A query now and then refreshes some of the blocks the moves made dirty.
        if (i % 5 == 0) stockMaxInRect(m, {a.x, a.y}, {b.x, b.y});
      }
      ASSERT_TRUE(sameCells(*grid, want)) << t.what << " batch " << batch;
      expectBlocksHold(m, t.what);
    }
  }
  // Far from the origin the coordinates round coarsely; the passes over cells still may not
  // change a single one.
  const Vec2 far{2e6, -3e6};
  const std::vector<double> profile =
      toolProfile(*test::stockShapedTool(tkBallNose, 6, 90, 0, 0), kStep);
  HeightGridRef grid = newHeightGrid(96, 144, Vec2{-4, 3} + far, 0.25, 0);
  HeightGrid want = *grid;
  StockModel m = newStockModel(grid, profile, kStep);
  for (int i = 0; i < 600; ++i) {
    Vec3 a{x(rng) + far.x, y(rng) + far.y, z(rng)};
    double l = len(rng), angle = turn(rng);
    Vec3 b{a.x + l * std::cos(angle), a.y + l * std::sin(angle), z(rng)};
    stampSegment(m, a, b);
    test::bruteStamp(want, profile, kStep, a, b);
  }
  EXPECT_TRUE(sameCells(*grid, want)) << "far from the origin";
}

TEST(StockModel, SlopedMovesNeverCutBelowTheToolAndStayCloseToIt) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> x(2, 20), y(5, 30), z(-3, 0.5), len(0.3, 10),
      turn(0, kTwoPi), drop(-3, 3);
  const double cell = 0.25;
  for (const test::StockTool& t : test::stockTools()) {
    if (std::string(t.what).find("form") != std::string::npos) continue;  // not convex
    const Tool& tool = *t.tool;
    const double R = toolRadius(tool);
    std::vector<double> profile = toolProfile(tool, kStep);
    // The least radius the samples reach for certain, and how much the surface rises over half a
    // cell and a profile step within it.
    const double inner = R - cell / 2 - 2 * kStep;
    double rise = 0;
    for (double r = 0; r <= inner; r += 0.01)
      rise = std::max(rise, toolHeightAt(tool, r + cell / 2 + kStep) - toolHeightAt(tool, r));
    for (int i = 0; i < 40; ++i) {
      HeightGridRef grid = stockGrid(120, 160, cell, 0.5f);
      StockModel m = newStockModel(grid, profile, kStep);
      HeightGrid discs = *grid;
      double l = len(rng), angle = turn(rng);
      Vec3 a{x(rng), y(rng), z(rng)};
      Vec3 b{a.x + l * std::cos(angle), a.y + l * std::sin(angle), a.z + drop(rng)};
      stampSegment(m, a, b);
      test::bruteStampDiscs(discs, profile, kStep, a, b);
      ASSERT_TRUE(sameCells(*grid, discs)) << t.what << " move " << i;
      test::ReferenceSegment seg{a.x, a.y, a.z, b.x, b.y, b.z};
      const double slope = std::abs(b.z - a.z) / length(b - a);
      for (std::int64_t j = 0; j < grid->h; ++j) {
        for (std::int64_t c = 0; c < grid->w; ++c) {
          double px = grid->ox + (c + 0.5) * cell, py = grid->oy + (j + 0.5) * cell;
          float ours = grid->data[static_cast<std::size_t>(j * grid->w + c)];
          double exact = std::min(0.5, test::referenceLowest(tool, R, seg, px, py));
          ASSERT_GE(ours, static_cast<float>(exact) - 1e-5) << t.what << " over-cut at " << px;
          // Where a whole stretch of samples reaches, no higher than the tool a little narrower.
          double dmin = distToSegment({a.x, a.y}, {b.x, b.y}, {px, py});
          if (dmin > std::sqrt(inner * inner - cell * cell / 16) - 1e-6) continue;
          double narrow = test::referenceLowest(tool, inner, seg, px, py);
          EXPECT_LE(ours, narrow + rise + slope * cell / 2 + 1e-5) << t.what << " at " << px;
        }
      }
    }
  }
}

TEST(StockModel, EdgeCases) {
  const ToolPtr ball = test::stockShapedTool(tkBallNose, 6, 90, 0, 0);
  const std::vector<double> profile = toolProfile(*ball, kStep);

  // A grid of no cells: no material anywhere, and stamping changes nothing.
  auto empty = std::make_shared<HeightGrid>();
  StockModel none = newStockModel(empty, profile, kStep);
  EXPECT_EQ(stockMaxInRect(none, {-1e9, -1e9}, {1e9, 1e9}), -kInf);
  stampSegment(none, {0, 0, -5}, {10, 0, -5});
  EXPECT_TRUE(empty->data.empty());

  // A move whose lowest tip is at or above the highest material near it touches nothing, flags
  // included.
  HeightGridRef grid = stockGrid(40, 40, 0.25, 0);
  (*grid).data[5 * 40 + 5] = 1;
  StockModel m = newStockModel(grid, profile, kStep);
  HeightGrid before = *grid;
  stampSegment(m, {-4, 4, 1}, {6, 12, 1.5});
  EXPECT_TRUE(sameCells(*grid, before));
  EXPECT_EQ(std::count(m.dirty.begin(), m.dirty.end(), 1), 0);

  // Lowering the cell that held its block's maximum marks the block dirty, lowering another
  // does not; the next query reads the new maximum.
  ToolPtr small = test::stockShapedTool(tkBallNose, 1, 90, 0, 0);
  HeightGridRef blocks = stockGrid(16, 16, 0.25, 0);
  blocks->data[5 * 16 + 5] = 1;
  StockModel bm = newStockModel(blocks, toolProfile(*small, kStep), kStep);
  auto centre = [&](int i, int j) {
    return Vec3{blocks->ox + (i + 0.5) * 0.25, blocks->oy + (j + 0.5) * 0.25, 0};
  };
  Vec3 other = centre(1, 1), peak = centre(5, 5);
  stampSegment(bm, {other.x, other.y, -0.2}, {other.x, other.y, -0.2});
  EXPECT_EQ(blocks->data[1 * 16 + 1], -0.2f);
  EXPECT_EQ(bm.dirty[0], 0);
  stampSegment(bm, {peak.x, peak.y, 0.5}, {peak.x, peak.y, 0.5});
  EXPECT_EQ(blocks->data[5 * 16 + 5], 0.5f);
  EXPECT_EQ(bm.dirty[0], 1);
  EXPECT_EQ(stockMaxInRect(bm, {peak.x, peak.y}, {peak.x, peak.y}), 0.5);
  EXPECT_EQ(bm.dirty[0], 0);

  // A level move of no length stamps a disc by the cell rule.
  HeightGridRef flat = stockGrid(48, 48, 0.25, 0);
  StockModel disc = newStockModel(flat, profile, kStep);
  HeightGrid want = *flat;
  stampSegment(disc, {2, 9, -1}, {2, 9, -1});
  test::bruteStampDisc(want, profile, kStep, {2, 9, -1});
  EXPECT_TRUE(sameCells(*flat, want));

  // A profile whose last entries are infinite never lowers a cell at those radii.
  std::vector<double> tail = profile;
  for (std::size_t k = tail.size() / 2; k < tail.size(); ++k) tail[k] = kInf;
  HeightGridRef cut = stockGrid(48, 48, 0.25, 0);
  StockModel short_ = newStockModel(cut, tail, kStep);
  stampSegment(short_, {2, 9, -1}, {8, 9, -1});
  for (std::int64_t j = 0; j < 48; ++j)
    for (std::int64_t i = 0; i < 48; ++i) {
      double px = cut->ox + (i + 0.5) * 0.25, py = cut->oy + (j + 0.5) * 0.25;
      if (distToSegment({2, 9}, {8, 9}, {px, py}) > 1.5 + 1e-9) {
        EXPECT_EQ(cut->data[static_cast<std::size_t>(j * 48 + i)], 0.0f) << px << " " << py;
      }
    }

  // A long move almost wholly off the grid stamps what its whole walk would.
  for (Vec3 b : {Vec3{5000, 12, -1}, Vec3{5000, 12, -2}}) {
    HeightGridRef far = stockGrid(48, 48, 0.25, 0);
    StockModel fm = newStockModel(far, profile, kStep);
    HeightGrid wantFar = *far;
    stampSegment(fm, {-3, 9, -1}, b);
    test::bruteStamp(wantFar, profile, kStep, {-3, 9, -1}, b);
    EXPECT_TRUE(sameCells(*far, wantFar)) << b.z;
  }

  // Points that are not numbers stamp nothing.
  HeightGridRef nan = stockGrid(16, 16, 0.25, 0);
  StockModel nm = newStockModel(nan, profile, kStep);
  stampSegment(nm, {0, 5, kNaN}, {2, 5, -1});
  stampSegment(nm, {0, 5, -1}, {kInf, 5, -1});
  EXPECT_EQ(std::count(nan->data.begin(), nan->data.end(), 0.0f), 256);
}

TEST(StockModel, ProfilesAndRings) {
  ToolPtr ball = test::stockShapedTool(tkBallNose, 6, 90, 0, 0);
  std::vector<double> profile = toolProfile(*ball, 0.5);
  ASSERT_EQ(profile.size(), 7u);
  for (std::size_t i = 0; i < profile.size(); ++i)
    EXPECT_EQ(profile[i], toolHeightAt(*ball, i * 0.5)) << i;
  EXPECT_EQ(toolProfile(*test::stockShapedTool(tkEndMill, 0, 90, 0, 0), 0.005).size(), 1u);
  EXPECT_EQ(test::valueErrorOf(
                [] { toolProfile(*test::stockShapedTool(tkEndMill, 1e6, 90, 0, 0), 0.005); }),
            "Stock model: the tool is too wide (1000000.0 mm)");

  std::vector<ToolRing> rings = toolRings(*ball);
  ASSERT_EQ(rings.size(), 16u);
  EXPECT_EQ(rings[0].height, toolHeightAt(*ball, 3));
  EXPECT_NEAR(rings[0].points[4].y, 3, 1e-12);  // 90 degrees
  EXPECT_NEAR(rings[15].points[8].x, -3.0 / 16, 1e-12);
  EXPECT_TRUE(toolRings(*test::stockShapedTool(tkEndMill, 2e-9, 90, 0, 0)).empty());
  // A V-bit with no angle has a surface only across its flat tip: the outer rings are left out.
  ToolPtr flatTip = test::stockShapedTool(tkVBit, 6, 0, 1.5, 0);
  EXPECT_EQ(toolRings(*flatTip).size(), 4u);
}

}  // namespace
}  // namespace torlen
