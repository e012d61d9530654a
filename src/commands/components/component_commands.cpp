/*
 * Runs the commands that bake, group, ungroup and create components in the live relief, and the
 * one that traces component outlines into document vectors. The relief commands work through
 * underModelStep: a ModelStepGuard records the undo step, the edit runs, and the step is kept,
 * dropped or reverted by the outcome. A null result means that nothing was made, and the command
 * returns false without touching the selection. On success the result is selected, and the relief
 * and the document are marked as changed.
 */
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "commands/components/components.h"
#include "commands/components/components_steps.h"
#include "commands/edit/edit.h"
#include "commands/end_tool.h"
#include "commands/objects.h"
#include "document/object_query.h"
#include "document/stock.h"
#include "geometry/fit/contour_trace.h"
#include "geometry/path/path_build.h"
#include "geometry/path/shapes.h"
#include "relief/builders/builders.h"
#include "relief/edit/edit.h"
#include "relief/relief.h"
#include "state/app/app.h"
#include "state/app_state.h"

namespace torlen {

ModelStepGuard::ModelStepGuard(AppState& app, std::string_view label, bool bothSides)
    : app_(app), redo_(app.reliefUndo.modelRedo), lastTime_(app.reliefUndo.lastModelUndoTime) {
  // A push to a full history discards its oldest step, so that one is copied first for drop() to
  // put back.
  if (app.reliefUndo.modelUndo.size() >= kModelUndoLimit)
    evicted_.push_back(app.reliefUndo.modelUndo.front());
  pushModelUndo(app, label, false, false, bothSides);
  // Without a live relief no step counts as pushed, and drop() and revert() do nothing.
  pushed_ = app.relief != nullptr;
}

// Takes the step out of the history but leaves the relief alone. The step must still be the
// newest, so nothing else may push onto modelUndo while the guard is in use. Clearing pushed_
// makes a second drop() or a later revert() do nothing.
void ModelStepGuard::drop() {
  if (!pushed_) return;
  pushed_ = false;
  std::vector<ModelUndoStep>& steps = app_.reliefUndo.modelUndo;
  steps.pop_back();
  steps.insert(steps.begin(), evicted_.begin(), evicted_.end());
  app_.reliefUndo.modelRedo = std::move(redo_);
  app_.reliefUndo.lastModelUndoTime = lastTime_;
}

void ModelStepGuard::revert() {
  if (!pushed_) return;
  // Copied because drop() removes it from the history before it is applied.
  const ModelUndoStep step = app_.reliefUndo.modelUndo.back();
  drop();
  applyModelStep(app_, step);
  markReliefChanged(app_);
}

namespace {

// What every relief command does once it made something: the component selected alone, the
// relief recomposed and redrawn, the document changed.
void finishWith(AppState& app, std::int64_t selectId) {
  selectComponent(app, selectId, false);
  markReliefChanged(app);
  if (app.doc) app.doc->changed = true;
}

void reportFailure(AppState& app, std::string_view verb, const std::exception& e) {
  showStatus(app, std::string(verb) + " failed: " + e.what());
}

// Runs make() under a model step labelled label; a none result drops the step, an error puts the
// relief back and is reported under verb.
template <typename Make>
ComponentRef underModelStep(AppState& app, std::string_view label, std::string_view verb,
                            Make make) {
  // The inner try reverts while the guard still exists and throws on; the outer one reports, and
  // also covers an error from recording the step, when there is nothing to revert. Callers get
  // null both for an error and for an edit that made nothing.
  try {
    ModelStepGuard step(app, label);
    try {
      ComponentRef made = make();
      if (!made) step.drop();
      return made;
    } catch (const ValueError&) {
      step.revert();
      throw;
    }
  } catch (const ValueError& e) {
    reportFailure(app, verb, e);
  }
  return nullptr;
}

}  // namespace

bool bakeComponents(AppState& app) {
  const std::vector<std::int64_t> ids = selectedComponentIds(app);
  if (ids.size() < 2) return false;
  Relief& relief = *app.relief;
  const std::string name = "Baked " + std::to_string(relief.nextId);
  const ComponentRef baked = underModelStep(app, "Bake components", "Bake",
                                            [&] { return bakeSelected(relief, ids, name); });
  if (!baked) return false;
  finishWith(app, baked->id);
  showStatus(app, "Baked " + std::to_string(ids.size()) + " components into " + baked->name);
  return true;
}

bool componentFromVisibleModel(AppState& app) {
  if (!app.relief || app.relief->components.empty()) return false;
  Relief& relief = *app.relief;
  const std::string name = "Visible model " + std::to_string(relief.nextId);
  const ComponentRef made =
      underModelStep(app, "Component from visible model", "Component from visible model",
                     [&] { return componentFromVisibleModel(relief, name); });
  if (!made) return false;
  finishWith(app, made->id);
  showStatus(app, "Created " + made->name + "; the original components are hidden");
  return true;
}

bool flatPlaneComponent(AppState& app, bool fromMaterial) {
  if (!app.doc) return false;
  std::vector<Path> paths;
  // Synced ahead of underModelStep so that the undo step records the relief already brought up to
  // date; an error here has no step to revert.
  try {
    syncRelief(app);
  } catch (const ValueError& e) {
    reportFailure(app, "Flat plane", e);
    return false;
  }
  if (fromMaterial) {
    const Rect r = stockRect(app.doc->job);
    paths.push_back(rectPath(r.minX, r.minY, r.maxX - r.minX, r.maxY - r.minY));
  } else {
    // Open vectors are skipped without a word; the message below appears when no closed one is
    // left.
    for (Path& p : selectedPaths(*app.doc)) {
      if (p.closed) paths.push_back(std::move(p));
    }
  }
  if (paths.empty()) {
    showStatus(app, "Select closed vectors for the flat plane");
    return false;
  }
  Relief& relief = *app.relief;
  const std::string name = "Flat plane " + std::to_string(relief.nextId);
  const std::int64_t idBefore = relief.nextId;
  ShapeParams flat;
  flat.profile = 0;
  flat.angle = 0;
  flat.baseHeight = 0;
  flat.heightLimit = 0;
  flat.height = 0;
  const ComponentRef made = underModelStep(app, "Flat plane", "Flat plane", [&] {
    ComponentRef c;
    // createShapeComponent may take an id before it fails, so the counter is put back here for any
    // exception, including kinds that underModelStep doesn't catch.
    try {
      c = createShapeComponent(relief, paths, flat, name);
    } catch (...) {
      relief.nextId = idBefore;
      throw;
    }
    if (c) addComponent(relief, c, false);
    return c;
  });
  if (!made) return false;
  finishWith(app, made->id);
  return true;
}

bool groupComponents(AppState& app) {
  if (!app.relief) return false;
  Relief& relief = *app.relief;
  std::vector<std::int64_t> ids;
  // Children of groups are filtered out: of two top-level components and one child selected, the
  // two are grouped. With fewer than two left nothing happens.
  for (const std::int64_t id : selectedComponentIds(app)) {
    for (const ComponentRef& top : relief.components) {
      if (top->id == id) ids.push_back(id);
    }
  }
  if (ids.size() < 2) return false;
  const std::string name = "Group " + std::to_string(relief.nextId);
  const ComponentRef group = underModelStep(app, "Group components", "Group",
                                            [&] { return groupComponents(relief, ids, name); });
  if (!group) return false;
  finishWith(app, group->id);
  return true;
}

bool ungroupComponents(AppState& app) {
  if (!app.relief) return false;
  Relief& relief = *app.relief;
  std::vector<std::int64_t> groups;
  for (const std::int64_t id : selectedComponentIds(app)) {
    const ComponentRef c = findComponent(relief, id);
    if (c && hasChildren(*c) && !findParent(relief, id)) groups.push_back(id);
  }
  if (groups.empty()) return false;
  // Filled from inside the lambda, which can return one component only. The member returned there
  // just tells underModelStep that something was ungrouped; this list carries all of them to the
  // selection below.
  std::vector<std::int64_t> members;
  const ComponentRef done = underModelStep(app, "Ungroup", "Ungroup", [&] {
    for (const std::int64_t id : groups) {
      for (const std::int64_t member : ungroupComponent(relief, id)) members.push_back(member);
    }
    return members.empty() ? nullptr : findComponent(relief, members.front());
  });
  if (!done) return false;
  // Cleared first because the members are then added to the selection one after another.
  app.componentSelection.ids.clear();
  app.componentSelection.primary = 0;
  for (const std::int64_t id : members) selectComponent(app, id, true);
  markReliefChanged(app);
  if (app.doc) app.doc->changed = true;
  return true;
}

bool componentBoundary(AppState& app) {
  if (!app.relief || !app.doc) return false;
  const Relief& relief = *app.relief;
  std::vector<DocObjectPtr> objects;
  // The relief is read and not changed, so no model step is needed. The vectors go in together at
  // the end, and an error half way adds none.
  try {
    for (const std::int64_t id : selectedComponentIds(app)) {
      const ComponentRef c = findComponent(relief, id);
      if (!c || !c->field) continue;
      const HeightGrid& grid = *c->field;
      const std::vector<std::uint8_t>& mask = c->mask;
      // A mask that doesn't match the grid's cell count is ignored and the whole rectangle is
      // traced. The lambda tests masked first, which also keeps it from indexing such a mask.
      const bool masked = mask.size() == grid.data.size();
      // The position of the component's first cell in the relief's units: with ox 10, cell 0.5 and
      // cellX 20, x is 20.
      const Vec2 origin{relief.ox + static_cast<double>(c->cellX) * relief.cell,
                        relief.oy + static_cast<double>(c->cellY) * relief.cell};
      const PolygonSet rings = traceContours(
          grid.w, grid.h,
          [&](std::int64_t x, std::int64_t y) {
            // Covered cells are 1 and the rest 0, so the 0.5 level runs between them.
            return !masked || mask[static_cast<std::size_t>(x + y * grid.w)] != 0 ? 1.0 : 0.0;
          },
          origin, relief.cell, 0.5, relief.cell / 2, false);
      for (const Polyline& ring : rings) {
        if (ring.size() <= 2) continue;
        auto object = std::make_shared<DocObject>();
        object->kind = okPath;
        object->name = c->name + " boundary";
        object->path = pathFromPoints(ring, true);
        objects.push_back(std::move(object));
      }
    }
  } catch (const ValueError& e) {
    reportFailure(app, "Boundary", e);
    return false;
  }
  if (objects.empty()) return false;
  addObjects(app, objects, "Component boundary", true);
  markDocumentChanged(app);
  showStatus(app, "Boundary: " + std::to_string(objects.size()) + " vector(s)");
  return true;
}

}  // namespace torlen
