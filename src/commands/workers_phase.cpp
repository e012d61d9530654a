#include "commands/workers_phase.h"

#include <unistd.h>
#include <algorithm>
#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "commands/calc/calc.h"
#include "commands/components/components.h"
#include "commands/edit/edit.h"
#include "commands/end_tool.h"
#include "commands/files/files.h"
#include "commands/toolpaths/toolpath_commands.h"
#include "document/document.h"
#include "state/app_state.h"
#include "state/dock/dock.h"
#include "state/dock/dock_ids.h"
#include "state/stores/stores.h"
#include "ui/core/context.h"

namespace torlen {
namespace {

constexpr double kStaleCheckInterval = 0.1;  // seconds of the UI clock

// The view a calculation opens: the 3D view as asked, unless it hides the toolpaths that the 2D
// view draws ("Show in 3D" starts off), so that the new toolpath is seen.
std::int64_t viewShowingToolpaths(const Settings& settings) {
  return settings.showToolpaths3D || !settings.showToolpaths2D ? 1 : 0;
}

std::string joinedStoppedNames(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += names[i];
  }
  return out;
}

// A failed recovery keeps its file: the read may fail for a passing reason and the file is the
// only copy of the work. It moves out of the way of the start-up scan.
std::string keepUnreadableAutosave(const AppState& app) {
  if (app.settingsDir.empty()) return {};
  const std::string pid = std::to_string(static_cast<long long>(getpid()));
  const std::filesystem::path dir(app.settingsDir);
  const std::filesystem::path own = dir / ("autosave-" + pid + ".torlen");
  const std::string keptName = "autosave-" + pid + "-unreadable.torlen";
  std::error_code error;
  if (!std::filesystem::exists(own, error)) return {};
  std::filesystem::rename(own, dir / keptName, error);
  return error ? std::string() : keptName;
}

void takeImageResultPhase(AppState& app) {
  CalcQueueState& q = app.calcQueue;
  if (!q.imageImportPending) return;
  app.redrawRequest = true;
  if (!imageDone(app)) return;
  ImageResult result = takeImageResult(app);
  q.imageImportPending = false;
  if (!result.error.empty())
    showStatus(app, "Import failed: " + result.error);
  else if (!result.bitmap || result.bitmap->width < 1 || result.bitmap->height < 1)
    showStatus(app, "Empty image");
  else
    placeImportedImage(app, result.bitmap, app.files.imageImportName, app.files.imageImportPoint,
                       app.files.imageImportAtPoint);
}

void takeModelResultPhase(AppState& app) {
  ModelImportResult result = takeModelImportResult(app);
  app.calcQueue.modelImportPending = false;
  if (result.fromPanel) {
    // The form shows the model's measures, or why its file could not be read, even when the
    // settings changed meanwhile: the placement carries the key it was made for.
    if (!result.error.empty()) result.placement.error = result.error;
    takeImportPlacement(app, result.placement);
    // A result for older settings, or one that arrives after the panel closed, is dropped
    // without a word; the panel asks again for the current settings.
    if (app.dock.activeFeature != fkImportMesh ||
        result.placement.key != buildModelKey(app, app.files.modelImport.path))
      return;
    if (!result.error.empty())
      showStatus(app, "Mesh import failed: " + result.error);
    else
      rebuildImportedModel(app, result);
    return;
  }
  if (!result.error.empty()) {
    showStatus(app, "Mesh import failed: " + result.error);
    return;
  }
  syncRelief(app);
  const std::string name = importDisplayName(app.files.modelImportPath);
  const ImportedComponents made = buildImportedComponents(app, result, name);
  addImportedModel(app, made.top, made.other, name, result.placement.triangles);
}

// Toolpaths of the opened project that have no moves are calculated before the open is
// finished; with none, or when no calculation starts, it finishes now.
void finishOrRecalculate(AppState& app) {
  CalcQueueState& q = app.calcQueue;
  std::int64_t stale = 0;
  for (const ToolpathPtr& t : app.doc->toolpaths)
    if (t->moves.empty() && !t->restEmptied) ++stale;
  if (stale == 0) {
    finishProjectOpen(app);
    return;
  }
  q.calcPurpose = "load";
  if (recalculateToolpaths(app, true, false, {})) {
    q.calcLabel = std::to_string(stale) + " toolpath(s) of " + q.openFileName;
    return;
  }
  finishProjectOpen(app);
}

void takeProjectPhase(AppState& app) {
  CalcQueueState& q = app.calcQueue;
  ProjectData data = takeProjectData(app);
  q.openPending = false;
  const bool recovery = !q.recoverySource.empty() || q.recovering;
  if (data.error.empty()) {
    try {
      installLoadedProject(app, data);
    } catch (const std::bad_alloc&) {
      data.error = "out of memory";
    } catch (const std::exception& e) {
      data.error = e.what();
    }
  }
  if (data.error.empty()) {
    finishOrRecalculate(app);
    return;
  }
  std::string reason = data.error;
  if (!q.recoverySource.empty()) {
    const std::string kept = keepUnreadableAutosave(app);
    if (!kept.empty()) reason += "; the autosave file was kept as " + kept;
  }
  reportReadFailure(app, recovery ? "Recovery failed" : "Open failed", data.path, reason);
  q.recovering = false;
  q.recoverySource.clear();
}

void collectCalcResults(AppState& app) {
  CalcQueueState& q = app.calcQueue;
  std::vector<CalcResult> results = takeCalcResults(app);
  q.calcRunning = false;
  const std::vector<CalcOp> ops = takeRunningCalcOps(app);
  const bool loading = q.calcPurpose == "load";
  std::vector<std::string> stoppedNames;
  std::string failure;
  std::vector<ToolpathParams> noCutNew, noCutExisting;
  std::vector<ToolpathPtr> calculated;
  double seconds = 0;
  for (std::size_t k = 0; k < results.size(); ++k) {
    CalcResult& result = results[k];
    seconds += result.seconds;
    if (k >= ops.size()) {
      if (!result.error.empty()) failure = result.error;
      continue;
    }
    const CalcOp& op = ops[k];
    if (!op.error.empty()) {
      failure = op.error;
    } else if (result.stopped || op.stopped) {
      if (std::find(stoppedNames.begin(), stoppedNames.end(), op.params.name) == stoppedNames.end())
        stoppedNames.push_back(op.params.name);
    } else if (!result.error.empty()) {
      failure = result.error;
    } else if (!loading && !anyHasCuts(result.toolpaths)) {
      (op.toolpathId == 0 ? noCutNew : noCutExisting).push_back(op.params);
    } else if (storeCalcResult(app, op, result.toolpaths)) {
      calculated.insert(calculated.end(), result.toolpaths.begin(), result.toolpaths.end());
    }
  }
  app.redrawRequest = true;
  std::vector<std::int64_t> calculatedIds;
  for (const ToolpathPtr& t : calculated) calculatedIds.push_back(t->id);

  if (loading) {
    if (calculateAfter(app, calculatedIds)) return;
    app.command.toolpathGeometryStale = true;
    app.command.simulationStale = true;
    finishProjectOpen(app);
    if (!failure.empty()) showStatus(app, "Toolpath failed: " + failure);
    return;
  }
  if (!calculated.empty()) {
    // The queue loaded in the simulation shows the old moves: the next visit loads it again.
    app.simulation.loaded = false;
    reportCalculated(app, calculated, seconds);
    if (openViewAfterCalc(app)) app.view.activeView = viewShowingToolpaths(app.settings);
  }
  // The form whose Calculate made them has done its work, unless the calculation failed or cut
  // nothing (the user mends the form's values) or the form now edits another toolpath.
  if (q.calcFromForm && failure.empty() && !calculated.empty() && anyHasCuts(calculated) &&
      app.dock.activeFeature == q.calcFormPanel &&
      app.toolpathForm.toolpathId == q.calcFormToolpath) {
    endTool(app);
    if (app.settings.previewAfterCalc) {
      app.dock.activeFeature = fkPreview;
      previewCalculatedToolpath(app, calculated.front()->id);
      showPanel(app, kToolpathsPanelId);
    }
  }
  q.calcFromForm = false;
  if (!failure.empty()) {
    showStatus(app, "Toolpath failed: " + failure);
  } else if (!noCutNew.empty()) {
    reportNoCuts(app, noCutNew, false);
  } else if (!noCutExisting.empty()) {
    reportNoCuts(app, noCutExisting, true);
  } else if (!stoppedNames.empty()) {
    const std::string names = joinedStoppedNames(stoppedNames);
    const std::string tail = calculated.empty() ? std::string()
                                                : "; " + std::to_string(calculated.size()) +
                                                      " other toolpath(s) calculated";
    if (q.calcReason == "cancelled")
      showStatus(app, "Calculation cancelled: " + names + tail);
    else
      showStatus(
          app, "Stopped calculating " + names + ": its vectors or model changed meanwhile" + tail);
  } else if (!calculated.empty() && !anyHasCuts(calculated)) {
    showStatus(app, "The toolpath has no cuts: check the vectors, depths and tool size");
  } else if (calculated.empty()) {
    showStatus(app, "Nothing to calculate");
  }
  calculateAfter(app, calculatedIds);
  askSpoilboard(app);
  if (!app.calcQueue.calcRunning && app.doc)
    askKeepProjectTools(app, std::filesystem::path(app.doc->filePath).filename().string());
}

}  // namespace

