/*
 * Runs two shader passes over the changed cells of a height-field surface, one filling a texture
 * with a texel per cell and one with a texel per 8-cell block, then brings the block texels back
 * to the CPU. Changed tiles become scissor rectangles, the passes draw them, and the blocks
 * touched gather in readRegion. A read of that region is queued in pendingReads and a later
 * collectReads unpacks it into blockInfo. A change of parameters voids the queued reads and marks
 * the whole grid again. Generations tie the steps together: a measurement records the surface's
 * generation, its read carries it, and a block stamped later refuses the result.
 */
#include "simulation/heightfield/measure.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <span>

#include "simulation/heightfield/heightfield_steps.h"

namespace torlen {

namespace {

// Also sets the round limit of collectAllReads.
constexpr std::size_t kMaxPendingReads = 3;
// Above this many rectangles takeDirtyRects draws one bounding box instead.
constexpr std::size_t kMaxScissoredRects = 16;

bool measurable(const HeightFieldSurfaceObject& s) {
  return s.levelIndices[0].indices && gpuBufferAlive(s.levelIndices[0].indices);
}

// Depth mode maps raw heights from depthNear (0) to depthFar (1).
double depthSpan(bool depthMode, double depthNear, double depthFar) {
  return depthMode ? depthFar - depthNear : 1.0;
}

bool sameFloat(float a, float b) { return a == b; }  // false for a NaN

// Rounds down where plain division rounds towards zero: -1 gives -1 and -9 gives -2, while -1 / 8
// would be 0.
std::int64_t floorDiv8(std::int64_t v) { return v >= 0 ? v / 8 : -((-v + 7) / 8); }

// Framebuffers go before the textures they were made from. The nulls let makeMeasureTargets build
// everything again and make a second call harmless.
void freeMeasureTargets(HeightFieldSurfaceObject& s) {
  for (GpuFramebuffer* f : {&s.normalTarget, &s.blockTarget})
    if (*f) {
      freeGpuFramebuffer(*f);
      *f = nullptr;
    }
  for (GpuTexture* t : {&s.normalTex, &s.blockTex})
    if (*t) {
      freeGpuTexture(*t);
      *t = nullptr;
    }
}

// The textures and their targets, made on the first measurement. False when the GPU cannot
// render into them; nothing of them is kept then.
bool makeMeasureTargets(HeightFieldSurfaceObject& s) {
  if (s.normalTarget && s.blockTarget) return true;
  if (!s.normalTex) s.normalTex = newGpuTexture(s.cols, s.rows, tfRGB10A2, {}, true, true);
  if (!s.blockTex) s.blockTex = newGpuTexture(s.blocksX, s.blocksY, tfRGBA8, {}, false, true);
  if (!s.normalTarget) s.normalTarget = newGpuFramebufferFrom(s.normalTex, nullptr);
  if (!s.blockTarget) s.blockTarget = newGpuFramebufferFrom(s.blockTex, nullptr);
  // New textures hold no results, so the next check in measureSomeBlocks must mark the whole grid
  // dirty, even if the parameters are unchanged.
  s.measuredValid = 0;
  if (framebufferComplete(s.normalTarget) && framebufferComplete(s.blockTarget)) return true;
  freeMeasureTargets(s);
  return false;
}

// The grid rectangle (inclusive) clamped to it, as a scissor box.
void scissorCells(const HeightFieldSurfaceObject& s, std::int64_t x0, std::int64_t y0,
                  std::int64_t x1, std::int64_t y1) {
  // Callers pass rectangles widened past the grid. Cells 0 to 7 with a margin of 3 arrive as -3 to
  // 10 and become 0 to 10, a box 11 wide on a grid of at least 11 columns.
  x0 = std::max<std::int64_t>(x0, 0);
  y0 = std::max<std::int64_t>(y0, 0);
  x1 = std::min(x1, s.cols - 1);
  y1 = std::min(y1, s.rows - 1);
  setScissor(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

// Expects the heights bound to unit 0 by the caller. The scissor box confines each three-vertex
// draw to the cells of one rectangle.
void normalPass(Renderer3DObject& r, HeightFieldSurfaceObject& s,
                const SurfaceMeasureParams& params, const std::vector<CellRect>& rects) {
  const GpuShader& p = r.normalProgram;
  renderTo(s.normalTarget, ClearOp{});
  useShader(p);
  setUniformInt(p, "uHeight", 0);
  setUniformIVec2(p, "uSize", s.cols, s.rows);
  setUniformFloat(p, "uCell", s.cell);
  setUniformFloat(p, "uZScale", s.zScale);
  setUniformFloat(p, "uZOffset", s.zOffset);
  setUniformInt(p, "uDepthMode", params.depthMode);
  setUniformFloat(p, "uDepthNear", params.depthNear);
  setUniformFloat(p, "uDepthFar", params.depthFar);
  // The wide gradient of a steep face reaches 3 cells.
  for (const CellRect& c : rects) {
    scissorCells(s, c.x0 - 3, c.y0 - 3, c.x1 + 3, c.y1 + 3);
    drawMesh(s.passMesh, pkTriangles, 0, 3);
  }
  endRenderTo(nullptr);
}

void blockPass(Renderer3DObject& r, HeightFieldSurfaceObject& s, const SurfaceMeasureParams& params,
               const std::vector<CellRect>& rects) {
  const GpuShader& p = r.blockErrorProgram;
  double span = depthSpan(params.depthMode != 0, params.depthNear, params.depthFar);
  double base = params.depthMode ? params.depthNear : 0.0;
  double zScale = params.zScale, zOffset = params.zOffset;
  // World height per unit of raw height, since z = (raw * span + base) * zScale + zOffset. It is
  // signed, and the divisions by it below depend on hasFloor.
  double F = zScale * span;
  // A stock of no height has no underside that raw heights could tell apart.
  bool hasFloor = params.underside && std::abs(F) >= 1e-12;
  renderTo(s.blockTarget, ClearOp{});
  useShader(p);
  setUniformInt(p, "uHeight", 0);
  setUniformIVec2(p, "uSize", s.cols, s.rows);
  setUniformInt(p, "uBlock", 8);
  setUniformFloat(p, "uScale", std::abs(span * zScale));
  setUniformFloat(p, "uClassLo", params.classLo);
  setUniformFloat(p, "uClassHi", params.classHi);
  setUniformInt(p, "uClassFlat", params.classFlat);
  // The same unit as in blockErrorCode.
  setUniformFloat(p, "uErrUnit", 1e-5);
  setUniformInt(p, "uFloor", 1);
  setUniformInt(p, "uHasFloor", hasFloor ? 1 : 0);
  if (hasFloor) {
    // raw = z * uFloorScale + uFloorOffset
    setUniformFloat(p, "uFloorScale", 1 / F);
    // The mapping to z solved for raw. With near 2, far 10, zScale 0.5 and zOffset 1, F is 4 and
    // the offset is -0.25 - 0.25 = -0.5, so z = 4 gives raw 0.5.
    setUniformFloat(p, "uFloorOffset", -zOffset / F - base * zScale / F);
    // A tolerance of 0.001 in world z, expressed in raw units.
    setUniformFloat(p, "uHoleEps", 0.001 / std::abs(F));
    bindTexture(params.underside, 1);
  }
  for (const CellRect& c : rects) {
    // The cell before the rectangle counts too, so a change in the first cell of a block also
    // redraws the block before it. Cells 8 to 15 give blocks 0 to 1, cells 9 to 15 only block 1.
    // At x0 = 0 the quotient is -1 and is clamped to 0.
    std::int64_t bx0 = std::max<std::int64_t>(0, floorDiv8(c.x0 - 1));
    std::int64_t bx1 = std::min(s.blocksX - 1, c.x1 / 8);
    std::int64_t by0 = std::max<std::int64_t>(0, floorDiv8(c.y0 - 1));
    std::int64_t by1 = std::min(s.blocksY - 1, c.y1 / 8);
    setScissor(bx0, by0, bx1 - bx0 + 1, by1 - by0 + 1);
    drawMesh(s.passMesh, pkTriangles, 0, 3);
    // Counted in blocks here, not cells, although the type is CellRect.
    s.readRegion = unionCellRects(s.readRegion, {bx0, by0, bx1, by1});
  }
  if (hasFloor) unbindTexture(1, false);
  endRenderTo(nullptr);
}

// Starts the read of readRegion unless three are in flight, or the options space reads out
// while little changed.
void startRead(const HeightFieldOptions& o, HeightFieldSurfaceObject& s) {
  if (isEmpty(s.readRegion) || s.pendingReads.size() >= kMaxPendingReads) return;
  // A read held back loses nothing: readRegion stays and keeps growing until enough blocks are
  // stale or the gap in milliseconds has passed. A gap of 0 turns the spacing off.
  if (o.gap > 0 && s.staleSinceRead < o.blocks && msSince(s.lastReadStart) < o.gap) return;
  const CellRect& b = s.readRegion;
  PendingRead read;
  read.x = b.x0;
  read.y = b.y0;
  read.width = b.x1 - b.x0 + 1;
  read.height = b.y1 - b.y0 + 1;
  read.readback = startReadback(s.blockTarget, read.x, read.y, read.width, read.height);
  // The generation of the last measurement, not the surface's current one, which may have moved on
  // since the texture was drawn.
  read.generation = s.measuredGeneration;
  s.pendingReads.push_back(std::move(read));
  s.staleSinceRead = 0;
  s.readRegion = CellRect{};
  s.lastReadStart = monotonicNs();
}

// The texels of a finished read into blockInfo, except for blocks marked after the measurement.
void takeInRead(HeightFieldSurfaceObject& s, const PendingRead& read) {
  // Four bytes per texel. The buffer only grows and is reused between reads, so the span limits
  // the fetch to this read's bytes.
  auto count = static_cast<std::size_t>(read.width * read.height * 4);
  if (s.readTexels.size() < count) s.readTexels.resize(count);
  std::span<std::uint8_t> texels(s.readTexels.data(), count);
  if (!fetchReadback(read.readback, texels)) return;
  for (std::int64_t j = 0; j < read.height; ++j)
    for (std::int64_t i = 0; i < read.width; ++i) {
      auto b = static_cast<std::size_t>((read.y + j) * s.blocksX + read.x + i);
      // A read of generation 7 is refused by a block stamped 8 and accepted by one stamped 7.
      if (read.generation < s.blockStamp[b]) continue;
      // 255 in the top byte marks a stale block and staleNow counts those. The test must come
      // before the overwrite, which leaves 0 or 1 there, so a block is not subtracted twice.
      if ((s.blockInfo[b] >> 24) == 255) --s.staleNow;
      const std::uint8_t* t = &texels[static_cast<std::size_t>((j * read.width + i) * 4)];
      // The fourth byte is reduced to a flag, which keeps it clear of the stale mark. Texel (10,
      // 20, 30, 255) becomes 0x011E140A.
      s.blockInfo[b] = std::uint32_t{t[0]} | (std::uint32_t{t[1]} << 8) |
                       (std::uint32_t{t[2]} << 16) | (std::uint32_t{t[3] != 0 ? 1u : 0u} << 24);
    }
}

}  // namespace

// A logarithmic code with eight steps per doubling, rounded up: 1e-5 gives 1, 2e-5 gives 9 and
// 0.001 gives 55. Zero, negative and NaN input give 0. The upper clamp keeps 255, the stale mark
// of blockInfo, out of the range.
int blockErrorCode(double mm) {
  if (!(mm > 0)) return 0;
  double code = std::ceil(8 * std::log2(mm / 1e-5)) + 1;
  return static_cast<int>(std::clamp(code, 1.0, 254.0));
}

// The steady clock has no fixed epoch, so only differences between stamps mean anything.
std::int64_t monotonicNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double msSince(std::int64_t t) { return static_cast<double>(monotonicNs() - t) / 1e6; }

// Undoes offset, scale and depth mapping in that order: with near 2, far 10, scale 1 and offset 0,
// z = 4 gives (4 - 2) / 8 = 0.25. Neither zScale nor the span may be zero; measureParams checks
// their product first.
double rawFromWorldZ(const HeightFieldSurfaceObject& s, bool depthMode, double depthNear,
                     double depthFar, double z) {
  double span = depthSpan(depthMode, depthNear, depthFar);
  double base = depthMode ? depthNear : 0.0;
  return ((z - s.zOffset) / s.zScale - base) / span;
}

SurfaceMeasureParams measureParams(const HeightFieldSurfaceObject& s, const GpuTexture& heights,
                                   bool depthMode, double depthNear, double depthFar,
                                   bool cutThrough, double bottomZ, bool planeOn, double planeZ,
                                   const GpuTexture& underside) {
  SurfaceMeasureParams p;
  p.heights = heights ? heights : s.heightTex;
  p.underside = cutThrough ? underside : nullptr;
  p.depthMode = depthMode ? 1 : 0;
  p.depthNear = static_cast<float>(depthNear);
  p.depthFar = static_cast<float>(depthFar);
  p.zScale = static_cast<float>(s.zScale);
  p.zOffset = static_cast<float>(s.zOffset);
  p.classFlat = 0;
  // A lower limit above the upper one is an empty range: no raw height falls in it, so there is no
  // class unless a branch below sets one.
  p.classLo = 1;
  p.classHi = 0;
  double span = depthSpan(depthMode, depthNear, depthFar);
  // Written as a negation so that NaN leaves here as well. Going on would divide by a vanishing
  // span or scale in raw().
  if (!(std::abs(span * s.zScale) >= 1e-12)) return p;
  auto raw = [&](double z) { return rawFromWorldZ(s, depthMode, depthNear, depthFar, z); };
  if (cutThrough) {
    // The holes: cells cut down to the material bottom, which all lie at one height.
    p.classLo = -1e30f;
    p.classHi = static_cast<float>(raw(bottomZ + 0.001));
    p.classFlat = 1;
  } else if (planeOn) {
    // A negative scale or span reverses the order of raw heights, hence the min and max. With
    // scale -1, offset 0, no depth mode and planeZ 0, lo is 0.001 and hi is -0.001.
    double lo = raw(planeZ - 0.001), hi = raw(planeZ + 0.001);
    p.classLo = static_cast<float>(std::min(lo, hi));
    p.classHi = static_cast<float>(std::max(lo, hi));
  }
  return p;
}

// A NaN in either set counts as a change, which makes measureSomeBlocks measure the whole surface
// again.
bool sameMeasureParams(const SurfaceMeasureParams& a, const SurfaceMeasureParams& b) {
  return sameGpuTexture(a.heights, b.heights) && sameGpuTexture(a.underside, b.underside) &&
         a.depthMode == b.depthMode && a.classFlat == b.classFlat &&
         sameFloat(a.depthNear, b.depthNear) && sameFloat(a.depthFar, b.depthFar) &&
         sameFloat(a.zScale, b.zScale) && sameFloat(a.zOffset, b.zOffset) &&
         sameFloat(a.classLo, b.classLo) && sameFloat(a.classHi, b.classHi);
}

// The list owns its readbacks, so they are freed before it is cleared. The dropped blocks are not
// put back into readRegion; the caller has to mark them for measuring again.
void dropPendingReads(HeightFieldSurfaceObject& s) {
  for (PendingRead& p : s.pendingReads)
    if (p.readback) freeGpuReadback(p.readback);
  s.pendingReads.clear();
}

// Taking a tile empties it, so the caller must draw everything returned. The dirty flag is left
// alone here, and measureSomeBlocks works it out again afterwards.
std::vector<CellRect> takeDirtyRects(HeightFieldSurfaceObject& s, std::int64_t most) {
  std::vector<CellRect> rects;
  for (CellRect& tile : s.dirtyTiles) {
    if (isEmpty(tile)) continue;
    if (most >= 0 && std::ssize(rects) >= most) break;
    rects.push_back(tile);
    tile = CellRect{};
  }
  // Trades extra cells for fewer draws: 17 rectangles become one box that also covers the
  // unchanged cells between them.
  if (rects.size() > kMaxScissoredRects) {
    CellRect all;
    for (const CellRect& r : rects) all = unionCellRects(all, r);
    rects.assign(1, all);
  }
  return rects;
}

bool measureBlocks(Renderer3DObject& r, HeightFieldSurfaceObject& s,
                   const SurfaceMeasureParams& params) {
  return measureSomeBlocks(r, s, params, -1);
}

bool measureSomeBlocks(Renderer3DObject& r, HeightFieldSurfaceObject& s,
                       const SurfaceMeasureParams& params, std::int64_t mostTiles) {
  if (!r.hfOptions.frag || !measurable(s)) return false;
  if (!makeMeasureTargets(s)) {
    r.hfOptions.frag = 0;
    return false;
  }
  if (!s.measuredValid || !sameMeasureParams(s.measuredWith, params)) {
    s.measuredWith = params;
    s.measuredValid = 1;
    // Their results belong to other parameters.
    dropPendingReads(s);
    s.readRegion = CellRect{};
    markSurfaceRectDirty(s, 0, 0, s.cols - 1, s.rows - 1);
  }
  // With no dirty cells there may still be measured blocks whose read startRead held back, so an
  // unread region must carry on to it.
  if (!s.dirty && isEmpty(s.readRegion)) return true;
  RenderState saved = saveRenderState();
  try {
    if (s.dirty) {
      std::vector<CellRect> rects = takeDirtyRects(s, mostTiles);
      // The texels are data, so blending or a depth test must not alter or reject what the shaders
      // write.
      setBlendEnabled(false);
      setDepthTest(false);
      setDepthWrite(false);
      bindTexture(params.heights, 0);
      normalPass(r, s, params, rects);
      blockPass(r, s, params, rects);
      unbindTexture(0, false);
      // A limit on tiles can leave some unmeasured, so the flag comes from what remains rather
      // than being cleared.
      s.dirty = std::any_of(s.dirtyTiles.begin(), s.dirtyTiles.end(),
                            [](const CellRect& tile) { return !isEmpty(tile); })
                    ? 1
                    : 0;
      // Must precede startRead, which copies it into the read for the comparison with blockStamp.
      s.measuredGeneration = s.generation;
    }
    startRead(r.hfOptions, s);
  } catch (...) {
    restoreRenderState(saved);
    throw;
  }
  restoreRenderState(saved);
  return true;
}

void collectReads(HeightFieldSurfaceObject& s, bool wait, bool late) {
  while (!s.pendingReads.empty()) {
    PendingRead& oldest = s.pendingReads.front();
    // Marks everything queued as seen and leaves, so polling starts in the next call. A read
    // queued after that mark is unseen and stops the loop in the same way once it is the oldest.
    if (late && !wait && !oldest.seen) {
      for (PendingRead& p : s.pendingReads) p.seen = 1;
      return;
    }
    ReadbackState status = readbackStatus(oldest.readback, wait);
    // Stops even if a newer read has finished, so results are taken in the order they were
    // measured and an older one cannot overwrite a newer. A wait that ends still pending leaves
    // here too.
    if (status == rsPending) return;
    // A failed read, or one whose pixels cannot be mapped, leaves its blocks stale.
    if (status == rsReady) takeInRead(s, oldest);
    // The erase invalidates the reference to the oldest read, so its readback is used and freed
    // first.
    freeGpuReadback(oldest.readback);
    s.pendingReads.erase(s.pendingReads.begin());
  }
}

void measureSurfaceOnly(Renderer3DObject& r, HeightFieldSurfaceObject& s, const GpuTexture& heights,
                        bool depthMode, double depthNear, double depthFar, bool cutThrough,
                        double bottomZ, bool planeOn, double planeZ, const GpuTexture& underside) {
  if (!measurable(s)) return;
  measureBlocks(r, s,
                measureParams(s, heights, depthMode, depthNear, depthFar, cutThrough, bottomZ,
                              planeOn, planeZ, underside));
}

}  // namespace torlen

namespace torlen {

bool measureSurfaceTiles(Renderer3DObject& r, HeightFieldSurfaceObject& s,
                         const GpuTexture& heights, bool depthMode, double depthNear,
                         double depthFar, bool cutThrough, double bottomZ, bool planeOn,
                         double planeZ, const GpuTexture& underside, std::int64_t mostTiles) {
  // Reports nothing left to do, so a caller repeating until true does not loop on a surface that
  // cannot be measured.
  if (!measurable(s)) return true;
  const SurfaceMeasureParams params = measureParams(
      s, heights, depthMode, depthNear, depthFar, cutThrough, bottomZ, planeOn, planeZ, underside);
  // The lower limit of 1 ensures progress: 0 would take no tiles and -1 would mean all of them.
  if (!measureSomeBlocks(r, s, params, std::max<std::int64_t>(mostTiles, 1))) return true;
  return !s.dirty;
}

void collectAllReads(HeightFieldSurfaceObject& s) {
  HeightFieldOptions now;
  now.gap = 0;
  // Up to 2 * 3 + 2 = 8 rounds. If three reads are already in flight the first round can only
  // drain them, and the next starts the remaining region. The limit ends the loop when a read
  // stays pending despite the wait.
  for (int round = 0; round < 2 * static_cast<int>(kMaxPendingReads) + 2; ++round) {
    if (s.blockTarget) startRead(now, s);
    collectReads(s, true, false);
    if (s.pendingReads.empty() && isEmpty(s.readRegion)) return;
  }
}

}  // namespace torlen
