/*
 * Starts a new job in place of the open one and holds the resets that go with replacing a
 * document. A new job closes the simulation, swaps in a fresh document and builds its relief, and
 * drops the old job once that has succeeded. Undo, view and machine state are reset last, when the
 * new document is already in place. These functions share the one AppState and change it directly.
 */
#include <algorithm>
#include <exception>
#include <new>
#include <utility>

#include "commands/components/components.h"
#include "commands/end_tool.h"
#include "commands/files/files.h"
#include "document/document.h"
#include "document/sheets.h"
#include "document/undo.h"
#include "document/units.h"
#include "machine/controllerlink/controllerlink_steps.h"
#include "simulation/stock/stock_sim.h"
#include "state/app_state.h"
#include "state/units/units.h"

namespace torlen {

void resetSimulationView(AppState& app) {
  SimulationState& sim = app.simulation;
  sim.playing = false;
  sim.stepping = false;
  sim.pendingStep = false;
  app.redrawRequest = true;
}

void closeSimulation(AppState& app) {
  // The Preview Toolpaths form is the simulation's panel; endTool also forgets the panel
  // it was shown on.
  if (app.dock.activeFeature == fkPreview) endTool(app);
  resetSimulationView(app);
  SimulationState& sim = app.simulation;
  if (sim.stock) {
    // Moved out first, so the state no longer points at the stock while its GPU resources are
    // released.
    std::shared_ptr<StockSimObject> stock = std::move(sim.stock);
    releaseStockSimGpu(*stock);
  }
  sim.shown = false;
  sim.loaded = false;
  sim.toolpaths.clear();
  sim.ids.clear();
  sim.cursor = -1;
}

void clearAllUndo(AppState& app) {
  // The relief's own undo lists live outside the document, so they are cleared even when no
  // document is open.
  if (app.doc) clearUndo(*app.doc);
  app.reliefUndo.modelUndo.clear();
  app.reliefUndo.modelRedo.clear();
  app.reliefUndo.vectorShifts.clear();
  app.reliefUndo.lastModelUndoTime = 0;
}

void forgetMachineJob(AppState& app) {
  MachineSideState& machine = app.machine;
  // A job still active on the controller keeps its data; replacing the document must not take it
  // away.
  if (jobActive(machine.controller.job)) return;
  machine.machineJob = {};
  machine.jobStock = {};
  machine.savedJobJson.clear();
  machine.jobPreviewReady = false;
}

void resetWorkspaceState(AppState& app) {
  app.view.activeView = 0;
  app.view.drawTool = dtSelect;
  forgetMachineJob(app);
  clearAllUndo(app);
}

bool newJob(AppState& app, const JobSetup& setup) {
  closeSimulation(app);
  DocumentPtr doc = newDocument();
  setJobSetup(*doc, setup);

  // The new document and its relief are tried on a swapped-in state; a failure puts the open
  // job back untouched.
  DocumentPtr oldDoc = std::move(app.doc);
  // Moving the reliefs out leaves the state without one, so syncRelief cannot pick up the old
  // job's relief for the new document.
  std::shared_ptr<Relief> oldRelief = std::move(app.relief);
  std::array<std::shared_ptr<Relief>, 2> oldSides = std::exchange(app.sideReliefs, {});
  app.doc = doc;
  try {
    syncRelief(app);
  } catch (const std::exception& e) {
    app.doc = std::move(oldDoc);
    app.relief = std::move(oldRelief);
    app.sideReliefs = std::move(oldSides);
    showStatus(app, std::string("New job failed: ") +
                        (dynamic_cast<const std::bad_alloc*>(&e) ? "out of memory" : e.what()));
    return false;
  }
  // The old job is let go here, after the last step that could have needed it back.
  oldDoc.reset();
  oldRelief.reset();
  oldSides = {};

  setInches(app, setup.units);
  app.relief->dirty = true;
  app.reliefRedraw = true;
  app.command.toolpathDrawingsStale = true;
  app.command.toolpathGeometryStale = true;
  app.command.simulationStale = true;
  app.command.selectedToolpathId = 0;
  app.componentSelection = {};
  // Has to follow the swap, because the undo it clears is that of whatever document the state
  // holds now.
  resetWorkspaceState(app);
  app.showWelcome = false;
  const JobSetup& job = app.doc->job;
  showStatus(app, "New job: " + formatLength(job, job.width, 4) + " x " +
                      formatLength(job, job.height, 4) + " x " +
                      formatLength(job, job.thickness, 4));
  return true;
}

}  // namespace torlen
