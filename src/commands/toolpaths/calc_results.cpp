/*
 * Carries calculated toolpaths into the document and tells the user the outcome. storeCalcResult
 * writes settings and hashes, places the toolpaths and queues the ids of those that cut below the
 * material; askSpoilboard later turns that queue into one question, so it has to run after
 * storing. calculateNow goes the whole way in one call: it checks the sources, computes, stores,
 * reports and asks. A result without cuts leaves that path early through reportNoCuts and is not
 * stored.
 */
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/errors.h"
#include "commands/calc/calc.h"
#include "commands/toolpaths/toolpath_commands.h"
#include "document/document.h"
#include "document/sheets.h"
#include "document/stock.h"
#include "document/units.h"
#include "state/app_state.h"
#include "state/stores/stores.h"
#include "state/toolpathform/time_estimate.h"
#include "toolpaths/machining_time.h"
#include "toolpaths/toolpath.h"
#include "toolpaths/toolpath_bounds.h"

namespace torlen {
namespace {

std::string joinedNames(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += names[i];
  }
  return out;
}

// The steady clock does not jump when the system time is changed. Its start point is arbitrary, so
// only the difference between two readings means anything.
double monotonicSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// A toolpath emptied by rest machining counts as having cuts even without moves, so calculateNow
// stores it and reports it as finished instead of refusing it. Otherwise at least one move that is
// not a rapid is needed.
bool hasCuts(const Toolpath& toolpath) {
  if (toolpath.restEmptied) return true;
  return std::any_of(toolpath.moves.begin(), toolpath.moves.end(),
                     [](const Move& m) { return m.kind != mkRapid; });
}

// One toolpath with cuts is enough, so a batch with some empty members still passes. An empty span
// gives false.
bool anyHasCuts(std::span<const ToolpathPtr> toolpaths) {
  return std::any_of(toolpaths.begin(), toolpaths.end(),
                     [](const ToolpathPtr& t) { return t && hasCuts(*t); });
}

bool storeCalculatedToolpaths(AppState& app, const CalcOp& op,
                              std::span<const ToolpathPtr> toolpaths) {
  return storeCalculatedToolpaths(app, op.toolpathId, op.params.toolpathId, toolpaths);
}

// The toolpaths must not be null here, as they are used without a test. False means that there was
// nothing to store, no document, or that placing was refused; in these cases no spoilboard check
// is queued.
bool storeCalcResult(AppState& app, const CalcOp& op, std::span<const ToolpathPtr> toolpaths) {
  if (toolpaths.empty() || !app.doc) return false;
  // The result's own toolpaths take the settings; the document sees them only once placed.
  writeToolpathParams(app, toolpaths, op.kind, op.params);
  for (const ToolpathPtr& t : toolpaths) {
    // The stock key stays only on toolpaths that isProjectedOrRested accepts; others get 0. The
    // same value goes into the source hash below, so the two must be set in this order.
    t->dependencyHash = isProjectedOrRested(*t) ? op.stockKey : 0;
    t->needsCalc = 0;
  }
  if (!storeCalculatedToolpaths(app, op, toolpaths)) return false;
  std::vector<std::int64_t>& ask = app.command.spoilboardCheckIds;
  for (const ToolpathPtr& t : toolpaths) {
    const bool model = t->opKind == "3D Roughing" || t->opKind == "3D Finishing";
    // A 3D toolpath of a sheet other than the active one gets 0 in place of a hash. shiftSheets,
    // for one, passes over toolpaths whose hash is 0 when it picks those to keep up to date.
    t->sourceHash = model && t->sheet != app.doc->activeSheet
                        ? 0
                        : toolpathSourceHash(app, *t, t->dependencyHash);
    if (t->spoilBoard != sbAsk || app.calcQueue.calcPurpose == "load") continue;
    // Only a depth above 0 raises the question, and the search keeps an id from being queued twice
    // when it is calculated again before the question is asked.
    if (measureSpoilboardCut(app, *t) > 0 && std::find(ask.begin(), ask.end(), t->id) == ask.end())
      ask.push_back(t->id);
  }
  return true;
}

void reportCalculated(AppState& app, std::span<const ToolpathPtr> toolpaths, double seconds) {
  app.command.lastCalcSeconds = seconds;
  app.command.lastCalcMs = seconds * 1000;
  double total = 0;
  for (const ToolpathPtr& t : toolpaths)
    if (t) total += estimateMachiningTime(app, *t);
  std::vector<std::string> emptied;
  // Both tests are needed: a toolpath marked as emptied that still has moves is not listed as
  // having nothing left to cut.
  for (const ToolpathPtr& t : toolpaths)
    if (t && t->restEmptied && t->moves.empty()) emptied.push_back(t->name);
  const std::string emptiedNote =
      emptied.empty() ? std::string()
                      : joinedNames(emptied) + ": nothing left to cut (rest machining)";
  // Toolpaths that all came out empty are told as such, not as a calculation with a time.
  if (emptied.size() == toolpaths.size()) {
    showStatus(app, emptiedNote);
    return;
  }
  char figure[64];
  // Two decimals are kept, so 1.234 seconds reads as 1.23.
  std::snprintf(figure, sizeof figure, "%.2f", seconds);
  showStatus(app, "Calculated " + std::to_string(toolpaths.size()) + " toolpath(s) in " + figure +
                      " s, machining time " + formatDuration(total) +
                      (emptied.empty() ? std::string() : "; " + emptiedNote));
}

// Only builds messages and changes no toolpath. The existing flag picks the wording: either no
// toolpath was made, or the present ones keep their earlier cuts.
void reportNoCuts(AppState& app, std::span<const ToolpathParams> forms, bool existing) {
  std::vector<std::string> names;
  std::vector<std::string> tools;
  for (const ToolpathParams& form : forms) {
    names.push_back(form.name);
    const std::string tool = toolAt(app, form.toolIdx)->name;
    // Keeps each tool name once, in the order first met: forms using tools A, B, A give "A, B".
    if (std::find(tools.begin(), tools.end(), tool) == tools.end()) tools.push_back(tool);
  }
  const std::string n = joinedNames(names);
  const std::string w = "The tool (" + joinedNames(tools) +
                        ") may be too big to fit the shapes or the model, or the depths may "
                        "leave nothing to cut. ";
  if (!existing) {
    showStatus(app, "No toolpath made: " + n + " has nothing to cut");
    showMessageBox(app, "No toolpath made",
                   "There is nothing to cut, so no toolpath was made. " + w +
                       "Pick a smaller tool or change the settings, then calculate again.");
    return;
  }
  const std::string s = forms.size() == 1
                            ? "it was not recalculated and keeps its earlier cuts. "
                            : "they were not recalculated and keep their earlier cuts. ";
  showStatus(app, "Not recalculated: " + n + " has nothing to cut");
  showMessageBox(app, "No toolpath made",
                 "There is nothing to cut in " + n + ", so " + s + w +
                     "Edit the toolpath to pick a smaller tool or change the settings, then "
                     "calculate again.");
}

// Callers read a result above 0 as a cut below the bottom of the material on the toolpath's own
// sheet. The depth is cached, since storing and asking both need it for the same toolpath.
double measureSpoilboardCut(AppState& app, const Toolpath& toolpath) {
  if (toolpath.moves.empty() || !app.doc) return 0;
  const double bottom = stockBottomZ(sheetJobSetup(*app.doc, toolpath.sheet));
  auto& cache = app.command.spoilboardDepths;
  const auto found = cache.find(toolpath.id);
  // Keyed by id and moves revision: a new toolpath at a freed address cannot take another's
  // answer.
  if (found != cache.end() && found->second.movesRevision == toolpath.movesRevision &&
      found->second.moveCount == toolpath.moves.size() && found->second.bottomZ == bottom)
    return found->second.depth;
  const double depth = depthBelowFloor(toolpath, bottom);
  // Replaces any earlier answer for this id. The bottom is stored too, so a changed stock bottom
  // makes the next call measure again without the cache being cleared.
  cache[toolpath.id] = {toolpath.movesRevision, toolpath.moves.size(), bottom, depth};
  return depth;
}

void askSpoilboard(AppState& app) {
  std::vector<std::string> names;
  std::string ids;
  double deepest = 0;
  // The queue is emptied before the document is tested, so the ids are dropped on every path and
  // do not come up again in a later question.
  const std::vector<std::int64_t> check = std::move(app.command.spoilboardCheckIds);
  app.command.spoilboardCheckIds.clear();
  if (!app.doc) return;
  for (const std::int64_t id : check) {
    for (const ToolpathPtr& t : app.doc->toolpaths) {
      // Looked up again by id, because the toolpath may have been deleted, or its choice settled,
      // since it was queued.
      if (!t || t->id != id || t->spoilBoard != sbAsk) continue;
      const double d = measureSpoilboardCut(app, *t);
      if (d <= 0) continue;
      names.push_back(t->name);
      if (!ids.empty()) ids += ",";
      ids += std::to_string(t->id);
      deepest = std::max(deepest, d);
    }
  }
  if (names.empty()) return;
  const std::string depth = formatLength(app.doc->job, deepest, 2);
  const std::string head = names.size() == 1 ? names.front() + " cuts " + depth
                                             : std::to_string(names.size()) + " toolpaths (" +
                                                   joinedNames(names) + ") cut up to " + depth;
  // The answer strings carry the ids: toolpaths 4 and 7 give "spoil-cut:4,7" or "spoil-stop:4,7",
  // so whatever handles the answer needs no pointers kept while the question is open.
  askConfirm(app, "Cut into the spoilboard?",
             head +
                 " below the bottom of the material, into the spoilboard. Cut into the spoilboard "
                 "as programmed, or stop at the material bottom? The choice is kept on the "
                 "toolpath (Past the material bottom on its form) and shown in the Toolpath List.",
             "spoil-cut:" + ids, "Cut into the spoilboard", "Stop at the material bottom",
             "spoil-stop:" + ids);
}

std::vector<ToolpathPtr> computeToolpathsNow(AppState& app, FormKind kind,
                                             const ToolpathParams& form,
                                             const std::vector<std::int64_t>& sourceIds) {
  CalcJob job;
  prepareCalcJobNow(app, kind, form, sourceIds, 0, job);
  std::vector<ToolpathPtr> toolpaths = runJobOperation(job);
  runCalcJob(job, toolpaths);
  writeToolpathParams(app, toolpaths, kind, form);
  // Hands the stock key out on the toolpaths, as they are all that is returned. calculateNow reads
  // it from the first one, and storeCalcResult then sets it to 0 where it does not apply.
  for (const ToolpathPtr& t : toolpaths) t->dependencyHash = job.stockKey;
  return toolpaths;
}

bool calculateNow(AppState& app, FormKind kind) {
  // The worker shares the progress value, the stop flag and the replaced ids with this run.
  if (app.calcQueue.calcRunning) {
    showStatus(app, "Still calculating " + app.calcQueue.calcLabel + "; please wait");
    return false;
  }
  const SourceCheck sources = checkToolpathSources(app, kind);
  if (!sources.ok) return false;
  // Saved before the calculation, so the form's values are kept even when it fails or finds
  // nothing to cut.
  saveFormState(app, kind);
  const double start = monotonicSeconds();
  std::vector<ToolpathPtr> toolpaths;
  try {
    toolpaths = computeToolpathsNow(app, kind, app.toolpathForm, sources.ids);
  } catch (const ValueError& e) {
    showStatus(app, std::string("Toolpath failed: ") + e.what());
    return false;
  }
  // Also true for an empty result, which is what makes the use of front() below valid.
  if (!anyHasCuts(toolpaths)) {
    const ToolpathParams form = app.toolpathForm;
    reportNoCuts(app, std::span<const ToolpathParams>(&form, 1), false);
    return false;
  }
  // The op's own toolpathId is left at its default; the form's id travels in op.params, and
  // storeCalculatedToolpaths receives both.
  CalcOp op;
  op.kind = kind;
  op.params = app.toolpathForm;
  op.stockKey = toolpaths.front()->dependencyHash;
  storeCalcResult(app, op, toolpaths);
  reportCalculated(app, toolpaths, monotonicSeconds() - start);
  askSpoilboard(app);
  askKeepProjectTools(app, std::filesystem::path(app.doc->filePath).filename().string());
  return true;
}

}  // namespace torlen
