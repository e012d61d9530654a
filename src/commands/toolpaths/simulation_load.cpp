// The cutting simulation: the block kept matched to the job, the queue of the toolpaths to show
// (both sides of a two-sided job, the block turned over between them) and where the tool is.

#include <algorithm>
#include <cmath>

#include "commands/calc/calc.h"
#include "commands/calc/calc_status.h"
#include "commands/files/files.h"
#include "commands/toolpaths/toolpath_commands.h"
#include "document/stock.h"
#include "gpu/gpu.h"
#include "simulation/scene/static_mesh.h"
#include "simulation/stock/flip.h"
#include "simulation/stock/readback.h"
#include "simulation/stock/sim_time.h"
#include "simulation/stock/stock_sim.h"
#include "state/app_state.h"

namespace torlen {

namespace {

// The grid size of the preset nearest the setting: a hand-edited settings.json cannot ask the
// GPU for any other.
std::int64_t simulationCells(const AppState& app) {
  const std::span<const SimResolutionPreset> presets = simResolutionPresets();
  const std::int64_t at = simResolutionIndex(app.settings.simResolution);
  return presets[static_cast<std::size_t>(at)].size;
}

// Mode 0 takes the visible toolpaths and mode 1 only the selected one, even if it is hidden; any
// other mode takes them all.
bool passesSimFilter(const AppState& app, const Toolpath& toolpath, std::uint8_t mode) {
  if (mode == 0) return toolpath.visible;
  if (mode == 1) return toolpath.id == app.command.selectedToolpathId;
  return true;
}

// Queues the toolpath, closing the open tool segment first when its tool is another.
void queueSimulated(AppState& app, StockSimObject& sim, const ToolpathPtr& toolpath,
                    std::int64_t& previousTool) {
  // A toolpath without a tool counts as tool -1, which is also the value loadSimulation starts
  // with, so the first toolpath closes a segment only if it has a tool.
  const std::int64_t tool = toolpath->tool ? toolpath->tool->id : -1;
  if (tool != previousTool) finishSimTravel(sim);
  previousTool = tool;
  queueToolpath(sim, *toolpath, toolpath->color);
  // The two lists grow together, one entry per queued toolpath. A position in ids is later used as
  // the toolpath's index in the queue, so nothing may be queued without being listed here.
  app.simulation.ids.push_back(toolpath->id);
  app.simulation.toolpaths.push_back(toolpath);
}

}  // namespace

// Origin and heights must agree almost exactly, but the grid has whole cells, so its width and
// height may miss the block's by just over half a cell. With a cell of 0.1 and 100 columns, a
// width of 10.04 is off by 0.04 and still matches (the slack is 0.051), while 10.06 does not. The
// resolution setting is not compared, so changing it does not by itself replace the block here.
bool simStockMatches(const StockSimObject& sim, const Rect& rect, double top, double bottom) {
  const double width = rect.maxX - rect.minX, height = rect.maxY - rect.minY;
  const double slack = 0.51 * sim.cell;
  return std::abs(sim.origin.x - rect.minX) <= 1e-9 && std::abs(sim.origin.y - rect.minY) <= 1e-9 &&
         std::abs(static_cast<double>(sim.cols) * sim.cell - width) <= slack &&
         std::abs(static_cast<double>(sim.rows) * sim.cell - height) <= slack &&
         std::abs(sim.zTop - top) <= 1e-9 && std::abs(sim.zBottom - bottom) <= 1e-9;
}

// Returns the block held in the state, building a new one if there is none or if the job's
// rectangle or heights have changed. A change of sheet skin keeps the block object but drops its
// moves and restarts it.
StockSim ensureStockSim(AppState& app) {
  SimulationState& state = app.simulation;
  const JobSetup job = app.doc->job;
  const Rect rect = stockRect(job);
  const double top = stockTopZ(job), bottom = stockBottomZ(job);
  if (state.stock && !simStockMatches(*state.stock, rect, top, bottom)) {
    // The GPU side is released while the block is still held, and the queue goes with the block,
    // so the simulation no longer counts as loaded.
    releaseStockSimGpu(*state.stock);
    state.stock.reset();
    state.loaded = false;
  }
  const std::uint8_t skin = currentSheetSkin(app);
  if (state.stock) {
    StockSimObject& sim = *state.stock;
    if (sim.skin != skin) {
      setSimSkin(sim, skin);
      clearSimMoves(sim);
      restartStockSim(sim);
    }
    return state.stock;
  }
  StockSim sim = newStockSim({rect.minX, rect.minY}, rect.maxX - rect.minX, rect.maxY - rect.minY,
                             bottom, top, simulationCells(app));
  // The new block is not in the state yet, so if a step here throws, this is the only place that
  // can release its GPU side. The state gets the block only once it is ready.
  try {
    setSimSkin(*sim, skin);
    restartStockSim(*sim);
  } catch (...) {
    releaseStockSimGpu(*sim);
    throw;
  }
  state.stock = sim;
  return sim;
}

void releaseSimMeshes(AppState& app) {
  for (SimToolpathMesh& entry : app.simulation.meshes) {
    if (entry.mesh) releaseStaticMeshGpu(*entry.mesh);
    entry.mesh.reset();
  }
  app.simulation.meshes = {};
}

// Refills the queue from the document, for the filter in mode. With keepStock the block is not
// restarted here and only its moves are replaced, which resimulateSide needs to carry the cuts
// over. Playback is left stopped, so a caller that wants it running must set playing afterwards.
void loadSimulation(AppState& app, std::uint8_t mode, bool keepStock) {
  SimulationState& state = app.simulation;
  const StockSim sim = ensureStockSim(app);
  sim->showToolpathColours = app.settings.simColorCuts;
  sim->recordCutColours = true;
  sim->showShank = true;
  clearSimMoves(*sim);
  state.cursor = -1;
  state.cursorTime = 0;
  sim->connectTravel = true;
  if (!keepStock) restartStockSim(*sim);
  state.ids.clear();
  state.toolpaths.clear();
  releaseSimMeshes(app);

  const Document& doc = *app.doc;
  const std::int64_t side = doc.activeSide, sheet = doc.activeSheet;
  std::int64_t previousTool = -1;
  // The other side is queued first and flipIndex records where the block turns over. If that side
  // gives 120 moves, moves 0 to 119 cut it, flipIndex is 120 and the active side starts at move
  // 120. Avoid areas belong to a side, so they are set before each side's toolpaths are queued.
  if (doc.job.doubleSided) {
    const std::int64_t other = 1 - side;
    sim->avoidAreas = jobAvoidAreas(app, other, sheet);
    for (const ToolpathPtr& toolpath : doc.toolpaths)
      if (toolpath && toolpath->sheet == sheet && toolpath->side == other &&
          passesSimFilter(app, *toolpath, mode))
        queueSimulated(app, *sim, toolpath, previousTool);
    // Closed before the moves are counted, so that the turn comes after everything belonging to
    // the other side.
    finishSimTravel(*sim);
    if (simMoveCount(*sim) > 0) {
      sim->flipIndex = simMoveCount(*sim);
      sim->flipAcrossColumns = doc.job.flipHorizontal;
    }
  }
  sim->avoidAreas = jobAvoidAreas(app, side, sheet);
  for (const ToolpathPtr& toolpath : currentToolpaths(app))
    if (passesSimFilter(app, *toolpath, mode)) queueSimulated(app, *sim, toolpath, previousTool);
  finishSimTravel(*sim);
  state.loaded = true;
  state.playing = false;
  state.stepping = false;
  state.mode = mode;
  app.redrawRequest = true;
}

// An empty queue gives the origin, and a queue with nothing drawn gives the start of its first
// segment. Otherwise it is the end of the last drawn segment: 5 drawn of 10 gives segment 4, and a
// count beyond the queue is held to segment 9.
Vec3 simToolPosition(const AppState& app) {
  const StockSimObject* sim = app.simulation.stock.get();
  if (!sim || simMoveCount(*sim) == 0) return {0, 0, 0};
  if (sim->drawnCount <= 0) return segmentStart(*sim, 0);
  return segmentEnd(*sim, std::min(sim->drawnCount, simMoveCount(*sim)) - 1);
}

// Shows the block as it stands just before the given toolpath cuts. The toolpath is selected first
// because mode 1 filters by the selection.
void previewCalculatedToolpath(AppState& app, std::int64_t toolpathId) {
  SimulationState& state = app.simulation;
  const std::int64_t view = app.view.activeView;
  app.command.selectedToolpathId = toolpathId;
  // Without a context to draw with, the panel loads the queue when it opens.
  if (!gpuReady()) {
    state.loaded = false;
    return;
  }
  startPreview(app, 0);
  auto at = std::find(state.ids.begin(), state.ids.end(), toolpathId);
  // A hidden toolpath is missing from the queue of visible ones, so it is previewed alone. The
  // search is repeated because the ids may have been refilled, which would leave the old iterator
  // invalid.
  if (at == state.ids.end()) {
    startPreview(app, 1);
    at = std::find(state.ids.begin(), state.ids.end(), toolpathId);
  }
  app.view.activeView = view;
  View3DState& v = app.view3D;
  v.simRunToEnd = v.simSeekRequest = false;
  v.simPartialIndex = v.simDwellIndex = -1;
  v.simPartialFraction = v.simDwellLeft = 0;
  if (!state.stock || at == state.ids.end()) return;
  StockSimObject& sim = *state.stock;
  // The queue holds one tool group per toolpath, in the order of the ids.
  const std::int64_t first = firstSegmentOfToolpath(sim, at - state.ids.begin());
  // Cuts what is queued ahead of the toolpath; for the first one there is nothing to cut.
  if (first > 0) advanceStockSim(sim, first);
  state.toolPos = simToolPosition(app);
  v.simToolPosValid = simMoveCount(sim) > 0;
}

// A queue that is still loaded is kept, so reopening does not start the block again. Playing is
// set after the load, which would clear it.
void openSimulation(AppState& app) {
  SimulationState& state = app.simulation;
  state.shown = true;
  app.view.activeView = 1;
  if (!state.loaded || !state.stock) loadSimulation(app, 0, false);
  state.toolPos = simToolPosition(app);
  state.playing = state.stock && simMoveCount(*state.stock) > 0;
  app.redrawRequest = true;
}

bool isSimulationForm(std::int64_t tool) { return tool == fkPreview; }

void enterSimulation(AppState& app) { openSimulation(app); }

void leaveSimulationForm(AppState& app) {
  resetSimulationView(app);
  app.simulation.shown = false;
  View3DState& view = app.view3D;
  view.simRunToEnd = false;
  view.simSeekRequest = false;
}

void stopSimulation(AppState& app) { closeSimulation(app); }

void refreshSimulation(AppState& app) {
  if (app.simulation.loaded) app.redrawRequest = true;
}

// Rebuilds the queue after the worked side has changed. If cuts are on show, the block is turned
// and kept; otherwise a fresh one is loaded. A queue of the selected toolpath alone becomes one of
// the visible toolpaths.
void resimulateSide(AppState& app) {
  SimulationState& state = app.simulation;
  state.cursor = -1;
  state.cursorTime = 0;
  state.playing = false;
  state.stepping = false;
  const std::uint8_t mode = state.mode == 1 ? 0 : state.mode;
  if (state.stock && state.stock->drawnCount > 0 && state.shown) {
    StockSimObject& sim = *state.stock;
    // Read before the reload replaces the queue it refers to. The block is then turned unless its
    // own turn was still to come, in which case the side now worked on is already up.
    const bool allDrawn = isSimDone(sim);
    // The side now worked on goes up.
    if (sim.flipIndex < 0 || sim.flipped) flipStock(sim);
    loadSimulation(app, mode, true);
    // The block already shows the cuts of the new queue.
    sim.drawnCount = simMoveCount(sim);
    // A turn in the new queue is marked as done, since the block already lies that way up and must
    // not be turned twice.
    sim.flipped = sim.flipIndex >= 0;
    state.playing = false;
    state.shown = true;
    // The old run was cut short, so the block lacks some of the cuts; the next openSimulation
    // loads everything afresh.
    if (!allDrawn) state.loaded = false;
    return;
  }
  loadSimulation(app, mode, false);
  state.shown = true;
  state.toolPos = simToolPosition(app);
  state.playing = state.stock && simMoveCount(*state.stock) > 0;
}

bool isTwoSided(const AppState& app) { return app.doc && app.doc->job.doubleSided; }

// Cuts the toolpaths in a run of its own, leaving the block on show alone, and returns an empty
// snapshot if there are none.
StockSnapshot topSideStockSnapshot(AppState& app, std::int64_t sheet) {
  StockSnapshot out;
  const std::vector<ToolpathPtr> toolpaths = otherSideToolpaths(app, 1, sheet);
  if (toolpaths.empty()) return out;
  const RestSimSetup setup = makeRestSimSetup(app, toolpaths, 0, false, simulationCells(app));
  const RestSimRunRef run = startRestSim(setup);
  if (!run || !run->sim) return out;
  try {
    StockSimObject& sim = *run->sim;
    advanceStockSim(sim, -1);
    // The snapshot is taken of the turned block, so the turn is made here if the run has not made
    // it.
    if (!sim.flipped) {
      sim.flipAcrossColumns = app.doc->job.flipHorizontal;
      flipStock(sim);
    }
    out.width = sim.cols;
    out.height = sim.rows;
    out.heights = readSimHeights(sim);
    out.colours = readSimColours(sim);
    out.cell = sim.cell;
    out.zTop = sim.zTop;
    out.zBottom = sim.zBottom;
    out.underside = undersideHeightsOrFlat(sim);
  } catch (...) {
    // The run is destroyed on failure as well as on success, and only after the grids have been
    // read from it.
    destroyRestSimRun(*run);
    throw;
  }
  destroyRestSimRun(*run);
  return out;
}

}  // namespace torlen
