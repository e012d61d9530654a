/*
 * Applies the drag record in app.componentDrag to the live relief, step by step and once more at
 * the release. applyComponentDrag records the undo step, then either changes heights and bases or
 * puts the items back at their press state and turns or scales them in one go, so resampling
 * losses do not add up over a drag. The applied values tell it whether a step has anything to do,
 * and dirtyRect which cells the last step covered. finishComponentDrag runs the full pass, carries
 * the twins along and only then clears the record. The functions at the end move whole components
 * by cells from their press positions.
 */
#include "commands/tools/components/handle_drags.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <numbers>

#include "commands/components/components.h"
#include "commands/edit/edit.h"
#include "commands/end_tool.h"
#include "commands/files/files.h"
#include "commands/objects.h"
#include "commands/tools/components/transforms.h"
#include "commands/tools/pick/pick.h"
#include "commands/tools/relief3d/highlight.h"
#include "document/object_query.h"
#include "document/selection.h"
#include "document/undo.h"
#include "geometry/core/affine.h"
#include "relief/compose.h"
#include "relief/edit/edit.h"
#include "relief/grid_ops.h"
#include "relief/relief.h"
#include "relief/render/render.h"
#include "state/app_state.h"

namespace torlen {

namespace {

// One tolerance for factors, heights and degrees alike.
constexpr double kSame = 1e-9;

bool isScaleHandle(std::int64_t h) { return h >= 0 && h <= 7; }
bool isRotateHandle(std::int64_t h) { return h >= 10; }

Vec2 boxCentre(const Rect& r) { return {(r.minX + r.maxX) / 2, (r.minY + r.maxY) / 2}; }

// Compares the record with what the last step applied, so a pointer event that changes no value
// costs no work.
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

// The component back as the press found it; without its grid when the step makes a new one
// from the press grid.
void restoreItem(Component& c, const ComponentDragItem& item, bool withGrid = true) {
  if (withGrid) {
    // A new copy for each step keeps the grid in the item untouched as the starting point of the
    // next one.
    c.field = std::make_shared<HeightGrid>(item.grid);
    c.mask = item.mask;
  }
  c.cellX = item.cellX;
  c.cellY = item.cellY;
  c.zScale = item.zScale;
  c.baseHeight = item.baseHeight;
  if (item.source) c.src = item.source;
}

// Works only while undoPending is set and then clears it, which gives one undo step per drag.
// finishComponentDrag later reads the cleared flag as the sign that something was applied.
void recordDragUndo(AppState& app, ComponentDrag& d) {
  if (!app.pointer.undoPending) return;
  const std::vector<std::int64_t> ids = itemIds(d);
  const char* label =
      d.vectorsAlong ? (isRotateHandle(d.handle) ? "Rotate" : "Scale") : "Resize component";
  bool documentStep = false;
  // Vectors and model tabs live in the document, so it is recorded as well when either will
  // change. The model step is told about it through documentStep.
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

// Unites a cell rectangle (inclusive) into r.
void uniteRect(DirtyCellRect& r, std::int64_t x0, std::int64_t y0, std::int64_t x1,
               std::int64_t y1) {
  // A reversed range is empty and must not stretch the rectangle.
  if (x1 < x0 || y1 < y0) return;
  // Until r is valid its corners mean nothing, so the first rectangle replaces them instead of
  // being united with them.
  if (!r.valid) {
    r = {true, x0, y0, x1, y1};
    return;
  }
  r.x0 = std::min(r.x0, x0);
  r.y0 = std::min(r.y0, y0);
  r.x1 = std::max(r.x1, x1);
  r.y1 = std::max(r.y1, y1);
}
void uniteRect(DirtyCellRect& r, const DirtyCellRect& o) {
  if (o.valid) uniteRect(r, o.x0, o.y0, o.x1, o.y1);
}
// The relief cells c's whole grid lies on.
void uniteGrid(DirtyCellRect& r, const Component& c) {
  // The last cell is inclusive: a grid 10 cells wide at cell 5 covers the cells 5 to 14.
  if (c.field) uniteRect(r, c.cellX, c.cellY, c.cellX + c.field->w - 1, c.cellY + c.field->h - 1);
}

// A seam tests set to drive the clock, not application state.
DragClock& dragClockOverride() {
  static DragClock clock = nullptr;
  return clock;
}

// The steady clock cannot jump when the system time is set, so the difference of two readings is a
// true duration.
double dragClockMs() {
  if (const DragClock clock = dragClockOverride()) return clock();
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Clears the record and leaves the relief as it stands; nothing is put back to the press state
// here. The vectors' press copies go only if this drag used them.
void endDrag(AppState& app) {
  if (app.componentDrag.vectorsAlong) app.pointer.dragStartCopies.clear();
  app.componentDrag = {};
  app.pointer.undoPending = false;
}

}  // namespace

// Turning an item about its own centre leaves that centre where it was, so a group turn also needs
// this shift. The vector from the box centre to the item's centre, in cells, is turned and the
// difference returned. An item 10 cells to the right of the box centre, turned by 90 degrees, has
// a = 10 and g = 0 and gets the offset (-10, 10).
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

// Needs app.relief to be set, which applyComponentDrag has tested. The order matters: the
// siblings' levels are read first, then the heights change, and the levels are put back last.
void applyHeightDrag(AppState& app) {
  ComponentDrag& d = app.componentDrag;
  Relief& relief = *app.relief;
  const std::vector<std::int64_t> ids = itemIds(d);
  // Grouped components that are not dragged keep their absolute level while their groups change.
  struct SiblingLevel {
    Relief* relief;
    ComponentRef c;
    double level;
  };
  std::vector<SiblingLevel> siblings;
  const auto keepSiblings = [&](Relief& r, const std::vector<std::int64_t>& skip) {
    for (const ComponentRef& c : allComponents(r)) {
      // Skipped are groups, the components that the drag itself changes, those that do not raise
      // the surface and those without a parent, which have no group whose change could shift them.
      if (hasChildren(*c) || std::ranges::find(skip, c->id) != skip.end() || !isRaisingMode(*c) ||
          !findParent(r, c->id))
        continue;
      siblings.push_back({&r, c, componentZRange(r, *c).gap});
    }
  };
  // The dragged ids are expanded first, so the members of a dragged group change with it instead
  // of being held at their level.
  keepSiblings(relief, collectComponentIds(relief, ids));
  const ReliefRef other =
      d.twins.empty() || !app.doc ? nullptr : reliefOfSide(app, 1 - app.doc->activeSide);
  // The twins' relief gets its own siblings recorded, unless it is the same object, whose siblings
  // are already in the list.
  if (other && other.get() != &relief) {
    std::vector<std::int64_t> twinIds;
    for (const ComponentTwinBase& t : d.twins) twinIds.push_back(t.twinId);
    keepSiblings(*other, twinIds);
  }
  if (d.handle == 8) {
    // heightFactor counts from the press, while the heights already carry the last applied factor,
    // so only the ratio is applied: going from 1.5 to 1.8 scales by 1.2. The floor keeps the
    // division away from zero. No undo is recorded, as the drag already has its step.
    scaleComponentHeights(app, ids, d.heightFactor / std::max(d.appliedHeightFactor, 1e-9),
                          "Resize component height", false, true, d.twinsFollow);
  } else {
    for (const ComponentDragItem& item : d.items)
      if (const ComponentRef c = findComponent(relief, item.id))
        setComponentBase(app, *c, std::max(0.0, item.baseHeight + d.baseDelta));
    if (d.twinsFollow && other) {
      for (const ComponentTwinBase& t : d.twins)
        if (const ComponentRef twin = findComponent(*other, t.twinId)) {
          // A twin starts from its own press base, which may differ from the dragged component's.
          // addBaseHeight takes an increment, hence the difference to the current base; a NaN
          // counts as 0.
          const double base = t.twinBaseHeight + d.baseDelta;
          addBaseHeight(*twin, (std::isnan(base) ? 0 : std::max(0.0, base)) - twin->baseHeight);
          other->dirty = true;
        }
    }
    applyToTwinComponents(app, ids, "", 0, 1, 1);
    if (!d.items.empty())
      if (const ComponentRef first = findComponent(relief, d.items.front().id))
        d.baseReadout = first->baseHeight;
  }
  // Only now are all the changes made that can shift a group's top, and with it the level of its
  // members.
  for (const SiblingLevel& s : siblings) setComponentLevel(*s.relief, *s.c, s.level);
  takeApplied(d);
  markReliefChanged(app);
  if (app.doc) app.doc->changed = true;
  app.redrawRequest = true;
}

void setComponentDragClock(DragClock clock) { dragClockOverride() = clock; }

namespace {

bool dragHasGroup(const Relief& relief, const ComponentDrag& d) {
  bool hasGroup = false;
  for (const ComponentDragItem& item : d.items) {
    const ComponentRef c = findComponent(relief, item.id);
    if (c && !c->children.empty()) hasGroup = true;
  }
  return hasGroup;
}

// A slow live step samples more coarsely, a quick one more finely; the release samples all.
std::int64_t dragPreviewStep(ComponentDrag& d, bool final) {
  if (final) return 1;
  // Judged by the time the previous step took; between 4 and 20 ms the sampling stays as it is. A
  // step of 4 may still double to 8, but 8 fails the test against 7 and stays.
  if (d.lastPreviewMs > 20 && d.previewStep <= 7)
    d.previewStep *= 2;
  else if (d.lastPreviewMs < 4 && d.previewStep > 1)
    d.previewStep /= 2;
  return d.previewStep;
}

// Item i turned by the drag's angle from its press grid, coarsely on a live step above 1.
void rotateDragItem(AppState& app, std::size_t i, Component& c, std::int64_t step) {
  ComponentDrag& d = app.componentDrag;
  const ComponentDragItem& item = d.items[i];
  if (step == 1) {
    // At full sampling the component turns itself, since transformDragItems has just put it back
    // at its press state. The coarse branch reads the press grid directly instead.
    rotateComponent(c, d.angle);
  } else {
    PlacedGrid r = rotateGrid(item.grid, item.mask, item.cellX, item.cellY, d.angle, step);
    c.field = std::move(r.grid);
    c.mask = std::move(r.mask);
    c.cellX = r.cellX;
    c.cellY = r.cellY;
    // Tells the release that a coarse grid is on show, so that it makes the full pass even if the
    // angle no longer changes.
    d.coarsePending = true;
  }
  // Added to the corner cell that the turn has just set, so it has to follow both branches.
  if (d.dragAsGroup) {
    const CellOffset o = groupTurnOffset(app, i);
    c.cellX += o.dx;
    c.cellY += o.dy;
  }
}

// The item scaled from its press grid about the anchor, its corner cell moved with it.
void scaleDragItem(const Relief& relief, ComponentDrag& d, const ComponentDragItem& item,
                   Component& c, std::int64_t step) {
  if (step == 1) {
    scaleComponent(c, d.scaleX, d.scaleY);
  } else {
    GridWithMask r = resampleGridScaled(item.grid, item.mask, d.scaleX, d.scaleY, step);
    c.field = std::move(r.grid);
    c.mask = std::move(r.mask);
    d.coarsePending = true;
  }
  const double cell = relief.cell;
  // The corner goes from cells to world units, is scaled about the anchor and goes back to cells.
  // With a cell of 0.5, an origin of 0, an anchor at 4 and a factor of 2, cell 20 lies at 10,
  // moves to 16 and becomes cell 32.
  c.cellX =
      cellCoordinate(((static_cast<double>(item.cellX) * cell + relief.ox - d.anchor.x) * d.scaleX +
                      d.anchor.x - relief.ox) /
                     cell);
  c.cellY =
      cellCoordinate(((static_cast<double>(item.cellY) * cell + relief.oy - d.anchor.y) * d.scaleY +
                      d.anchor.y - relief.oy) /
                     cell);
}

// Every item back at its press state, then turned or scaled; old gains the cells they covered,
// fresh the cells they cover now. Groups on the release are returned for a pass of their own.
std::vector<std::int64_t> transformDragItems(AppState& app, std::int64_t step, bool final,
                                             DirtyCellRect& old, DirtyCellRect& fresh) {
  ComponentDrag& d = app.componentDrag;
  Relief& relief = *app.relief;
  // After the first step dirtyRect holds what the last step covered. Before it there is no such
  // rectangle, and the items' bounds at the press stand in for it below.
  const bool hadRect = d.dirtyRect.valid;
  std::vector<std::int64_t> groups;
  for (std::size_t i = 0; i < d.items.size(); ++i) {
    const ComponentDragItem& item = d.items[i];
    const ComponentRef c = findComponent(relief, item.id);
    if (!c || !c->field) continue;
    // A coarse step resamples the press grid into a new one, so the grid is not copied back.
    const bool resampled = step > 1 && c->children.empty() &&
                           (isRotateHandle(d.handle) ? std::abs(d.angle) >= kSame
                                                     : std::abs(d.scaleX - 1) >= kSame ||
                                                           std::abs(d.scaleY - 1) >= kSame);
    restoreItem(*c, item, !resampled);
    // A group's leaves take the final pass themselves; its preview works on its composed grid.
    if (final && !c->children.empty()) {
      // No cells are united for a group here, because the caller marks the whole relief for
      // composition when a group is among the items.
      groups.push_back(c->id);
      continue;
    }
    const CellBounds& b = item.cellBounds;
    if (!hadRect && b.nonEmpty)
      uniteRect(old, item.cellX + b.x0, item.cellY + b.y0, item.cellX + b.x1, item.cellY + b.y1);
    if (isRotateHandle(d.handle)) {
      if (std::abs(d.angle) < kSame)
        d.coarsePending = false;
      else
        rotateDragItem(app, i, *c, step);
    } else if (std::abs(d.scaleX - 1) >= kSame || std::abs(d.scaleY - 1) >= kSame) {
      scaleDragItem(relief, d, item, *c, step);
    }
    uniteGrid(fresh, *c);
  }
  return groups;
}

// Only the cells the step changed are composed, painted and uploaded again; groups and a
// relief already marked for a whole composition are composed whole.
void redrawDragCells(AppState& app, const DirtyCellRect& old, bool whole) {
  Relief& relief = *app.relief;
  // Components may reach past the relief, so the rectangle is clipped to it. On a relief 100 cells
  // wide, a rectangle from 120 to 150 clips to 120 to 99, which is empty, and nothing is redrawn.
  const std::int64_t x0 = std::max<std::int64_t>(old.x0, 0), y0 = std::max<std::int64_t>(old.y0, 0);
  const std::int64_t x1 = std::min(old.x1, relief.width - 1);
  const std::int64_t y1 = std::min(old.y1, relief.height - 1);
  if (whole) {
    markReliefChanged(app);
  } else if (old.valid && x0 <= x1 && y0 <= y1) {
    // Composing comes first, since the upload and the highlight work on the composed cells. The
    // key is stored last, to match the highlight just painted.
    recomposeRegion(relief, x0, y0, x1, y1);
    addReliefDirtyRect(app, x0, y0, x1, y1);
    paintReliefHighlight(app, x0, y0, x1, y1);
    app.reliefHighlight.key = reliefHighlightKey(app);
  }
}

}  // namespace

void applyComponentDrag(AppState& app, bool final) {
  ComponentDrag& d = app.componentDrag;
  if (d.items.empty() || !app.relief) return;
  Relief& relief = *app.relief;
  const bool unchanged = sameAsApplied(d);
  const bool heightOrBase = d.handle == 8 || d.handle == 9;
  // An unchanged live step has nothing to do. Height and Base stop here at the release too,
  // because their live steps are already exact.
  if (unchanged && (!final || heightOrBase)) return;
  const bool hasGroup = dragHasGroup(relief, d);
  // An unchanged release can end only if the last preview was at full sampling and there is no
  // group. A group's previews work on its composed grid, so its leaves still need the final pass.
  if (final && unchanged && d.previewStep == 1 && !d.coarsePending && !hasGroup) return;
  // Has to come before the first change, so that the step holds the state at the press.
  recordDragUndo(app, d);
  if (d.vectorsAlong) {
    // The whole transform since the press, not the part added by this step, about the same pivot
    // as the components use.
    const Affine2 m = isRotateHandle(d.handle)
                          ? rotateAbout(d.angle * std::numbers::pi / 180, boxCentre(d.box))
                          : scaleAbout(d.scaleX, d.scaleY, d.anchor);
    applyDragToObjects(app, m);
  }
  if (heightOrBase) return applyHeightDrag(app);
  const double t0 = dragClockMs();
  const std::int64_t step = dragPreviewStep(d, final);
  DirtyCellRect old = d.dirtyRect, fresh;
  const std::vector<std::int64_t> groups = transformDragItems(app, step, final, old, fresh);
  if (final) d.coarsePending = false;
  // Both sets of cells need redrawing: the old ones to uncover what the items left, the fresh ones
  // to show them where they are now.
  uniteRect(old, fresh);
  if (!groups.empty()) {
    if (isRotateHandle(d.handle))
      transformComponents(app, groups, "rotate", d.angle, false);
    else
      scaleComponents(app, groups, d.scaleX, d.scaleY, d.anchor, "Resize component", false);
  }
  // A preview has changed the members' grids or positions, so the groups' grids are renewed before
  // the relief is composed from them.
  composeGroups(relief);
  // Only the cells covered now are kept. Keeping the union would let the redrawn area grow with
  // each step.
  d.dirtyRect = fresh;
  takeApplied(d);
  redrawDragCells(app, old, !groups.empty() || hasGroup);
  // Feeds dragPreviewStep on the next live step. The undo record and the vectors' transform lie
  // outside the measured time.
  d.lastPreviewMs = dragClockMs() - t0;
  if (app.doc) app.doc->changed = true;
  app.redrawRequest = true;
}

void finishComponentDrag(AppState& app) {
  applyComponentDrag(app, true);
  ComponentDrag& d = app.componentDrag;
  // An undoPending still set means that no step was applied, so the twins and the document stay as
  // they are.
  if (!app.pointer.undoPending && app.relief) {
    std::vector<std::int64_t> ids;
    for (const ComponentDragItem& item : d.items) {
      const ComponentRef c = findComponent(*app.relief, item.id);
      // Groups are left out because the release pass sent them through transformComponents or
      // scaleComponents, which carry their twins along; listing them here would transform the
      // twins twice.
      if (c && c->children.empty()) ids.push_back(item.id);
    }
    // Twins follow a turn or a box resize only now, in one full step. For Height and Base,
    // applyHeightDrag has already dealt with them.
    if (isRotateHandle(d.handle)) {
      applyToTwinComponents(app, ids, "rotate", d.angle, 1, 1);
      applyToTwinObjects(app, ids, "rotate", d.angle, 1, 1, boxCentre(d.box), {0, 0});
    } else if (isScaleHandle(d.handle)) {
      applyToTwinComponents(app, ids, "scale", 0, d.scaleX, d.scaleY);
      applyToTwinObjects(app, ids, "scale", 0, d.scaleX, d.scaleY, d.anchor, {0, 0});
    }
    markReliefChanged(app);
    if (app.doc) app.doc->changed = true;
    syncModelImportSize(app, d.handle, d.scaleX);
  }
  endDrag(app);
}

void syncModelImportSize(AppState& app, std::int64_t handle, double factor) {
  ModelImportSettings& s = app.files.modelImport;
  // Leaves the settings alone unless the import panel is open and its current preview was built
  // for the active side.
  if (app.dock.activeFeature != fkImportMesh || !app.doc || !importIsCurrent(app) ||
      s.builtSide != std::clamp<std::int64_t>(app.doc->activeSide, 0, 1))
    return;
  if (!isScaleHandle(handle) || !std::isfinite(factor) || std::abs(factor - 1) <= kSame) return;
  // The old key is built from the old width, so it must be taken before the width changes. A panel
  // width of 80 with a factor of 1.25 becomes 100; with a panel width of 0 the built width is
  // scaled instead.
  const std::string oldKey = buildModelKey(app, s.path);
  const double width = (s.fitWidth > 0 ? s.fitWidth : s.builtFitWidth) * factor;
  s.fitWidth = width;
  s.builtFitWidth = width;
  renameModelKey(app, oldKey);
}

void cancelComponentDrag(AppState& app) { endDrag(app); }

void beginComponentHandle(AppState& app, std::int64_t handle, Vec2 pointer, double planeZ,
                          bool shift) {
  const bool withVectors = app.doc && anySelected(*app.doc) && showComponentHandles(app, true);
  // The rotate handles from 10 upwards all turn alike, so they are passed on as 10.
  beginComponentDrag(app, std::min<std::int64_t>(handle, 10), pointer, withVectors, shift);
  app.componentDrag.planeZ = planeZ;
}

void scaleComponentsTo(AppState& app, Vec2 point, bool keepProportions, bool keepCentre) {
  scaleFactorsForHandle(app, point, keepProportions, keepCentre);
}

void previewComponentEdit(AppState& app) { applyComponentDrag(app, false); }
void commitComponentEdit(AppState& app) { finishComponentDrag(app); }
void cancelComponentEdit(AppState& app) { cancelComponentDrag(app); }

// Works out the box from the press box and the record, without measuring the relief. A turn leaves
// the press box as it is.
DraggedBox draggedComponentsBox(const AppState& app) {
  const ComponentDrag& d = app.componentDrag;
  if (d.items.empty()) return {};
  DraggedBox b{true, d.box, d.zMin, d.zMax};
  if (isScaleHandle(d.handle)) {
    const Affine2 m = scaleAbout(d.scaleX, d.scaleY, d.anchor);
    const Vec2 p = applyAffine(m, {d.box.minX, d.box.minY});
    const Vec2 q = applyAffine(m, {d.box.maxX, d.box.maxY});
    // The two corners are sorted again, so that the minimum stays below the maximum whatever the
    // sign of the factors.
    b.rect = {std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y)};
  } else if (d.handle == 8) {
    // The bottom stays and the height above it is scaled: from 2 to 6 with a factor of 1.5 the top
    // moves to 8.
    b.zTop = d.zMin + (d.zMax - d.zMin) * d.heightFactor;
  } else if (d.handle == 9 && !d.items.empty()) {
    // Uses the base the first component really reached, not baseDelta, so the box stops where the
    // clamp at 0 stops the component.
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

// For the components dx and dy count from the press and not from the last call, so a repeated call
// moves them no further.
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
  // The ids are collected before the list of starts is cleared, since the twins follow only here,
  // at the end of the move.
  for (const ComponentDragStart& start : app.pointer.componentDragStarts)
    ids.push_back(start.componentId);
  applyToTwinComponents(app, ids, "", 0, 1, 1);
  app.pointer.componentDragStarts.clear();
  markReliefChanged(app);
  if (app.doc) app.doc->changed = true;
}

}  // namespace torlen
