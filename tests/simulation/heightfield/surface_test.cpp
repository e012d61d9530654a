// The surface record on a real context: counts, uploads and the dirty bookkeeping.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "simulation/heightfield/heightfield.h"
#include "simulation/heightfield/heightfield_steps.h"
#include "simulation/simulation_gl_test.h"

namespace torlen {
namespace {

// Checks the option parser and the strip indices without a GL context, then the surface record on
// one. Those later tests read the record's fields directly after each call. A change to heights
// raises the generation by one, stamps the blocks it touches with that number, sets their top byte
// to 255 and widens the dirty rectangle of their tile. A refused call shows as a generation that
// has not moved. Surfaces that were created are released by hand at the end of their test.
TEST(HeightFieldOptions, ParsesItemsAndSkipsWhatDoesNotParse) {
  struct Case {
    const char* text;
    int frag, ease, late;
    double tol, gap;
    std::int64_t blocks, wait;
  };
  // A rejected value leaves the earlier one: tol=1e-3 survives the later tol=2q, and wait=-3
  // survives wait=1.5, as wait takes whole numbers. Names are case-sensitive, so Frag=0 changes
  // nothing. For late, an equals sign is enough to switch it on, even with false or nothing after
  // it; the bare word does not.
  const Case cases[] = {
      {"", 1, 1, 0, 0.3, 0.0, 2048, 4096},
      {"frag=0, tol = 0.5", 0, 1, 0, 0.5, 0.0, 2048, 4096},
      {"tol=abc", 1, 1, 0, 0.3, 0.0, 2048, 4096},
      {"late", 1, 1, 0, 0.3, 0.0, 2048, 4096},
      {"late=false", 1, 1, 1, 0.3, 0.0, 2048, 4096},
      {"late=", 1, 1, 1, 0.3, 0.0, 2048, 4096},
      {"gap=5=6", 1, 1, 0, 0.3, 0.0, 2048, 4096},
      {"ease=0,Frag=0,tol=0x10,tol=1e-3,tol=2q", 1, 0, 0, 1e-3, 0.0, 2048, 4096},
      {"\tblocks = 17\r\n,wait=-3,wait=1.5,gap=2.5", 1, 1, 0, 0.3, 2.5, 17, -3},
      {"blocks=99999999999999999999", 1, 1, 0, 0.3, 0.0, 2048, 4096},
  };
  for (const Case& c : cases) {
    HeightFieldOptions o = parseHeightFieldOptions(c.text);
    EXPECT_EQ(o.frag, c.frag) << c.text;
    EXPECT_EQ(o.ease, c.ease) << c.text;
    EXPECT_EQ(o.late, c.late) << c.text;
    EXPECT_EQ(o.tol, c.tol) << c.text;
    EXPECT_EQ(o.gap, c.gap) << c.text;
    EXPECT_EQ(o.blocks, c.blocks) << c.text;
    EXPECT_EQ(o.wait, c.wait) << c.text;
    // No text above sets these three, so they must keep their defaults whatever else was parsed or
    // skipped.
    EXPECT_EQ(o.dist, 1.0) << c.text;
    EXPECT_EQ(o.off, 2.5) << c.text;
    EXPECT_EQ(o.eps, 0.002) << c.text;
  }
}

TEST(HeightFieldStrips, IndexCountsAndRestarts) {
  // With n vertices a side there are n - 1 rows of 2n + 1 indices: n = 9 gives 8 * 19 = 152, and n
  // = 2 gives 1 * 5 = 5.
  const std::int64_t want[4] = {152, 44, 14, 5};
  for (int level = 0; level < 4; ++level) {
    std::int64_t n = (8 >> level) + 1;
    std::vector<std::uint32_t> s = stripIndices(n);
    ASSERT_EQ(static_cast<std::int64_t>(s.size()), want[level]);
    // Row r pairs its vertices with the row below, then restarts.
    for (std::int64_t r = 1; r < n; ++r) {
      std::size_t base = static_cast<std::size_t>((r - 1) * (2 * n + 1));
      for (std::int64_t c = 0; c < n; ++c) {
        EXPECT_EQ(s[base + 2 * static_cast<std::size_t>(c)], r * n + c);
        EXPECT_EQ(s[base + 2 * static_cast<std::size_t>(c) + 1], (r - 1) * n + c);
      }
      // The largest 32-bit index is the one GL's fixed-index primitive restart uses to end a
      // strip.
      EXPECT_EQ(s[base + 2 * static_cast<std::size_t>(n)], 0xFFFFFFFFu);
    }
  }
}

class HeightFieldSurfaceTest : public test::SimulationGlTest {};

TEST_F(HeightFieldSurfaceTest, NewSurfaceCountsAndStaleBlocks) {
  HeightFieldSurface s = newHeightFieldSurface(300, 130, {5, -2}, 0.5);
  EXPECT_EQ(s->blocksX, 38);  // (298 div 8) + 1
  EXPECT_EQ(s->blocksY, 17);
  EXPECT_EQ(s->tilesX, 3);
  EXPECT_EQ(s->tilesY, 2);
  EXPECT_EQ(s->dirtyTilesX, 3);
  EXPECT_EQ(s->dirtyTilesY, 2);
  EXPECT_EQ(s->staleNow, 38 * 17);
  for (std::uint32_t info : s->blockInfo) EXPECT_EQ(info >> 24, 255u);
  EXPECT_EQ(s->minRaw, 0.0);
  EXPECT_EQ(s->maxRaw, 1.0);
  // Tile 5 is column 2 of row 1, with three tiles to a row. Its bounds are inclusive and cut off
  // at the grid's last column and row.
  EXPECT_EQ(s->dirtyTiles[5], (CellRect{256, 128, 299, 129}));
  const std::int64_t counts[4] = {152, 44, 14, 5};
  for (std::size_t level = 0; level < 4; ++level)
    EXPECT_EQ(s->levelIndices[level].indices->count, counts[level]);

  // A single column has no neighbour to form triangles with, so it gets no index buffers, yet it
  // still counts as one block wide.
  HeightFieldSurface line = newHeightFieldSurface(1, 40, {0, 0}, 1);
  EXPECT_FALSE(line->levelIndices[0].indices);
  EXPECT_EQ(line->blocksX, 1);
  releaseSurfaceGpu(*s);
  releaseSurfaceGpu(*line);
}

TEST_F(HeightFieldSurfaceTest, RefusesGridsItCannotHold) {
  std::int64_t largest = gpuMaxTextureSize();
  const std::int64_t sizes[][2] = {{0, 5}, {5, 0}, {-3, 5}, {largest + 1, 2}, {2, largest + 1}};
  for (const auto& size : sizes)
    EXPECT_THROW(newHeightFieldSurface(size[0], size[1], {0, 0}, 1), ValueError)
        << size[0] << " x " << size[1];
}

TEST_F(HeightFieldSurfaceTest, DirtyMarksClampAndStaleNeighbours) {
  HeightFieldSurface s = newHeightFieldSurface(40, 20, {0, 0}, 1);
  // Pretend the blocks were measured.
  for (std::uint32_t& info : s->blockInfo) info = 0;
  // The counters must agree with the cleared blocks, or the count of 2 below would start from all
  // 15 blocks.
  s->staleNow = 0;
  s->staleSinceRead = 0;
  std::fill(s->dirtyTiles.begin(), s->dirtyTiles.end(), CellRect{});
  std::uint64_t g = s->generation;

  markSurfaceRectDirty(*s, 40, 0, 50, 5);  // wholly right of the grid
  markSurfaceRectDirty(*s, -9, -9, -1, 3);
  EXPECT_EQ(s->generation, g);
  EXPECT_EQ(s->staleNow, 0);

  markSurfaceRectDirty(*s, 8, 3, 8, 3);  // column 8: the last of block 0, the first of block 1
  EXPECT_EQ(s->generation, g + 1);
  // Row 3 lies inside the first row of blocks, so only the shared column doubles the count.
  EXPECT_EQ(s->staleNow, 2);
  EXPECT_EQ(s->blockInfo[0] >> 24, 255u);
  EXPECT_EQ(s->blockInfo[1] >> 24, 255u);
  EXPECT_EQ(s->blockInfo[2] >> 24, 0u);
  EXPECT_EQ(s->blockStamp[1], g + 1);
  EXPECT_EQ(s->dirtyTiles[0], (CellRect{8, 3, 8, 3}));

  markSurfaceRectDirty(*s, 30, -5, 90, 2);  // clamped to the grid
  // The tile keeps the union of its marks: columns 30 to 39 and rows 0 to 2 join the earlier cell
  // (8, 3).
  EXPECT_EQ(s->dirtyTiles[0], (CellRect{8, 0, 39, 3}));
  releaseSurfaceGpu(*s);
}

TEST_F(HeightFieldSurfaceTest, GenerationsPassThirtyTwoBits) {
  HeightFieldSurface s = newHeightFieldSurface(20, 20, {0, 0}, 1);
  // One more mark would wrap a 32-bit counter to 0, making new stamps look older than earlier
  // ones.
  s->generation = 0xFFFFFFFFull;
  markSurfaceRectDirty(*s, 0, 0, 3, 3);
  EXPECT_EQ(s->generation, 0x100000000ull);
  EXPECT_EQ(s->blockStamp[0], 0x100000000ull);
  releaseSurfaceGpu(*s);
}

TEST_F(HeightFieldSurfaceTest, UploadsCheckTheirRectanglesAndArrays) {
  HeightFieldSurface s = newHeightFieldSurface(16, 12, {0, 0}, 1);
  std::vector<float> grid(16 * 12);
  for (std::size_t i = 0; i < grid.size(); ++i) grid[i] = static_cast<float>(i) * 0.25f - 3;
  std::uint64_t g = s->generation;
  // One value short refuses the whole upload, so the initial minimum of 0 stays.
  uploadHeights(*s, std::span<const float>(grid).first(grid.size() - 1));
  EXPECT_EQ(s->generation, g);
  EXPECT_EQ(s->minRaw, 0.0);
  uploadHeights(*s, grid);
  EXPECT_EQ(s->generation, g + 1);
  EXPECT_EQ(s->minRaw, -3.0);
  EXPECT_EQ(s->maxRaw, 191 * 0.25 - 3);

  // Rectangles outside the grid, arrays short of them and overflowing sizes do nothing.
  struct Rect4 {
    std::int64_t x, y, w, h, stride;
    std::size_t values;
  };
  // The array is addressed like the full grid, not from the rectangle's corner: the last value
  // read at (2, 2) is 5 * 16 + 5 = 85, hence 86 values. The final row would overflow in x + w.
  const Rect4 refused[] = {
      {-1, 0, 4, 4, 16, 192},
      {13, 0, 4, 4, 16, 192},
      {0, 9, 4, 4, 16, 192},
      {2, 2, 4, 4, 16, 3 * 16 + 5},  // short of the 86 values it reads
      {0, 0, 4, 4, 3, 192},
      {0, 0, 2, 2, std::numeric_limits<std::int64_t>::max() / 2, 192},
      {std::numeric_limits<std::int64_t>::max(), 0, 2, 2, 16, 192},
  };
  // Lower than anything in the grid, so a wrongly accepted upload would show in minRaw.
  std::vector<float> big(200, -50.0f);
  for (const Rect4& r : refused) {
    uploadHeightRect(*s, r.x, r.y, r.w, r.h, std::span<const float>(big).first(r.values), r.stride);
    EXPECT_EQ(s->generation, g + 1) << r.x << " " << r.y << " " << r.w << " " << r.h;
    EXPECT_EQ(s->minRaw, -3.0);
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(64 * 4), 7);
    // Some of these rectangles do fit the grid; colour calls must still leave the generation
    // alone, as the next checks of it expect.
    uploadColorRect(*s, r.x, r.y, r.w, r.h, rgba);
  }
  // Exactly the 86 values needed, the smallest array that is accepted.
  uploadHeightRect(*s, 2, 2, 4, 4, std::span<const float>(big).first(6 + 5 * 16), 16);
  EXPECT_EQ(s->generation, g + 2);
  EXPECT_EQ(s->minRaw, -50.0);
  // The smaller rectangle ends at column 5 and must not shrink what the full upload marked.
  EXPECT_EQ(s->dirtyTiles[0].x1, 15);
  releaseSurfaceGpu(*s);
}

}  // namespace
}  // namespace torlen
