/*
 * Lets the simulation go backwards without recutting from the start, by keeping copies of its
 * framebuffer in a pool of slots. ensureCheckpoints makes empty slots, saveCheckpoint fills the
 * first one whose drawnAt is negative, and seekStockSim copies the best one back and sets
 * drawnCount to match, leaving the moves from there to the target undrawn. drawPartialSegment cuts
 * into the live framebuffer without counting the cut, so it stays there until a seek copies a
 * checkpoint over it.
 */
#include "simulation/stock/checkpoints.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "gpu/gpu_errors.h"
#include "simulation/stock/flip.h"
#include "simulation/stock/stock_sim.h"

namespace torlen {

namespace {

// Clears the handles after freeing them, so a second call on the same slot does nothing; drawnAt
// is left as it was.
void freeSlot(SimCheckpoint& c) {
  if (c.framebuffer) freeGpuFramebuffer(c.framebuffer);
  if (c.colourTexture) freeGpuTexture(c.colourTexture);
  if (c.depthTexture) freeGpuTexture(c.depthTexture);
  c.framebuffer = nullptr;
  c.colourTexture = nullptr;
  c.depthTexture = nullptr;
}

}  // namespace

void copyFramebuffer(const GpuFramebuffer& src, const GpuFramebuffer& dst, std::int64_t w,
                     std::int64_t h) {
  blitFramebuffer(src, dst, 0, 0, w, h, 0, 0, true, true, false, false);
}

SimCheckpoint newCheckpoint(StockSimObject& sim) {
  SimCheckpoint c;
  try {
    c.colourTexture = newGpuTexture(sim.cols, sim.rows, tfRGBA8, {}, false, true);
    c.depthTexture = newGpuTexture(sim.cols, sim.rows, tfDepth32F, {}, false, true);
    c.framebuffer = newGpuFramebufferFrom(c.colourTexture, c.depthTexture);
  } catch (const GpuMemoryError&) {
    // Fewer checkpoints: the caller sees the slot without a target.
  }
  // Also covers a failure half way: if the depth texture throws, the colour texture already exists
  // and is released here.
  if (!c.framebuffer || !framebufferComplete(c.framebuffer)) freeSlot(c);
  return c;
}

void ensureCheckpoints(StockSimObject& sim, std::int64_t n) {
  if (static_cast<std::int64_t>(sim.checkpoints.size()) >= sim.maxCheckpoints ||
      sim.checkpointInterval == 0)
    return;
  for (std::int64_t k = 0;
       k < n && static_cast<std::int64_t>(sim.checkpoints.size()) < sim.maxCheckpoints; ++k) {
    SimCheckpoint c = newCheckpoint(sim);
    if (!c.framebuffer) {
      // Lowering the limit to the slots already made turns later calls away at the first test:
      // with three made and a fourth refused, the limit becomes 3.
      sim.maxCheckpoints = static_cast<std::int64_t>(sim.checkpoints.size());
      if (sim.maxCheckpoints == 0) sim.checkpointInterval = 0;
      return;
    }
    // A clear obeys the depth mask, so depth writes must be on or the new slot would keep
    // undefined depth.
    setDepthWrite(true);
    renderTo(c.framebuffer, clearOp(0, 0, 0, 0, true));
    endRenderTo(nullptr);
    sim.checkpoints.push_back(std::move(c));
  }
}

void saveCheckpoint(StockSimObject& sim) {
  for (SimCheckpoint& c : sim.checkpoints) {
    // A filled slot is not overwritten; with none free the call saves nothing.
    if (c.drawnAt >= 0) continue;
    copyFramebuffer(sim.simFramebuffer, c.framebuffer, sim.cols, sim.rows);
    c.drawnAt = sim.drawnCount;
    c.undersideHeights = sim.undersideHeights;
    c.undersideColours = sim.undersideColours;
    c.flipped = sim.flipped;
    return;
  }
}

void dropCheckpoints(StockSimObject& sim) {
  for (SimCheckpoint& c : sim.checkpoints) freeSlot(c);
  sim.checkpoints.clear();
  sim.checkpointInterval = 0;
}

void seekStockSim(StockSimObject& sim, std::int64_t target, bool again) {
  uploadSegments(sim);
  target = std::clamp<std::int64_t>(target, 0, simMoveCount(sim));
  // A partial cut leaves drawnCount alone, so a seek to that same count has to pass again to get
  // rid of it.
  if (sim.drawnCount < target || (sim.drawnCount == target && !again)) return;
  const SimCheckpoint* best = nullptr;
  for (const SimCheckpoint& c : sim.checkpoints)
    if (c.drawnAt >= 0 && c.drawnAt <= target && (!best || c.drawnAt > best->drawnAt)) best = &c;
  // With checkpoints at 100, 200 and 300, a target of 250 picks 200; a target of 50 finds none and
  // restarts.
  if (!best) {
    restartStockSim(sim);
    return;
  }
  SimGpuState state = saveGpuState();
  setDepthWrite(true);
  setColorWrite(true);
  copyFramebuffer(best->framebuffer, sim.simFramebuffer, sim.cols, sim.rows);
  // The copy replaces every cell, not just those of the undone moves.
  markSurfaceAllDirty(*sim.surface);
  sim.drawnCount = best->drawnAt;
  if (best->undersideHeights != sim.undersideHeights ||
      best->undersideColours != sim.undersideColours)
    setUnderside(sim, best->undersideHeights, best->undersideColours);
  sim.flipped = best->flipped;
  restoreGpuState(state);
}

void drawPartialSegment(StockSimObject& sim, std::int64_t i, double fraction) {
  // Written as a negated comparison so that a NaN fraction also returns.
  if (i < 0 || i >= simMoveCount(sim) || !(fraction > 0)) return;
  const SimSegment whole = sim.segments[static_cast<std::size_t>(i)];
  if (whole.a < 0.5f) return;
  uploadSegments(sim);
  // A segment at or past the flip has to cut the turned stock, so the flip comes before the tool
  // is looked up and the cut drawn.
  if (sim.flipIndex >= 0 && !sim.flipped && i >= sim.flipIndex) flipStock(sim);
  const SimToolGroup* g = simGroupAt(sim, i);
  if (!g || !g->tool) return;
  double f = std::min(fraction, 1.0);
  SimSegment part = whole;
  // Interpolates all three coordinates from the start point: x from 2 to 10 at fraction 0.25 ends
  // at 4.
  part.x1 = static_cast<float>(double{whole.x0} + f * (double{whole.x1} - whole.x0));
  part.y1 = static_cast<float>(double{whole.y0} + f * (double{whole.y1} - whole.y0));
  part.z1 = static_cast<float>(double{whole.z0} + f * (double{whole.z1} - whole.z0));
  std::vector<SimSegment> instances = segmentInstances(sim, part, *g->tool);
  if (instances.empty()) return;
  if (!sim.partialMesh) {
    // Ten floats per instance: start at byte 0, end at 12, colour at 24, 40 in all. SimSegment,
    // the stride and the cut vertex shader's locations 1 to 3 must agree.
    const VertexAttrib instance[] = {vertexAttrib(1, vakFloat, 3, 0),
                                     vertexAttrib(2, vakFloat, 3, 12),
                                     vertexAttrib(3, vakFloat, 4, 24)};
    sim.partialMesh = newGpuMesh(0, {}, 40, instance, false);
  }
  auto count = static_cast<std::int64_t>(instances.size());
  setMeshInstances(sim.partialMesh, std::as_bytes(std::span<const SimSegment>(instances)),
                   count * 40, buStream);
  SimGpuState state = saveGpuState();
  renderTo(sim.simFramebuffer, ClearOp{});
  try {
    beginCutState(sim);
    setToolUniforms(sim, *g->tool);
    drawMeshInstanced(sim.partialMesh, pkTriangles, 0, kSimVerticesPerSegment, count, 0);
  } catch (...) {
    setColorWrite(true);
    endRenderTo(nullptr);
    restoreGpuState(state);
    throw;
  }
  // Pads the cell rectangle by the tool's reach plus one cell. With reach 3, cell 0.5 and origin
  // 0, the pad is 7, so x from 10 to 12 marks columns 13 to 31, before clamping to the grid.
  double B = sim.reach / sim.cell + 1;
  double x0 = std::floor((std::min(part.x0, part.x1) - sim.origin.x) / sim.cell - B);
  double x1 = std::ceil((std::max(part.x0, part.x1) - sim.origin.x) / sim.cell + B);
  double y0 = std::floor((std::min(part.y0, part.y1) - sim.origin.y) / sim.cell - B);
  double y1 = std::ceil((std::max(part.y0, part.y1) - sim.origin.y) / sim.cell + B);
  auto cols = static_cast<double>(sim.cols), rows = static_cast<double>(sim.rows);
  // Compared in floating point first, as the advance's dirty marks are.
  if (x1 >= 0 && y1 >= 0 && x0 < cols && y0 < rows)
    markSurfaceRectDirty(*sim.surface, static_cast<std::int64_t>(std::max(x0, 0.0)),
                         static_cast<std::int64_t>(std::max(y0, 0.0)),
                         static_cast<std::int64_t>(std::min(x1, cols - 1)),
                         static_cast<std::int64_t>(std::min(y1, rows - 1)));
  setColorWrite(true);
  endRenderTo(nullptr);
  restoreGpuState(state);
}

std::int64_t freeCheckpointCount(const StockSimObject& sim) {
  return std::count_if(sim.checkpoints.begin(), sim.checkpoints.end(),
                       [](const SimCheckpoint& c) { return c.drawnAt < 0; });
}

bool isCheckpointFramebuffer(const StockSimObject& sim, const GpuFramebuffer& framebuffer) {
  if (!framebuffer) return false;
  return std::any_of(sim.checkpoints.begin(), sim.checkpoints.end(),
                     [&](const SimCheckpoint& c) { return c.framebuffer == framebuffer; });
}

}  // namespace torlen
