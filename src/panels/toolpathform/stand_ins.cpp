// Calls of the toolpath form into parts that do not exist yet, each with its owner's signature.
// They do nothing, answer "none" or say "<label> is not available yet" in the status line;
// Calculate and Cancel do the least their owner must, through the calculation worker.

#include <string>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "commands/calc/calc.h"
#include "commands/drawing/drawing.h"
#include "commands/toolpaths/toolpath_commands.h"
#include "panels/form_frame.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "ui/widgets/widgets.h"

namespace torlen {

// Owner: panels (the tool form frame). Least: the title, the description and the separator.
void formHeader(AppState& app, std::string_view title, std::string_view description) {
  UiContext& ui = *app.ui;
  heading(ui, title);
  if (!description.empty()) paragraph(ui, description, true, smallTextPx(ui) + 1, {});
  separator(ui);
}

// Owner: commands/toolpaths (the toolpath form commands). Least: the selection checked, the
// job built and handed to the worker, the form's values remembered for the kind.
bool calculateFromForm(AppState& app, std::int64_t kind) {
  if (app.calcQueue.calcRunning) {
    showStatus(app, "Still calculating " + app.calcQueue.calcLabel + "; please wait");
    return false;
  }
  const auto formKind = static_cast<FormKind>(kind);
  const SourceCheck sources = checkToolpathSources(app, kind);
  if (!sources.ok) return false;
  const ToolpathParams& form = app.toolpathForm;
  std::vector<CalcJob> jobs(1);
  std::vector<RestSimSetup> setups(1);
  try {
    prepareCalcJob(app, formKind, form, sources.ids, 0, setups[0], jobs[0]);
  } catch (const ValueError& e) {
    showStatus(app, std::string("Toolpath failed: ") + e.what());
    return false;
  }
  saveFormState(app, kind);
  std::vector<CalcOp> ops(1);
  ops[0].kind = formKind;
  ops[0].params = form;
  ops[0].stockKey = jobs[0].stockKey;
  if (!startCalculation(app, std::move(jobs), std::move(setups), std::move(ops), form.name, true))
    return false;
  app.calcQueue.calcFromForm = true;
  app.calcQueue.calcFormToolpath = form.toolpathId;
  return true;
}

// Owner: commands/toolpaths.
bool saveToolpathForLater(AppState& app, std::int64_t) {
  showStatus(app, "Save for later is not available yet");
  return false;
}

// Owner: commands/toolpaths.
bool usesClosedVectors(const AppState&, std::int64_t) { return false; }

// Owner: commands/toolpaths.
void setTabPositions(AppState& app) { showStatus(app, "Set tab positions is not available yet"); }
void automaticTabs(AppState& app) { showStatus(app, "Automatic tabs is not available yet"); }
void automaticLeads(AppState& app) { showStatus(app, "Automatic leads is not available yet"); }
void editLeadPositions(AppState& app) {
  showStatus(app, "Edit lead positions is not available yet");
}

// Owner: commands/calc (calculation status and cancelling). Least: every job stopped, as the
// calculation bar's cancel does.
void cancelCalculation(AppState& app) { stopAllCalcJobs(app, "cancelled"); }
bool isCancellingCalculation(const AppState& app) {
  return app.calcQueue.calcRunning && app.calcQueue.calcReason == "cancelled";
}

// Owner: commands/drawing (the Drawing tab's commands).
OpenVectorCounts countOpenVectors(const AppState&) { return {}; }
std::int64_t closeSelectedVectors(AppState&) { return 0; }

}  // namespace torlen
