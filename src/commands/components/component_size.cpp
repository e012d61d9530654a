/*
 * Resizes, moves and mirrors components by typed values, measuring the selection's box first and
 * deriving scale factors, an offset or a mirror centre from it. Resizing and mirroring record
 * their undo steps before they touch the relief, and report a ValueError in the status line. A
 * mirror flips each grid in place and then shifts it by whole cells, so that several components
 * keep their arrangement about one common centre.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/errors.h"
#include "commands/components/components.h"
#include "commands/edit/edit.h"
#include "commands/end_tool.h"
#include "commands/tools/components/transforms.h"
#include "commands/tools/pick/pick.h"
#include "document/stock.h"
#include "document/undo.h"
#include "relief/compose.h"
#include "relief/relief.h"
#include "state/app/app.h"
#include "state/app_state.h"

namespace torlen {

namespace {

// For a box from (0, 0) to (40, 20), anchor 5 gives (40, 10) and anchor 6 gives (0, 20).
Vec2 anchorPoint(const ComponentBox& box, std::int64_t anchor) {
  const double cx = (box.minX + box.maxX) / 2, cy = (box.minY + box.maxY) / 2;
  switch (anchor) {
    case 1:
      return {box.minX, box.minY};
    case 2:
      return {cx, box.minY};
    case 3:
      return {box.maxX, box.minY};
    case 4:
      return {box.minX, cy};
    case 5:
      return {box.maxX, cy};
    case 6:
      return {box.minX, box.maxY};
    case 7:
      return {cx, box.maxY};
    case 8:
      return {box.maxX, box.maxY};
    default:
      return {cx, cy};
  }
}

// The box is measured from the app's selection, not from a list of ids, so callers that also take
// ids rely on both naming the same components. They test valid before using it.
ComponentBox selectionBox(AppState& app) {
  ComponentBox box;
  if (app.relief) computeComponentBox(app, box);
  return box;
}

// A document step when model tabs are involved, then the model step joined to it.
void pushComponentSteps(AppState& app, const std::vector<std::int64_t>& ids,
                        std::string_view label) {
  const bool documentStep = app.doc && componentsHaveModelTabs(app, ids);
  // Has to precede pushModelUndo, which joins its step to the document step recorded just before.
  if (documentStep) pushUndo(*app.doc, label);
  pushModelUndo(app, label, false, documentStep, hasLinkedTwin(app, ids));
}

// The cells of a grid of n cells scaled by s, as the resampling gives them.
double scaledCells(std::int64_t n, double s) {
  // A grid never shrinks below one cell: 3 cells at 0.1 round to 0 and become 1. The result stays
  // a double so that a huge factor can be checked before it is cast.
  return std::max(1.0, std::round(static_cast<double>(n) * s));
}

}  // namespace

ComponentSize3D selectionSize3D(AppState& app) {
  const ComponentBox box = selectionBox(app);
  if (!box.valid) return {};
  ComponentSize3D size;
  size.width = box.maxX - box.minX;
  size.depth = box.maxY - box.minY;
  double lowest = box.zMin;
  for (const ComponentRef& c : outermostComponents(app, selectedComponentIds(app))) {
    // A component's underside can lie below the box's zMin: with zMax 12, zMin 4 and a component
    // whose top is 12 and height 10, lowest becomes 2 and the total height 10.
    lowest = std::min(lowest, componentTopZ(app, *c) - componentHeightPair(app, *c).first);
  }
  size.height = box.zMax - lowest;
  return size;
}

void scaleComponentsHeight(AppState& app, const std::vector<std::int64_t>& ids, double sz,
                           std::string_view label, bool withUndo) {
  scaleComponentHeights(app, ids, sz, label, withUndo, false, true);
}

void setComponentSize(AppState& app, const std::vector<std::int64_t>& ids,
                      const ComponentSize3D& size, bool keepProportions, std::int64_t anchor,
                      bool proportionalHeight) {
  if (!app.relief || ids.empty()) return;
  if (!std::isfinite(size.width) || !std::isfinite(size.depth) || !std::isfinite(size.height))
    return;
  const ComponentBox box = selectionBox(app);
  if (!box.valid) return;
  const ComponentSize3D now = selectionSize3D(app);
  // Keeps the divisions below away from a zero width or depth; a flat height is allowed and simply
  // leaves sz at 1.
  if (now.width < 1e-9 || now.depth < 1e-9) return;
  double sx = size.width > 0 ? size.width / now.width : 1;
  double sy = size.depth > 0 ? size.depth / now.depth : 1;
  double sz = size.height > 0 && now.height > 1e-9 ? size.height / now.height : 1;
  // Picks the factor further from 1, and the first on a tie. Width 100 to 150 and depth 50 to 40
  // give 1.5 and 0.8, so both use 1.5; a dimension left as it was has factor 1 and yields to the
  // edited one.
  const auto farther = [](double a, double b) { return std::abs(b - 1) > std::abs(a - 1) ? b : a; };
  if (keepProportions && proportionalHeight) {
    const double s = farther(farther(sx, sy), sz);
    sx = sy = sz = s;
  } else if (keepProportions) {
    sx = sy = farther(sx, sy);
  }
  if (std::abs(sx - 1) < 1e-6 && std::abs(sy - 1) < 1e-6 && std::abs(sz - 1) < 1e-9) return;
  Relief& relief = *app.relief;
  // Refused before any step when a resampled grid would pass the relief's limits.
  for (const std::int64_t id : collectComponentIds(relief, ids)) {
    const ComponentRef leaf = findComponent(relief, id);
    // Only leaves are checked, since a group's grid is composed from its children.
    if (!leaf || !leaf->field || hasChildren(*leaf)) continue;
    const double w = scaledCells(leaf->field->w, sx), h = scaledCells(leaf->field->h, sy);
    // The 9e15 bound comes first because it keeps the casts to int64 defined; the message below
    // caps its numbers for the same reason.
    if (!(w < 9e15) || !(h < 9e15) ||
        !gridSizeUsable(static_cast<std::int64_t>(w), static_cast<std::int64_t>(h), relief.cell)) {
      showStatus(app, "Set component size failed: the component would be too large (" +
                          std::to_string(static_cast<long long>(std::min(w, 9e15))) + " x " +
                          std::to_string(static_cast<long long>(std::min(h, 9e15))) + " cells)");
      return;
    }
  }
  try {
    pushComponentSteps(app, ids, "Set component size");
    // The anchor comes from the box measured before scaling, so that point stays fixed.
    scaleComponents(app, ids, sx, sy, anchorPoint(box, anchor), "Resize component", false);
    scaleComponentsHeight(app, ids, sz, "Resize component height", false);
  } catch (const ValueError& e) {
    showStatus(app, std::string("Set component size failed: ") + e.what());
  }
}

void moveComponentsTo(AppState& app, const std::vector<std::int64_t>& ids,
                      const ComponentMoveSettings& settings) {
  Vec2 offset{settings.x, settings.y};
  if (!settings.relative) {
    const ComponentBox box = selectionBox(app);
    if (!box.valid) return;
    const Vec2 a = anchorPoint(box, settings.anchor);
    // With the anchor at (10, 5) and a target of (30, 5), the offset is (20, 0).
    offset = {settings.x - a.x, settings.y - a.y};
  }
  moveComponents(app, ids, offset, "Move component");
}

void mirrorComponents(AppState& app, const std::vector<std::int64_t>& ids, std::int64_t flip,
                      std::int64_t about, bool copy) {
  if (!app.relief || ids.empty()) return;
  Relief& relief = *app.relief;
  // Members of a listed group are left out, as they would otherwise be flipped once with the group
  // and again on their own.
  std::vector<ComponentRef> targets = outermostComponents(app, ids);
  if (targets.empty()) return;
  const std::string label = copy ? "Mirror copy" : "Mirror component";
  std::vector<std::int64_t> targetIds;
  for (const ComponentRef& c : targets) targetIds.push_back(c->id);
  try {
    pushComponentSteps(app, targetIds, label);
    Rect box;
    for (const ComponentRef& c : targets) {
      // The group is composed first so that the grid size read below matches its present children.
      if (hasChildren(*c)) composeGroup(relief, *c);
      if (!c->field) continue;
      const double x0 = static_cast<double>(c->cellX) * relief.cell + relief.ox;
      const double y0 = static_cast<double>(c->cellY) * relief.cell + relief.oy;
      box.minX = std::min(box.minX, x0);
      box.minY = std::min(box.minY, y0);
      box.maxX = std::max(box.maxX, x0 + static_cast<double>(c->field->w) * relief.cell);
      box.maxY = std::max(box.maxY, y0 + static_cast<double>(c->field->h) * relief.cell);
    }
    Vec2 centre{(box.minX + box.maxX) / 2, (box.minY + box.maxY) / 2};
    if (about == 1 && app.doc) {
      const Rect s = stockRect(app.doc->job);
      centre = {(s.minX + s.maxX) / 2, (s.minY + s.maxY) / 2};
    }
    if (copy) {
      std::vector<ComponentRef> copies;
      for (const ComponentRef& original : targets) {
        ComponentRef twin = duplicateComponent(relief, *original);
        twin->name = original->name + " (mirrored)";
        const ComponentRef parent = findParent(relief, original->id);
        std::vector<ComponentRef>& list = parent ? parent->children : relief.components;
        const auto at = std::ranges::find(list, original);
        list.insert(at == list.end() ? list.end() : at + 1, twin);
        relief.dirty = true;
        duplicateTwin(app, *original, *twin);
        copyPartTabs(app, *original, *twin, {0, 0});
        copies.push_back(std::move(twin));
      }
      // From here on the flips act on the copies, and the originals stay as they are.
      targets = std::move(copies);
    }
    const double cx = centre.x - relief.ox, cy = centre.y - relief.oy, c = relief.cell;
    const char* tabKey = flip == 1 ? "mirrory" : flip == 2 ? "mirrorxy" : "mirrorx";
    for (const ComponentRef& comp : targets) {
      if (!comp->field) continue;
      // Whatever the transforms below do to the tabs is undone by restoring this list, so that
      // applyToTwinObjects moves them just once, about the common centre.
      const std::vector<ModelTab> tabs = app.doc ? app.doc->modelTabs : std::vector<ModelTab>{};
      std::int64_t dx = 0, dy = 0;
      if (flip == 0 || flip == 2) {
        transformComponents(app, {comp->id}, "mirrorx", 0, false);
        // Mirroring a span that starts at cellX gives a start of 2 * cx / c - w - cellX, and the
        // shift is that minus cellX. With the centre at cell 50, w 20 and cellX 10, dx is 100 - 20
        // - 20 = 60, so cells 10 to 30 land on 70 to 90.
        dx = cellCoordinate(2 * cx / c - static_cast<double>(comp->field->w)) - 2 * comp->cellX;
      }
      if (flip == 1 || flip == 2) {
        transformComponents(app, {comp->id}, "mirrory", 0, false);
        dy = cellCoordinate(2 * cy / c - static_cast<double>(comp->field->h)) - 2 * comp->cellY;
      }
      if (app.doc) app.doc->modelTabs = tabs;
      shiftComponent(*comp, dx, dy);
      relief.dirty = true;
      // Comes after the shift because a twin's place follows from this component's cells.
      applyToTwinComponents(app, {comp->id}, "", 0, 1, 1);
      applyToTwinObjects(app, {comp->id}, tabKey, 0, 1, 1, centre, {0, 0});
    }
    if (copy) {
      app.componentSelection.ids.clear();
      app.componentSelection.primary = 0;
      // Each added id becomes primary in turn, so the last copy ends up as the primary one.
      for (const ComponentRef& comp : targets) selectComponent(app, comp->id, true);
    }
  } catch (const ValueError& e) {
    showStatus(app, std::string("Mirror failed: ") + e.what());
  }
  // Also reached after a caught error, when some components may already have been changed.
  markReliefChanged(app);
  if (app.doc) app.doc->changed = true;
}

}  // namespace torlen
