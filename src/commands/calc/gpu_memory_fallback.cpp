/*
 * Moves the stock resolution down one preset when graphics memory has run out. It drops the
 * preview's and the machine view's stocks, scales the playback speed to the coarser stock, stores
 * the new resolution and tells the user. At the lowest preset, or with no simulation in use, it
 * returns false and changes nothing. The preview is not restarted here; the notice asks the user
 * to do that.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "commands/calc/calc.h"
#include "commands/toolpaths/toolpath_commands.h"
#include "gpu/gpu.h"
#include "simulation/stock/stock_sim.h"
#include "state/app_state.h"
#include "state/settings/settings.h"
#include "state/toolpathform/feature_keys.h"

namespace torlen {

namespace {

// A preview whose stock could not be made yet counts: the stock is what was refused.
bool simulationInUse(const AppState& app) {
  return app.simulation.stock || app.simulation.playing || app.view3D.jobSim ||
         app.machine.jobPreviewSim || app.view.activeView == 2 ||
         (app.dock.activeFeature == fkPreview && app.simulation.shown);
}

// The machine view's stocks hold graphics memory too: the job's simulated stock and the job
// preview's, rebuilt at the new resolution when next needed.
void dropJobSimulations(AppState& app) {
  View3DState& view = app.view3D;
  // The graphics objects are released through the stock, so this has to come before the reset.
  if (view.jobSim) releaseStockSimGpu(*view.jobSim);
  view.jobSim.reset();
  view.jobSimShown = false;
  MachineSideState& machine = app.machine;
  if (machine.jobPreviewSim) releaseStockSimGpu(*machine.jobPreviewSim);
  machine.jobPreviewSim.reset();
  machine.jobPreviewReady = false;
  machine.jobPreviewKey.clear();
}

}  // namespace

bool reduceSimResolutionAfterGpuMemoryError(AppState& app) {
  const std::int64_t i = simResolutionIndex(app.settings.simResolution);
  if (i <= 0 || !simulationInUse(app)) return false;
  const std::vector<std::string> labels = simResolutionLabels();
  const auto at = static_cast<std::size_t>(i);
  const std::string& oldLabel = labels[at];
  const std::string& newLabel = labels[at - 1];
  // Read before the stocks are dropped, so the notice describes the memory as it was when it ran
  // out.
  const std::string memory = gpuMemoryText();

  dropPreviewSimulation(app);
  dropJobSimulations(app);

  const double oldCells = static_cast<double>(simResolutionPresets()[at].size);
  const double newCells = static_cast<double>(simResolutionPresets()[at - 1].size);
  SimulationState& sim = app.simulation;
  // A speed of 0 means none is chosen yet; it is left for startPreview to work out from the new
  // resolution.
  if (sim.speed > 0) {
    const double ratio = oldCells / newCells;
    // Going from 2000 to 1000 cells gives a ratio of 2, so a speed of 10 becomes 40. The result is
    // a whole number of at least 1.
    sim.speed = std::max(1.0, std::floor(sim.speed * ratio * ratio));
    sim.speedScaled = true;
  }
  app.settings.simResolution = simResolutionPresets()[at - 1].size;
  app.settings.simResolutionChosen = true;

  sim.notice = "The graphics memory ran out at " + oldLabel + ", so the resolution went down to " +
               newLabel + ". Play or Preview again to see the stock at it.";
  if (!memory.empty()) sim.notice += " (Graphics memory: " + memory + ".)";
  showStatus(app, "Graphics memory full at " + oldLabel + ": the stock resolution went down to " +
                      newLabel);
  app.redrawRequest = true;
  return true;
}

void reloadSimulation(AppState& app, std::uint8_t mode) { loadSimulation(app, mode, false); }

}  // namespace torlen
