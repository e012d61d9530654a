// The stock that earlier toolpaths leave, cut on the GPU and read back as a height grid.

#include <cmath>

#include "base/errors.h"
#include "commands/calc/calc.h"
#include "gpu/gpu.h"
#include "simulation/stock/flip.h"
#include "simulation/stock/readback.h"
#include "simulation/stock/stock_sim.h"
#include "toolpaths/stock/stock_model.h"
#include "toolpaths/toolpath_moves.h"

namespace torlen {

namespace {

// The flip index is the number of moves queued so far, so this has to be called after the last
// toolpath before the turn is queued and before the first one that follows it.
void markRestFlip(StockSimObject& sim, bool flipHorizontal) {
  sim.flipIndex = simMoveCount(sim);
  sim.flipAcrossColumns = flipHorizontal;
}

// run.sim stays set afterwards, and runRestSim comes through here twice for one run, by way of
// restSimGrid and destroyRestSimRun, so releasing has to stand being repeated.
void freeRestSimGpu(RestSimRun& run) {
  if (run.sim) releaseStockSimGpu(*run.sim);
  freeGpuTimer(run.timer);
  run.timer.reset();
}

// The radial step of a tool's profile and the chord tolerance of arcs when stamping, mm.
constexpr double kStampProfileStep = 0.005;
constexpr double kStampChordTolerance = 0.02;

// The stock turned over as the simulation turns it: a cell cut through to the bottom stays a
// hole, every other cell shows the uncut underside.
void turnStampedStock(HeightGrid& grid, double bottomZ, double topZ, bool flipAcrossColumns) {
  // A second buffer is needed because writing the mirrored cell in place would overwrite a height
  // that is still to be read.
  std::vector<float> turned(grid.data.size());
  const auto bottom = static_cast<float>(bottomZ), top = static_cast<float>(topZ);
  for (std::size_t i = 0; i < grid.data.size(); ++i) {
    const std::int64_t j =
        mirrorCellIndex(static_cast<std::int64_t>(i), grid.w, grid.h, flipAcrossColumns);
    // The margin absorbs rounding: with bottomZ -18, a cell at -18 counts as a hole and becomes
    // bottom, while one at -17.9 becomes top.
    const bool hole = bottomZ + 1e-5 >= grid.data[i];
    turned[static_cast<std::size_t>(j)] = hole ? bottom : top;
  }
  grid.data = std::move(turned);
}

void stampToolpath(HeightGridRef grid, const Toolpath& toolpath) {
  if (!toolpath.tool || toolpath.moves.empty()) return;
  StockModel model =
      newStockModel(grid, toolProfile(*toolpath.tool, kStampProfileStep), kStampProfileStep);
  // The position starts at home and follows rapids too, so the first cut after a rapid is stamped
  // from where that rapid ended.
  Vec3 from = toolpathHome(toolpath);
  LinearizedMoveCursor cursor(toolpath, kStampChordTolerance);
  IndexedMove piece;
  while (cursor.next(piece)) {
    const Vec3 to = moveEnd(piece.move);
    if (piece.move.kind != mkRapid) stampSegment(model, from, to);
    from = to;
  }
}

// What the GPU simulation of the setup reads back, made without a GPU: the same grid over the
// stock, each toolpath's tool stamped along its cutting moves, turned over at the flip index.
HeightGridRef stampedRestGrid(const RestSimSetup& setup) {
  // Infinite, NaN, zero and negative sizes all stop here, before they can reach the cell size and
  // the cell counts derived from it.
  if (!(std::isfinite(setup.width) && setup.width > 0 && std::isfinite(setup.height) &&
        setup.height > 0))
    throw ValueError("The stock's width and height must be positive numbers");
  if (!std::isfinite(setup.bottomZ) || !std::isfinite(setup.topZ) ||
      !std::isfinite(setup.origin.x) || !std::isfinite(setup.origin.y))
    throw ValueError("The stock's position and heights must be numbers");
  const double cell = stockSimCell(setup.width, setup.height, setup.cells);
  // Compared before any conversion, as the simulation compares against its largest texture.
  if (std::round(setup.width / cell) > kMaxGridSide ||
      std::round(setup.height / cell) > kMaxGridSide)
    throw ValueError("A simulation grid of " + std::to_string(setup.cells) +
                     " cells is larger than the largest grid (" + std::to_string(kMaxGridSide) +
                     ")");
  HeightGridRef grid =
      newHeightGrid(stockSimCellsAlong(setup.width, cell), stockSimCellsAlong(setup.height, cell),
                    setup.origin, cell, static_cast<float>(setup.topZ));
  const auto count = static_cast<std::int64_t>(setup.toolpaths.size());
  for (std::int64_t i = 0; i < count; ++i) {
    // The turn comes before toolpath i is stamped: with flipIndex 2, toolpaths 0 and 1 cut the
    // first side and toolpath 2 the other. An index of 0 or less means no turn.
    if (i == setup.flipIndex && setup.flipIndex > 0)
      turnStampedStock(*grid, setup.bottomZ, setup.topZ, setup.flipHorizontal);
    const ToolpathPtr& toolpath = setup.toolpaths[static_cast<std::size_t>(i)];
    if (toolpath) stampToolpath(grid, *raisedToolpathCopy(toolpath, setup.zOffset));
  }
  // The loop does not meet an index at or past the end, so that turn is made here: with 3
  // toolpaths and flipIndex 3, the grid is turned after all three are stamped.
  if (setup.flipIndex > 0 && setup.flipIndex >= count)
    turnStampedStock(*grid, setup.bottomZ, setup.topZ, setup.flipHorizontal);
  return grid;
}

}  // namespace

// A null toolpath or a zero offset gives back the caller's own pointer instead of a copy, so the
// result must be treated as read-only. Otherwise the safe and home heights rise with the moves,
// which keeps the distances between them.
ToolpathPtr raisedToolpathCopy(const ToolpathPtr& toolpath, double offset) {
  if (!toolpath || offset == 0) return toolpath;
  auto copy = std::make_shared<Toolpath>(*toolpath);
  for (Move& move : copy->moves) move.z += offset;
  copy->safeZ += offset;
  copy->homeZ += offset;
  touchToolpathMoves(*copy);
  return copy;
}

// Without toolpaths the result is null. Without a GPU the run comes back finished, holding a
// stamped grid and no sim. With a GPU the moves are only queued here, and the sim has to be
// advanced before restSimGrid reads it.
RestSimRunRef startRestSim(const RestSimSetup& setup) {
  if (setup.toolpaths.empty()) return nullptr;
  if (!gpuReady()) {
    auto run = std::make_shared<RestSimRun>();
    run->stamped = stampedRestGrid(setup);
    return run;
  }
  StockSim sim =
      newStockSim(setup.origin, setup.width, setup.height, setup.bottomZ, setup.topZ, setup.cells);
  try {
    sim->showToolpathColours = false;
    sim->noCheckpoints = true;
    restartStockSim(*sim);
    const auto count = static_cast<std::int64_t>(setup.toolpaths.size());
    for (std::int64_t i = 0; i < count; ++i) {
      // Marked before toolpath i is queued, the same point at which stampedRestGrid turns its
      // grid, so both ways of simulating agree on the order.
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
    // The caller receives no run to destroy when a step throws, so the sim's GPU resources are
    // released here.
    releaseStockSimGpu(*sim);
    throw;
  }
}

// A GPU run can be read once, because its GPU resources are freed whether the readback succeeds or
// throws. A stamped run just hands out the grid it already holds.
HeightGridRef restSimGrid(RestSimRun& run) {
  if (!run.sim) return run.stamped;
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
  run.stamped.reset();
}

HeightGridRef runRestSim(const RestSimSetup& setup) {
  const RestSimRunRef run = startRestSim(setup);
  if (!run) return nullptr;
  try {
    if (run->sim) advanceStockSim(*run->sim, -1);
  } catch (...) {
    destroyRestSimRun(*run);
    throw;
  }
  // This stands outside the try block because restSimGrid frees the GPU resources itself before it
  // rethrows.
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
  // The grid is null when the setup has no toolpaths, and setJobStockGrid then gets a null
  // pointer. Otherwise the pointer is held by this local reference, which ends with the function.
  const HeightGridRef grid = runRestSim(setup);
  setJobStockGrid(job, grid.get());
}

}  // namespace torlen
