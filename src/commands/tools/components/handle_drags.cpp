#include "commands/tools/components/handle_drags.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "commands/components/components.h"
#include "commands/edit/edit.h"
#include "commands/end_tool.h"
#include "commands/objects.h"
#include "commands/tools/components/transforms.h"
#include "commands/tools/pick/pick.h"
#include "document/object_query.h"
#include "document/selection.h"
#include "document/undo.h"
#include "geometry/core/affine.h"
#include "relief/compose.h"
#include "relief/relief.h"
#include "relief/render/render.h"
#include "state/app_state.h"

namespace torlen {

namespace {

constexpr double kSame = 1e-9;

bool isScaleHandle(std::int64_t h) { return h >= 0 && h <= 7; }
bool isRotateHandle(std::int64_t h) { return h >= 10; }

Vec2 boxCentre(const Rect& r) { return {(r.minX + r.maxX) / 2, (r.minY + r.maxY) / 2}; }

bool sameAsApplied(const ComponentDrag& d) {
  return std::abs(d.scaleX - d.appliedScaleX) < kSame &&
         std::abs(d.scaleY - d.appliedScaleY) < kSame &&
         std::abs(d.heightFactor - d.appliedHeightFactor) < kSame &&
         std::abs(d.baseDelta - d.appliedBaseDelta) < kSame &&
         std::abs(d.angle - d.appliedAngle) < kSame;
}

std::vector<std::int64_t> itemIds(const ComponentDrag& d) {
  std::vector<std::int64_t> ids;
  for (const ComponentDragItem& item : d.items) ids.push_back(item.id);
  return ids;
}

// The component back as the press found it.
void restoreItem(Component& c, const ComponentDragItem& item) {
  c.field = std::make_shared<HeightGrid>(item.grid);
  c.mask = item.mask;
  c.cellX = item.cellX;
  c.cellY = item.cellY;
  c.zScale = item.zScale;
  c.baseHeight = item.baseHeight;
  if (item.source) c.src = item.source;
}

void recordDragUndo(AppState& app, ComponentDrag& d) {
  if (!app.pointer.undoPending) return;
  const std::vector<std::int64_t> ids = itemIds(d);
  const char* label =
      d.vectorsAlong ? (isRotateHandle(d.handle) ? "Rotate" : "Scale") : "Resize component";
  bool documentStep = false;
  if (app.doc && (d.vectorsAlong || componentsHaveModelTabs(app, ids))) {
    pushUndo(*app.doc, label);
    documentStep = true;
  }
  pushModelUndo(app, label, false, documentStep, hasLinkedTwin(app, ids));
  app.pointer.undoPending = false;
}

void takeApplied(ComponentDrag& d) {
  d.appliedScaleX = d.scaleX;
  d.appliedScaleY = d.scaleY;
  d.appliedHeightFactor = d.heightFactor;
  d.appliedBaseDelta = d.baseDelta;
  d.appliedAngle = d.angle;
}

void endDrag(AppState& app) {
  if (app.componentDrag.vectorsAlong) app.pointer.dragStartCopies.clear();
  app.componentDrag = {};
  app.pointer.undoPending = false;
}

}  // namespace

CellOffset groupTurnOffset(const AppState& app, std::size_t i) {
  const ComponentDrag& d = app.componentDrag;
  if (!app.relief || i >= d.items.size() || !(app.relief->cell > 0)) return {};
  const Relief& relief = *app.relief;
  const ComponentDragItem& item = d.items[i];
  const Vec2 c = boxCentre(d.box);
  const double cx = (c.x - relief.ox) / relief.cell, cy = (c.y - relief.oy) / relief.cell;
  const double a = static_cast<double>(item.grid.w) / 2 + static_cast<double>(item.cellX) - cx;
  const double g = static_cast<double>(item.grid.h) / 2 + static_cast<double>(item.cellY) - cy;
  const double t = d.angle * std::numbers::pi / 180;
  return {cellCoordinate(std::cos(t) * a - std::sin(t) * g - a),
          cellCoordinate(std::sin(t) * a + std::cos(t) * g - g)};
}

void applyHeightDrag(AppState& app) {
  ComponentDrag& d = app.componentDrag;
  Relief& relief = *app.relief;
  for (const ComponentDragItem& item : d.items) {
    const ComponentRef c = findComponent(relief, item.id);
    if (!c) continue;
    if (d.handle == 8) {
      c->zScale = item.zScale * d.heightFactor;
    } else {
      const double base = item.baseHeight + d.baseDelta;
      c->baseHeight = std::isnan(base) ? 0 : std::max(0.0, base);
    }
  }
  if (d.handle == 9 && !d.items.empty())
    if (const ComponentRef first = findComponent(relief, d.items.front().id))
      d.baseReadout = first->baseHeight;
  takeApplied(d);
  markReliefChanged(app);
  if (app.doc) app.doc->changed = true;
  app.redrawRequest = true;
}

void applyComponentDrag(AppState& app, bool final) {
  ComponentDrag& d = app.componentDrag;
  if (d.items.empty() || !app.relief) return;
  Relief& relief = *app.relief;
  const bool unchanged = sameAsApplied(d);
  const bool heightOrBase = d.handle == 8 || d.handle == 9;
  if (unchanged && (!final || heightOrBase)) return;
  bool hasGroup = false;
  for (const ComponentDragItem& item : d.items) {
    const ComponentRef c = findComponent(relief, item.id);
    if (c && !c->children.empty()) hasGroup = true;
  }
  if (final && unchanged && !d.coarsePending && !hasGroup) return;
  recordDragUndo(app, d);
  if (d.vectorsAlong) {
    const Affine2 m = isRotateHandle(d.handle)
                          ? rotateAbout(d.angle * std::numbers::pi / 180, boxCentre(d.box))
                          : scaleAbout(d.scaleX, d.scaleY, d.anchor);
    applyDragToObjects(app, m);
  }
  if (heightOrBase) return applyHeightDrag(app);
  std::vector<std::int64_t> groups;
  for (std::size_t i = 0; i < d.items.size(); ++i) {
    const ComponentDragItem& item = d.items[i];
    const ComponentRef c = findComponent(relief, item.id);
    if (!c || !c->field) continue;
    restoreItem(*c, item);
    // A group's leaves take the final pass themselves; its preview works on its composed grid.
    if (final && !c->children.empty()) {
      groups.push_back(c->id);
      continue;
    }
    if (isRotateHandle(d.handle)) {
      if (std::abs(d.angle) < kSame) continue;
      rotateComponent(*c, d.angle);
      if (d.dragAsGroup) {
        const CellOffset o = groupTurnOffset(app, i);
        c->cellX += o.dx;
        c->cellY += o.dy;
      }
    } else if (std::abs(d.scaleX - 1) >= kSame || std::abs(d.scaleY - 1) >= kSame) {
      scaleComponent(*c, d.scaleX, d.scaleY);
      const double cell = relief.cell;
      c->cellX = cellCoordinate(
          ((static_cast<double>(item.cellX) * cell + relief.ox - d.anchor.x) * d.scaleX +
           d.anchor.x - relief.ox) /
          cell);
      c->cellY = cellCoordinate(
          ((static_cast<double>(item.cellY) * cell + relief.oy - d.anchor.y) * d.scaleY +
           d.anchor.y - relief.oy) /
          cell);
    }
  }
  if (!groups.empty()) {
    if (isRotateHandle(d.handle))
      transformComponents(app, groups, "rotate", d.angle, false);
    else
      scaleComponents(app, groups, d.scaleX, d.scaleY, d.anchor, "Resize component", false);
  }
  composeGroups(relief);
  d.coarsePending = false;
  takeApplied(d);
  markReliefChanged(app);
  if (app.doc) app.doc->changed = true;
  app.redrawRequest = true;
}

void finishComponentDrag(AppState& app) {
  applyComponentDrag(app, true);
  ComponentDrag& d = app.componentDrag;
  if (!app.pointer.undoPending && app.relief) {
    std::vector<std::int64_t> ids;
    for (const ComponentDragItem& item : d.items) {
      const ComponentRef c = findComponent(*app.relief, item.id);
      if (c && c->children.empty()) ids.push_back(item.id);
    }
    if (isRotateHandle(d.handle)) {
      applyToTwinComponents(app, ids, "rotate", d.angle, 1, 1);
      applyToTwinObjects(app, ids, "rotate", d.angle, 1, 1, boxCentre(d.box), {0, 0});
    } else if (isScaleHandle(d.handle)) {
      applyToTwinComponents(app, ids, "scale", 0, d.scaleX, d.scaleY);
      applyToTwinObjects(app, ids, "scale", 0, d.scaleX, d.scaleY, d.anchor, {0, 0});
    } else if (d.twinsFollow) {
      if (d.handle == 8) applyToTwinComponents(app, ids, "height", 0, d.heightFactor, 1);
      applyToTwinComponents(app, ids, "", 0, 1, 1);
    }
    markReliefChanged(app);
    if (app.doc) app.doc->changed = true;
  }
  endDrag(app);
}

void cancelComponentDrag(AppState& app) { endDrag(app); }

void beginComponentHandle(AppState& app, std::int64_t handle, Vec2 pointer, double planeZ,
                          bool shift) {
  const bool withVectors = app.doc && anySelected(*app.doc) && showComponentHandles(app, true);
  beginComponentDrag(app, std::min<std::int64_t>(handle, 10), pointer, withVectors, shift);
  app.componentDrag.planeZ = planeZ;
}

void scaleComponentsTo(AppState& app, Vec2 point, bool keepProportions, bool keepCentre) {
  scaleFactorsForHandle(app, point, keepProportions, keepCentre);
}

void previewComponentEdit(AppState& app) { applyComponentDrag(app, false); }
void commitComponentEdit(AppState& app) { finishComponentDrag(app); }
void cancelComponentEdit(AppState& app) { cancelComponentDrag(app); }

DraggedBox draggedComponentsBox(const AppState& app) {
  const ComponentDrag& d = app.componentDrag;
  if (d.items.empty()) return {};
  DraggedBox b{true, d.box, d.zMin, d.zMax};
  if (isScaleHandle(d.handle)) {
    const Affine2 m = scaleAbout(d.scaleX, d.scaleY, d.anchor);
    const Vec2 p = applyAffine(m, {d.box.minX, d.box.minY});
    const Vec2 q = applyAffine(m, {d.box.maxX, d.box.maxY});
    b.rect = {std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y)};
  } else if (d.handle == 8) {
    b.zTop = d.zMin + (d.zMax - d.zMin) * d.heightFactor;
  } else if (d.handle == 9 && !d.items.empty()) {
    const double shift = d.baseReadout - d.items.front().baseHeight;
    b.zBottom += shift;
    b.zTop += shift;
  }
  return b;
}

double largestSelectedBase(AppState& app) {
  double largest = 0;
  if (!app.relief) return 0;
  for (const std::int64_t id : selectedComponentIds(app))
    if (const ComponentRef c = findComponent(*app.relief, id))
      largest = std::max(largest, c->baseHeight);
  return largest;
}

void beginComponentMove(AppState& app) { pushMoveUndo(app); }

void moveComponentsByCells(AppState& app, std::int64_t dx, std::int64_t dy) {
  if (!app.relief) return;
  for (const ComponentDragStart& start : app.pointer.componentDragStarts)
    if (const ComponentRef c = findComponent(*app.relief, start.componentId)) {
      c->cellX = start.cellX + dx;
      c->cellY = start.cellY + dy;
    }
  dragObjectsByCells(app, dx, dy);
  markReliefChanged(app);
}

void endComponentMove(AppState& app) {
  std::vector<std::int64_t> ids;
  for (const ComponentDragStart& start : app.pointer.componentDragStarts)
    ids.push_back(start.componentId);
  applyToTwinComponents(app, ids, "", 0, 1, 1);
  app.pointer.componentDragStarts.clear();
  markReliefChanged(app);
  if (app.doc) app.doc->changed = true;
}

}  // namespace torlen
