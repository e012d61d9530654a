// Oracles: the CPU's float64 reference of material removal (support/stock_reference.h) for the
// heights read back; numpy's bilinear resampling and scipy.ndimage.label with 8-connectivity
// (stock_edit_oracle.py) for loaded height maps and loose pieces.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/constants.h"
#include "base/errors.h"
#include "simulation/stock/offcut.h"
#include "simulation/stock/stock_edit_fixture.h"
#include "support/stock_reference.h"
#include "tools/tool_shape.h"

namespace torlen {
namespace {

using test::StockEditTest;

// Heights of a w x h byte grid: zTop where it is set, zBottom elsewhere.
std::vector<float> readbackSolidHeights(const std::vector<std::uint8_t>& grid, float bottom,
                                        float top) {
  // Any nonzero byte counts as set. Order is kept, so cell k of the grid is cell k of a height map
  // loaded at the same width.
  std::vector<float> h(grid.size());
  for (std::size_t k = 0; k < grid.size(); ++k) h[k] = grid[k] ? top : bottom;
  return h;
}

// Sends the grid as raw bytes to the Python oracle and reads one int32 per cell back. Label 0
// marks an empty cell; cells of one piece share a nonzero label.
std::vector<std::int32_t> readbackScipyLabels(const std::vector<std::uint8_t>& grid, std::int64_t w,
                                              std::int64_t h) {
  Bytes in(grid.begin(), grid.end());
  Bytes out = test::runStockEditOracle("label", {std::to_string(w), std::to_string(h)}, in);
  return test::rawValuesAt<std::int32_t>(out, 0, grid.size());
}

TEST_F(StockEditTest, HeightsReadBackAsTheReferenceCutsThem) {
  StockSim sim = test::editTestStock(64, 48, -6, 0);
  auto tool = test::editTestEndMill(6);
  Toolpath tp;
  tp.tool = tool;
  tp.homeX = 10;
  tp.homeY = 10;
  tp.homeZ = 5;
  addFeed(tp, 10, 10, -2, 0);
  addFeed(tp, 50, 30, -4, 0);
  addFeed(tp, 20, 40, -7, 0);
  queueToolpath(*sim, tp, {1, 0, 0});
  // The reference below cuts every cutting segment of the queue, so the simulator must have
  // finished all of them before its heights are read.
  advanceStockSim(*sim, -1);
  std::vector<float> got = readSimHeights(*sim);
  ASSERT_EQ(got.size(), 64u * 48u);
  std::vector<test::ReferenceSegment> segs;
  // Segments with a below 0.5 are travel and remove nothing. Endpoints come from the simulator's
  // own queue, so the comparison tests the material removal and not how the queue was laid out.
  for (const SimSegment& s : sim->segments)
    if (s.a >= 0.5f) segs.push_back({s.x0, s.y0, s.z0, s.x1, s.y1, s.z1});
  // A cell on the tool's edge may go either way: it is bracketed by a tool 1e-3 mm smaller and
  // one 1e-3 mm larger.
  auto reference = [&](double delta) {
    // Works on a copy, because the toolpath still shares the original tool. The delta applies to
    // each side, so the diameter changes by twice as much: 1e-3 turns 6 into 6.002.
    Tool t = *tool;
    t.diameter += 2 * delta;
    test::ReferenceGrid g{64, 48, 0, 0, 1, std::vector<double>(got.size(), 0.0)};
    test::referenceCut(g, t, toolRadius(t), segs);
    // The last feed goes down to -7, below the stock's bottom at -6. The simulator stops at the
    // bottom, so the reference is limited to it as well.
    for (double& z : g.z) z = std::max(z, -6.0);
    return g.z;
  };
  // A wider tool removes at least as much, so its heights are the lower bound and the narrower
  // tool's are the upper bound.
  std::vector<double> wider = reference(1e-3), narrower = reference(-1e-3);
  int bad = 0, cut = 0;
  for (std::size_t k = 0; k < got.size(); ++k) {
    cut += got[k] < -0.01f;
    // The increment comes after the range test, so bad counts each cell out of range while only
    // the first five are printed. The extra 1e-3 is slack in height, separate from the slack in
    // tool width.
    if ((got[k] < wider[k] - 1e-3 || got[k] > narrower[k] + 1e-3) && ++bad <= 5)
      ADD_FAILURE() << "cell " << k << ": " << got[k] << " not in " << wider[k] << " ... "
                    << narrower[k];
  }
  EXPECT_EQ(bad, 0);
  // With no cutting segments in the queue, stock and reference would both stay flat and agree.
  // Requiring more than 200 cut cells rules out such an empty pass.
  EXPECT_GT(cut, 200);
  // The colours are the cut colour where it cut and the skin elsewhere.
  std::vector<std::uint8_t> colours = readSimColours(*sim), skin = readSkinPixels(*sim);
  for (std::size_t k = 0; k < got.size(); ++k) {
    // Even the narrower tool cuts these cells, so they must show the queue colour {1, 0, 0}, whose
    // red byte is 255. Cells that the wider tool misses must keep their skin; cells between the
    // two bounds are left unchecked.
    if (narrower[k] < -0.01) {
      EXPECT_EQ(colours[4 * k], 255) << k;
    } else if (wider[k] > -1e-6) {
      EXPECT_EQ(colours[4 * k + 1], skin[4 * k + 1]) << k;
    }
  }
}

TEST_F(StockEditTest, WrittenRegionsReadBackAndBadRegionsWriteNothing) {
  StockSim sim = test::editTestStock(64, 32, -6, 0);
  std::mt19937 rng(7);
  // The range passes the stock's -6 to 0 at both ends, so some heights need limiting at the bottom
  // and some at the top.
  std::uniform_real_distribution<float> u(-7, 1);
  const std::int64_t x = 5, y = 3, w = 20, h = 9;
  std::vector<float> heights(w * h);
  std::vector<std::uint8_t> colours(w * h * 4);
  for (float& v : heights) v = u(rng);
  // The cast wraps modulo 256 (k = 37 gives 259, stored as 3). Neighbouring bytes always differ,
  // so a shift by one channel or one cell would show.
  for (std::size_t k = 0; k < colours.size(); ++k) colours[k] = static_cast<std::uint8_t>(k * 7);
  heights[3] = kNaN;  // written as the uncut top
  writeSimRegion(*sim, x, y, w, h, heights, colours, true);
  std::vector<float> got = readSimHeights(*sim);
  std::vector<std::uint8_t> gotColours = readSimColours(*sim);
  for (std::int64_t j = 0; j < h; ++j)
    for (std::int64_t i = 0; i < w; ++i) {
      // k counts within the written rectangle and g within the whole stock. For i = 2, j = 1, k is
      // 1 * 20 + 2 = 22 and g is (3 + 1) * 64 + 5 + 2 = 263.
      auto k = static_cast<std::size_t>(j * w + i),
           g = static_cast<std::size_t>((y + j) * 64 + x + i);
      // The NaN cell needs its own case, since std::clamp would pass NaN through. The tolerance
      // below is about one float epsilon scaled by the 6 mm thickness.
      float want = k == 3 ? 0.0f : std::clamp(heights[k], -6.0f, 0.0f);
      EXPECT_NEAR(got[g], want, 6 * 1.2e-7) << i << ", " << j;
      for (int c = 0; c < 4; ++c) EXPECT_EQ(gotColours[4 * g + c], colours[4 * k + c]);
    }
  EXPECT_EQ(got[0], 0.0f);  // outside the rectangle: uncut

  // 2^32 times 2^32 is 2^64, whose low 64 bits are 0, so a check of the product alone would accept
  // 16 heights as enough.
  const std::int64_t huge = std::int64_t{1} << 32;
  struct Bad {
    std::int64_t x, y, w, h;
    std::size_t heights, colours;
    bool withColours;
  };
  // Each row breaks a single rule and keeps its other sizes consistent. The first has 8 * 2 = 16
  // heights and 64 colour bytes, but its columns end at 60 + 8 = 68 in a stock of 64.
  const Bad bad[] = {
      {60, 0, 8, 2, 16, 64, true},        // past the right edge
      {-1, 0, 2, 2, 4, 16, false},        // before the first column
      {0, 30, 2, 4, 8, 32, false},        // past the last row
      {0, 0, 4, 4, 15, 64, false},        // one height short
      {0, 0, 4, 4, 16, 63, true},         // one colour byte short
      {0, 0, huge, huge, 16, 64, false},  // a size whose product wraps to 0
  };
  for (const Bad& b : bad) {
    std::vector<float> hs(b.heights, -6.0f);
    std::vector<std::uint8_t> cs(b.colours, 9);
    EXPECT_THROW(writeSimRegion(*sim, b.x, b.y, b.w, b.h, hs, cs, b.withColours), ValueError)
        << b.x << " " << b.y << " " << b.w << " " << b.h;
  }
  // Both snapshots date from before the bad calls, so a call that wrote some cells and then threw
  // would be caught here.
  EXPECT_EQ(readSimHeights(*sim), got);
  EXPECT_EQ(readSimColours(*sim), gotColours);
  // Heights only keep the colours.
  std::vector<float> low(4, -6.0f);
  writeSimRegion(*sim, x, y, 2, 2, low, {}, false);
  EXPECT_EQ(readSimHeights(*sim)[static_cast<std::size_t>(y * 64 + x)], -6.0f);
  EXPECT_EQ(readSimColours(*sim), gotColours);
}

TEST_F(StockEditTest, HeightMapsLoadExactlyOrResampledAsNumpy) {
  StockSim sim = test::editTestStock(64, 32, -6, 0);
  const std::vector<std::uint8_t> skin = readSkinPixels(*sim);
  // The same size is exact (these heights have exact depths).
  std::vector<float> same(64 * 32);
  // k % 9 runs from 0 to 8, so the heights step by 0.75 from the top at 0 to the bottom at -6.
  // Both limits are covered and the comparison can be exact.
  for (std::size_t k = 0; k < same.size(); ++k) same[k] = -0.75f * static_cast<float>(k % 9);
  loadHeightMap(*sim, 64, 32, same, {});
  EXPECT_EQ(readSimHeights(*sim), same);
  EXPECT_EQ(readSimColours(*sim), skin) << "no colours given: the present ones stay";

  struct Map {
    std::int64_t w, h;
    bool colours;
  };
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-8, 2);
  // The sizes cover a small map stretched, uneven ratios on the two axes, a map finer than the
  // stock, and a single sample that has no neighbour to blend with.
  for (const Map& m : {Map{4, 4, false}, Map{17, 5, true}, Map{100, 70, true}, Map{1, 1, false}}) {
    SCOPED_TRACE(std::to_string(m.w) + " x " + std::to_string(m.h));
    std::vector<double> map(static_cast<std::size_t>(m.w * m.h));
    for (double& v : map) v = u(rng);
    std::vector<float> heights(map.begin(), map.end());
    // Takes the values back from the floats, so that numpy resamples exactly what the simulator
    // was given and not the doubles before rounding.
    for (std::size_t k = 0; k < map.size(); ++k) map[k] = heights[k];
    std::vector<std::uint8_t> colours;
    if (m.colours)
      for (std::size_t k = 0; k < map.size() * 4; ++k)
        colours.push_back(static_cast<std::uint8_t>(k * 13 + 1));
    loadHeightMap(*sim, m.w, m.h, heights, colours);
    Bytes in;
    test::appendRawValues(in, map);
    Bytes out = test::runStockEditOracle(
        "bilinear", {std::to_string(m.w), std::to_string(m.h), "64", "32", "-6", "0"}, in);
    std::vector<double> want = test::rawValuesAt<double>(out, 0, 64 * 32);
    std::vector<float> got = readSimHeights(*sim);
    std::vector<std::uint8_t> gotColours = readSimColours(*sim);
    for (std::int64_t j = 0; j < 32; ++j)
      for (std::int64_t i = 0; i < 64; ++i) {
        auto k = static_cast<std::size_t>(j * 64 + i);
        EXPECT_NEAR(got[k], want[k], 6e-6) << i << ", " << j;
        if (!m.colours) continue;
        // Colours are expected from the nearest map cell, not blended. The cell's centre is scaled
        // to the map and cut to an integer: with a width of 17, column 63 gives 63.5 / 64 * 17 =
        // 16.87, so 16. The min keeps the index inside the map.
        auto si = std::min<std::int64_t>(static_cast<std::int64_t>((i + 0.5) / 64 * m.w), m.w - 1);
        auto sj = std::min<std::int64_t>(static_cast<std::int64_t>((j + 0.5) / 32 * m.h), m.h - 1);
        EXPECT_EQ(gotColours[4 * k], colours[static_cast<std::size_t>(4 * (sj * m.w + si))]);
      }
    // A check that needs no oracle: the first cell's centre falls at 0.5 / 64 * 4 = 0.03 map
    // cells, before the first sample's centre at 0.5, so the corner sample holds unblended.
    if (m.w == 4) {
      EXPECT_NEAR(got[0], std::clamp(heights[0], -6.0f, 0.0f), 6e-6);
    }
  }
  // Empty, short and overflowing maps change nothing.
  std::vector<float> before = readSimHeights(*sim);
  std::vector<float> three(3, -1.0f);
  // Four heights are needed and three are given. Unlike writeSimRegion, a bad map is expected to
  // be ignored quietly; an exception here would fail the test.
  loadHeightMap(*sim, 2, 2, three, {});
  loadHeightMap(*sim, 0, 5, three, {});
  loadHeightMap(*sim, std::int64_t{1} << 32, std::int64_t{1} << 32, three, {});
  EXPECT_EQ(readSimHeights(*sim), before);
}

TEST_F(StockEditTest, FloodFillIsScipysPieceOnSeededGrids) {
  for (unsigned seed : {1u, 2u, 3u}) {
    std::mt19937 rng(seed);
    std::bernoulli_distribution solid(0.42);
    const std::int64_t w = 37, h = 23;
    std::vector<std::uint8_t> grid(w * h);
    for (auto& g : grid) g = solid(rng) ? 1 : 0;
    std::vector<std::int32_t> labels = readbackScipyLabels(grid, w, h);
    std::int32_t pieces = *std::max_element(labels.begin(), labels.end());
    // The width of 37 is no multiple of 5, so the starts fall in different columns from row to row
    // and hit both solid and empty cells.
    for (std::int64_t start = 0; start < w * h; start += 5) {
      CellFill f = floodFillCells(grid, w, h, start);
      std::int32_t l = labels[static_cast<std::size_t>(start)];
      std::vector<std::int32_t> want;
      // An empty start has label 0, which is background and not a piece, so nothing is expected
      // from it, not even the other empty cells.
      for (std::size_t k = 0; k < labels.size(); ++k)
        if (l != 0 && labels[k] == l) want.push_back(static_cast<std::int32_t>(k));
      std::vector<std::int32_t> got = f.cells;
      // Checked before the sort, which would lose the fill's own order: the start cell has to come
      // first.
      if (!got.empty()) {
        EXPECT_EQ(got.front(), start);
      }
      std::sort(got.begin(), got.end());
      ASSERT_EQ(got, want) << "seed " << seed << ", start " << start;
      EXPECT_EQ(f.othersRemain, l != 0 && pieces > 1);
    }
  }
  std::vector<std::uint8_t> one{1};
  EXPECT_TRUE(floodFillCells(one, 1, 1, 1).cells.empty());
  EXPECT_TRUE(floodFillCells(one, 1, 1, -1).cells.empty());
  EXPECT_TRUE(floodFillCells(one, 2, 1, 0).cells.empty()) << "a grid shorter than its size";
  // The first two numbers are minima and the last two maxima. Growing the empty box gives exactly
  // 3, 4, 3, 4; the second call then lowers 3 to -1, keeps 4 and 3, and raises 4 to 10.
  CellBox b = growCellBox(growCellBox(emptyCellBox(), 3, 4, 3, 4), -1, 9, 0, 10);
  EXPECT_EQ(b, (CellBox{-1, 4, 3, 10}));
  EXPECT_TRUE(cellBoxEmpty(emptyCellBox()));
}

TEST_F(StockEditTest, LoosePiecesAreScipysComponentUnderThePoint) {
  const std::int64_t cols = 64, rows = 32;
  StockSim sim = test::editTestStock(cols, rows, -6, 0);
  EXPECT_EQ(removeLoosePiece(*sim, {10.5, 10.5}, 3), lpOnlyPiece) << "uncut stock is one piece";

  std::mt19937 rng(11);
  std::bernoulli_distribution solid(0.4);
  std::vector<std::uint8_t> grid(cols * rows);
  for (auto& g : grid) g = solid(rng) ? 1 : 0;
  // Two blocks touching only at a corner are one piece.
  for (std::int64_t j = 20; j < 30; ++j)
    for (std::int64_t i = 40; i < 62; ++i) grid[static_cast<std::size_t>(j * cols + i)] = 0;
  for (std::int64_t j = 21; j < 24; ++j)
    for (std::int64_t i = 41; i < 44; ++i) {
      // The first block covers columns 41 to 43 and rows 21 to 23, the second 44 to 46 and 24 to
      // 26, so only cells (43, 23) and (44, 24) touch. The cleared area around them keeps the
      // random cells away, leaving 2 * 9 = 18 cells.
      grid[static_cast<std::size_t>(j * cols + i)] = 1;
      grid[static_cast<std::size_t>((j + 3) * cols + i + 3)] = 1;
    }
  std::vector<float> heights = readbackSolidHeights(grid, -6, 0);
  std::vector<std::int32_t> labels = readbackScipyLabels(grid, cols, rows);
  struct Pick {
    Vec2 point;
    std::int64_t radius;
  };
  for (const Pick& p :
       {Pick{{41.5, 21.5}, 0}, Pick{{46.5, 26.5}, 1}, Pick{{3.5, 7.5}, 2}, Pick{{30.2, 15.9}, 4}}) {
    // Reloaded for each pick, because the pick before has removed a piece and the labels describe
    // the full grid.
    loadHeightMap(*sim, cols, rows, heights, {});
    // The expected cell: the nearest solid one, rows outer and columns inner.
    auto cx = static_cast<std::int64_t>(std::floor(p.point.x)),
         cy = static_cast<std::int64_t>(std::floor(p.point.y));
    // The window is a square, ranked by squared distance. The strict comparison keeps the first of
    // equals: if the centre is empty and its four neighbours are solid, the one in the
    // lower-numbered row wins.
    std::int64_t found = -1, best = 1 << 30;
    for (std::int64_t y = cy - p.radius; y <= cy + p.radius; ++y)
      for (std::int64_t x = cx - p.radius; x <= cx + p.radius; ++x)
        if (x >= 0 && y >= 0 && x < cols && y < rows && grid[y * cols + x] &&
            (x - cx) * (x - cx) + (y - cy) * (y - cy) < best) {
          best = (x - cx) * (x - cx) + (y - cy) * (y - cy);
          found = y * cols + x;
        }
    ASSERT_GE(found, 0);
    std::int32_t l = labels[static_cast<std::size_t>(found)];
    EXPECT_EQ(removeLoosePiece(*sim, p.point, p.radius), lpRemoved);
    std::vector<float> got = readSimHeights(*sim);
    std::int64_t removed = 0;
    for (std::size_t k = 0; k < got.size(); ++k) {
      float want = labels[k] == l ? -6.0f : heights[k];
      removed += labels[k] == l;
      ASSERT_EQ(got[k], want) << "cell " << k;
    }
    if (p.point.x == 41.5) {
      EXPECT_EQ(removed, 18) << "the corner-touching blocks are one piece";
    }
  }
  // Beyond the radius of any material, and points a pick under the pointer can give when it
  // misses.
  loadHeightMap(*sim, cols, rows, std::vector<float>(cols * rows, -6.0f), {});
  // Leaves two single-cell pieces in opposite corners of a stock that is otherwise cut through.
  writeSimRegion(*sim, 0, 0, 1, 1, std::vector<float>{0.0f}, {}, false);
  writeSimRegion(*sim, 63, 31, 1, 1, std::vector<float>{0.0f}, {}, false);
  // NaN, the infinities and values beyond the int64 range of about 9.2e18 have no valid cell
  // index, so they must be turned away before any conversion to one.
  for (Vec2 p : {Vec2{20.5, 20.5}, Vec2{kNaN, 3}, Vec2{3, kInf}, Vec2{-kInf, 0}, Vec2{1e300, 1e300},
                 Vec2{-1e19, 5}})
    EXPECT_EQ(removeLoosePiece(*sim, p, 3), lpNone) << p.x << ", " << p.y;
  // The point is in cell (3, 2), so the corner cell is 3 columns and 2 rows away: inside the
  // square window though about 3.6 cells off. Its removal leaves one piece, which the next call
  // must refuse to lift.
  EXPECT_EQ(removeLoosePiece(*sim, {3.5, 2.5}, 3), lpRemoved);
  EXPECT_EQ(removeLoosePiece(*sim, {62.5, 30.5}, 3), lpOnlyPiece);
}

TEST_F(StockEditTest, ProfileCutFreesADiscThatLiftsOut) {
  const std::int64_t cols = 64, rows = 64;
  StockSim sim = test::editTestStock(cols, rows, -6, 0);
  Toolpath tp;
  tp.tool = test::editTestEndMill(3);
  tp.homeX = 44;
  tp.homeY = 32;
  tp.homeZ = 5;
  addFeed(tp, 44, 32, -7, 0);
  // The 96 chords end at k = 96, a full turn, back where the plunge went in. The slot must close
  // and go below the bottom at -6, or the disc would stay joined to the sheet.
  for (int k = 1; k <= 96; ++k) {
    double a = kTwoPi * k / 96;
    addFeed(tp, 32 + 12 * std::cos(a), 32 + 12 * std::sin(a), -7, 0);
  }
  queueToolpath(*sim, tp, {0, 1, 0});
  advanceStockSim(*sim, -1);
  std::vector<float> before = readSimHeights(*sim);
  std::vector<std::uint8_t> grid(before.size());
  // The margin of 1e-5 keeps a rounded bottom height from counting as material.
  for (std::size_t k = 0; k < grid.size(); ++k) grid[k] = before[k] > -6 + 1e-5 ? 1 : 0;
  std::vector<std::int32_t> labels = readbackScipyLabels(grid, cols, rows);
  ASSERT_EQ(*std::max_element(labels.begin(), labels.end()), 2) << "the cut frees one disc";
  std::int32_t disc = labels[32 * cols + 32];
  // Turned over first, the disc leaves the underside too (mirrored across rows).
  StockSim turned = test::editTestStock(cols, rows, -6, 0);
  queueToolpath(*turned, tp, {0, 1, 0});
  advanceStockSim(*turned, -1);
  flipStock(*turned);
  const std::vector<float> turnedTop = readSimHeights(*turned);
  // A copy, since lifting the disc changes the underside in place and the old values are needed
  // for the cells outside it.
  const std::vector<float> turnedUnder = *turned->undersideHeights;
  EXPECT_EQ(removeLoosePiece(*sim, {32.2, 32.7}, 2), lpRemoved);
  std::vector<float> got = readSimHeights(*sim);
  for (std::size_t k = 0; k < got.size(); ++k)
    ASSERT_EQ(got[k], labels[k] == disc ? -6.0f : before[k]) << k;
  const std::vector<float> got0 = got;
  // The flip reverses the rows, so the pick moves to the other side of the middle; (32.2, 30.3)
  // still lies well inside the disc.
  EXPECT_EQ(removeLoosePiece(*turned, {32.2, 63 - 32.7}, 2), lpRemoved);
  got = readSimHeights(*turned);
  for (std::int64_t k = 0; k < cols * rows; ++k) {
    // The labels belong to the stock before turning, so k is looked up there and m is the same
    // cell after the flip. Top and underside must both be at the bottom height in the disc and
    // unchanged elsewhere.
    auto m = static_cast<std::size_t>(mirrorCellIndex(k, cols, rows, false));
    bool inDisc = labels[static_cast<std::size_t>(k)] == disc;
    ASSERT_EQ(got[m], inDisc ? -6.0f : turnedTop[m]) << k;
    ASSERT_EQ((*turned->undersideHeights)[m], inDisc ? -6.0f : turnedUnder[m]) << k;
  }
  // The 3D view's double click: the lifted disc leaves nothing near its centre, and the sheet
  // is now the last piece.
  EXPECT_EQ(removeOffcut(*sim, {32.2, 32.7}, 2), lpNone);
  EXPECT_EQ(removeOffcut(*sim, {2.5, 2.5}, 3), lpOnlyPiece);
  EXPECT_EQ(readSimHeights(*sim), got0) << "nothing changes for a last piece";
}

}  // namespace
}  // namespace torlen
