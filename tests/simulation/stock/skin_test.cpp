// Oracle: numpy's float64 model of the material skins (tests/document/skin_oracle.py) at every
// texel's corner; glslangValidator checks the skin pass's sources.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "document/material.h"
#include "simulation/simulation_gl_test.h"
#include "simulation/stock/stock.h"
#include "simulation/stock/stock_steps.h"
#include "support/skin_oracle.h"
#include "support/test_support.h"

namespace torlen {
namespace {

TEST(SkinSources, GlslangAcceptsTheSkinPass) {
  test::TempDir dir;
  for (const auto& [name, text] :
       {std::pair{"skin.vert", skinVertexSource()}, std::pair{"skin.frag", skinFragmentSource()}}) {
    std::string path = (dir / name).string();
    test::writeFile(path, Bytes(text.begin(), text.end()));
    test::CommandResult r = test::runCommand("glslangValidator " + test::shellQuote(path));
    EXPECT_EQ(r.exitCode, 0) << name << "\n" << r.output;
  }
}

class SkinTest : public test::SimulationGlTest {};

// The texels of a colour target of the sim's grid.
std::vector<std::uint8_t> gridPixels(const StockSimObject& sim, const GpuFramebuffer& f) {
  std::vector<std::uint8_t> px(static_cast<std::size_t>(sim.cols * sim.rows * 4));
  readFramebufferPixels(f, 0, 0, sim.cols, sim.rows, px);
  return px;
}

std::string gridRequest(const StockSimObject& sim, std::uint8_t skin) {
  std::ostringstream line;
  line.precision(17);
  line << test::skinOracleRequest("grid", skin) << " " << sim.cols << " " << sim.rows << " "
       << sim.cell << " " << sim.skinOffset.x << " " << sim.skinOffset.y << "\n";
  return line.str();
}

TEST_F(SkinTest, EverySkinMatchesTheModelAtEveryTexel) {
  // A stock centred on the origin (0.75 mm cells), one at the origin (0.5 mm cells) and patches
  // of it starting before its corner (negative coordinates) and inside it.
  StockSim centred = newStockSim({-150, -75}, 48, 24, -10, 0, 64);
  StockSim plain = newStockSim({0, 0}, 32, 16, -10, 0, 64);
  StockSim before = newStockSimPatch(*plain, {-6.5, -3.25}, 40, 24, 0.5);
  StockSim inside = newStockSimPatch(*plain, {7.5, 2}, 24, 16, 0.5);
  ASSERT_EQ(centred->cell, 0.75);
  ASSERT_EQ(plain->cell, 0.5);
  ASSERT_EQ(before->skinOffset.x, -6.5);
  const StockSim sims[] = {centred, plain, before, inside};
  std::string requests;
  for (int skin = 0; skin < kSkinCount; ++skin)
    for (const StockSim& sim : sims) requests += gridRequest(*sim, static_cast<std::uint8_t>(skin));
  std::vector<double> want = test::runSkinOracle(requests);
  std::size_t k = 0;
  for (int skin = 0; skin < kSkinCount; ++skin)
    for (const StockSim& sim : sims) {
      setSimSkin(*sim, static_cast<std::uint8_t>(skin));
      std::vector<std::uint8_t> got = readSkinPixels(*sim);
      ASSERT_EQ(got.size(), static_cast<std::size_t>(sim->cols * sim->rows * 4));
      int bad = 0;
      for (std::size_t t = 0; t < got.size() / 4; ++t) {
        for (std::size_t c = 0; c < 3; ++c) {
          int expect = static_cast<int>(std::lround(want[k++] * 255));
          if (std::abs(int{got[t * 4 + c]} - expect) > 1 && ++bad <= 3)
            ADD_FAILURE() << skinName(static_cast<std::uint8_t>(skin)) << " texel " << t
                          << " channel " << c << ": " << int{got[t * 4 + c]} << ", the model "
                          << expect << " (cell " << sim->cell << ", offset " << sim->skinOffset.x
                          << ", " << sim->skinOffset.y << ")";
        }
        EXPECT_EQ(got[t * 4 + 3], 255);
      }
    }
  EXPECT_EQ(k, want.size());
}

TEST_F(SkinTest, PatchesRestartsAndMirroredCopies) {
  StockSim sim = newStockSim({-20, 5}, 32, 16, -10, 0, 64);  // 0.5 mm cells, 64 x 32
  setSimSkin(*sim, 14);                                      // granite: flecks on a lattice
  std::vector<std::uint8_t> whole = readSkinPixels(*sim);
  // A patch 10 mm right of the stock's corner shows at its texel 0 what the stock shows there.
  StockSim patch = newStockSimPatch(*sim, {-10, 5}, 24, 20, 0.5);
  // Its own grid, though narrower than the 64 cells a whole stock has at least.
  ASSERT_EQ(patch->cols, 24);
  ASSERT_EQ(patch->rows, 20);
  ASSERT_EQ(patch->cell, 0.5);
  std::vector<std::uint8_t> part = readSkinPixels(*patch);
  for (std::int64_t j = 0; j < 20; ++j)
    for (std::int64_t i = 0; i < 24; ++i)
      for (std::size_t c = 0; c < 4; ++c)
        ASSERT_EQ(part[static_cast<std::size_t>((j * 24 + i) * 4) + c],
                  whole[static_cast<std::size_t>((j * 64 + i + 20) * 4) + c])
            << i << ", " << j;

  // The restart copies the skin into the colour texture.
  restartStockSim(*sim);
  EXPECT_EQ(gridPixels(*sim, sim->simFramebuffer), whole);

  // The same skin again redraws nothing; another frees the skin and its mirrored copy.
  GpuTexture drawn = sim->skinTexture;
  setSimSkin(*sim, 14);
  EXPECT_EQ(sim->skinTexture.get(), drawn.get());
  EXPECT_EQ(simSkinTexture(*sim).get(), drawn.get());

  // Turned over, the top is drawn with the skin mirrored across columns or rows.
  for (bool acrossColumns : {true, false}) {
    sim->flipped = true;
    sim->flipAcrossColumns = acrossColumns;
    GpuTexture mirrored = simSkinTexture(*sim);
    ASSERT_EQ(mirrored.get(), sim->flippedSkinTexture.get());
    EXPECT_EQ(simSkinTexture(*sim).get(), mirrored.get());  // made once per flip state
    std::vector<std::uint8_t> m = gridPixels(*sim, sim->flippedSkinFramebuffer);
    for (std::int64_t j = 0; j < sim->rows; ++j)
      for (std::int64_t i = 0; i < sim->cols; ++i) {
        std::int64_t si = acrossColumns ? sim->cols - 1 - i : i;
        std::int64_t sj = acrossColumns ? j : sim->rows - 1 - j;
        for (std::size_t c = 0; c < 4; ++c)
          ASSERT_EQ(m[static_cast<std::size_t>((j * sim->cols + i) * 4) + c],
                    whole[static_cast<std::size_t>((sj * sim->cols + si) * 4) + c])
              << i << ", " << j << (acrossColumns ? " across columns" : " across rows");
      }
    setSimSkin(*sim, 15);
    EXPECT_FALSE(sim->skinTexture);
    EXPECT_FALSE(sim->flippedSkinTexture);
    EXPECT_FALSE(sim->flippedSkinFramebuffer);
    sim->flipped = false;
    setSimSkin(*sim, 14);
    EXPECT_EQ(readSkinPixels(*sim), whole);
  }
  EXPECT_EQ(sim->skin, 14);

  // A turn the other way, with the skin unchanged, mirrors it the other way.
  sim->flipped = true;
  sim->flipAcrossColumns = true;
  simSkinTexture(*sim);
  sim->flipAcrossColumns = false;
  simSkinTexture(*sim);
  std::vector<std::uint8_t> m = gridPixels(*sim, sim->flippedSkinFramebuffer);
  for (std::int64_t j = 0; j < sim->rows; ++j)
    for (std::int64_t i = 0; i < sim->cols; ++i)
      for (std::size_t c = 0; c < 4; ++c)
        ASSERT_EQ(m[static_cast<std::size_t>((j * sim->cols + i) * 4) + c],
                  whole[static_cast<std::size_t>(((sim->rows - 1 - j) * sim->cols + i) * 4) + c])
            << i << ", " << j;
}

}  // namespace
}  // namespace torlen
