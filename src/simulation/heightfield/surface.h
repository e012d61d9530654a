#pragma once

// A grid of heights and cell colours on the GPU, drawn as a solid from instanced 8 x 8-quad
// blocks. Cell (i, j) is drawn at its centre, origin + (i + 0.5, j + 0.5) * cell; a raw height
// v stands at v * zScale + zOffset. UI thread only.

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "geometry/core/core.h"
#include "gpu/gpu.h"

namespace torlen {

// Inclusive; empty when x1 < x0 or y1 < y0. The empty value adopts the first rectangle added.
struct CellRect {
  std::int64_t x0 = std::numeric_limits<std::int64_t>::max();
  std::int64_t y0 = std::numeric_limits<std::int64_t>::max();
  std::int64_t x1 = -1;
  std::int64_t y1 = -1;
  bool operator==(const CellRect&) const = default;
};
inline bool isEmpty(const CellRect& r) { return r.x1 < r.x0 || r.y1 < r.y0; }
CellRect unionCellRects(const CellRect& a, const CellRect& b);

struct BlockRun {
  std::int64_t start = 0;
  std::int64_t count = 0;
  std::int64_t smooth = 0;  // the first `smooth` of the run are smooth blocks
};

struct SurfaceStats {
  std::int64_t finestLevel = 0;
  std::int64_t tiles = 0;
  std::int64_t visibleTiles = 0;
  std::int64_t vertices = 0;
  std::int64_t triangles = 0;
  std::int64_t finestSpacing = 0;
  std::int64_t coarsestSpacing = 0;
  std::int64_t instances = 0;
  std::int64_t smoothInstances = 0;
  std::int64_t visibleStaleBlocks = 0;
};

struct PendingRead {
  GpuReadback readback;
  std::int64_t x = 0, y = 0, width = 0, height = 0;
  std::uint64_t generation = 0;
  std::uint8_t seen = 0;
};

struct SurfaceMeasureParams {
  GpuTexture heights;
  GpuTexture underside;
  std::uint8_t depthMode = 0;
  std::uint8_t classFlat = 0;
  float depthNear = 0, depthFar = 0, zScale = 0, zOffset = 0, classLo = 0, classHi = 0;
};

struct LevelIndices {
  GpuBuffer indices;
  std::int64_t n = 0;
};

struct HeightFieldSurfaceObject {
  HeightFieldSurfaceObject() = default;
  HeightFieldSurfaceObject(const HeightFieldSurfaceObject&) = delete;
  HeightFieldSurfaceObject& operator=(const HeightFieldSurfaceObject&) = delete;
  ~HeightFieldSurfaceObject();

  GpuMesh passMesh;
  GpuMesh instanceMesh;
  std::int64_t cols = 0, rows = 0;
  std::array<LevelIndices, 4> levelIndices;
  std::int64_t tilesX = 0, tilesY = 0;
  std::int64_t blocksX = 0, blocksY = 0;
  std::vector<std::int8_t> tileLevel;
  std::vector<std::uint8_t> tileVisible;
  std::vector<std::uint32_t> blockInfo;
  // Generations are 64-bit so that a long session never wraps them.
  std::vector<std::uint64_t> blockStamp;
  std::vector<std::uint8_t> blockLevel;
  std::vector<std::uint64_t> instances;
  // Every prepare's words in block order and their lists, before they are placed list by list;
  // kept so that a prepare allocates nothing once the view has settled.
  std::vector<std::uint64_t> blockWords;
  std::vector<std::uint8_t> blockLists;
  std::array<BlockRun, 4> levelRuns;
  std::array<BlockRun, 3> fanRuns;
  std::array<BlockRun, 16> sideRuns;
  std::int64_t instanceCapacity = 0;
  // The list the instance buffer holds: a prepare that gives the same list sends nothing.
  std::vector<std::uint64_t> uploadedInstances;
  SurfaceStats stats;
  double minRaw = 0.0, maxRaw = 1.0;
  GpuTexture heightTex;
  GpuTexture colorTex;
  double originX = 0, originY = 0;
  double cell = 1;
  double zScale = 1.0;
  double zOffset = 0.0;
  GpuTexture normalTex;
  GpuFramebuffer normalTarget;
  GpuTexture blockTex;
  GpuFramebuffer blockTarget;
  SurfaceMeasureParams measuredWith;
  std::uint8_t measuredValid = 0;
  std::vector<CellRect> dirtyTiles;
  std::int64_t dirtyTilesX = 0, dirtyTilesY = 0;
  std::uint8_t dirty = 0;
  CellRect readRegion;
  std::int64_t staleSinceRead = 0;
  std::int64_t staleNow = 0;
  std::int64_t lastReadStart = 0;
  std::uint64_t generation = 0;
  std::uint64_t measuredGeneration = 0;
  std::vector<PendingRead> pendingReads;
  std::vector<std::uint8_t> readTexels;  // the texels of the last read taken in, reused
  std::uint8_t fragShaded = 0;
};
using HeightFieldSurface = std::shared_ptr<HeightFieldSurfaceObject>;

// Refuses (ValueError) fewer than one column or row and grids beyond the largest texture side,
// before anything is made. A GPU error while making it frees what was made and passes on.
HeightFieldSurface newHeightFieldSurface(std::int64_t cols, std::int64_t rows, Vec2 origin,
                                         double cell);
// The whole grid, row-major; nothing when the array is short.
void uploadHeights(HeightFieldSurfaceObject& s, std::span<const float> heights);
// A rectangle from a larger row-major array (element (x + i) + (y + j) * stride). A rectangle
// not inside the grid or an array that does not cover it does nothing.
void uploadHeightRect(HeightFieldSurfaceObject& s, std::int64_t x, std::int64_t y, std::int64_t w,
                      std::int64_t h, std::span<const float> heights, std::int64_t stride);
void uploadColors(HeightFieldSurfaceObject& s, std::span<const std::uint8_t> rgba);
// A packed w x h rectangle; nothing unless it lies in the grid and the array covers it.
void uploadColorRect(HeightFieldSurfaceObject& s, std::int64_t x, std::int64_t y, std::int64_t w,
                     std::int64_t h, std::span<const std::uint8_t> rgba);
void fillSurfaceColor(HeightFieldSurfaceObject& s, const std::array<std::uint8_t, 4>& rgba);
void markSurfaceRectDirty(HeightFieldSurfaceObject& s, std::int64_t x0, std::int64_t y0,
                          std::int64_t x1, std::int64_t y1);
void markSurfaceAllDirty(HeightFieldSurfaceObject& s);
// Frees every GPU object now; the record stays readable but is not drawn again.
void releaseSurfaceGpu(HeightFieldSurfaceObject& s);
void destroyHeightFieldSurface(HeightFieldSurface& s);
HeightFieldSurface sinkHeightFieldSurface(HeightFieldSurface& s);
HeightFieldSurface copyHeightFieldSurface(const HeightFieldSurface& s);

}  // namespace torlen
