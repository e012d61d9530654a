/*
 * Moves the selected vectors and components and measures the component selection for the box shown
 * around it. Distances for a joint move are first turned into whole relief cells, so that vectors
 * and components travel equally far. A nudge then takes snapshots into the pointer state, records
 * undo from them and only after that changes anything. Vectors are placed from their snapshots,
 * not from their current shape, while components are shifted in place with their twins and tabs
 * following.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "base/constants.h"
#include "base/errors.h"
#include "commands/components/components.h"
#include "commands/edit/edit.h"
#include "commands/end_tool.h"
#include "commands/objects.h"
#include "document/object_edit.h"
#include "document/object_query.h"
#include "document/object_transform.h"
#include "document/selection.h"
#include "document/undo.h"
#include "geometry/core/affine.h"
#include "relief/compose.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "state/units/units.h"

namespace torlen {

namespace {

// The distance in whole cells of the live relief; the error is reported under the verb.
bool moveInCells(AppState& app, Vec2 distance, std::int64_t& dx, std::int64_t& dy) {
  // Needs a live relief. When the second conversion fails, dx is already set, so a caller must use
  // neither value after false.
  try {
    dx = cellsFor(distance.x, app.relief->cell);
    dy = cellsFor(distance.y, app.relief->cell);
    return true;
  } catch (const ValueError& e) {
    showStatus(app, std::string("Move failed: ") + e.what());
    return false;
  }
}

// Moves the outermost of the ids by whole cells; their twins and their parts' model tabs
// follow.
void shiftComponentsByCells(AppState& app, const std::vector<std::int64_t>& ids, std::int64_t dx,
                            std::int64_t dy) {
  // Only the outermost components are shifted, so that one listed together with its parent does
  // not move twice.
  for (const ComponentRef& c : outermostComponents(app, ids)) shiftComponent(*c, dx, dy);
  const double cell = app.relief->cell;
  applyToTwinComponents(app, ids, "", 0, 1, 1);
  // The tabs are placed in mm, so they get the cells times the cell size: 3 cells of 0.5 move them
  // by 1.5, just as far as the components.
  applyToTwinObjects(app, ids, "", 0, 1, 1, {0, 0},
                     {static_cast<double>(dx) * cell, static_cast<double>(dy) * cell});
}

void markMoved(AppState& app) {
  markReliefChanged(app);
  app.doc->changed = true;
  markDocumentChanged(app);
}

}  // namespace

Rect componentFootprint(const AppState& app, const Component& c) {
  if (!c.field || !app.relief) return emptyRect();
  const Relief& relief = *app.relief;
  // The grid position counts in cells from the relief's origin. With cells of 0.5 and an origin at
  // 10, cell 4 puts the left edge at 12, and a field 6 cells wide ends at 15.
  const Vec2 corner{static_cast<double>(c.cellX) * relief.cell + relief.ox,
                    static_cast<double>(c.cellY) * relief.cell + relief.oy};
  return {corner.x, corner.y, corner.x + static_cast<double>(c.field->w) * relief.cell,
          corner.y + static_cast<double>(c.field->h) * relief.cell};
}

double componentTopZ(AppState& app, const Component& c) {
  if (!app.relief || !c.field) return 0;
  Relief& relief = *app.relief;
  // The relief is brought up to date before its model top and the component's cached top are read
  // below.
  refreshRelief(relief);
  const double top = currentStockTopZ(app);
  // A raising component, unless the relief uses legacy heights, has its top the gap below the
  // stock top. Others are measured from the model top, which lies at the stock top: stock 20,
  // model top 5, cached top 3 and shift 1 give 19.
  if (isRaisingMode(c) && !relief.legacyHeights) return top - componentZRange(relief, c).gap;
  return top - relief.modelTop + c.cachedTop + c.zShift;
}

// Needs a live relief, which the caller checks. Components that are not found or have no grid add
// nothing to the box.
void computeComponentBox(AppState& app, ComponentBox& box) {
  Rect r = emptyRect();
  // The limits start inside out, so the first component counted sets both of them.
  double zMin = kInf, zMax = -kInf;
  for (const std::int64_t id : selectedComponentIds(app)) {
    const ComponentRef c = findComponent(*app.relief, id);
    if (!c || !c->field) continue;
    const Rect f = componentFootprint(app, *c);
    if (f.minX > f.maxX || f.minY > f.maxY) continue;
    r = {std::min(r.minX, f.minX), std::min(r.minY, f.minY), std::max(r.maxX, f.maxX),
         std::max(r.maxY, f.maxY)};
    const double top = componentTopZ(app, *c);
    // The span reaches down from the top: a top of 10 and a span of 4 cover 6 to 10.
    const double height = componentZRange(*app.relief, *c).span;
    zMin = std::min(zMin, top - height);
    zMax = std::max(zMax, top);
  }
  // With no component counted the rectangle is still inside out and the z limits infinite, so
  // neither is copied into the box.
  box.valid = r.minX <= r.maxX && r.minY <= r.maxY;
  if (!box.valid) return;
  box.minX = r.minX;
  box.minY = r.minY;
  box.maxX = r.maxX;
  box.maxY = r.maxY;
  box.zMin = zMin;
  // The box is kept at least 0.01 high: a flat component at z 5 gets 5 to 5.01.
  box.zMax = zMax > zMin + 0.01 ? zMax : zMin + 0.01;
}

ComponentBox selectedComponentsBox(AppState& app) {
  ComponentBox box;
  if (app.relief) computeComponentBox(app, box);
  return box;
}

bool refersToLastSelected(const AppState& app) {
  const FeatureKey form = app.dock.activeFeature;
  if (form == fkAlign || form == fkCompAlign) return true;
  return (form == fkScale || form == fkCompSize) && app.drawingForms.scaleTo == 1;
}

bool selectionHandlesOff(const AppState& app) {
  return refersToLastSelected(app) || app.dock.activeFeature == fkCompCut;
}

bool showComponentHandles(AppState& app, bool in3D) {
  // Needs an open document. The document's own selection must not be empty, and the last line also
  // asks for a component with a grid, so components or vectors alone may not be enough.
  if (isEditingTextOnCanvas(app) || !anySelected(*app.doc) || selectionHandlesOff(app))
    return false;
  if (in3D ? !app.settings.showVectors3D : !app.settings.showComponents2D) return false;
  return selectedComponentsBox(app).valid;
}

// The copies are clones, so the drag can change the objects without touching the shapes it started
// from.
void snapshotSelectedObjects(AppState& app) {
  std::vector<DocObjectPtr>& copies = app.pointer.dragStartCopies;
  copies.clear();
  for (const DocObjectPtr& object : selectedInOrder(*app.doc))
    copies.push_back(cloneObject(*object));
}

void snapshotSelectedComponents(AppState& app) {
  std::vector<ComponentDragStart>& starts = app.pointer.componentDragStarts;
  starts.clear();
  if (!app.relief) return;
  for (const std::int64_t id : selectedComponentIds(app)) {
    const ComponentRef c = findComponent(*app.relief, id);
    starts.push_back({id, c->cellX, c->cellY});
  }
}

// Works from the snapshots, so it must run after they are taken and before anything moves.
void pushMoveUndo(AppState& app) {
  std::vector<std::int64_t> ids;
  for (const ComponentDragStart& start : app.pointer.componentDragStarts)
    ids.push_back(start.componentId);
  const bool tabs = componentsHaveModelTabs(app, ids);
  const bool twins = hasLinkedTwin(app, ids);
  if (!app.pointer.dragStartCopies.empty()) {
    pushUndo(*app.doc, "Move");
    // The document step goes first and the model step is joined to it, so one undo takes back
    // both.
    if (!ids.empty()) pushModelUndo(app, "Move", false, true, twins);
  } else if (tabs) {
    // Model tabs belong to the document, so moving them needs a document step even when no vector
    // moves.
    pushUndo(*app.doc, "Move component");
    pushModelUndo(app, "Move component", false, true, twins);
  } else {
    pushModelUndo(app, "Move component", false, false, twins);
  }
}

// The transform counts from the start of the drag, not from the last call: a drag to 5 and then to
// 8 leaves the object at 8, not 13.
void applyDragToObjects(AppState& app, const Affine2& transform) {
  const std::vector<DocObjectPtr> selected = selectedObjects(*app.doc);
  for (const DocObjectPtr& snapshot : app.pointer.dragStartCopies) {
    const auto it = std::ranges::find_if(
        selected, [&](const DocObjectPtr& object) { return object->id == snapshot->id; });
    if (it == selected.end()) continue;
    const DocObjectPtr moved = cloneObject(*snapshot);
    transformObject(*moved, transform);
    // The object in the document stays the same one and takes over only the shape.
    copyObjectShape(**it, *moved);
  }
  markDocumentChanged(app);
}

void dragObjectsByCells(AppState& app, std::int64_t dx, std::int64_t dy) {
  if (app.pointer.dragStartCopies.empty() || !app.relief) return;
  const double cell = app.relief->cell;
  applyDragToObjects(
      app, translateAffine({static_cast<double>(dx) * cell, static_cast<double>(dy) * cell}));
}

bool nudgeSelection(AppState& app, Vec2 distance) {
  if (!app.relief) return false;
  std::int64_t dx = 0, dy = 0;
  // A distance that rounds to no cells ends here, before any snapshot or undo step is made.
  if (!moveInCells(app, distance, dx, dy) || (dx == 0 && dy == 0)) return false;
  snapshotSelectedObjects(app);
  snapshotSelectedComponents(app);
  PointerState& pointer = app.pointer;
  // Empty snapshots mean nothing is selected, so no undo step is recorded for it.
  if (pointer.dragStartCopies.empty() && pointer.componentDragStarts.empty()) return false;
  pushMoveUndo(app);
  std::vector<std::int64_t> ids;
  for (const ComponentDragStart& start : pointer.componentDragStarts)
    ids.push_back(start.componentId);
  shiftComponentsByCells(app, ids, dx, dy);
  if (!pointer.dragStartCopies.empty()) dragObjectsByCells(app, dx, dy);
  // The snapshots served this one move and are dropped, so that no later step starts from outdated
  // shapes.
  pointer.dragStartCopies.clear();
  pointer.componentDragStarts.clear();
  markMoved(app);
  return true;
}

bool transformSelectedObjects(AppState& app, const Affine2& transform, std::string_view label,
                              bool withUndo) {
  Document& doc = *app.doc;
  const std::vector<DocObjectPtr> selected = selectedObjects(doc);
  if (selected.empty()) return false;
  if (withUndo) pushUndo(doc, label);
  // A move keeps the design's boxes: the moved ones move with it.
  const bool translation =
      transform.a == 1 && transform.b == 0 && transform.c == 0 && transform.d == 1;
  // Asked before the objects change, while the kept boxes still match them.
  const bool boundsKept = translation && topLevelBoundsKept(doc);
  for (const DocObjectPtr& object : selected) transformObject(*object, transform);
  doc.changed = true;
  markDocumentChanged(app);
  // The kept boxes are moved by the same offset as the objects instead of being measured again,
  // after the change has been marked.
  if (boundsKept) {
    std::vector<std::size_t> moved;
    moved.reserve(selected.size());
    for (std::size_t i = 0; i < doc.objects.size(); ++i)
      if (doc.objects[i]->selected) moved.push_back(i);
    const Vec2 offset{transform.tx, transform.ty};
    // The flag says whether the selected objects are as many as the selected top-level ones found
    // here. The single offset serves for all the indices.
    moveKeptBounds(doc, moved.size() == selected.size(), moved, {&offset, 1});
  }
  return true;
}

bool moveComponents(AppState& app, const std::vector<std::int64_t>& ids, Vec2 distance,
                    std::string_view label) {
  if (!app.relief || ids.empty()) return false;
  std::int64_t dx = 0, dy = 0;
  if (!moveInCells(app, distance, dx, dy) || (dx == 0 && dy == 0)) return false;
  // Tabs decide whether a document step is needed. It is pushed before the model step, which is
  // told to join it, and both come before the shift so that they hold the old positions.
  const bool documentStep = componentsHaveModelTabs(app, ids);
  if (documentStep) pushUndo(*app.doc, label);
  pushModelUndo(app, label, false, documentStep, hasLinkedTwin(app, ids));
  shiftComponentsByCells(app, ids, dx, dy);
  markMoved(app);
  return true;
}

}  // namespace torlen
