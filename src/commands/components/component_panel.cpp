// The component tree's and the component properties panel's commands on one component of the
// live relief, keeping its twin on the other side in step.

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "commands/components/components.h"
#include "commands/components/components_steps.h"
#include "commands/edit/edit.h"
#include "commands/end_tool.h"
#include "commands/tools/components/transforms.h"
#include "commands/tools/pick/pick.h"
#include "commands/tools/relief3d/model_measures.h"
#include "document/undo.h"
#include "relief/compose.h"
#include "relief/edit/edit.h"
#include "relief/relief.h"
#include "state/app_state.h"

namespace torlen {

// Counts the document steps and the model steps together, because one command may record both.
// app.doc must exist.
std::size_t recordedSteps(const AppState& app) {
  return app.doc->undoSteps.size() + app.reliefUndo.modelUndo.size();
}

// Takes back and drops what a failed command recorded, so no half-made change stays behind a
// step, then says why it failed.
void undoFailedCommand(AppState& app, std::size_t stepsBefore, std::string_view command,
                       const std::exception& error) {
  // Undoes until the count is back where the command began: from 10 steps to 8 takes at most two
  // undos. The break ends the loop if an undo removes nothing.
  while (recordedSteps(app) > stepsBefore) {
    const std::size_t steps = recordedSteps(app);
    undoCommand(app);
    if (recordedSteps(app) >= steps) break;
  }
  // Undone steps must not be offered for redo, which would bring the half-made change back.
  app.reliefUndo.modelRedo.clear();
  clearRedo(*app.doc);
  showStatus(app, std::string(command) + " failed: " + error.what());
}

namespace {

// Compares the reference and not just the id, so a component of the other side or of an earlier
// relief that has the same id is refused.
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
    // The twin gets what is really seen of the leaf: a leaf that is visible inside a hidden group
    // gives a hidden twin.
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
    // Components with model tabs need a document step beside the model step, and the model step is
    // told about it.
    const bool documentStep = componentsHaveModelTabs(app, ids);
    if (documentStep) pushUndo(*app.doc, "Delete component");
    pushModelUndo(app, "Delete component", false, documentStep, hasLinkedTwin(app, ids));
    // The twins are handled while the component can still be found in the live relief by its id;
    // removing it comes last.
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
  // Trimmed before the comparison, so adding spaces around the present name changes nothing and
  // records no step.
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
  // The target is where this corner should end up, turned into an offset: with the corner at x 5
  // and the target at 12 the component moves by 7.
  const Vec2 corner{relief.ox + static_cast<double>(c->cellX) * relief.cell,
                    relief.oy + static_cast<double>(c->cellY) * relief.cell};
  return moveComponents(app, {c->id}, {target.x - corner.x, target.y - corner.y}, "Move component");
}

bool setComponentSize(AppState& app, const ComponentRef& c, const ComponentSize3D& size,
                      bool keepProportions, bool heightInProportion) {
  if (!inLiveRelief(app, c) || !c->field) return false;
  if (!std::isfinite(size.width) || !std::isfinite(size.depth) || !std::isfinite(size.height))
    return false;
  const Relief& relief = *app.relief;
  const double width = static_cast<double>(c->field->w) * relief.cell;
  const double depth = static_cast<double>(c->field->h) * relief.cell;
  if (!(width > 1e-9) || !(depth > 1e-9)) return false;
  const double height = componentHeights(app, *c);
  // A size of zero or less leaves its axis as it is, with factor 1. The same goes for the height
  // of a flat component, which can't be scaled by a ratio.
  double sx = size.width > 0 ? size.width / width : 1;
  double sy = size.depth > 0 ? size.depth / depth : 1;
  double sz = size.height > 0 && height > 1e-9 ? size.height / height : 1;
  // Picks the factor farther from 1, so the size that was edited decides: doubling the width with
  // the depth unchanged gives 2 and 1, and both become 2. On a tie the first one wins.
  const auto farther = [](double a, double b) { return std::abs(b - 1) > std::abs(a - 1) ? b : a; };
  if (keepProportions && heightInProportion) {
    sx = sy = sz = farther(farther(sx, sy), sz);
  } else if (keepProportions) {
    sx = sy = farther(sx, sy);
  }
  if (std::abs(sx - 1) < 1e-6 && std::abs(sy - 1) < 1e-6 && std::abs(sz - 1) < 1e-9) return false;
  const Vec2 centre{relief.ox + (static_cast<double>(c->cellX) * relief.cell) + width / 2,
                    relief.oy + (static_cast<double>(c->cellY) * relief.cell) + depth / 2};
  const std::vector<std::int64_t> ids = {c->id};
  const std::size_t before = recordedSteps(app);
  try {
    const bool documentStep = componentsHaveModelTabs(app, ids);
    if (documentStep) pushUndo(*app.doc, "Set component size");
    // One step covers both scalings, so if the height fails the change in width and depth is taken
    // back too.
    pushModelUndo(app, "Set component size", false, documentStep, hasLinkedTwin(app, ids));
    scaleComponents(app, ids, sx, sy, centre, "Resize component", false);
    scaleComponentsHeight(app, ids, sz, "Resize component height", false);
  } catch (const std::exception& e) {
    undoFailedCommand(app, before, "Set component size", e);
    return false;
  }
  markReliefChanged(app);
  app.doc->changed = true;
  return true;
}

double modelBottomDepth(AppState& app) {
  if (!app.relief) return 0;
  refreshRelief(*app.relief);
  // The depth starts at modelTop, which is the answer when no shown component raises the model. A
  // component with top gap 2 and height 6 reaches down to 8.
  double bottom = app.relief->modelTop;
  for (const ComponentRef& c : shownComponents(app))
    if (isRaisingMode(*c)) bottom = std::max(bottom, c->topGap + componentHeights(app, *c));
  return bottom;
}

void setModelTopGap(AppState& app, double gap) {
  if (!app.relief || app.relief->legacyHeights || !app.doc || !std::isfinite(gap)) return;
  const double d = gap - modelTopGap(app);
  // Written as a negation so that a NaN difference returns as well.
  if (!(std::abs(d) >= 1e-12)) return;
  // The zero plane is a depth below the stock top: a deeper top takes the plane down with it.
  const double moved = planeHeight(*app.relief, app.doc->activeSheet) + d;
  // Going from gap 3 to 5 gives d 2, so a plane at 9 moves to 11.
  if (std::isfinite(moved)) setModelingPlane(app, moved, true);
}

bool placeModelInMaterial(AppState& app, std::int64_t mode, double value) {
  if (!app.relief || !app.doc || app.relief->legacyHeights || !std::isfinite(value)) return false;
  const double gap = modelTopGap(app);
  // Room is the thickness left over by the model's own height. With thickness 20, gap 3 and bottom
  // 11 the model takes 8 and leaves 12: mode 1 gives a gap of 6, mode 2 takes value as the gap,
  // and other modes leave value beneath, so 2 gives 10.
  const double room = app.doc->job.thickness - (modelBottomDepth(app) - gap);
  const double wanted = mode == 1 ? room / 2 : mode == 2 ? value : room - value;
  if (!std::isfinite(wanted) || std::abs(wanted - gap) < 1e-9) return false;
  // Tested before the push because setModelTopGap would return without a change and leave an empty
  // step behind.
  if (!std::isfinite(planeHeight(*app.relief, app.doc->activeSheet))) return false;
  pushModelUndo(app, "Place model in material", false, false, app.doc->job.doubleSided);
  setModelTopGap(app, wanted);
  markReliefChanged(app);
  return true;
}

}  // namespace torlen
