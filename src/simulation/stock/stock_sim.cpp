/*
 * Keeps a block of stock as a depth and a colour texture and cuts it by drawing queued tool
 * segments as instanced strips with a depth test. Segments are uploaded once, long ones split into
 * pieces, and then drawn in batches that break where the tool changes, a checkpoint is due or the
 * stock is turned over. Each batch also marks the part of the height-field surface it may have
 * changed. A new sim has to be restarted before its first advance, since that clears the depth and
 * lays down the skin. Restarting keeps the moves, so a later advance cuts them again from the
 * start.
 */
#include "simulation/stock/stock_sim.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "base/errors.h"
#include "simulation/stock/checkpoints.h"
#include "simulation/stock/flip.h"
#include "simulation/stock/stock_steps.h"
#include "tools/tool_outline.h"
#include "tools/tool_profile.h"
#include "tools/tool_shape.h"

namespace torlen {

namespace {

// Side, in cells, of the square tiles that collect dirty areas when a batch is large.
constexpr std::int64_t kTile = 128;

// This and the two helpers below pass over empty handles, so releaseStockSimGpu can run on a sim
// that was only partly built.
void freeMesh(GpuMesh& m) {
  if (m) freeGpuMesh(m);
}
void freeTexture(GpuTexture& t) {
  if (t) freeGpuTexture(t);
}
void freeTarget(GpuFramebuffer& f) {
  if (f) freeGpuFramebuffer(f);
}

// Each group covers the half-open range start to start + count. The result is null for an index
// outside all of them, and callers check for that.
const SimToolGroup* groupAt(const StockSimObject& sim, std::int64_t i) {
  for (const SimToolGroup& g : sim.groups)
    if (g.start <= i && i < g.start + g.count) return &g;
  return nullptr;
}

// The part [t0, t1] of the path (x0, y0) + t (dx, dy), t in 0 ... 1, inside the rectangle;
// false when no part is.
bool clipToRect(double x0, double y0, double dx, double dy, double xMin, double yMin, double xMax,
                double yMax, double& t0, double& t1) {
  // Each side of the rectangle narrows the interval: entering sides (p < 0) raise t0, leaving
  // sides lower t1. For x0 = -10, dx = 40 and a rectangle from 0 to 20 in x, the first side gives
  // t0 = 10 / 40 = 0.25 and the second t1 = 30 / 40 = 0.75.
  t0 = 0;
  t1 = 1;
  // One side: p t <= q.
  auto side = [&](double p, double q) {
    // The path runs parallel to this side, so it is wholly inside or wholly outside it, and
    // dividing by p is not possible.
    if (p == 0) return q >= 0;
    double t = q / p;
    if (p < 0)
      t0 = std::max(t0, t);
    else
      t1 = std::min(t1, t);
    return t0 <= t1;
  };
  return side(-dx, x0 - xMin) && side(dx, xMax - x0) && side(-dy, y0 - yMin) && side(dy, yMax - y0);
}

// The pieces of a long cutting segment over the part of it within margin of the grid, each at
// most kSimPieceLength long (at most 1024 of them), their ends on the segment in float64.
void appendPieces(const StockSimObject& sim, const SimSegment& s, double margin,
                  std::vector<SimSegment>& out) {
  double x0 = s.x0, y0 = s.y0, z0 = s.z0;
  double dx = double{s.x1} - x0, dy = double{s.y1} - y0, dz = double{s.z1} - z0;
  double t0 = 0, t1 = 1;
  // A segment that stays farther than margin from the grid adds no piece at all, which leaves it
  // with an empty instance range.
  if (!clipToRect(x0, y0, dx, dy, sim.origin.x - margin, sim.origin.y - margin,
                  sim.origin.x + static_cast<double>(sim.cols) * sim.cell + margin,
                  sim.origin.y + static_cast<double>(sim.rows) * sim.cell + margin, t0, t1))
    return;
  // With 600 mm left after clipping this is ceil(600 / 256) = 3 pieces of 200 mm. The lower bound
  // keeps one piece for a part of zero length. The upper bound limits memory, so beyond 1024 x 256
  // mm the pieces become longer than kSimPieceLength.
  double parts =
      std::clamp(std::ceil((t1 - t0) * std::hypot(dx, dy) / kSimPieceLength), 1.0, 1024.0);
  auto n = static_cast<std::int64_t>(parts);
  auto point = [&](std::int64_t k) {
    // The last point takes t1 itself, so rounding in the division cannot move the end of the path.
    double t = k == n ? t1 : t0 + (t1 - t0) * static_cast<double>(k) / parts;
    return Vec3{x0 + t * dx, y0 + t * dy, z0 + t * dz};
  };
  Vec3 a = point(0);
  for (std::int64_t k = 1; k <= n; ++k) {
    Vec3 b = point(k);
    // The copy keeps the colour and the cutting alpha; only the end points are replaced.
    SimSegment p = s;
    p.x0 = static_cast<float>(a.x);
    p.y0 = static_cast<float>(a.y);
    p.z0 = static_cast<float>(a.z);
    p.x1 = static_cast<float>(b.x);
    p.y1 = static_cast<float>(b.y);
    p.z1 = static_cast<float>(b.z);
    out.push_back(p);
    // The next piece starts at exactly the point where this one ended, so no gap can open between
    // them.
    a = b;
  }
}

// Reach as the cut pass's, with the shank wherever it could be shown.
double pieceMargin(const StockSimObject& sim, const Tool& tool) {
  // The shank is counted even while sim.showShank is off, because the pieces are uploaded once and
  // are not remade when that flag changes. The two cells of slack exceed the 1.5 cells that
  // setToolUniforms adds for the reach.
  SimToolRadii radii = simToolRadii(sim, tool, true);
  return std::max({radii.cut, radii.full, radii.shank}) + 2 * sim.cell;
}

// The instances of the cut pass: the segments, with every cutting segment longer than
// kSimPieceLength replaced by its pieces; sim.pieceStarts maps segments to them. Empty when no
// segment is that long.
std::vector<SimSegment> drawPieces(StockSimObject& sim) {
  // Stays empty unless a long segment turns up, and firstInstance reads empty as one instance per
  // segment.
  sim.pieceStarts.clear();
  std::vector<SimSegment> pieces;
  const std::size_t count = sim.segments.size();
  const SimToolGroup* group = nullptr;
  double margin = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const SimSegment& s = sim.segments[i];
    // Travel (alpha below 0.5) is never split, and the length is measured in xy only, so a long
    // plunge stays whole. segmentInstances repeats this test, and the two must agree.
    bool split =
        s.a >= 0.5f && std::hypot(double{s.x1} - s.x0, double{s.y1} - s.y0) > kSimPieceLength;
    auto index = static_cast<std::int64_t>(i);
    // The margin is worked out again only when a long segment lies outside the group last looked
    // up, which spares a search and a radius scan per segment.
    if (split && !(group && group->start <= index && index < group->start + group->count)) {
      group = groupAt(sim, index);
      margin = group && group->tool ? pieceMargin(sim, *group->tool) : 2 * sim.cell;
    }
    // The first long segment switches to pieces. The segments before it are one instance each, so
    // they are copied and map to their own index. Three segments of which the middle one becomes
    // three pieces give the starts 0, 1, 4, 5.
    if (split && sim.pieceStarts.empty()) {
      sim.pieceStarts.resize(count + 1);
      for (std::size_t k = 0; k < i; ++k) sim.pieceStarts[k] = static_cast<std::int64_t>(k);
      pieces.assign(sim.segments.begin(), sim.segments.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (sim.pieceStarts.empty()) continue;
    sim.pieceStarts[i] = static_cast<std::int64_t>(pieces.size());
    if (split)
      appendPieces(sim, s, margin, pieces);
    else
      pieces.push_back(s);
  }
  // The extra last entry lets the range of the final segment be read like the others, as start of
  // i to start of i + 1.
  if (!sim.pieceStarts.empty()) sim.pieceStarts[count] = static_cast<std::int64_t>(pieces.size());
  return pieces;
}

// The first instance of segment i (i = count for the end).
std::int64_t firstInstance(const StockSimObject& sim, std::int64_t i) {
  return sim.pieceStarts.empty() ? i : sim.pieceStarts[static_cast<std::size_t>(i)];
}

// Draws instances first ... end - 1, waiting for the GPU whenever kSimInstancesPerFinish have
// been drawn since the last wait: the driver would otherwise hold every queued draw.
void drawInstances(StockSimObject& sim, std::int64_t first, std::int64_t end) {
  // The counter lives in the sim and carries over between calls, so many small batches also come
  // to a wait. With 16000 drawn since the last wait and 1000 asked for, this draws 384, waits,
  // then draws 616. The counter is reset on reaching the limit, so n is at least 1 and the loop
  // ends.
  while (first < end) {
    std::int64_t n = std::min(end - first, kSimInstancesPerFinish - sim.instancesSinceFinish);
    drawMeshInstanced(sim.segmentMesh, pkTriangles, 0, kSimVerticesPerSegment, n, first);
    first += n;
    sim.instancesSinceFinish += n;
    if (sim.instancesSinceFinish >= kSimInstancesPerFinish) {
      gpuFinish();
      sim.instancesSinceFinish = 0;
    }
  }
}

// Uses the program and sets the uniforms that stay the same for the whole advance.
void useCutShader(const StockSimObject& sim, const GpuShader& p) {
  useShader(p);
  setUniformVec2(p, "uOrigin", sim.origin.x, sim.origin.y);
  setUniformVec2(p, "uSize", static_cast<double>(sim.cols) * sim.cell,
                 static_cast<double>(sim.rows) * sim.cell);
  setUniformFloat(p, "uCell", sim.cell);
  setUniformFloat(p, "uZBottom", sim.zBottom);
  setUniformFloat(p, "uZTop", sim.zTop);
}

// A sim of exactly that grid: cols x rows cells of cell mm from origin.
StockSim makeStockSim(Vec2 origin, std::int64_t cols, std::int64_t rows, double cell,
                      double zBottom, double zTop) {
  auto sim = std::make_shared<StockSimObject>();
  sim->origin = origin;
  sim->cell = cell;
  sim->cols = cols;
  sim->rows = rows;
  sim->zTop = zTop;
  sim->zBottom = zBottom;
  try {
    makeCutShaders(*sim, depthLayoutHeader());
    makeSkinShader(*sim);
    sim->triangleMesh = newGpuMesh(0, {}, 0, {}, false);
    sim->colourTexture = newGpuTexture(sim->cols, sim->rows, tfRGBA8, {}, false, true);
    sim->depthTexture = newGpuTexture(sim->cols, sim->rows, tfDepth32F, {}, false, true);
    sim->simFramebuffer = newGpuFramebufferFrom(sim->colourTexture, sim->depthTexture);
    // Checked before the sim is handed out, since the cutting, the skin copy and the clear all go
    // through this framebuffer.
    if (!framebufferComplete(sim->simFramebuffer))
      throw ValueError("Simulation framebuffer incomplete");
    // The byte offsets follow SimSegment: the start at 0, the end at 12, the colour with alpha at
    // 24, and 40 bytes per instance. Changing that struct means changing these and the upload size
    // in uploadSegments.
    const VertexAttrib instance[] = {vertexAttrib(1, vakFloat, 3, 0),
                                     vertexAttrib(2, vakFloat, 3, 12),
                                     vertexAttrib(3, vakFloat, 4, 24)};
    sim->segmentMesh = newGpuMesh(0, {}, 40, instance, false);
    sim->surface = newHeightFieldSurface(sim->cols, sim->rows, origin, cell);
  } catch (...) {
    releaseStockSimGpu(*sim);
    throw;
  }
  // A checkpoint copies 4 bytes of depth and 4 of colour per cell, and together they may take
  // about 120 MB. A 2000 x 2000 grid needs 32 MB each, so 3 fit; a grid too large for the budget
  // still gets one, and small grids stop at 8.
  double perCheckpoint = static_cast<double>(sim->cols) * static_cast<double>(sim->rows) * 8;
  sim->maxCheckpoints =
      static_cast<std::int64_t>(std::clamp(std::floor(1.2e8 / perCheckpoint), 1.0, 8.0));
  return sim;
}

}  // namespace

// Does its work once per queue: clearSimMoves resets uploaded, and code that adds moves has to do
// the same for them to reach the GPU.
void uploadSegments(StockSimObject& sim) {
  if (sim.uploaded) return;
  auto count = static_cast<std::int64_t>(sim.segments.size());
  std::vector<SimSegment> pieces = drawPieces(sim);
  const std::vector<SimSegment>& instances = sim.pieceStarts.empty() ? sim.segments : pieces;
  if (!instances.empty())
    setMeshInstances(sim.segmentMesh, std::as_bytes(std::span<const SimSegment>(instances)),
                     static_cast<std::int64_t>(instances.size()) * 40, buStatic);
  sim.uploaded = true;
  // Rounding the interval up keeps the number of checkpoints within the slots: 1000 segments and 4
  // slots give 1000 / 5 + 1 = 201, so they fall at 201, 402, 603 and 804. Zero turns them off, as
  // for queues of 64 segments or fewer.
  sim.checkpointInterval =
      (count > 64 && !sim.noCheckpoints) ? count / (sim.maxCheckpoints + 1) + 1 : 0;
}

const SimToolGroup* simGroupAt(const StockSimObject& sim, std::int64_t i) {
  return groupAt(sim, i);
}

// The less-than depth test is what does the cutting: a fragment is kept only where the tool goes
// below the present height, so passes may overlap in any order without raising the stock. Colour
// writes stay off when neither colour flag is set, which leaves the skin in the colour texture.
void beginCutState(const StockSimObject& sim) {
  setDepthTest(true);
  setDepthFunc(dfLess);
  setDepthWrite(true);
  setBlendMode(bmOff);
  setFaceCulling(false);
  noScissor();
  setColorWrite(sim.showToolpathColours || sim.recordCutColours);
}

// Splits by the same rule as drawPieces, so a segment drawn by itself gets the same pieces as in
// the full pass. The result is empty when a long segment does not come near the grid.
std::vector<SimSegment> segmentInstances(const StockSimObject& sim, const SimSegment& segment,
                                         const Tool& tool) {
  std::vector<SimSegment> out;
  bool split = segment.a >= 0.5f && std::hypot(double{segment.x1} - segment.x0,
                                               double{segment.y1} - segment.y0) > kSimPieceLength;
  if (split)
    appendPieces(sim, segment, pieceMargin(sim, tool), out);
  else
    out.push_back(segment);
  return out;
}

// Destructors are noexcept, so an exception leaving this one would end the program.
StockSimObject::~StockSimObject() {
  try {
    releaseStockSimGpu(*this);
  } catch (...) {
    // A lost device has nothing left to free.
  }
}

// The number is both the uKind uniform and the index into kindCutShaders, so a new kind needs a
// larger array too. Kind 5 is the one cut from a sampled profile; a thread mill that does not
// undercut and a form tool without a profile fall back to 0.
int simToolKind(const Tool& tool) {
  switch (tool.kind) {
    case tkBallNose:
      return 1;
    case tkVBit:
    case tkEngraving:
    case tkDrill:
      return 2;
    case tkTaperedBallNose:
      return 3;
    case tkRadiusedEndMill:
      return 4;
    case tkThreadMill:
      return toolUndercuts(tool) ? 5 : 0;
    case tkFormTool:
      return hasFormProfile(tool) ? 5 : 0;
    default:
      return 0;
  }
}

// A quarter of a cell, but at most 0.01: a cell of 0.02 gives 0.005, while a cell of 0.1 is held
// at 0.01.
double simFlattenTolerance(double cell) {
  if (std::isnan(cell)) return 0.01;
  return std::min(0.01, cell / 4);
}

void makeCutShaders(StockSimObject& sim, const std::string& depthLayout) {
  sim.cutDepthLayout = depthLayout;
  sim.cutShader = newGpuShader(cutVertexSource(), cutFragmentSource(depthLayout), 0);
  // The programs made per kind were built with the former depth layout, so they are dropped and
  // cutShaderFor makes them again on demand.
  for (GpuShader& s : sim.kindCutShaders) s = nullptr;
}

// Only the viewport, blending and scissor switches are saved. Depth and colour write settings are
// not, so code that changes those has to put them back itself.
SimGpuState saveGpuState() { return {getViewport(), blendEnabled(), scissorEnabled()}; }

void restoreGpuState(const SimGpuState& s) {
  setViewport(s.viewport.x, s.viewport.y, s.viewport.width, s.viewport.height);
  setBlendEnabled(s.blend);
  setScissorEnabled(s.scissor);
}

StockSim newStockSim(Vec2 origin, double width, double height, double zBottom, double zTop,
                     std::int64_t resolution) {
  if (!(std::isfinite(width) && width > 0 && std::isfinite(height) && height > 0))
    throw ValueError("The stock's width and height must be positive numbers");
  if (!std::isfinite(zBottom) || !std::isfinite(zTop) || !std::isfinite(origin.x) ||
      !std::isfinite(origin.y))
    throw ValueError("The stock's position and heights must be numbers");
  const double cell = stockSimCell(width, height, resolution);
  // Compared before any conversion: a side can be at most the resolution's cells.
  double largest = static_cast<double>(gpuMaxTextureSize());
  if (std::round(width / cell) > largest || std::round(height / cell) > largest)
    throw ValueError("A simulation grid of " + std::to_string(resolution) +
                     " cells is larger than the GPU's largest texture (" +
                     std::to_string(gpuMaxTextureSize()) + ")");
  return makeStockSim(origin, stockSimCellsAlong(width, cell), stockSimCellsAlong(height, cell),
                      cell, zBottom, zTop);
}

// A 300 x 200 stock at resolution 600 gets cells of 0.5, and so a grid of 600 x 400.
double stockSimCell(double width, double height, std::int64_t resolution) {
  const double r = resolution > 64 ? static_cast<double>(resolution) : 64.0;
  return std::max(width, height) / r;
}

// The least of 8 cells can make the grid reach past a narrow stock: a side of 2 mm with cells of
// 0.5 rounds to 4 cells but gets 8, which cover 4 mm.
std::int64_t stockSimCellsAlong(double length, double cell) {
  double n = std::round(length / cell);
  return n < 8 ? 8 : static_cast<std::int64_t>(n);
}

// Frees GPU objects and leaves the moves, groups and counts alone. It serves both the destructor
// and a construction that failed halfway, so any handle here may still be empty.
void releaseStockSimGpu(StockSimObject& sim) {
  dropCheckpoints(sim);
  freeTarget(sim.sceneDepthFramebuffer);
  freeTexture(sim.sceneDepthTexture);
  freeTexture(sim.undersideHeightTexture);
  freeTexture(sim.undersideColourTexture);
  freeTarget(sim.skinFramebuffer);
  freeTexture(sim.skinTexture);
  freeTexture(sim.flippedSkinTexture);
  freeTarget(sim.flippedSkinFramebuffer);
  freeMesh(sim.triangleMesh);
  sim.cutShader = nullptr;
  for (GpuShader& s : sim.kindCutShaders) s = nullptr;
  freeTarget(sim.simFramebuffer);
  freeTexture(sim.colourTexture);
  freeTexture(sim.depthTexture);
  freeMesh(sim.segmentMesh);
  freeMesh(sim.partialMesh);
  // The surface is the last thing makeStockSim creates, so it is null when an earlier step threw.
  if (sim.surface) releaseSurfaceGpu(*sim.surface);
}

// A StockSim is a shared handle. Destroying drops one reference, copying adds one to the same
// simulation rather than duplicating it, and sinking moves the reference out and leaves the
// argument empty.
void destroyStockSim(StockSim& sim) { sim.reset(); }
StockSim copyStockSim(const StockSim& sim) { return sim; }
StockSim sinkStockSim(StockSim& sim) { return std::move(sim); }

void restartStockSim(StockSimObject& sim) {
  SimGpuState state = saveGpuState();
  // The skin has to exist before the copy below, which reads from its framebuffer.
  drawSkin(sim);
  // The clear has to reach the whole grid whatever the caller had set, hence no scissor and depth
  // writes on.
  noScissor();
  setDepthWrite(true);
  ClearOp depthOnly;
  depthOnly.clearDepth = true;
  renderTo(sim.simFramebuffer, depthOnly);
  endRenderTo(nullptr);
  markSurfaceAllDirty(*sim.surface);
  // The uncut stock shows the material.
  blitFramebuffer(sim.skinFramebuffer, sim.simFramebuffer, 0, 0, sim.cols, sim.rows, 0, 0, true,
                  false, false, false);
  // The moves and their upload stay, so the next advance cuts them again from the first one.
  sim.drawnCount = 0;
  if (sim.undersideHeights || sim.undersideColours) setUnderside(sim, nullptr, nullptr);
  // flipIndex is kept, so the stock is turned again once the replay reaches it.
  sim.flipped = false;
  restoreGpuState(state);
}

// Empties the queue but does not touch the height field, so cuts already made stay visible until
// restartStockSim. pieceStarts has to go with the segments it maps, and the checkpoints because
// their drawnAt counts refer to the old queue.
void clearSimMoves(StockSimObject& sim) {
  ++sim.generation;
  sim.segments.clear();
  sim.dwellLengths.clear();
  sim.zOffsets.clear();
  sim.cumulativeLengths.clear();
  sim.groups.clear();
  sim.hasLastEnd = false;
  sim.uploaded = false;
  sim.pieceStarts.clear();
  sim.drawnCount = 0;
  sim.flipIndex = -1;
  dropCheckpoints(sim);
}

std::int64_t simMoveCount(const StockSimObject& sim) {
  return static_cast<std::int64_t>(sim.segments.size());
}
bool isSimDone(const StockSimObject& sim) { return sim.drawnCount >= simMoveCount(sim); }
double simProgress(const StockSimObject& sim) {
  std::int64_t n = simMoveCount(sim);
  // An empty queue counts as finished, in agreement with isSimDone, and the division by zero is
  // avoided.
  return n == 0 ? 1.0 : static_cast<double>(sim.drawnCount) / static_cast<double>(n);
}

// The program that cuts with a tool: the one made for its kind when the tool neither undercuts
// (rFull = 0) nor cuts with its shank, else the general one.
const GpuShader& cutShaderFor(StockSimObject& sim, int kind, double rFull, double shankR) {
  if (rFull > 0 || shankR > 0 || kind < 0 || kind >= static_cast<int>(sim.kindCutShaders.size()))
    return sim.cutShader;
  GpuShader& s = sim.kindCutShaders[static_cast<std::size_t>(kind)];
  // Made on first use and then kept in the sim until makeCutShaders or releaseStockSimGpu drops
  // it.
  if (!s) s = newGpuShader(cutVertexSource(), cutFragmentSource(sim.cutDepthLayout, kind), 0);
  return s;
}

// Works out how far from its axis a tool cuts (cut), plunges with its whole outline (full) and
// cuts with its shank (shank). Zero in the last two means that part plays no role, which is also
// how cutShaderFor picks the program.
SimToolRadii simToolRadii(const StockSimObject& sim, const Tool& tool, bool showShank) {
  SimToolRadii r;
  r.kind = simToolKind(tool);
  r.R = toolRadius(tool);
  if (!(r.R > 0)) r.R = 0.5;  // NaN included
  r.cut = r.R;
  r.undercuts = toolUndercuts(tool);
  if (r.undercuts) {
    r.cut = 0;
    // Finds the largest of 257 evenly spaced radii at which solidStartAt is finite, so the result
    // is exact to R / 256: about 0.02 mm for a radius of 5.
    for (int i = 0; i <= 256; ++i) {
      double ri = i * r.R / 256;
      if (std::isfinite(solidStartAt(tool, ri))) r.cut = ri;
    }
    r.cut = std::max(r.cut, sim.cell / 2);
  }
  // No point is farther than about 0.71 cells from the nearest cell centre, so a radius of 0.75
  // cells makes even a very thin beam reach a centre everywhere along its path.
  if (tool.kind == tkLaser) r.cut = std::max(r.cut, 0.75 * sim.cell);
  // Every undercutting tool plunges with its whole outline, also one whose upper part is as
  // wide as its widest (a thread mill's teeth under a wide shank: its cutting radius is then
  // the whole radius, but the teeth's form lies only in the whole profile).
  r.full = r.kind == 5 && r.undercuts ? r.R : 0;
  double sr = shankRadius(tool);
  // The small tolerance keeps a shank of the same width as the cutter from counting through
  // rounding, which would force the general program.
  if (showShank && tool.kind != tkLaser && std::isfinite(toolReach(tool)) && sr > r.cut + 1e-6) {
    r.shank = sr;
    r.shankZ = sr > 0 ? toolReach(tool) : 0;
  }
  return r;
}

void setToolUniforms(StockSimObject& sim, const Tool& tool) {
  const SimToolRadii radii = simToolRadii(sim, tool, sim.showShank);
  const int kind = radii.kind;
  const bool undercuts = radii.undercuts;
  const double R = radii.R, cutR = radii.cut, rFull = radii.full, shankR = radii.shank,
               shankZ = radii.shankZ;
  const GpuShader& p = cutShaderFor(sim, kind, rFull, shankR);
  // Uniforms belong to a program and each tool may select a different one, so the grid values are
  // set again along with the tool's.
  useCutShader(sim, p);
  setUniformInt(p, "uKind", kind);
  setUniformFloat(p, "uR", cutR);
  setUniformFloat(p, "uTipR", tool.tipDiameter / 2);
  double half = halfAngle(tool);
  setUniformFloat(p, "uTanHalf", std::tan(half));
  setUniformVec3(p, "uTaper", {std::cos(half), std::sin(half), std::tan(half)});
  setUniformFloat(p, "uCornerR", tool.cornerRadius);
  if (kind == 5) {
    // Radii where the profile gives no finite height are filled with the profile's height, at
    // least 0.01, so the shader is not handed infinities or NaN.
    double fill = std::max(profileHeight(tool), 0.01);
    auto finiteOr = [&](double v) { return std::isinf(v) || std::isnan(v) ? fill : v; };
    std::array<float, 64> prof{};
    if (!undercuts) {
      // The 64 samples include both the axis and the rim, so they lie cutR / 63 apart: 0.05 for a
      // cutR of 3.15.
      for (int i = 0; i < 64; ++i)
        prof[static_cast<std::size_t>(i)] =
            static_cast<float>(finiteOr(toolHeightAt(tool, i * cutR / 63)));
    } else {
      for (int i = 0; i < 64; ++i)
        prof[static_cast<std::size_t>(i)] =
            static_cast<float>(finiteOr(solidStartAt(tool, i * cutR / 63)));
      if (rFull > 0) {
        std::array<float, 64> full{}, openTop{};
        double openMax = -1e30;
        for (int i = 0; i < 64; ++i) {
          double r = i * R / 63;
          // The lowest solid of the outline: a thread mill's teeth, not its crest cylinder.
          full[static_cast<std::size_t>(i)] = static_cast<float>(finiteOr(formHeightAt(tool, r)));
          double top = solidTopAt(tool, r);
          double stored = top == -INFINITY ? -1e30 : (top >= 500000 ? 1e6 : top);
          openTop[static_cast<std::size_t>(i)] = static_cast<float>(stored);
          if (stored < 500000) openMax = std::max(openMax, stored);
        }
        setUniformFloats(p, "uProfFull", full, 64);
        setUniformFloats(p, "uOpenTop", openTop, 64);
        setUniformFloat(p, "uOpenTopMax", openMax);
      }
    }
    setUniformFloats(p, "uProf", prof, 64);
  }
  setUniformFloat(p, "uRFull", rFull);
  setUniformFloat(p, "uShankR", shankR);
  setUniformFloat(p, "uShankZ", shankZ);
  // markSegmentsDirty reads this reach, so the tool's uniforms have to be set before its segments
  // are marked. With a radius of 3 and cells of 0.1 the reach is 3.15, a little more than the 3.05
  // drawn.
  sim.reach = std::max({cutR, rFull, shankR}) + 1.5 * sim.cell;
  // The strips need to cover only the cells whose centres the tool's circles reach; half a cell
  // more keeps those on the strips' edges inside them. Every cell beyond was discarded anyway.
  setUniformFloat(p, "uRadius", std::max({cutR, rFull, shankR}) + 0.5 * sim.cell);
}

namespace {

// A flipIndex of -1 means no turn. Index 0 is due before any cut, and an index equal to the move
// count is due after the last one.
bool flipDue(const StockSimObject& sim) {
  return sim.flipIndex >= 0 && !sim.flipped && sim.drawnCount >= sim.flipIndex;
}

}  // namespace

std::int64_t advanceStockSim(StockSimObject& sim, std::int64_t n) {
  uploadSegments(sim);
  std::int64_t total = simMoveCount(sim);
  // Comes before the early return, so a turn that is due after the last move is still made when
  // nothing is left to cut.
  if (flipDue(sim)) flipStock(sim);
  if (sim.drawnCount >= total) return 0;
  // A step of limited size asks for one checkpoint slot, while running to the end asks for all of
  // them.
  ensureCheckpoints(sim, n >= 0 ? 1 : sim.maxCheckpoints);
  if (n < 0) n = total;
  SimGpuState state = saveGpuState();
  // The empty clear keeps what has been cut so far.
  renderTo(sim.simFramebuffer, ClearOp{});
  beginCutState(sim);
  const Tool* current = nullptr;
  std::int64_t drawn = 0;
  // Steps that write the whole target (a turn, a checkpoint) need colour writes; the cut pass
  // takes its own state back afterwards.
  auto betweenBatches = [&](auto&& step) {
    setColorWrite(true);
    step();
    beginCutState(sim);
    // The step may have bound another program, so the next batch is made to set the tool's
    // uniforms again even when the tool is the same.
    current = nullptr;
  };
  try {
    while (n > 0 && sim.drawnCount < total) {
      if (flipDue(sim)) betweenBatches([&] { flipStock(sim); });
      const SimToolGroup* g = groupAt(sim, sim.drawnCount);
      // Without a group or a tool there is no shape to cut with. The advance stops here, and the
      // caller gets a smaller count than it asked for.
      if (!g || !g->tool) break;
      std::int64_t batch = std::min(g->start + g->count - sim.drawnCount, n);
      if (sim.checkpointInterval > 0) {
        std::int64_t iv = sim.checkpointInterval;
        // Ends the batch on the next multiple of the interval, where a checkpoint can be taken:
        // with an interval of 201 and 250 drawn, at most 402 - 250 = 152 segments.
        batch = std::min(batch, iv * (sim.drawnCount / iv + 1) - sim.drawnCount);
      }
      // Stops exactly at the turn, so moves meant for the turned stock are not cut into the first
      // side.
      if (sim.flipIndex >= 0 && !sim.flipped && sim.drawnCount < sim.flipIndex)
        batch = std::min(batch, sim.flipIndex - sim.drawnCount);
      if (batch <= 0) break;
      if (g->tool.get() != current) {
        setToolUniforms(sim, *g->tool);
        current = g->tool.get();
      }
      // Counts here are in segments; firstInstance turns them into the range of pieces, which is
      // empty when all of the batch lies off the grid.
      drawInstances(sim, firstInstance(sim, sim.drawnCount),
                    firstInstance(sim, sim.drawnCount + batch));
      // Uses drawnCount as the first segment of the batch, so it has to run before the count moves
      // on.
      markSegmentsDirty(sim, sim.drawnCount, batch);
      sim.drawnCount += batch;
      drawn += batch;
      n -= batch;
      std::int64_t iv = sim.checkpointInterval;
      // A replay after a restart passes the same counts again, so a checkpoint already held for
      // this count is not taken twice. None is taken at the end of the queue.
      if (iv > 0 && sim.drawnCount < total && sim.drawnCount % iv == 0 &&
          freeCheckpointCount(sim) > 0 &&
          std::none_of(sim.checkpoints.begin(), sim.checkpoints.end(),
                       [&](const SimCheckpoint& c) { return c.drawnAt == sim.drawnCount; }))
        betweenBatches([&] { saveCheckpoint(sim); });
    }
  } catch (...) {
    setColorWrite(true);
    endRenderTo(nullptr);
    restoreGpuState(state);
    throw;
  }
  setColorWrite(true);
  endRenderTo(nullptr);
  setDepthFunc(dfLess);
  // Tiles are collected over all batches of the advance and handed to the surface once, before a
  // turn can follow.
  if (sim.dirtyTilesPending) flushDirtyTiles(sim);
  if (flipDue(sim)) flipStock(sim);
  restoreGpuState(state);
  return drawn;
}

// Marks the cells each cutting segment may have changed, as a bounding rectangle widened by the
// tool's reach. Batches of more than 1024 segments set flags on tiles instead, and these take
// effect only when flushDirtyTiles runs.
void markSegmentsDirty(StockSimObject& sim, std::int64_t first, std::int64_t n) {
  if (!sim.surface) return;
  // The reach in cells plus one. With cells of 0.5 and a reach of 3.75 this is 8.5, so a segment
  // from x = 10 to 20 on a grid starting at 0 marks columns 11 to 49.
  double B = sim.reach / sim.cell + 1;
  bool perTile = n > 1024;
  std::int64_t tilesX = (sim.cols + kTile - 1) / kTile, tilesY = (sim.rows + kTile - 1) / kTile;
  if (perTile && static_cast<std::int64_t>(sim.dirtyTileFlags.size()) != tilesX * tilesY)
    sim.dirtyTileFlags.assign(static_cast<std::size_t>(tilesX * tilesY), 0);
  auto cols = static_cast<double>(sim.cols), rows = static_cast<double>(sim.rows);
  for (std::int64_t i = first; i < first + n && i < simMoveCount(sim); ++i) {
    const SimSegment& s = sim.segments[static_cast<std::size_t>(i)];
    if (s.a < 0.5f) continue;
    double x0 = std::floor((std::min(s.x0, s.x1) - sim.origin.x) / sim.cell - B);
    double x1 = std::ceil((std::max(s.x0, s.x1) - sim.origin.x) / sim.cell + B);
    double y0 = std::floor((std::min(s.y0, s.y1) - sim.origin.y) / sim.cell - B);
    double y1 = std::ceil((std::max(s.y0, s.y1) - sim.origin.y) / sim.cell + B);
    // Compared in floating point first: a NaN or a rectangle beyond the grid is skipped.
    if (!(x1 >= 0 && y1 >= 0 && x0 < cols && y0 < rows)) continue;
    // Clamped to the grid before the conversion, since turning a double that is out of range into
    // an integer is undefined.
    auto cx0 = static_cast<std::int64_t>(std::max(x0, 0.0));
    auto cy0 = static_cast<std::int64_t>(std::max(y0, 0.0));
    auto cx1 = static_cast<std::int64_t>(std::min(x1, cols - 1));
    auto cy1 = static_cast<std::int64_t>(std::min(y1, rows - 1));
    if (!perTile) {
      markSurfaceRectDirty(*sim.surface, cx0, cy0, cx1, cy1);
      continue;
    }
    for (std::int64_t ty = cy0 / kTile; ty <= cy1 / kTile; ++ty)
      for (std::int64_t tx = cx0 / kTile; tx <= cx1 / kTile; ++tx)
        sim.dirtyTileFlags[static_cast<std::size_t>(ty * tilesX + tx)] = 1;
    sim.dirtyTilesPending = true;
  }
}

// Each flagged tile is marked once however many segments crossed it. The index is split back into
// column and row: with 300 columns there are 3 tiles across, so index 4 is column 1, row 1,
// starting at cell 128 both ways.
void flushDirtyTiles(StockSimObject& sim) {
  std::int64_t tilesX = (sim.cols + kTile - 1) / kTile;
  for (std::size_t k = 0; k < sim.dirtyTileFlags.size(); ++k) {
    if (!sim.dirtyTileFlags[k]) continue;
    sim.dirtyTileFlags[k] = 0;
    std::int64_t tx = static_cast<std::int64_t>(k) % tilesX,
                 ty = static_cast<std::int64_t>(k) / tilesX;
    markSurfaceRectDirty(*sim.surface, kTile * tx, kTile * ty, kTile * tx + kTile - 1,
                         kTile * ty + kTile - 1);
  }
  sim.dirtyTilesPending = false;
}

// Builds a separate sim over a chosen area with its own cell size and replays the same moves in
// it. The Z range is taken over, so a depth value means the same height in both. The moves are
// copied, while the tools in the groups are shared.
StockSim newStockSimPatch(const StockSimObject& sim, Vec2 origin, std::int64_t cols,
                          std::int64_t rows, double cell) {
  if (!(std::isfinite(cell) && cell > 0 && std::isfinite(origin.x) && std::isfinite(origin.y)))
    throw ValueError("A simulation patch needs a position and a positive cell size");
  if (cols < 1 || rows < 1 || cols > gpuMaxTextureSize() || rows > gpuMaxTextureSize())
    throw ValueError("A simulation patch of " + std::to_string(cols) + " x " +
                     std::to_string(rows) + " cells does not fit the GPU's textures");
  // Its own grid exactly: a patch narrower than a whole stock's least 64 cells keeps its cells.
  StockSim patch = makeStockSim(origin, cols, rows, cell, sim.zBottom, sim.zTop);
  // Shifts the skin by the patch's distance from the stock's corner, so that the pattern lines up
  // with that of the whole stock.
  patch->skinOffset = {origin.x - sim.origin.x, origin.y - sim.origin.y};
  patch->skin = sim.skin;
  patch->segments = sim.segments;
  patch->cumulativeLengths = sim.cumulativeLengths;
  patch->zOffsets = sim.zOffsets;
  patch->groups = sim.groups;
  patch->dwellLengths = sim.dwellLengths;
  patch->connectTravel = sim.connectTravel;
  patch->showToolpathColours = sim.showToolpathColours;
  patch->recordCutColours = sim.recordCutColours;
  patch->showShank = sim.showShank;
  patch->noCheckpoints = true;
  patch->uploaded = false;
  // Comes after the fields above, because the restart draws the skin from skin and skinOffset.
  restartStockSim(*patch);
  return patch;
}

}  // namespace torlen
