// The level-of-detail rules: distance levels, tolerance codes, the error rule on a filled
// blockInfo, edge levels and fans, and the culling of tiles out of view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "base/constants.h"
#include "gpu/gl/gl_types.h"
#include "simulation/heightfield/heightfield.h"
#include "simulation/heightfield/heightfield_steps.h"
#include "simulation/simulation_gl_test.h"

namespace torlen {
namespace {

TEST(HeightFieldLevels, DistanceLevelsAndToleranceCodes) {
  // The level is the largest one whose step of 2^level cells still fits the wanted spacing: 1 /
  // 0.2 = 5 has room for 4 cells, level 2, and 1 / 0.125 = 8 gives level 3.
  EXPECT_EQ(levelForSpacing(1.0, 1.0), 0);
  EXPECT_EQ(levelForSpacing(0.5, 1.0), 1);
  EXPECT_EQ(levelForSpacing(0.2, 1.0), 2);
  EXPECT_EQ(levelForSpacing(0.125, 1.0), 3);
  EXPECT_EQ(levelForSpacing(1.0, 4.0), 2);  // dist 4 at a cell a pixel apart
  struct Code {
    double mm;
    int code;
  };
  // Codes rise by 8 for each doubling above 1e-5, which has code 1: 2e-5 gives 9, and 1e-4 gives 1
  // + 8 * log2(10) = 27.6, cut to 27. Smaller, negative and NaN tolerances give 0; very large and
  // infinite ones stop at 254.
  const Code codes[] = {{0, 0},    {9.9e-6, 0}, {1e-5, 1},
                        {2e-5, 9}, {1e-4, 27},  {1e30, 254},
                        {kNaN, 0}, {-1, 0},     {std::numeric_limits<double>::infinity(), 254}};
  for (const Code& c : codes) EXPECT_EQ(toleranceCode(c.mm), c.code) << c.mm;
}

TEST(HeightFieldLevels, ErrorRuleCodes) {
  // Packs a blockInfo word: the error codes of levels 1, 2 and 3 in the three low bytes and the
  // class in the top byte. In the cases, class 0 may be raised, 1 may not, and 255 is stale.
  auto info = [](int e1, int e2, int e3, int cls) {
    return static_cast<std::uint32_t>(e1 | (e2 << 8) | (e3 << 16) | (cls << 24));
  };
  // v is the level by distance, rule turns the error rule on, and t is the tolerance code. In the
  // expected code the low two bits are the level and 0x80 marks a smooth block.
  struct Case {
    std::uint32_t info;
    int v;
    bool rule;
    int t;
    int code;
  };
  // A block goes to the coarsest level whose error is within t. With errors 5, 9, 20 and t = 10
  // that is level 2, hence 0x82. If the result is not coarser than v, the plain distance level
  // stays, without the smooth bit.
  const Case cases[] = {
      {info(0, 0, 0, 0), 0, false, 10, 0},     // without the rule: the distance level
      {info(0, 0, 0, 0), 0, true, 10, 0x83},   // flat: smooth at level 3
      {info(0, 0, 0, 255), 1, true, 10, 1},    // stale: the distance level
      {info(0, 0, 0, 1), 0, true, 10, 0},      // holes and material: never raised
      {info(5, 9, 20, 0), 0, true, 10, 0x82},  // level 2 within the tolerance
      {info(5, 20, 20, 0), 0, true, 10, 0x81},
      {info(5, 20, 20, 0), 1, true, 10, 1},  // not coarser than the distance level
      {info(11, 20, 20, 0), 0, true, 10, 0},
      {info(11, 20, 20, 0), 2, true, 10, 2},
      {info(0, 0, 0, 0), 3, true, 10, 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(blockLevelCode(c.info, c.v, c.rule, c.t), c.code)
        << std::hex << c.info << " v " << c.v;

  // A block raised to level 1 beside a plain level-0 block goes to 0x80; 0x80 lowers no other.
  std::vector<std::uint8_t> codes = {0x81, 0x00, 0x81, 0x81, 0x81, 0x83};
  // The codes form rows of three: 81 00 81 over 81 81 83. Blocks 0, 2 and 4 touch the plain block
  // and go down to 0x80. Block 3 touches only 0 and 4, which are smooth, and keeps its level.
  lowerRaisedBlocks(codes, 3, 2);
  EXPECT_EQ(codes, (std::vector<std::uint8_t>{0x80, 0x00, 0x80, 0x81, 0x80, 0x83}));
}

class HeightFieldLodTest : public test::SimulationRendererTest {};

TEST_F(HeightFieldLodTest, SmoothBlockBesidePlainOneIsAFan) {
  // A block spans 8 cells and shares its border samples with the next one, so 17 samples make (17
  // - 1) / 8 = 2 blocks and 9 make 1.
  HeightFieldSurface s = newHeightFieldSurface(17, 9, {0, 0}, 1);  // two blocks side by side
  ASSERT_EQ(s->blocksX, 2);
  ASSERT_EQ(s->blocksY, 1);
  // Visibility and levels are normally worked out by prepareSurface. Setting them by hand tests
  // collectInstances alone.
  s->tileVisible.assign(s->tileVisible.size(), 1);
  s->blockLevel = {0x00, 0x83};
  SurfaceStats stats;
  // The smallest spacing is found by taking minima, so it has to start at the largest value.
  stats.finestSpacing = std::numeric_limits<std::int64_t>::max();
  collectInstances(*s, stats);
  // Block 1 is smooth at level 3, but its left edge must follow the plain block at level 0. An
  // edge finer than the block itself makes it a fan.
  ASSERT_EQ(s->fanRuns[0].count, 1);  // fan of spacing 1
  std::uint64_t fan = s->instances[static_cast<std::size_t>(s->fanRuns[0].start)];
  // In an instance word, bits 0 to 15 hold the block's x, 16 to 31 its y, 32 to 39 the four edge
  // levels with two bits each (left, right, lower, upper), and bit 48 the smooth mark.
  EXPECT_EQ(fan & 0xFFFF, 1u);
  EXPECT_EQ((fan >> 32) & 0xFF, 0u | (3u << 2) | (3u << 4) | (3u << 6));  // left edge level 0
  EXPECT_EQ(fan >> 48, 1u);
  ASSERT_EQ(s->levelRuns[0].count, 1);
  EXPECT_EQ(s->instances[static_cast<std::size_t>(s->levelRuns[0].start)] & 0xFFFF, 0u);
  // The fan has 4 * 8 + 2 = 34 vertices, the plain block 9 * 9 = 81. The fan's triangles are 8 on
  // the fine left edge and 1 on each other edge; the plain block has 2 * 8 * 8 = 128.
  EXPECT_EQ(stats.vertices, 34 + 81);
  EXPECT_EQ(stats.triangles, (8 + 1 + 1 + 1) + 128);
  EXPECT_EQ(stats.finestLevel, 0);
  EXPECT_EQ(stats.smoothInstances, 1);
  EXPECT_EQ(stats.finestSpacing, 1);
  // The coarsest spacing goes by the block's own level, 1 << 3, even though it is drawn as a fan
  // of spacing 1.
  EXPECT_EQ(stats.coarsestSpacing, 8);
  // Side lists at each block's own level: lower, right, upper, left; the runs in list order.
  EXPECT_EQ(s->sideRuns[0].count, 1);
  // A side run is found at side * 4 + level. Block 0 at level 0 lies on the lower, upper and left
  // sides, block 1 at level 3 on the lower, right and upper ones. With the two block words, these
  // six make the 8 instances.
  EXPECT_EQ(s->sideRuns[3].count, 1);
  EXPECT_EQ(s->sideRuns[4 + 3].count, 1);
  EXPECT_EQ(s->sideRuns[8 + 0].count, 1);
  EXPECT_EQ(s->sideRuns[8 + 3].count, 1);
  EXPECT_EQ(s->sideRuns[12 + 0].count, 1);
  EXPECT_EQ(s->instances[static_cast<std::size_t>(s->sideRuns[8 + 3].start)] & 0xFFFF, 1u);
  EXPECT_EQ(s->instances.size(), 8u);
  // The runs must lie one after the other in the instance list without gaps: levels, then fans,
  // then sides. An empty run still carries the start of the next one.
  std::int64_t next = 0;
  std::vector<const BlockRun*> runs;
  for (const BlockRun& r : s->levelRuns) runs.push_back(&r);
  for (const BlockRun& r : s->fanRuns) runs.push_back(&r);
  for (const BlockRun& r : s->sideRuns) runs.push_back(&r);
  for (const BlockRun* r : runs) {
    EXPECT_EQ(r->start, next);
    next += r->count;
  }
  releaseSurfaceGpu(*s);
}

// The lists written out one by one as the rule says, for random codes over several tiles with
// some of them out of view.
TEST_F(HeightFieldLodTest, InstanceListsFollowTheRuleOnRandomCodes) {
  // This gives 38 by 26 blocks in tiles of 16 by 16, so the last tile of each row and column is
  // only partly filled.
  HeightFieldSurface s = newHeightFieldSurface(301, 203, {0, 0}, 1);
  ASSERT_EQ(s->tilesX, 3);
  ASSERT_EQ(s->tilesY, 2);
  std::mt19937 rng(108);
  const std::uint8_t kCodes[] = {0, 1, 2, 3, 0x80, 0x81, 0x82, 0x83};
  for (int round = 0; round < 20; ++round) {
    for (std::uint8_t& c : s->blockLevel) c = kCodes[rng() % 8];
    // The first round shows all tiles; later ones hide about a third of them.
    for (std::uint8_t& v : s->tileVisible) v = round == 0 || rng() % 3 != 0;
    const std::int64_t bw = s->blocksX, bh = s->blocksY;
    auto code = [&](std::int64_t x, std::int64_t y) {
      return s->blockLevel[static_cast<std::size_t>(y * bw + x)];
    };
    // The level of the edge between block a and its neighbour at (x, y). On the grid's border a
    // keeps its own. A smooth and a plain block use the plain one's level, two of a kind the
    // coarser: 0x83 beside 0x01 gives 1, 0 beside 2 gives 2. Both blocks reach the same answer, so
    // their shared edge matches.
    auto edge = [&](std::uint8_t a, std::int64_t x, std::int64_t y) {
      if (x < 0 || y < 0 || x >= bw || y >= bh) return a & 3;
      std::uint8_t b = code(x, y);
      if ((a >> 7) != (b >> 7)) return (a >> 7) ? (b & 3) : (a & 3);
      return std::max(a & 3, b & 3);
    };
    // Lists 0 to 3 are whole blocks by level, 4 to 6 fans with a finest edge of level 0 to 2, and
    // 7 to 22 the four sides with four levels each. A fan of level 3 cannot occur, because its
    // edge must be finer than the block.
    std::vector<std::vector<std::uint64_t>> lists(23);
    SurfaceStats want;
    want.finestSpacing = std::numeric_limits<std::int64_t>::max();
    want.finestLevel = 3;
    for (std::int64_t ty = 0; ty < s->tilesY; ++ty)
      for (std::int64_t tx = 0; tx < s->tilesX; ++tx) {
        if (!s->tileVisible[static_cast<std::size_t>(ty * s->tilesX + tx)]) continue;
        CellRect r = tileCellRect(*s, tx, ty);
        // The order of the walk matters, tile by tile and then row by row within a tile, since the
        // lists are compared word for word. y1 and x1 are exclusive, hence the - 1.
        for (std::int64_t by = r.y0 / 8; by <= std::min(bh - 1, (r.y1 - 1) / 8); ++by)
          for (std::int64_t bx = r.x0 / 8; bx <= std::min(bw - 1, (r.x1 - 1) / 8); ++bx) {
            std::uint8_t a = code(bx, by);
            int l = a & 3, sm = a >> 7;
            int e[4] = {edge(a, bx - 1, by), edge(a, bx + 1, by), edge(a, bx, by - 1),
                        edge(a, bx, by + 1)};
            std::uint64_t word =
                static_cast<std::uint64_t>(bx) | static_cast<std::uint64_t>(by) << 16 |
                static_cast<std::uint64_t>(e[0] | e[1] << 2 | e[2] << 4 | e[3] << 6) << 32 |
                static_cast<std::uint64_t>(sm) << 48;
            ++want.instances;
            want.smoothInstances += sm;
            // Only an edge finer than the block makes a fan. A coarser edge leaves the block in
            // its level's list, with the edge levels in its word.
            int m = std::min({e[0], e[1], e[2], e[3]});
            std::int64_t spacing;
            if (m < l) {
              lists[static_cast<std::size_t>(4 + m)].push_back(word);
              // A fan is sized by its finest edge: for m = 1 that is 4 * 4 + 2 = 18 vertices. The
              // triangles follow each edge's own level.
              want.vertices += 4 * (8 >> m) + 2;
              want.triangles += (8 >> e[0]) + (8 >> e[1]) + (8 >> e[2]) + (8 >> e[3]);
              spacing = 1 << m;
            } else {
              lists[static_cast<std::size_t>(l)].push_back(word);
              // Vertices along one side for steps of 1, 2, 4 and 8 cells: 8 / step + 1. Level 2
              // has 3 * 3 = 9 vertices and 8 triangles.
              const int n[4] = {9, 5, 3, 2};
              want.vertices += n[l] * n[l];
              want.triangles += 2 * (n[l] - 1) * (n[l] - 1);
              spacing = 1 << l;
            }
            want.finestSpacing = std::min(want.finestSpacing, spacing);
            want.coarsestSpacing = std::max<std::int64_t>(want.coarsestSpacing, 1 << l);
            want.finestLevel = std::min<std::int64_t>({want.finestLevel, m, l});
            // A side entry is only the block's position along that side, filed under the block's
            // own level and not its edge level. A corner block enters two sides.
            auto side = [&](int which, std::int64_t x) {
              lists[static_cast<std::size_t>(7 + which * 4 + l)].push_back(
                  static_cast<std::uint64_t>(x));
            };
            if (by == 0) side(0, bx);
            if (bx == bw - 1) side(1, by);
            if (by == bh - 1) side(2, bx);
            if (bx == 0) side(3, by);
          }
      }
    SurfaceStats got;
    got.finestSpacing = std::numeric_limits<std::int64_t>::max();
    collectInstances(*s, got);
    EXPECT_EQ(got.instances, want.instances) << round;
    EXPECT_EQ(got.smoothInstances, want.smoothInstances) << round;
    EXPECT_EQ(got.vertices, want.vertices) << round;
    EXPECT_EQ(got.triangles, want.triangles) << round;
    EXPECT_EQ(got.finestSpacing, want.finestSpacing) << round;
    EXPECT_EQ(got.coarsestSpacing, want.coarsestSpacing) << round;
    EXPECT_EQ(got.finestLevel, want.finestLevel) << round;
    std::vector<const BlockRun*> runs;
    for (const BlockRun& r : s->levelRuns) runs.push_back(&r);
    for (const BlockRun& r : s->fanRuns) runs.push_back(&r);
    for (const BlockRun& r : s->sideRuns) runs.push_back(&r);
    std::vector<std::uint64_t> all;
    for (std::size_t i = 0; i < 23; ++i) {
      // A block list holds its smooth blocks first, each part in block order.
      auto smoothEnd = std::stable_partition(lists[i].begin(), lists[i].end(),
                                             [](std::uint64_t w) { return (w >> 48) != 0; });
      // The side entries have nothing at bit 48 or above, so for their runs the smooth count is 0.
      EXPECT_EQ(runs[i]->smooth, smoothEnd - lists[i].begin()) << round << " list " << i;
      EXPECT_EQ(runs[i]->start, static_cast<std::int64_t>(all.size())) << round << " list " << i;
      EXPECT_EQ(runs[i]->count, static_cast<std::int64_t>(lists[i].size()))
          << round << " list " << i;
      all.insert(all.end(), lists[i].begin(), lists[i].end());
    }
    EXPECT_EQ(s->instances, all) << round;
  }
  releaseSurfaceGpu(*s);
}

TEST_F(HeightFieldLodTest, TilesOutOfViewGiveNoInstances) {
  HeightFieldSurface s = newHeightFieldSurface(300, 300, {0, 0}, 1);
  renderer_->camera.target = {150, 150, 0};
  renderer_->camera.pitch = 0.3;
  setViewSize(*renderer_, 400, 300);
  prepareSurface(*renderer_, *s, nullptr, false, 0, 1, false, 0, true, 0, false, 0, true, nullptr);
  EXPECT_GT(s->stats.instances, 0);
  // 300 cells make 38 blocks and so 3 tiles each way. All 9 are counted here, whether in view or
  // not.
  EXPECT_EQ(s->stats.tiles, 9);

  renderer_->camera.target = {150, -5000, 0};  // the eye looks along +Y away from the grid...
  renderer_->camera.yaw = 3.14159;             // ...after turning round
  renderer_->camera.pitch = 0.01;
  setViewSize(*renderer_, 400, 300);
  prepareSurface(*renderer_, *s, nullptr, false, 0, 1, false, 0, true, 0, false, 0, true, nullptr);
  EXPECT_EQ(s->stats.visibleTiles, 0);
  EXPECT_EQ(s->stats.instances, 0);
  // With no instance the finest spacing is reported as 0 and not as the large starting value of
  // the search.
  EXPECT_EQ(s->stats.finestSpacing, 0);
  EXPECT_EQ(s->stats.finestLevel, 3);
  for (const BlockRun& run : s->levelRuns) EXPECT_EQ(run.count, 0);
  for (const BlockRun& run : s->sideRuns) EXPECT_EQ(run.count, 0);
  releaseSurfaceGpu(*s);
}

// The instance buffer is sent only when the block list changes: a still camera sends nothing
// after its first prepare, a camera that changes the list sends it again.
TEST_F(HeightFieldLodTest, TheSameBlockListIsNotSentAgain) {
  // These are static because the lambda below has to become a plain function pointer and so cannot
  // capture locals.
  static int sent = 0;
  static decltype(gl::glBufferSubData) real = nullptr;
  real = gl::glBufferSubData;
  // Counts the call and passes it on, so the buffer is still filled. The real function is put back
  // at the end of the test, as the pointer is shared with other tests.
  gl::glBufferSubData = [](gl::GLenum target, gl::GLintptr offset, gl::GLsizeiptr size,
                           const void* data) {
    ++sent;
    real(target, offset, size, data);
  };
  HeightFieldSurface s = newHeightFieldSurface(300, 300, {0, 0}, 1);
  renderer_->camera.target = {150, 150, 0};
  renderer_->camera.pitch = 0.3;
  setViewSize(*renderer_, 400, 300);
  // The distance rule alone: the list follows the camera, not the blocks' measurements.
  const auto prepare = [&] {
    sent = 0;
    prepareSurface(*renderer_, *s, nullptr, false, 0, 1, false, 0, true, 0, false, 0, false,
                   nullptr);
    return sent;
  };
  // The first prepare sends the whole list in a single call.
  EXPECT_EQ(prepare(), 1);
  const std::vector<std::uint64_t> first = s->instances;
  EXPECT_EQ(prepare(), 0) << "a still camera";
  renderer_->camera.distance *= 0.25;  // closer: finer blocks, a longer list
  setViewSize(*renderer_, 400, 300);
  EXPECT_EQ(prepare(), 1);
  // Makes sure that moving the camera did change the list; otherwise the upload just counted would
  // not be the one meant here.
  ASSERT_NE(s->instances, first);
  EXPECT_EQ(prepare(), 0);
  gl::glBufferSubData = real;
  releaseSurfaceGpu(*s);
}

TEST_F(HeightFieldLodTest, WithoutLevelOfDetailEveryBlockTakesTheLevel) {
  HeightFieldSurface s = newHeightFieldSurface(260, 40, {0, 0}, 1);
  renderer_->camera.target = {60, 20, 0};
  renderer_->camera.distance = 80;
  renderer_->camera.yaw = 0;
  renderer_->camera.pitch = 1.5;
  setViewSize(*renderer_, 200, 200);
  // Without level of detail the given level is used for all blocks, in culled tiles too. The 7 is
  // held to the coarsest level, 3, whose spacing is 8.
  prepareSurface(*renderer_, *s, nullptr, false, 0, 1, false, 0, false, 7, false, 0, true, nullptr);
  for (std::uint8_t code : s->blockLevel) EXPECT_EQ(code, 3);
  EXPECT_EQ(s->fragShaded, 0);
  // The right-hand tile lies beyond the view and is culled.
  ASSERT_EQ(s->tilesX, 3);
  EXPECT_EQ(s->tileVisible[0], 1);
  // The third tile starts at cell 256, far to the right of the target at x = 60, seen from only 80
  // away.
  EXPECT_EQ(s->tileVisible[2], 0);
  EXPECT_EQ(s->stats.coarsestSpacing, 8);
  releaseSurfaceGpu(*s);
}

TEST_F(HeightFieldLodTest, FlatBlocksNearTheCameraBecomeSmoothOnceMeasured) {
  HeightFieldSurface s = newHeightFieldSurface(1025, 1025, {0, 0}, 1);
  uploadHeights(*s, std::vector<float>(1025 * 1025, 0.0f));
  renderer_->hfOptions.wait = 0;  // never wait for a read
  renderer_->hfOptions.late = 1;  // and look at it first in the next frame
  OrbitCamera& c = renderer_->camera;
  c.target = {512, 512, 0};
  c.yaw = 0;
  c.pitch = std::acos(-1.0) / 2 - 0.001;
  c.distance = 600;  // about a cell per pixel
  setViewSize(*renderer_, 400, 400);
  // Collects the codes of the blocks in visible tiles. It also checks that distance alone gives
  // those tiles at most level 2, so a later level 3 can come only from the measurement.
  auto visibleCodes = [&] {
    std::vector<std::uint8_t> codes;
    for (std::int64_t ty = 0; ty < s->tilesY; ++ty)
      for (std::int64_t tx = 0; tx < s->tilesX; ++tx) {
        if (!s->tileVisible[static_cast<std::size_t>(ty * s->tilesX + tx)]) continue;
        EXPECT_LE(s->tileLevel[static_cast<std::size_t>(ty * s->tilesX + tx)], 2);
        for (std::int64_t by = 16 * ty; by < std::min(s->blocksY, 16 * ty + 16); ++by)
          for (std::int64_t bx = 16 * tx; bx < std::min(s->blocksX, 16 * tx + 16); ++bx)
            codes.push_back(s->blockLevel[static_cast<std::size_t>(by * s->blocksX + bx)]);
      }
    return codes;
  };
  // Before the reads arrive: the distance level, no smooth block.
  prepareSurface(*renderer_, *s, nullptr, false, 0, 1, false, 0, true, 0, false, 0, true, nullptr);
  EXPECT_EQ(s->fragShaded, 1);
  EXPECT_GT(s->stats.visibleStaleBlocks, 0);
  EXPECT_EQ(s->stats.smoothInstances, 0);
  std::vector<std::uint8_t> before = visibleCodes();
  ASSERT_FALSE(before.empty());
  for (std::uint8_t code : before) EXPECT_LT(code, 3);
  // Completes the read started by the first prepare, so the second one finds its result.
  gpuFinish();
  prepareSurface(*renderer_, *s, nullptr, false, 0, 1, false, 0, true, 0, false, 0, true, nullptr);
  EXPECT_EQ(s->stats.visibleStaleBlocks, 0);
  // Flat ground has no error at any level, so the blocks become smooth at level 3.
  for (std::uint8_t code : visibleCodes()) ASSERT_EQ(code, 0x83);
  EXPECT_EQ(s->stats.smoothInstances, s->stats.instances);
  EXPECT_EQ(s->stats.finestSpacing, 8);
  // Each block has 2 * 2 vertices at level 3. A fan would have more, so this also shows that no
  // visible block needed a finer edge.
  EXPECT_EQ(s->stats.vertices, 4 * s->stats.instances);
  releaseSurfaceGpu(*s);

  // With the default wait (4096 stale blocks), the first frame of a new surface waits for its
  // read: 128 x 128 blocks are stale.
  renderer_->hfOptions = HeightFieldOptions{};
  // A new surface has no measurements yet: 128 * 128 = 16384 stale blocks are more than 4096, so
  // this time a single prepare is enough.
  s = newHeightFieldSurface(1025, 1025, {0, 0}, 1);
  uploadHeights(*s, std::vector<float>(1025 * 1025, 0.0f));
  prepareSurface(*renderer_, *s, nullptr, false, 0, 1, false, 0, true, 0, false, 0, true, nullptr);
  for (std::uint8_t code : visibleCodes()) ASSERT_EQ(code, 0x83);
  // The read was waited for and used within the same prepare, so none is left over.
  EXPECT_TRUE(s->pendingReads.empty());
  releaseSurfaceGpu(*s);
}

}  // namespace
}  // namespace torlen
