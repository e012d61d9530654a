// The toolpath form's buttons: tabs and leads placed by hand, the moulding's rails, profile and
// corners, Calculate, Save for later, the list's Recalc and the Inlay Wizard's pair.

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/json_fields.h"
#include "commands/calc/calc.h"
#include "commands/calc/calc_steps.h"
#include "commands/end_tool.h"
#include "commands/toolpaths/toolpath_commands.h"
#include "commands/tools/pick/pick.h"
#include "document/document.h"
#include "document/undo.h"
#include "geometry/path/path_transform.h"
#include "state/app_state.h"
#include "toolpaths/machining3d/surface_grid.h"

namespace torlen {
namespace {

using Json = nlohmann::ordered_json;

// Decides from the open dock feature whether the tab commands work on the laser cut settings or on
// the profile settings.
bool laserCutForm(const AppState& app) { return app.dock.activeFeature == fkLaserCut; }

// Goes down through nested groups to the paths in them. Objects of other kinds are left as they
// are.
void reverseObjectPaths(DocObject& object) {
  if (object.kind == okPath) {
    object.path = reversePath(object.path);
  } else if (object.kind == okGroup) {
    for (const DocObjectPtr& child : object.children)
      if (child) reverseObjectPaths(*child);
  }
}

// One job handed to the chain: the kind, a copy of the values and the toolpath it replaces.
struct PreparedJob {
  // The three lists run in parallel: the same index in each belongs to the same job. Fill them
  // through add only, or a job could be run with the setup or settings of another.
  std::vector<CalcJob> jobs;
  std::vector<RestSimSetup> setups;
  std::vector<CalcOp> ops;

