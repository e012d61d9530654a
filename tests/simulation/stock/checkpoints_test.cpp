// Seeking back restores a checkpoint and redraws the rest: the result must be bit for bit that
// of a straight run to the same segment.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "base/constants.h"
#include "gpu/gl/gl_steps.h"
#include "simulation/stock/stock_edit_fixture.h"

namespace torlen {
namespace {

using test::StockEditTest;

// n feed moves between seeded points of a 64 x 48 mm stock at depths 0.5 ... 5.5 mm, as
// exactly n segments, in one colour per thousand.
void queueSeededFeeds(StockSimObject& sim, std::int64_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> x(2, 62), y(2, 46), z(-5.5, -0.5);
  auto tool = test::editTestEndMill(3);
  for (std::int64_t done = 0; done < n;) {
    Toolpath tp;
    tp.tool = tool;
    tp.homeX = x(rng);
    tp.homeY = y(rng);
    tp.homeZ = z(rng);
    std::int64_t count = std::min<std::int64_t>(1000, n - done);
    for (std::int64_t k = 0; k < count; ++k) addFeed(tp, x(rng), y(rng), z(rng), 0);
    float shade = static_cast<float>(done / 1000) / 10;
    queueToolpath(sim, tp, {shade, 1 - shade, 0.5f});
    done += count;
  }
}

struct CheckpointBits {
  std::vector<float> depths;
  std::vector<std::uint8_t> colours;
  bool operator==(const CheckpointBits&) const = default;
};

CheckpointBits checkpointBitsOf(StockSimObject& sim) {
  CheckpointBits b;
  b.depths.resize(static_cast<std::size_t>(sim.cols * sim.rows));
  readFramebufferFloats(sim.simFramebuffer, 0, 0, sim.cols, sim.rows, b.depths);
  b.colours = readSimColours(sim);
  return b;
}

std::vector<std::int64_t> checkpointsHeld(const StockSimObject& sim) {
  std::vector<std::int64_t> at;
  for (const SimCheckpoint& c : sim.checkpoints) at.push_back(c.drawnAt);
  return at;
}

TEST_F(StockEditTest, SeekingBackRestoresTheNearestCheckpoint) {
  StockSim sim = test::editTestStock(64, 48, -6, 0);
  queueSeededFeeds(*sim, 10000, 5);
  ASSERT_EQ(simMoveCount(*sim), 10000);
  ASSERT_EQ(sim->maxCheckpoints, 8);
  advanceStockSim(*sim, -1);
  EXPECT_EQ(sim->checkpointInterval, 1112);
  EXPECT_EQ(checkpointsHeld(*sim),
            (std::vector<std::int64_t>{1112, 2224, 3336, 4448, 5560, 6672, 7784, 8896}));
  EXPECT_EQ(freeCheckpointCount(*sim), 0);
  EXPECT_TRUE(isCheckpointFramebuffer(*sim, sim->checkpoints[3].framebuffer));
  EXPECT_FALSE(isCheckpointFramebuffer(*sim, sim->simFramebuffer));

  StockSim straight = test::editTestStock(64, 48, -6, 0);
  queueSeededFeeds(*straight, 10000, 5);
  advanceStockSim(*straight, 5000);
  const CheckpointBits want = checkpointBitsOf(*straight);

  seekStockSim(*sim, 5000, false);
  EXPECT_EQ(sim->drawnCount, 4448);
  EXPECT_EQ(advanceStockSim(*sim, 5000 - sim->drawnCount), 552);
  EXPECT_TRUE(checkpointBitsOf(*sim) == want) << "a seek and 552 segments differ from the run";

  // At the present count: nothing without again, the checkpoint at or before it with again.
  seekStockSim(*sim, 5000, false);
  EXPECT_EQ(sim->drawnCount, 5000);
  seekStockSim(*sim, 5000, true);
  EXPECT_EQ(sim->drawnCount, 4448);
  advanceStockSim(*sim, 552);
  EXPECT_TRUE(checkpointBitsOf(*sim) == want);
  // Forward is the advance's job; before the first checkpoint is a restart.
  seekStockSim(*sim, 9000, false);
  EXPECT_EQ(sim->drawnCount, 5000);
  seekStockSim(*sim, 100, false);
  EXPECT_EQ(sim->drawnCount, 0);
  seekStockSim(*sim, -5, true);
  EXPECT_EQ(sim->drawnCount, 0);

  // A queue change drops them; 64 segments or fewer keep none, and neither does a patch.
  clearSimMoves(*sim);
  EXPECT_TRUE(sim->checkpoints.empty());
  queueSeededFeeds(*sim, 64, 2);
  advanceStockSim(*sim, -1);
  EXPECT_TRUE(sim->checkpoints.empty());
  queueSeededFeeds(*straight, 10, 3);
  EXPECT_TRUE(straight->checkpoints.empty());
  StockSim patch = newStockSimPatch(*straight, {10, 10}, 32, 32, 0.5);
  advanceStockSim(*patch, 100);
  advanceStockSim(*patch, -1);
  EXPECT_TRUE(patch->checkpoints.empty());
  EXPECT_EQ(patch->checkpointInterval, 0);
}

TEST_F(StockEditTest, SeekingAcrossTheTurnRestoresTheUnderside) {
  StockSim sim = test::editTestStock(64, 48, -6, 0);
  queueSeededFeeds(*sim, 3000, 8);
  sim->flipIndex = 1500;
  sim->flipAcrossColumns = true;
  advanceStockSim(*sim, -1);
  ASSERT_TRUE(sim->flipped);
  // Interval 3000 / 9 + 1 = 334: checkpoints at 334 ... 2672, the turn between 1336 and 1670.
  ASSERT_EQ(sim->checkpointInterval, 334);
  auto underside = sim->undersideHeights;
  seekStockSim(*sim, 1400, false);
  EXPECT_EQ(sim->drawnCount, 1336);
  EXPECT_FALSE(sim->flipped);
  EXPECT_FALSE(sim->undersideHeights);
  advanceStockSim(*sim, 1400 - 1336);
  seekStockSim(*sim, 2000, false);
  EXPECT_EQ(sim->drawnCount, 1400) << "forward is the advance's job";
  advanceStockSim(*sim, 2000 - 1400);
  EXPECT_TRUE(sim->flipped);
  CheckpointBits at2000 = checkpointBitsOf(*sim);
  std::vector<float> under2000 = *sim->undersideHeights;
  advanceStockSim(*sim, -1);
  seekStockSim(*sim, 2000, false);
  EXPECT_EQ(sim->drawnCount, 1670);
  EXPECT_TRUE(sim->flipped);
  ASSERT_TRUE(sim->undersideHeights);
  EXPECT_EQ(sim->undersideHeights, underside) << "the checkpoint shares the turn's underside";
  advanceStockSim(*sim, 2000 - 1670);
  EXPECT_TRUE(checkpointBitsOf(*sim) == at2000);
  EXPECT_EQ(*sim->undersideHeights, under2000);
}

TEST_F(StockEditTest, PartialSegmentCutsItsShareOfTheMove) {
  auto tool = test::editTestEndMill(4);
  auto oneMove = [&](double x1) {
    StockSim s = test::editTestStock(64, 32, -6, 0);
    Toolpath tp;
    tp.tool = tool;
    tp.homeX = 12;
    tp.homeY = 16;
    tp.homeZ = -2;
    addFeed(tp, x1, 16, -2, 0);
    queueToolpath(*s, tp, {1, 0, 0});
    return s;
  };
  StockSim sim = oneMove(52);  // 40 mm
  ASSERT_EQ(simMoveCount(*sim), 1);
  drawPartialSegment(*sim, 0, 0.25);
  EXPECT_EQ(sim->drawnCount, 0);
  StockSim tenMm = oneMove(22);
  advanceStockSim(*tenMm, -1);
  EXPECT_EQ(readSimHeights(*sim), readSimHeights(*tenMm)) << "0.25 of 40 mm is the first 10 mm";
  advanceStockSim(*sim, -1);
  StockSim alone = oneMove(52);
  advanceStockSim(*alone, -1);
  EXPECT_TRUE(checkpointBitsOf(*sim) == checkpointBitsOf(*alone));
  // Nothing for indices outside the queue or fractions that are not positive.
  StockSim idle = oneMove(52);
  const CheckpointBits uncut = checkpointBitsOf(*idle);
  for (double f : {0.0, -1.0, kNaN}) drawPartialSegment(*idle, 0, f);
  drawPartialSegment(*idle, 1, 0.5);
  drawPartialSegment(*idle, -1, 0.5);
  EXPECT_TRUE(checkpointBitsOf(*idle) == uncut);
}

// The budget is read once per process: the case forgets it before and after.
TEST_F(StockEditTest, RefusedFirstSlotEndsCheckpointing) {
  gl::forgetGlTextureLimits();
  // A 2048 x 1024 grid: each slot texture is 8 MiB, which the budget checks.
  StockSim sim = newStockSim({0, 0}, 2048, 1024, -6, 0, 2048);
  restartStockSim(*sim);
  queueSeededFeeds(*sim, 200, 4);
  std::int64_t megabytes = gl::glTextureTotal() / 1048576 + 2;
  {
    test::ScopedEnv budget("TORLEN_GL_MEMORY_MB", std::to_string(megabytes));
    gl::forgetGlTextureLimits();
    advanceStockSim(*sim, 50);
  }
  gl::forgetGlTextureLimits();
  EXPECT_TRUE(sim->checkpoints.empty());
  EXPECT_EQ(sim->maxCheckpoints, 0);
  EXPECT_EQ(sim->checkpointInterval, 0);
  advanceStockSim(*sim, -1);
  EXPECT_TRUE(sim->checkpoints.empty()) << "never tried again";
  seekStockSim(*sim, 150, false);
  EXPECT_EQ(sim->drawnCount, 0) << "without checkpoints a seek restarts";
}

}  // namespace
}  // namespace torlen
