// The stock that earlier toolpaths leave, cut on the GPU and read back as a height grid.

#include "commands/calc/calc.h"
#include "gpu/gpu.h"
#include "simulation/stock/flip.h"
#include "simulation/stock/readback.h"
#include "simulation/stock/stock_sim.h"

namespace torlen {

namespace {

void markRestFlip(StockSimObject& sim, bool flipHorizontal) {
  sim.flipIndex = simMoveCount(sim);
  sim.flipAcrossColumns = flipHorizontal;
}

void freeRestSimGpu(RestSimRun& run) {
  if (run.sim) releaseStockSimGpu(*run.sim);
  freeGpuTimer(run.timer);
  run.timer.reset();
}

}  // namespace

ToolpathPtr raisedToolpathCopy(const ToolpathPtr& toolpath, double offset) {
  if (!toolpath || offset == 0) return toolpath;
  auto copy = std::make_shared<Toolpath>(*toolpath);
  for (Move& move : copy->moves) move.z += offset;
  copy->safeZ += offset;
  copy->homeZ += offset;
  touchToolpathMoves(*copy);
  return copy;
}

RestSimRunRef startRestSim(const RestSimSetup& setup) {
  if (setup.toolpaths.empty()) return nullptr;
  StockSim sim =
      newStockSim(setup.origin, setup.width, setup.height, setup.bottomZ, setup.topZ, setup.cells);
  try {
    sim->showToolpathColours = false;
    sim->noCheckpoints = true;
    restartStockSim(*sim);
    const auto count = static_cast<std::int64_t>(setup.toolpaths.size());
    for (std::int64_t i = 0; i < count; ++i) {
      if (i == setup.flipIndex && setup.flipIndex > 0) markRestFlip(*sim, setup.flipHorizontal);
      const ToolpathPtr& toolpath = setup.toolpaths[static_cast<std::size_t>(i)];
      if (!toolpath) continue;
      const ToolpathPtr raised = raisedToolpathCopy(toolpath, setup.zOffset);
      queueToolpath(*sim, *raised, raised->color);
    }
    if (setup.flipIndex > 0 && setup.flipIndex >= count) markRestFlip(*sim, setup.flipHorizontal);
    auto run = std::make_shared<RestSimRun>();
    run->sim = sim;
    run->timer = newGpuTimer();
    return run;
  } catch (...) {
    releaseStockSimGpu(*sim);
    throw;
  }
}

HeightGridRef restSimGrid(RestSimRun& run) {
  if (!run.sim) return nullptr;
  auto grid = std::make_shared<HeightGrid>();
  try {
    StockSimObject& sim = *run.sim;
    // A turn after the last move is only made by a later draw.
    if (sim.flipIndex >= 0 && !sim.flipped && sim.drawnCount >= sim.flipIndex) flipStock(sim);
    grid->w = sim.cols;
    grid->h = sim.rows;
    grid->ox = sim.origin.x;
    grid->oy = sim.origin.y;
    grid->cell = sim.cell;
    grid->data = readSimHeights(sim);
  } catch (...) {
    freeRestSimGpu(run);
    throw;
  }
  freeRestSimGpu(run);
  return grid;
}

void destroyRestSimRun(RestSimRun& run) {
  freeRestSimGpu(run);
  run.sim.reset();
}

HeightGridRef runRestSim(const RestSimSetup& setup) {
  const RestSimRunRef run = startRestSim(setup);
  if (!run) return nullptr;
  try {
    advanceStockSim(*run->sim, -1);
  } catch (...) {
    destroyRestSimRun(*run);
    throw;
  }
  HeightGridRef grid = restSimGrid(*run);
  destroyRestSimRun(*run);
  return grid;
}

void prepareCalcJobNow(AppState& app, FormKind kind, const ToolpathParams& params,
                       const std::vector<std::int64_t>& sourceIds, std::int64_t toolpathId,
                       CalcJob& job) {
  RestSimSetup setup;
  prepareCalcJob(app, kind, params, sourceIds, toolpathId, setup, job);
  if (!setup.needsSim) return;
  const HeightGridRef grid = runRestSim(setup);
  setJobStockGrid(job, grid.get());
}

}  // namespace torlen