  void add(AppState& app, FormKind kind, const ToolpathParams& params,
           const std::vector<std::int64_t>& sourceIds, std::int64_t toolpathId) {
    RestSimSetup setup;
    CalcJob job;
    // A ValueError thrown here leaves the lists untouched, as the entries are appended only after
    // the job is ready.
    prepareCalcJob(app, kind, params, sourceIds, toolpathId, setup, job);
    CalcOp op;
    op.kind = kind;
    op.params = params;
    op.toolpathId = toolpathId;
    // Has to be read before the job is moved into its list below.
    op.stockKey = job.stockKey;
    jobs.push_back(std::move(job));
    setups.push_back(std::move(setup));
    ops.push_back(std::move(op));
  }
};

// True means refused: a calculation is running, and the status line has already said so. Callers
// just return false.
bool refuseWhileCalculating(AppState& app) {
  if (!app.calcQueue.calcRunning) return false;
  showStatus(app, "Still calculating " + app.calcQueue.calcLabel + "; please wait");
  return true;
}

bool startPrepared(AppState& app, PreparedJob prepared, const std::string& label, bool openView) {
  return startCalculation(app, std::move(prepared.jobs), std::move(prepared.setups),
                          std::move(prepared.ops), label, openView);
}

// Only raises flags; the drawings, geometry and simulation are not rebuilt here. The document must
// exist.
void refreshAfterFormEdit(AppState& app) {
  app.doc->changed = true;
  app.command.toolpathDrawingsStale = true;
  app.command.toolpathGeometryStale = true;
  app.command.simulationStale = true;
  app.view.vectorsChanged3D = true;
}

}  // namespace

void automaticTabs(AppState& app) {
  if (laserCutForm(app)) {
    app.toolpathForm.laserCut.manualTabs = false;
    app.toolpathForm.laserCut.tabPositions.clear();
  } else {
    app.toolpathForm.profile.tabs.manual = false;
    app.toolpathForm.profile.tabs.positions.clear();
  }
  endTabEditing(app);
  // The hover index could point into the positions just cleared, so it goes back to none.
  app.markerDrags.hoverTab = -1;
}

void setTabPositions(AppState& app) {
  const bool laser = laserCutForm(app);
  LaserCutParams& lc = app.toolpathForm.laserCut;
  TabSettings& tabs = app.toolpathForm.profile.tabs;
  // These references bind to either the laser or the profile settings, so the code below writes
  // straight into the form.
  bool& manual = laser ? lc.manualTabs : tabs.manual;
  std::vector<TabPosition>& positions = laser ? lc.tabPositions : tabs.positions;
  (laser ? lc.tabs : tabs.enabled) = true;
  endLeadEditing(app);
  // Positions already placed by hand are kept. Only automatic tabs or an empty list are replaced
  // with evenly spread starting positions.
  if (!manual || positions.empty()) {
    manual = true;
    positions.clear();
    const std::int64_t n = std::max<std::int64_t>(1, laser ? lc.tabCount : tabs.count);
    for (const DocObjectPtr& object : selectedClosedObjects(app))
      for (std::int64_t j = 0; j < n; ++j)
        positions.push_back({object->id, (static_cast<double>(j) + 0.5) / static_cast<double>(n)});
  }
  // Tabs and leads are not edited at the same time: lead editing was ended above, and
  // editLeadPositions ends tab editing in the same way.
  app.command.editingTabs = true;
  app.markerDrags.hoverTab = -1;
  app.view.activeView = 0;
  app.redrawRequest = true;
}

void automaticLeads(AppState& app) {
  app.toolpathForm.profile.lead.positions.clear();
  endLeadEditing(app);
  app.markerDrags.hoverLead = -1;
}

void editLeadPositions(AppState& app) {
  std::vector<LeadPosition>& leads = app.toolpathForm.profile.lead.positions;
  for (const DocObjectPtr& object : selectedClosedObjects(app)) {
    // Only selected objects without a lead get a new one, so leads placed earlier stay where they
    // are. Unlike the tabs, the list is never cleared here.
    const bool has = std::any_of(leads.begin(), leads.end(),
                                 [&](const LeadPosition& l) { return l.id == object->id; });
    if (!has) leads.push_back({object->id, 0, 0});
  }
  endTabEditing(app);
  app.command.editingLeads = true;
  app.markerDrags.hoverTab = -1;
  app.markerDrags.hoverLead = -1;
  app.view.activeView = 0;
  app.redrawRequest = true;
}

void reverseRailOrProfile(AppState& app, bool profile) {
  const BoundarySplit split = selectionWithBoundary(app);
  // The last object selected is the profile and the others are the rails. Without it neither can
  // be told apart, so even reversing the rails is refused.
  if (!split.last) {
    showStatus(app, "Select the drive rail(s), then the profile vector last (Shift-click)");
    return;
  }
  // The paths are changed in place below, so the step must be recorded first.
  pushUndo(*app.doc, profile ? "Reverse profile" : "Reverse rail");
  if (profile) {
    reverseObjectPaths(*split.last);
  } else {
    for (const DocObjectPtr& rail : split.others) reverseObjectPaths(*rail);
  }
  refreshAfterFormEdit(app);
  markDocumentChanged(app);
}

void resetCorners(AppState& app) {
  app.toolpathForm.moulding.corners.clear();
  app.redrawRequest = true;
}

// The first group of kinds needs closed vectors whatever the settings. For 3D and texture
// toolpaths the answer comes from the current form, so it can change as the form is edited.
bool usesClosedVectors(const AppState& app, std::int64_t kind) {
  switch (kind) {
    case fmPocket:
    case fmVCarve:
    case fmPrismCarve:
    case fmInlay:
    case fmLaserFill:
      return true;
    case fmRoughing3d:
      return app.toolpathForm.rough3d.boundary == mbVectors;
    case fmFinishing3d:
      return app.toolpathForm.finish3d.boundary == mbVectors;
    case fmTexture:
      return app.toolpathForm.texture.useSelection;
    default:
      return false;
  }
}

std::vector<ToolpathPtr> toolpathsOfEditGroup(const AppState& app, std::int64_t toolpathId) {
  std::vector<ToolpathPtr> out;
  if (!app.doc) return out;
  const auto& list = app.doc->toolpaths;
  const auto at = std::find_if(list.begin(), list.end(),
                               [&](const ToolpathPtr& t) { return t && t->id == toolpathId; });
  if (at == list.end()) return out;
  const std::int64_t group = jsonInt((*at)->params.get(), "editGroup", 0);
  // 0 stands for no group, so the toolpath is returned alone; otherwise every ungrouped toolpath
  // would match. With ids 3, 5, 8 in edit groups 2, 0, 2, asking for 8 gives 3 and 8, and asking
  // for 5 gives only 5.
  if (group == 0) return {*at};
  for (const ToolpathPtr& t : list)
    if (t && jsonInt(t->params.get(), "editGroup", 0) == group) out.push_back(t);
  return out;
}

bool calculateFromForm(AppState& app, std::int64_t kind) {
  const SourceCheck sources = checkToolpathSources(app, kind);
  if (!sources.ok) return false;
  saveFormState(app, kind);
  // Comes after the form is saved, so the values are kept even when the calculation is refused.
  if (refuseWhileCalculating(app)) return false;
  const ToolpathParams& form = app.toolpathForm;
  try {
    PreparedJob prepared;
    // The job itself gets toolpath id 0; the id of the toolpath being edited travels in the form's
    // values and is noted in the queue below.
    prepared.add(app, static_cast<FormKind>(kind), form, sources.ids, 0);
    if (!startPrepared(app, std::move(prepared), form.name, true)) return false;
  } catch (const ValueError& e) {
    showStatus(app, std::string("Toolpath failed: ") + e.what());
    return false;
  }
  // Set only once the calculation has started, so a failed start does not leave the queue marked
  // as coming from the form.
  CalcQueueState& q = app.calcQueue;
  q.calcFromForm = true;
  q.calcFormPanel = kind;
  q.calcFormToolpath = form.toolpathId;
  return true;
}

// Takes the settings from the toolpath through toolpathOpParams and does not save the open form.
// The toolpath's own id goes with the job, as this is the one to be replaced.
bool recalculateToolpath(AppState& app, const Toolpath& toolpath) {
  OpSettings settings = toolpathOpParams(app, toolpath);
  if (!settings.valid) return false;
  if (refuseWhileCalculating(app)) return false;
  try {
    PreparedJob prepared;
    prepared.add(app, settings.kind, settings.params, settings.sourceIds, toolpath.id);
    return startPrepared(app, std::move(prepared), toolpath.name, false);
  } catch (const ValueError& e) {
    showStatus(app, std::string("Toolpath failed: ") + e.what());
    return false;
  }
}

bool calculateInlayPair(AppState& app, const ToolpathParams& first, const ToolpathParams& second,
                        const std::vector<std::int64_t>& firstIds,
                        const std::vector<std::int64_t>& secondIds) {
  if (refuseWhileCalculating(app)) return false;
  try {
    PreparedJob prepared;
    prepared.add(app, fmInlay, first, firstIds, 0);
    // Both halves are prepared before anything starts, so if either throws, neither is calculated.
    prepared.add(app, fmInlay, second, secondIds, 0);
    return startPrepared(app, std::move(prepared), "inlay", true);
  } catch (const ValueError& e) {
    showStatus(app, std::string("Toolpath failed: ") + e.what());
    return false;
  }
}

bool addInlayToolpaths(AppState& app, const ToolpathParams& female, const ToolpathParams& male,
                       const std::vector<std::int64_t>& femaleIds,
                       const std::vector<std::int64_t>& maleIds) {
  return calculateInlayPair(app, female, male, femaleIds, maleIds);
}

bool saveToolpathForLater(AppState& app, std::int64_t kind) {
  if (!app.doc) return false;
  const SourceCheck sources = checkToolpathSources(app, kind);
  if (!sources.ok) return false;
  saveFormState(app, kind);
  const ToolpathParams form = app.toolpathForm;
  std::vector<ToolpathPtr> group;
  // The group stays empty when the form's toolpath is no longer in the document, and the form is
  // then saved as a new toolpath.
  if (form.toolpathId != 0) group = toolpathsOfEditGroup(app, form.toolpathId);

  // A running job for one of these toolpaths would store moves of the old settings over them
  // and mark them up to date: it is stopped, so they stay out of date.
  if (app.calcQueue.calcRunning && !group.empty()) {
    const std::vector<std::int64_t> targets = calcJobToolpathIds(app);
    for (std::size_t i = 0; i < targets.size(); ++i) {
      const bool hit = std::any_of(group.begin(), group.end(),
                                   [&](const ToolpathPtr& t) { return t->id == targets[i]; });
      // The position in targets is also the index of the job to stop.
      if (hit) stopCalcJob(app, static_cast<std::int64_t>(i));
    }
  }

  if (!group.empty()) {
    for (std::size_t i = 0; i < group.size(); ++i) {
      Toolpath& t = *group[i];
      const Json& before = t.params.get();
      // Copied out first, because writeToolpathParams below rewrites the params that before refers
      // to.
      const Json calcGroup = before.is_object() ? before.value("calcGroup", Json()) : Json();
      const Json editGroup = before.is_object() ? before.value("editGroup", Json()) : Json();
      const ToolpathPtr one[] = {group[i]};
      writeToolpathParams(app, one, kind, form);
      Json params = t.params.get().is_object() ? t.params.get() : Json::object();
      // Group keys left by the write are dropped and the toolpath's own earlier ones put back, so
      // saving new settings does not move it to another group or take it out of its own.
      params.erase("calcGroup");
      params.erase("editGroup");
      if (!calcGroup.is_null()) params["calcGroup"] = calcGroup;
      if (!editGroup.is_null()) params["editGroup"] = editGroup;
      // Numbers the members in document order: a group of three gets 0, 1 and 2. A lone toolpath
      // carries no index.
      if (group.size() >= 2)
        params["calcIndex"] = static_cast<std::int64_t>(i);
      else
        params.erase("calcIndex");
      params["needsCalc"] = true;
      t.params.set(std::move(params));
      t.sourceIds = sources.ids;
      // The flag is kept both in the params and in this field. The moves are not touched here;
      // storeCalcResult sets the field back to 0 once new ones are stored.
      t.needsCalc = 1;
    }
    // Only the first member takes the form's name here.
    group.front()->name = form.name;
  } else {
    ToolPtr tool;
    try {
      // This can throw, so it comes before anything is added: on failure the toolpath list is
      // unchanged.
      tool = toolWithRates(app, form.toolIdx, form.rates, true);
    } catch (const ValueError& e) {
      showStatus(app, std::string("Save for later failed: ") + e.what());
      return false;
    }
    ToolpathPtr t = newToolpath(form.name, std::string(formKindLabel(kind)), tool);
    t->id = newObjectId(*app.doc);
    // The count before adding picks the colour and wraps round: with a palette of 8, the ninth
    // toolpath gets index 8 % 8 = 0, the first colour again.
    t->color = toolpathPalette[app.doc->toolpaths.size() % toolpathPalette.size()];
    t->side = app.doc->activeSide;
    t->sheet = app.doc->activeSheet;
    t->safeZ = form.safeZ;
    t->homeX = form.homeX;
    t->homeY = form.homeY;
    t->homeZ = form.homeZ;
    t->sourceIds = sources.ids;
    const ToolpathPtr one[] = {t};
    writeToolpathParams(app, one, kind, form);
    Json params = t->params.get().is_object() ? t->params.get() : Json::object();
    params["needsCalc"] = true;
    t->params.set(std::move(params));
    t->needsCalc = 1;
    app.doc->toolpaths.push_back(t);
    // Puts the new toolpath in the group so that the naming and selection below serve both
    // branches.
    group.push_back(t);
  }
  const std::string name = group.front()->name;
  app.command.selectedToolpathId = group.front()->id;
  refreshAfterFormEdit(app);
  markDocumentChanged(app);
  endTool(app);
  showStatus(app,
             "Saved " + name + " without calculating it: it is out of date until it is calculated");
  return true;
}

}  // namespace torlen
