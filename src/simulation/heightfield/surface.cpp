/*
 * Keeps a height grid and its cell colours in two GPU textures and records on the CPU what has
 * changed since. newHeightFieldSurface checks the size, makes the meshes and textures and marks
 * the whole grid; the uploads then write texels, and those for heights also keep the raw range and
 * mark what they touched. A mark raises the generation, widens the dirty rectangle of each
 * 128-cell tile it meets and flags 8-quad blocks as stale, stamping them with the new generation.
 * Surfaces are handed round as shared pointers.
 */
#include "simulation/heightfield/surface.h"

#include <algorithm>
#include <string>
#include <utility>

#include "base/errors.h"
#include "simulation/heightfield/heightfield_steps.h"

namespace torlen {

namespace {

// C++ division cuts toward zero; this rounds down. For -1 / 8 the quotient is 0 with remainder -1
// and the signs differ, so the result is -1.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// count values from offset fit an array of size elements; false on overflow.
bool covers(std::size_t size, std::int64_t needed) {
  return needed >= 0 && static_cast<std::uint64_t>(needed) <= size;
}

// The rectangle lies in the grid (w, h > 0).
bool insideGrid(const HeightFieldSurfaceObject& s, std::int64_t x, std::int64_t y, std::int64_t w,
                std::int64_t h) {
  // Comparing x with cols - w, rather than x + w with cols, keeps a huge x or w from overflowing
  // the sum.
  return x >= 0 && y >= 0 && w <= s.cols && h <= s.rows && x <= s.cols - w && y <= s.rows - h;
}

void markBlocksStale(HeightFieldSurfaceObject& s, std::int64_t x0, std::int64_t y0, std::int64_t x1,
                     std::int64_t y1) {
  // A block spans 8 quads and so 9 cells, sharing its border cells with its neighbours: cell 16
  // ends block 1 and begins block 2, hence x0 - 1 here. The upper clamp matters at the grid's end:
  // 17 columns make 2 blocks, and cell 16 would ask for a third.
  std::int64_t bx0 = std::max<std::int64_t>(0, floorDiv(x0 - 1, 8));
  std::int64_t bx1 = std::min(s.blocksX - 1, floorDiv(x1, 8));
  std::int64_t by0 = std::max<std::int64_t>(0, floorDiv(y0 - 1, 8));
  std::int64_t by1 = std::min(s.blocksY - 1, floorDiv(y1, 8));
  for (std::int64_t by = by0; by <= by1; ++by)
    for (std::int64_t bx = bx0; bx <= bx1; ++bx) {
      std::size_t b = static_cast<std::size_t>(by * s.blocksX + bx);
      // A top byte of 255 means stale. A block that is stale already is not counted again, but its
      // stamp still moves on to the current generation. The low 24 bits are kept.
      if ((s.blockInfo[b] >> 24) != 255) {
        ++s.staleSinceRead;
        ++s.staleNow;
      }
      s.blockInfo[b] |= 0xFF000000u;
      s.blockStamp[b] = s.generation;
    }
}

void freeAll(HeightFieldSurfaceObject& s) {
  // Null handles are skipped because newHeightFieldSurface also calls this for a surface whose
  // making stopped part of the way.
  for (LevelIndices& l : s.levelIndices)
    if (l.indices) freeGpuBuffer(l.indices);
  for (PendingRead& p : s.pendingReads)
    if (p.readback) freeGpuReadback(p.readback);
  s.pendingReads.clear();
  for (const GpuFramebuffer& f : {s.normalTarget, s.blockTarget})
    if (f) freeGpuFramebuffer(f);
  for (const GpuTexture& t : {s.normalTex, s.blockTex})
    if (t) freeGpuTexture(t);
  for (const GpuMesh& m : {s.instanceMesh, s.passMesh})
    if (m) freeGpuMesh(m);
  for (const GpuTexture& t : {s.heightTex, s.colorTex})
    if (t) freeGpuTexture(t);
}

}  // namespace

// The bounding box of both, so it can take in cells of neither: (0,0)-(1,1) with (5,5)-(6,6) gives
// (0,0)-(6,6).
CellRect unionCellRects(const CellRect& a, const CellRect& b) {
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// Triangle strips over n x n row-major vertices, one per row of quads, each ended by the restart
// index 0xFFFFFFFF. For n = 2 the result is 2, 0, 3, 1, restart; n = 9 gives 8 * 19 = 152 indices.
std::vector<std::uint32_t> stripIndices(std::int64_t n) {
  std::vector<std::uint32_t> out;
  for (std::int64_t r = 1; r < n; ++r) {
    for (std::int64_t c = 0; c < n; ++c) {
      out.push_back(static_cast<std::uint32_t>(r * n + c));
      out.push_back(static_cast<std::uint32_t>((r - 1) * n + c));
    }
    out.push_back(0xFFFFFFFFu);
  }
  return out;
}

HeightFieldSurfaceObject::~HeightFieldSurfaceObject() {
  // Destructors are noexcept by default, so an exception leaving this one would end the program.
  try {
    freeAll(*this);
  } catch (...) {
    // A lost device has nothing left to free.
  }
}

HeightFieldSurface newHeightFieldSurface(std::int64_t cols, std::int64_t rows, Vec2 origin,
                                         double cell) {
  if (cols < 1 || rows < 1)
    throw ValueError("A height field needs at least one column and one row, not " +
                     std::to_string(cols) + " x " + std::to_string(rows));
  std::int64_t largest = gpuMaxTextureSize();
  if (cols > largest || rows > largest)
    throw ValueError("A height field of " + std::to_string(cols) + " x " + std::to_string(rows) +
                     " cells is larger than the GPU's largest texture (" + std::to_string(largest) +
                     ")");
  auto s = std::make_shared<HeightFieldSurfaceObject>();
  s->cols = cols;
  s->rows = rows;
  s->originX = origin.x;
  s->originY = origin.y;
  s->cell = cell;
  try {
    s->passMesh = newGpuMesh(0, {}, 0, {}, false);
    // One instance is four 16-bit numbers, 8 bytes, as large as one entry of the instances list.
    const VertexAttrib instance[] = {vertexAttrib(0, vakUint16, 4, 0)};
    s->instanceMesh = newGpuMesh(0, {}, 8, instance, false);
    // A single row or column has no quads. Otherwise n is 9, 5, 3 and 2, so each level has half
    // the quads per side of the one before.
    if (cols > 1 && rows > 1) {
      for (int level = 0; level < 4; ++level) {
        std::int64_t n = (8 >> level) + 1;
        std::vector<std::uint32_t> words = stripIndices(n);
        s->levelIndices[static_cast<std::size_t>(level)] = {
            newGpuBuffer(words, static_cast<std::int64_t>(words.size())), n};
      }
    }
    // These count quads, of which there are cols - 1: 129 columns give one tile and 130 give two.
    // For a single column -1 / 128 is 0, which still leaves one tile.
    s->tilesX = (cols - 2) / 128 + 1;
    s->tilesY = (rows - 2) / 128 + 1;
    s->blocksX = (cols - 2) / 8 + 1;
    s->blocksY = (rows - 2) / 8 + 1;
    auto tiles = static_cast<std::size_t>(s->tilesX * s->tilesY);
    auto blocks = static_cast<std::size_t>(s->blocksX * s->blocksY);
    s->tileLevel.assign(tiles, 0);
    s->tileVisible.assign(tiles, 0);
    s->blockInfo.assign(blocks, 0);
    s->blockStamp.assign(blocks, 0);
    s->blockLevel.assign(blocks, 0);
    // The dirty tiles count cells instead, so 129 columns need two of them. The two tile grids can
    // differ in size and their indices must not be mixed.
    s->dirtyTilesX = (cols + 127) / 128;
    s->dirtyTilesY = (rows + 127) / 128;
    s->dirtyTiles.assign(static_cast<std::size_t>(s->dirtyTilesX * s->dirtyTilesY), CellRect{});
    s->heightTex = newGpuTexture(cols, rows, tfR32F, {}, false, true);
    std::vector<std::byte> grey(static_cast<std::size_t>(cols * rows * 4), std::byte{230});
    s->colorTex = newGpuTexture(cols, rows, tfRGBA8, grey, false, true);
  } catch (...) {
    freeAll(*s);
    throw;
  }
  // Has to follow the assigns above, as it writes into those arrays. blockInfo starts at 0, so
  // this first mark counts each block as stale once.
  markSurfaceAllDirty(*s);
  return s;
}

void markSurfaceRectDirty(HeightFieldSurfaceObject& s, std::int64_t x0, std::int64_t y0,
                          std::int64_t x1, std::int64_t y1) {
  // Corners are inclusive and may lie outside the grid. A rectangle with nothing left after
  // clamping returns before the generation changes.
  x1 = std::min(x1, s.cols - 1);
  x0 = std::max<std::int64_t>(x0, 0);
  y1 = std::min(y1, s.rows - 1);
  y0 = std::max<std::int64_t>(y0, 0);
  if (x1 < x0 || y1 < y0) return;
  ++s.generation;
  for (std::int64_t ty = y0 / 128; ty <= y1 / 128; ++ty)
    for (std::int64_t tx = x0 / 128; tx <= x1 / 128; ++tx) {
      // Each tile gets just its own share: columns 100 to 300 become 100 to 127, 128 to 255 and
      // 256 to 300.
      CellRect part{std::max(x0, 128 * tx), std::max(y0, 128 * ty), std::min(x1, 128 * tx + 127),
                    std::min(y1, 128 * ty + 127)};
      CellRect& tile = s.dirtyTiles[static_cast<std::size_t>(ty * s.dirtyTilesX + tx)];
      tile = unionCellRects(tile, part);
    }
  s.dirty = 1;
  markBlocksStale(s, x0, y0, x1, y1);
}

void markSurfaceAllDirty(HeightFieldSurfaceObject& s) {
  ++s.generation;
  for (std::int64_t ty = 0; ty < s.dirtyTilesY; ++ty)
    for (std::int64_t tx = 0; tx < s.dirtyTilesX; ++tx) {
      CellRect whole{128 * tx, 128 * ty, std::min(s.cols - 1, 128 * tx + 127),
                     std::min(s.rows - 1, 128 * ty + 127)};
      CellRect& tile = s.dirtyTiles[static_cast<std::size_t>(ty * s.dirtyTilesX + tx)];
      tile = unionCellRects(tile, whole);
    }
  s.dirty = 1;
  markBlocksStale(s, 0, 0, s.cols - 1, s.rows - 1);
}

void uploadHeights(HeightFieldSurfaceObject& s, std::span<const float> heights) {
  if (!covers(heights.size(), s.cols * s.rows)) return;
  std::span<const float> grid = heights.first(static_cast<std::size_t>(s.cols * s.rows));
  updateGpuTexture(s.heightTex, 0, 0, s.cols, s.rows, std::as_bytes(grid), 0, 0);
  auto [lo, hi] = std::minmax_element(grid.begin(), grid.end());
  // The range is replaced here, whereas uploadHeightRect can just widen it. Values past cols *
  // rows are ignored.
  s.minRaw = *lo;
  s.maxRaw = *hi;
  markSurfaceRectDirty(s, 0, 0, s.cols - 1, s.rows - 1);
}

void uploadHeightRect(HeightFieldSurfaceObject& s, std::int64_t x, std::int64_t y, std::int64_t w,
                      std::int64_t h, std::span<const float> heights, std::int64_t stride) {
  if (w <= 0 || h <= 0 || !insideGrid(s, x, y, w, h) || stride < x + w) return;
  // The last element read is (x + w - 1) + (y + h - 1) * stride.
  std::int64_t last = 0;
  // Leaves in last the count of values needed, one more than that index. With x = 2, y = 1, w = 3,
  // h = 2 and stride 10 it is 2 * 10 + 5 = 25.
  if (__builtin_mul_overflow(y + h - 1, stride, &last) ||
      __builtin_add_overflow(last, x + w, &last) || !covers(heights.size(), last))
    return;
  std::vector<float> packed(static_cast<std::size_t>(w * h));
  for (std::int64_t j = 0; j < h; ++j)
    std::copy_n(heights.begin() + (y + j) * stride + x, w,
                packed.begin() + static_cast<std::ptrdiff_t>(j * w));
  updateGpuTexture(s.heightTex, x, y, w, h, std::as_bytes(std::span<const float>(packed)), 0, 0);
  // Overwriting the highest cell with a lower value leaves maxRaw as it was, so the range may be
  // wider than the heights. A NaN fails both comparisons and changes nothing.
  for (float v : packed) {
    if (v < s.minRaw) s.minRaw = v;
    if (v > s.maxRaw) s.maxRaw = v;
  }
  markSurfaceRectDirty(s, x, y, x + w - 1, y + h - 1);
}

void uploadColors(HeightFieldSurfaceObject& s, std::span<const std::uint8_t> rgba) {
  // Four bytes a cell. Colours mark nothing dirty, since the marks concern heights.
  if (!covers(rgba.size(), s.cols * s.rows * 4)) return;
  updateGpuTexture(s.colorTex, 0, 0, s.cols, s.rows,
                   std::as_bytes(rgba.first(static_cast<std::size_t>(s.cols * s.rows * 4))), 0, 0);
}

void uploadColorRect(HeightFieldSurfaceObject& s, std::int64_t x, std::int64_t y, std::int64_t w,
                     std::int64_t h, std::span<const std::uint8_t> rgba) {
  if (w <= 0 || h <= 0 || !insideGrid(s, x, y, w, h) || !covers(rgba.size(), w * h * 4)) return;
  updateGpuTexture(s.colorTex, x, y, w, h,
                   std::as_bytes(rgba.first(static_cast<std::size_t>(w * h * 4))), 0, 0);
}

void fillSurfaceColor(HeightFieldSurfaceObject& s, const std::array<std::uint8_t, 4>& rgba) {
  std::vector<std::uint8_t> all(static_cast<std::size_t>(s.cols * s.rows * 4));
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = rgba[i % 4];
  uploadColors(s, all);
}

void releaseSurfaceGpu(HeightFieldSurfaceObject& s) { freeAll(s); }

// Drops this handle; the surface itself goes with the last one.
void destroyHeightFieldSurface(HeightFieldSurface& s) { s.reset(); }
// Leaves s null and hands its share to the result.
HeightFieldSurface sinkHeightFieldSurface(HeightFieldSurface& s) { return std::move(s); }
// Shares the same surface, so an upload through either handle shows in both.
HeightFieldSurface copyHeightFieldSurface(const HeightFieldSurface& s) { return s; }

}  // namespace torlen
