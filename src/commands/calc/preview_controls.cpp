// The Preview Toolpaths panel's controls: starting the preview, its resolution and pace, and the
// toolpaths' colours.

#include <algorithm>
#include <cmath>

#include "commands/calc/calc.h"
#include "commands/calc/calc_status.h"
#include "commands/end_tool.h"
#include "commands/toolpaths/toolpath_commands.h"
#include "document/change_counters.h"
#include "document/document.h"
#include "simulation/stock/stock_sim.h"
#include "state/app_state.h"
#include "state/settings/settings.h"

namespace torlen {
namespace {

constexpr double kMaxPreviewSpeed = 1e9;

// A stored resolution that is no cell count (0 or less) counts as its nearest preset.
double usableCells(std::int64_t cells) {
  if (cells > 0) return static_cast<double>(cells);
  const auto presets = simResolutionPresets();
  return static_cast<double>(presets[static_cast<std::size_t>(simResolutionIndex(cells))].size);
}

// Computed in float64 and clamped before it becomes a whole number: a resolution far from the
// presets would otherwise overflow.
double clampedSpeed(double speed) {
  // NaN fails the comparison and gives 1, while positive infinity gives the maximum. Finite values
  // are rounded down, so 2.7 becomes 2 and 0.3 is raised to 1.
  if (!std::isfinite(speed)) return speed > 0 ? kMaxPreviewSpeed : 1;
  return std::clamp(std::floor(speed), 1.0, kMaxPreviewSpeed);
}

}  // namespace

// Frees the stock and empties the lists, where resetPreview keeps both for another run. The speed,
// the notice and whether the preview is shown are left alone, so callers can set those before or
// after.
void dropPreviewSimulation(AppState& app) {
  SimulationState& sim = app.simulation;
  sim.playing = false;
  sim.stepping = false;
  sim.pendingStep = false;
  sim.cursor = -1;
  sim.cursorTime = 0;
  sim.loaded = false;
  sim.ids.clear();
  sim.toolpaths.clear();
  sim.meshes.clear();
  if (sim.stock) releaseStockSimGpu(*sim.stock);
  sim.stock.reset();
}

void startPreview(AppState& app, std::uint8_t mode) {
  loadSimulation(app, mode, false);
  SimulationState& sim = app.simulation;
  // Set after loadSimulation, so playback is on whatever the load does to these flags.
  sim.shown = true;
  sim.playing = true;
  sim.stepping = false;
  sim.pendingStep = false;
  // Written as a negation so that NaN counts as unset too. A speed already chosen or scaled is
  // kept.
  if (!(sim.speed > 0)) {
    const double cells = usableCells(app.settings.simResolution);
    if (cells < static_cast<double>(kPreviewBaseCells)) {
      sim.speed = kPreviewBaseSpeed;
    } else {
      // At twice the base cell count the ratio is 0.5, so the preview starts at a quarter of the
      // base speed. Below the base count the speed is not raised.
      const double ratio = static_cast<double>(kPreviewBaseCells) / cells;
      sim.speed = clampedSpeed(kPreviewBaseSpeed * ratio * ratio);
    }
  }
  app.view.activeView = 1;
  app.redrawRequest = true;
}

void resetPreview(AppState& app) {
  SimulationState& sim = app.simulation;
  View3DState& view = app.view3D;
  // Only the loaded flag is cleared; the ids, toolpaths and meshes stay in place.
  sim.loaded = sim.playing = sim.stepping = sim.pendingStep = false;
  sim.cursor = -1;
  sim.cursorTime = 0;
  view.simRunToEnd = view.simSeekRequest = false;
  view.simToolPosValid = false;
  view.simPartialIndex = view.simDwellIndex = -1;
  view.simPartialFraction = view.simDwellLeft = 0;
  if (sim.stock) {
    clearSimMoves(*sim.stock);
    restartStockSim(*sim.stock);
  }
  app.redrawRequest = true;
}

void setPreviewResolution(AppState& app, std::int64_t cells) {
  SimulationState& sim = app.simulation;
  // Read before the setting is overwritten below, as the speed is scaled by the ratio of old to
  // new.
  const double oldCells = usableCells(app.settings.simResolution);
  const double newCells = usableCells(cells);
  // Going from 1000 to 2000 cells turns a speed of 40 into 10. A stored 0 is compared as its
  // nearest preset, so picking that preset leaves the speed unchanged.
  if (oldCells != newCells && sim.speed > 0) {
    const double ratio = oldCells / newCells;
    sim.speed = clampedSpeed(sim.speed * ratio * ratio);
    sim.speedScaled = true;
  }
  app.settings.simResolution = cells > 0 ? cells : static_cast<std::int64_t>(newCells);
  app.settings.simResolutionChosen = true;
  sim.notice.clear();
  dropPreviewSimulation(app);
  // The stock has just been dropped even if the resolution is the same, so the simulation is
  // marked as needing a rebuild.
  app.command.simulationStale = true;
  app.redrawRequest = true;
}

void setColourCutsByToolpath(AppState& app, bool on) {
  app.settings.simColorCuts = on;
  // An existing stock has its own copy of the switch, so it is changed here as well as in the
  // settings.
  if (app.simulation.stock) app.simulation.stock->showToolpathColours = on;
  app.redrawRequest = true;
}

void setToolpathColour(AppState& app, Toolpath& toolpath, std::array<float, 3> colour,
                       bool colourSet) {
  // Choosing the same colour again must not count as an edit or cause a redraw. A change of
  // colourSet alone does count.
  if (toolpath.color == colour && toolpath.colorSet == colourSet) return;
  toolpath.color = colour;
  toolpath.colorSet = colourSet;
  // A toolpath's look, not the design: the shown simulation stays.
  if (app.doc) markToolpathEdit(*app.doc);
  app.command.toolpathDrawingsStale = true;
  app.command.toolpathGeometryStale = true;
  app.simulation.pendingStep = false;
  app.redrawRequest = true;
}

// The colour follows the toolpath's place in the document, so reordering can change it. With a
// palette of 8, index 9 gets colour 1. Without a document the first colour is used, and a toolpath
// not in the list gets the index just past its end.
std::array<float, 3> automaticToolpathColour(const AppState& app, const Toolpath& toolpath) {
  std::size_t index = 0;
  if (app.doc) {
    const auto& list = app.doc->toolpaths;
    const auto at = std::find_if(list.begin(), list.end(),
                                 [&](const ToolpathPtr& t) { return t.get() == &toolpath; });
    index = static_cast<std::size_t>(at - list.begin());
  }
  return toolpathPalette[index % toolpathPalette.size()];
}

}  // namespace torlen
