// Oracle: a numpy model of the turn (stock_edit_oracle.py flip) gives the new top, underside and
// colours of a simulated two-sided job cell for cell.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "simulation/stock/stock_edit_fixture.h"

namespace torlen {
namespace {

using test::StockEditTest;

// A pocket 5 mm deep over columns 10 ... 19 of rows 4 ... 9 and a cut through at column 40 of
// a 20 mm stock (bottom 0, top 20) of 64 x 32 cells.
StockSim flipTestStock() {
  StockSim sim = test::editTestStock(64, 32, 0, 20);
  std::vector<float> pocket(10 * 6, 15.0f), through(1, 0.0f);
  writeSimRegion(*sim, 10, 4, 10, 6, pocket, {}, false);
  writeSimRegion(*sim, 40, 20, 1, 1, through, {}, false);
  return sim;
}

TEST_F(StockEditTest, TurningOverKeepsTheUndersideAndTheHoles) {
  StockSim sim = test::editTestStock(64, 32, 0, 20);
  const std::vector<std::uint8_t> skin = readSkinPixels(*sim);
  flipStock(*sim);
  EXPECT_TRUE(sim->flipped);
  for (float h : readSimHeights(*sim)) ASSERT_EQ(h, 20.0f);
  ASSERT_TRUE(sim->undersideHeights);
  for (float h : *sim->undersideHeights) ASSERT_EQ(h, 0.0f);
  // Uncut stock turned over shows the material, mirrored as the stock is.
  std::vector<std::uint8_t> turned = readSimColours(*sim);
  for (std::int64_t i = 0; i < 64 * 32; ++i) {
    auto j = static_cast<std::size_t>(mirrorCellIndex(i, 64, 32, false));
    for (std::size_t c = 0; c < 4; ++c)
      ASSERT_EQ(turned[4 * j + c], skin[4 * static_cast<std::size_t>(i) + c]) << i;
  }

  for (bool acrossColumns : {false, true}) {
    SCOPED_TRACE(acrossColumns ? "across columns" : "across rows");
    StockSim s = flipTestStock();
    s->flipAcrossColumns = acrossColumns;
    std::vector<std::uint8_t> colours = readSimColours(*s);
    flipStock(*s);
    std::vector<float> top = readSimHeights(*s);
    auto at = [&](std::int64_t i) {
      return static_cast<std::size_t>(mirrorCellIndex(i, 64, 32, acrossColumns));
    };
    std::size_t pocket = at(5 * 64 + 12), through = at(20 * 64 + 40);
    EXPECT_EQ((*s->undersideHeights)[pocket], 5.0f);
    EXPECT_EQ(top[pocket], 20.0f);
    EXPECT_EQ(top[through], 0.0f);
    EXPECT_EQ((*s->undersideHeights)[through], 0.0f);
    // A second turn gives the colours back exactly and the heights within float32.
    std::vector<float> before = readSimHeights(*flipTestStock());
    flipStock(*s);
    EXPECT_FALSE(s->flipped);
    EXPECT_EQ(readSimColours(*s), colours);
    std::vector<float> again = readSimHeights(*s);
    for (std::size_t k = 0; k < again.size(); ++k) ASSERT_NEAR(again[k], before[k], 20 * 2.4e-7);
  }
  // Restarting drops the underside.
  restartStockSim(*sim);
  EXPECT_FALSE(sim->undersideHeights);
  EXPECT_FALSE(sim->flipped);
}

TEST_F(StockEditTest, TwoSidedJobTurnsAsNumpyModelsIt) {
  for (bool acrossColumns : {false, true}) {
    SCOPED_TRACE(acrossColumns ? "across columns" : "across rows");
    StockSim sim = test::editTestStock(64, 48, -6, 0);
    Toolpath first, second;
    first.tool = second.tool = test::editTestEndMill(4);
    first.homeX = 8;
    first.homeY = 8;
    first.homeZ = 5;
    addFeed(first, 8, 8, -2, 0);
    addFeed(first, 40, 12, -3, 0);
    addFeed(first, 40, 30, -7, 0);
    queueToolpath(*sim, first, {1, 0, 0});
    std::int64_t flipAt = simMoveCount(*sim);
    second.homeX = 20;
    second.homeY = 40;
    second.homeZ = 5;
    addFeed(second, 20, 40, -4, 0);
    addFeed(second, 55, 20, -1, 0);
    queueToolpath(*sim, second, {0, 0, 1});
    sim->flipAcrossColumns = acrossColumns;
    // The first side, then the flip index set: an advance of 0 segments still turns.
    advanceStockSim(*sim, flipAt);
    std::vector<float> top = readSimHeights(*sim);
    std::vector<std::uint8_t> colours = readSimColours(*sim), skin = readSkinPixels(*sim);
    sim->flipIndex = flipAt;
    EXPECT_EQ(advanceStockSim(*sim, 0), 0);
    EXPECT_TRUE(sim->flipped) << "n = 0 still turns at the flip index";

    Bytes in;
    test::appendRawValues(in, std::vector<double>(top.begin(), top.end()));
    test::appendRawValues(in, std::vector<double>(top.size(), -6.0));
    test::appendRawValues(in, colours);
    test::appendRawValues(in, skin);
    Bytes out =
        test::runStockEditOracle("flip", {"64", "48", "-6", "0", acrossColumns ? "1" : "0"}, in);
    const std::size_t n = top.size();
    std::vector<double> wantTop = test::rawValuesAt<double>(out, 0, n);
    std::vector<double> wantUnder = test::rawValuesAt<double>(out, 8 * n, n);
    std::vector<std::uint8_t> wantColours = test::rawValuesAt<std::uint8_t>(out, 16 * n, 4 * n);
    std::vector<std::uint8_t> wantUnderColours =
        test::rawValuesAt<std::uint8_t>(out, 20 * n, 4 * n);
    std::vector<float> gotTop = readSimHeights(*sim);
    for (std::size_t k = 0; k < n; ++k) {
      ASSERT_NEAR(gotTop[k], wantTop[k], 6 * 2.4e-7) << k;
      ASSERT_NEAR((*sim->undersideHeights)[k], wantUnder[k], 1e-6) << k;
    }
    EXPECT_EQ(readSimColours(*sim), wantColours);
    EXPECT_EQ(*sim->undersideColours, wantUnderColours);
    advanceStockSim(*sim, -1);
    EXPECT_TRUE(sim->flipped) << "one turn per job";
    // Run again from the start, the turn comes within the advance, before the second side.
    std::vector<float> whole = readSimHeights(*sim);
    restartStockSim(*sim);
    EXPECT_FALSE(sim->flipped);
    advanceStockSim(*sim, flipAt - 1);
    EXPECT_FALSE(sim->flipped);
    advanceStockSim(*sim, -1);
    EXPECT_TRUE(sim->flipped);
    EXPECT_EQ(readSimHeights(*sim), whole);
  }
  // flipIndex -1 never turns.
  StockSim never = test::editTestStock(64, 32, -6, 0);
  Toolpath tp;
  tp.tool = test::editTestEndMill(4);
  addFeed(tp, 5, 5, -2, 0);
  addFeed(tp, 50, 20, -2, 0);
  queueToolpath(*never, tp, {1, 1, 0});
  EXPECT_TRUE(noStockFlip(*never));
  advanceStockSim(*never, 1);
  advanceStockSim(*never, -1);
  advanceStockSim(*never, 0);
  EXPECT_FALSE(never->flipped);
  EXPECT_FALSE(never->undersideHeights);
}

TEST_F(StockEditTest, UndersideMapsOfAnySize) {
  StockSim sim = test::editTestStock(64, 64, 0, 20);
  // A 2 x 2 map on a 64 x 64 grid gives each 32 x 32 block one sample.
  std::vector<float> map{1, 2, 3, 4};
  setUndersideHeights(*sim, 2, 2, map);
  ASSERT_TRUE(sim->undersideHeights);
  EXPECT_FALSE(sim->undersideColours);
  for (std::int64_t j = 0; j < 64; ++j)
    for (std::int64_t i = 0; i < 64; ++i)
      ASSERT_EQ((*sim->undersideHeights)[static_cast<std::size_t>(j * 64 + i)],
                map[static_cast<std::size_t>((j / 32) * 2 + i / 32)]);
  std::int64_t generation = sim->undersideGeneration;
  // Short, empty and overflowing maps drop the underside.
  for (std::int64_t w : {std::int64_t{3}, std::int64_t{0}, std::int64_t{1} << 32}) {
    setUndersideHeights(*sim, 2, 2, map);
    setUndersideHeights(*sim, w, w, map);
    EXPECT_FALSE(sim->undersideHeights) << w;
  }
  EXPECT_GT(sim->undersideGeneration, generation);
  EXPECT_EQ(undersideHeightsOrFlat(*sim), std::vector<float>(64 * 64, 0.0f));
  EXPECT_EQ(mirrorCellIndex(0, 8, 8, true), 7);
  EXPECT_EQ(mirrorCellIndex(0, 8, 8, false), 56);
}

}  // namespace
}  // namespace torlen
