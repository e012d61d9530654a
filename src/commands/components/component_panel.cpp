// The component tree's and the component properties panel's commands on one component of the
// live relief, keeping its twin on the other side in step.

#include <cmath>
#include <exception>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "commands/components/components.h"
#include "commands/edit/edit.h"
#include "commands/end_tool.h"
#include "document/undo.h"
#include "relief/edit/edit.h"
#include "relief/relief.h"
#include "state/app_state.h"

namespace torlen {

namespace {

std::size_t recordedSteps(const AppState& app) {
  return app.doc->undoSteps.size() + app.reliefUndo.modelUndo.size();
}

// Takes back and drops what a failed command recorded, so no half-made change stays behind a
// step, then says why it failed.
void undoFailedCommand(AppState& app, std::size_t stepsBefore, std::string_view command,
                       const std::exception& error) {
  while (recordedSteps(app) > stepsBefore) {
    const std::size_t steps = recordedSteps(app);
    undoCommand(app);
    if (recordedSteps(app) >= steps) break;
  }
  app.reliefUndo.modelRedo.clear();
  clearRedo(*app.doc);
  showStatus(app, std::string(command) + " failed: " + error.what());
}

bool inLiveRelief(const AppState& app, const ComponentRef& c) {
  return c && app.relief && findComponent(*app.relief, c->id) == c;
}

bool shownWithAncestors(const Relief& relief, const Component& c) {
  if (!c.visible) return false;
  for (ComponentRef g = findParent(relief, c.id); g; g = findParent(relief, g->id)) {
    if (!g->visible) return false;
  }
  return true;
}

}  // namespace

bool setComponentVisibility(AppState& app, const ComponentRef& c, bool visible) {
  if (!inLiveRelief(app, c) || c->visible == visible) return false;
  Relief& relief = *app.relief;
  pushModelUndo(app, "Component visibility", false, false, hasLinkedTwin(app, {c->id}));
  setComponentVisible(relief, c.get(), visible);
  for (const std::int64_t id : collectComponentIds(relief, {c->id})) {
    const ComponentRef leaf = findComponent(relief, id);
    if (!leaf) continue;
    const LinkedComponent linked = linkedComponent(app, *leaf);
    if (!linked.twin) continue;
    setComponentVisible(*linked.relief, linked.twin.get(), shownWithAncestors(relief, *leaf));
    linked.relief->dirty = true;
  }
  markReliefChanged(app);
  app.doc->changed = true;
  return true;
}

bool deleteComponent(AppState& app, const ComponentRef& c) {
  if (!inLiveRelief(app, c)) return false;
  const std::vector<std::int64_t> ids = {c->id};
  const std::size_t before = recordedSteps(app);
  try {
    const bool documentStep = componentsHaveModelTabs(app, ids);
    if (documentStep) pushUndo(*app.doc, "Delete component");
    pushModelUndo(app, "Delete component", false, documentStep, hasLinkedTwin(app, ids));
    applyToTwinComponents(app, ids, "delete", 0, 1.0, 1.0);
    applyToTwinObjects(app, ids, "delete", 0, 1.0, 1.0, {0, 0}, {0, 0});
    removeComponent(*app.relief, c->id);
  } catch (const std::exception& e) {
    undoFailedCommand(app, before, "Delete component", e);
    return false;
  }
  std::erase(app.componentSelection.ids, c->id);
  if (app.componentSelection.primary == c->id) app.componentSelection.primary = 0;
  markReliefChanged(app);
  app.doc->changed = true;
  markDocumentChanged(app);
  return true;
}

bool renameComponent(AppState& app, const ComponentRef& c, std::string_view name) {
  const std::string wanted(trimUnicodeSpace(name));
  if (!inLiveRelief(app, c) || wanted.empty() || wanted == c->name) return false;
  const LinkedComponent linked = linkedComponent(app, *c);
  pushModelUndo(app, "Rename component " + std::to_string(c->id), true, false,
                static_cast<bool>(linked.twin));
  c->name = wanted;
  if (linked.twin) linked.twin->name = wanted;
  app.doc->changed = true;
  return true;
}

bool moveComponent(AppState& app, const ComponentRef& c, Vec2 target) {
  if (!inLiveRelief(app, c) || !c->field) return false;
  if (!std::isfinite(target.x) || !std::isfinite(target.y)) return false;
  const Relief& relief = *app.relief;
  const Vec2 corner{relief.ox + static_cast<double>(c->cellX) * relief.cell,
                    relief.oy + static_cast<double>(c->cellY) * relief.cell};
  return moveComponents(app, {c->id}, {target.x - corner.x, target.y - corner.y}, "Move component");
}

}  // namespace torlen