void pollWorkers(AppState& app, double now) {
  CalcQueueState& q = app.calcQueue;
  takeImageResultPhase(app);
  if (q.modelImportPending) {
    app.redrawRequest = true;
    if (!modelImportDone(app)) return;
    takeModelResultPhase(app);
    return;
  }
  if (q.openPending && projectDone(app)) {
    takeProjectPhase(app);
    return;
  }
  if (!q.calcRunning) return;
  if (calcPrePassPending(app)) {
    if (now - q.lastCalcPoll >= kStaleCheckInterval) {
      q.lastCalcPoll = now;
      checkStaleCalcJobs(app);
    }
    stepCalcStart(app);
    app.redrawRequest = true;
    return;
  }
  if (calcResultsReady(app)) {
    q.lastCalcPoll = now;
    checkStaleCalcJobs(app);
    collectCalcResults(app);
    return;
  }
  if (now - q.lastCalcPoll >= kStaleCheckInterval) {
    q.lastCalcPoll = now;
    checkStaleCalcJobs(app);
  }
}

void pollWorkers(AppState& app) { pollWorkers(app, app.ui ? app.ui->time : 0); }

void stopWorkersForQuit(AppState& app) {
  stopAllCalcJobs(app, "cancelled");
  stopCommandWorker(app);
}

}  // namespace torlen
