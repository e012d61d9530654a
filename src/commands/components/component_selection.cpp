/*
 * Keeps the list of selected 3D components with its primary one, and turns ids into what a command
 * must touch: outermost components, parts, model tabs and the twin on the other side of a
 * two-sided job. Ids are looked up in the live relief, while the part number ties a component to
 * its twin and its tabs. Deletion records undo first, then handles twins and tabs, then removes
 * the components and clears the selection.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "base/errors.h"
#include "commands/components/components.h"
#include "commands/end_tool.h"
#include "commands/objects.h"
#include "document/selection.h"
#include "document/undo.h"
#include "relief/relief.h"
#include "state/app_state.h"

namespace torlen {

namespace {

// No relief is as large as 2^31 cells on a side, so a move past it is a typing or arithmetic
// mistake, and the bound keeps the conversion to int64 defined.
constexpr double kMaxCellMove = 2147483648.0;

bool componentsShownInView(const AppState& app) {
  return app.view.activeView == 1 || app.settings.showComponents2D;
}

bool componentLayerLocked(const Document& doc, const Component& c) {
  const LayerPtr layer = layerById(doc, c.layerId);
  return layer && layer->locked;
}

}  // namespace

std::int64_t cellsFor(double distance, double cell) {
  const double q = distance / cell;
  // Written as !(cell > 0) so that a cell that is not a number is refused along with zero and
  // negative ones. The test has to come before the cast, which is undefined for values outside
  // int64.
  if (!(cell > 0) || !std::isfinite(cell) || !std::isfinite(q) || std::abs(q) > kMaxCellMove) {
    throw ValueError("the move is too large for the 3D model");
  }
  return static_cast<std::int64_t>(std::round(q));
}

void selectComponent(AppState& app, std::int64_t id, bool add) {
  ComponentSelectionState& sel = app.componentSelection;
  if (!add) {
    sel.ids.clear();
    sel.primary = 0;
    if (id != 0) {
      sel.ids.push_back(id);
      sel.primary = id;
    }
    return;
  }
  // The ids stay selected, so the next add of one of them makes it primary instead of removing it.
  if (id == 0) {
    sel.primary = 0;
    return;
  }
  const auto it = std::ranges::find(sel.ids, id);
  if (it == sel.ids.end()) {
    sel.ids.push_back(id);
    sel.primary = id;
  } else if (sel.primary == id) {
    // With ids 4, 7, 9 and 7 primary, adding 7 leaves 4, 9 with 9 primary. Adding 4 would only
    // make 4 primary, so taking out another id needs two calls.
    sel.ids.erase(it);
    sel.primary = sel.ids.empty() ? 0 : sel.ids.back();
  } else {
    sel.primary = id;
  }
}

void selectAllComponents(AppState& app) {
  Document& doc = *app.doc;
  selectAllVisible(doc);
  if (!app.relief || app.dock.activeFeature == fkCompCut || !componentsShownInView(app)) return;
  // A component's sheet number is one above the document's sheet index; 0 passes whichever sheet
  // is active.
  const std::int64_t sheet = doc.activeSheet + 1;
  for (const ComponentRef& c : app.relief->components) {
    if (!c->visible || c->hidden || !c->field) continue;
    // Adding an id that is already selected would move the primary or, for the primary itself,
    // drop it from the selection.
    if (std::ranges::find(app.componentSelection.ids, c->id) != app.componentSelection.ids.end())
      continue;
    if (c->sheet != 0 && c->sheet != sheet) continue;
    if (componentLayerLocked(doc, *c)) continue;
    selectComponent(app, c->id, true);
  }
}

std::vector<ComponentRef> outermostComponents(AppState& app, const std::vector<std::int64_t>& ids) {
  std::vector<ComponentRef> out;
  if (!app.relief) return out;
  const Relief& relief = *app.relief;
  for (const std::int64_t id : ids) {
    ComponentRef c = findComponent(relief, id);
    if (!c || !c->field || std::ranges::find(out, c) != out.end()) continue;
    bool inner = false;
    // Climbs through the ancestors, not just the direct parent: ids 5 and 2, with 5 nested at some
    // depth in 2, give just 2, so a caller does not treat 5 twice.
    for (ComponentRef p = findParent(relief, id); p && !inner; p = findParent(relief, p->id)) {
      inner = std::ranges::find(ids, p->id) != ids.end();
    }
    if (!inner) out.push_back(std::move(c));
  }
  return out;
}

namespace {

// The first component of the trees, parents before their children, with the part, other than c.
ComponentRef findPartIn(const std::vector<ComponentRef>& list, const Component& c) {
  for (const ComponentRef& t : list) {
    if (t->part == c.part && t.get() != &c) return t;
    if (ComponentRef found = findPartIn(t->children, c)) return found;
  }
  return nullptr;
}

}  // namespace

LinkedComponent linkedComponent(AppState& app, const Component& c) {
  // Part 0 means no part; without this test, unrelated components that have none would match as
  // twins.
  if (c.part == 0 || !app.doc->job.doubleSided || !app.relief) return {};
  const std::int64_t other = 1 - std::clamp<std::int64_t>(app.doc->activeSide, 0, 1);
  ReliefRef relief = reliefOfSide(app, other);
  if (ComponentRef twin = findPartIn(relief->components, c)) return {relief, std::move(twin)};
  return {};
}

std::vector<std::int64_t> partIdsOf(AppState& app, const std::vector<std::int64_t>& ids) {
  std::vector<std::int64_t> parts;
  if (!app.relief) return parts;
  for (const std::int64_t id : collectComponentIds(*app.relief, ids)) {
    const ComponentRef c = findComponent(*app.relief, id);
    if (c && c->part != 0 && std::ranges::find(parts, c->part) == parts.end())
      parts.push_back(c->part);
  }
  return parts;
}

bool componentsHaveModelTabs(AppState& app, const std::vector<std::int64_t>& ids) {
  // partIdsOf leaves out part 0, so a tab with part 0 does not count here.
  const std::vector<std::int64_t> parts = partIdsOf(app, ids);
  return std::ranges::any_of(app.doc->modelTabs, [&](const ModelTab& tab) {
    return std::ranges::find(parts, tab.part) != parts.end();
  });
}

bool hasLinkedTwin(AppState& app, const std::vector<std::int64_t>& ids) {
  if (!app.doc->job.doubleSided || !app.relief) return false;
  for (const std::int64_t id : collectComponentIds(*app.relief, ids)) {
    const ComponentRef c = findComponent(*app.relief, id);
    if (c && linkedComponent(app, *c).twin) return true;
  }
  return false;
}

SidedComponent componentOfPart(AppState& app, std::int64_t part) {
  if (part == 0) return {};
  const std::int64_t sides = app.doc->job.doubleSided ? 2 : 1;
  for (std::int64_t side = 0; side < sides; ++side) {
    const ReliefRef relief = reliefOfSide(app, side);
    for (ComponentRef& c : allComponents(*relief)) {
      if (c->part == part && c->field) return {side, std::move(c)};
    }
  }
  return {};
}

void deleteSelectedComponents(AppState& app, bool documentUndoDone) {
  const std::vector<std::int64_t> ids = selectedComponentIds(app);
  if (ids.empty()) return;
  const bool documentStep = !documentUndoDone && componentsHaveModelTabs(app, ids);
  // The document step must be recorded directly before the model step, which is joined to it; a
  // caller that already recorded one passes documentUndoDone.
  if (documentStep) pushUndo(*app.doc, "Delete component");
  pushModelUndo(app, "Delete component", false, documentStep || documentUndoDone,
                hasLinkedTwin(app, ids));
  // Twins and tabs are reached through the parts of the live components, so this has to happen
  // before those are removed.
  applyToTwinComponents(app, ids, "delete", 0, 1.0, 1.0);
  applyToTwinObjects(app, ids, "delete", 0, 1.0, 1.0, {0, 0}, {0, 0});
  for (const std::int64_t id : ids) removeComponent(*app.relief, id);
  app.componentSelection.ids.clear();
  app.componentSelection.primary = 0;
  markReliefChanged(app);
  app.doc->changed = true;
  markDocumentChanged(app);
}

}  // namespace torlen
