/*
 * Carries the left-button drags that edit objects, nodes and relief components in the 3D view.
 * beginEditDrag3D records the press, and editDragStep3D then runs the step for the drag's kind on
 * each call and finishes the drag once the button is up. Moves, scaling and rotation project the
 * pointer onto a horizontal plane, while height and base drags use its vertical travel in pixels.
 * The steps share undoPending, set at the press: release reads it to tell an applied edit from a
 * plain click.
 */
#include "views/view3d/drags.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "commands/edit/edit.h"
#include "commands/end_tool.h"
#include "commands/tools/components/handle_drags.h"
#include "commands/tools/handles/handles.h"
#include "commands/tools/nodes/nodes.h"
#include "commands/tools/pick/pick.h"
#include "commands/tools/snap/snap.h"
#include "document/object_query.h"
#include "document/stock.h"
#include "document/undo.h"
#include "document/units.h"
#include "geometry/core/affine.h"
#include "relief/relief.h"
#include "simulation/scene/renderer.h"
#include "state/app_state.h"
#include "ui/core/context.h"
#include "ui/widgets/expression.h"
#include "views/view3d/camera_nav.h"
#include "views/view3d/mapping.h"
#include "views/view3d/press_targets.h"

namespace torlen {

namespace {

constexpr double kMoveSlack = 2;  // px: a pointer this close to its press has not moved
constexpr const char* kScaleText =
    "Scale   (Shift: stretch a corner freely, Ctrl: keep the centre in place)";

// The drag's plane height, kept from the press.
double& dragPlaneZ(AppState& app) { return app.componentDrag.planeZ; }

Vec2 dragPointer3D(const AppState& app) {
  const UiRect& v = app.view3D.view3DRect;
  return {app.ui->mouse.x - v.x, app.ui->mouse.y - v.y};
}

// Not ok without a renderer or when the pointer does not meet the plane, so callers must test ok
// before using the point.
PointerPoint dragPlanePoint(const AppState& app, double z) {
  if (!app.renderer3d) return {};
  const Vec2 at = dragPointer3D(app);
  const PlanePoint p = pointerOnPlane(app.renderer3d->camera, at.x, at.y, z);
  if (!p.ok) return {};
  return {true, {p.point.x, p.point.y}};
}

// Compared with the press point on each call, not remembered. An offset of (1,1) is 1.41 px and
// counts as still, (2,1) is 2.24 px and counts as moved. Coming back within the slack makes the
// steps return early and leaves the last applied state.
bool movedFromPress(const AppState& app) {
  const Vec2 d = app.ui->mouse - app.pointer.dragPressPoint;
  return std::hypot(d.x, d.y) > kMoveSlack;
}

Vec2 boxCentre3D(const Rect& r) { return {(r.minX + r.maxX) / 2, (r.minY + r.maxY) / 2}; }

// Built from the copies taken at the press, so the centre of a rotation does not wander while the
// objects turn.
Rect dragCopiesBox(const AppState& app) {
  Rect box;
  for (const DocObjectPtr& copy : app.pointer.dragStartCopies)
    box = unionRects(box, objectBounds(*copy));
  return box;
}

double stockTopOf(const AppState& app) { return app.doc ? stockTopZ(app.doc->job) : 0; }

// These kinds keep their state in componentDrag and end through commit or cancel, unlike the drags
// that work on the pointer's snapshots.
bool isComponentHandleDrag(std::uint8_t drag) {
  return drag == dkScaleComponents || drag == dkComponentHeight || drag == dkComponentBase ||
         drag == dkRotateComponents;
}

std::string baseText(AppState& app) {
  const ComponentDrag& d = app.componentDrag;
  double gap = 0;
  if (app.relief && !d.items.empty())
    if (const ComponentRef c = findComponent(*app.relief, d.items.front().id))
      gap = componentZRange(*app.relief, *c).gap;
  const JobSetup& job = app.doc->job;
  std::string text =
      "Top " + formatLength(job, std::abs(gap), 2) + (gap >= 0 ? " below" : " above");
  text += " the material face, base height " + formatLength(job, d.baseReadout, 2);
  text += d.twinsFollow ? " (both sides)" : " (this side)";
  return text;
}

// One frame of a component handle drag; true when it changed the preview.
void componentHandleStep(AppState& app, std::uint8_t drag) {
  UiContext& ui = *app.ui;
  ComponentDrag& d = app.componentDrag;
  ui.cursor = drag == dkScaleComponents    ? curSizeAll
              : drag == dkRotateComponents ? curHand
                                           : curSizeNS;
  if (d.items.empty()) return;
  const OrbitCamera& camera = app.renderer3d->camera;
  const Vec2 centre = boxCentre3D(d.box);
  // Screen y grows downward, so this order makes an upward drag positive.
  const double up = d.pressPoint.y - ui.mouse.y;
  if (drag == dkComponentHeight) {
    const double h = d.zMax - d.zMin;
    // A flat selection has no height to scale: the factor would be infinite or NaN.
    bool flat = !(h > 1e-9);
    if (!flat) {
      // Flat components lying at different heights also give the box a height, so at least one
      // item must have a height of its own.
      flat = true;
      for (const ComponentDragItem& item : d.items)
        if (item.heights[0] > 1e-9) flat = false;
    }
    if (flat) {
      showStatus(app, "Height: the selection is flat");
      return;
    }
    if (!movedFromPress(app)) return;
    const double s = pixelsPerMmAt3D(camera, {centre.x, centre.y, d.zMax});
    // Converts pixels to mm at the box top and relates them to the old height: with h = 10, 50 px
    // up at 5 px per mm gives (10 + 10) / 10 = 2. The lower bound keeps a long downward drag from
    // reaching zero or turning the shape over.
    d.heightFactor = std::clamp((h + up / s) / h, 0.02, 100.0);
    previewComponentEdit(app);
    return;
  }
  if (drag == dkComponentBase) {
    if (!movedFromPress(app)) return;
    const double s = pixelsPerMmAt3D(camera, {centre.x, centre.y, d.zMin});
    const double b0 = d.items.front().baseHeight;
    // Stops the first item's base at 0: from a base of 2, a drag of 5 mm down gives -2, not -5.
    d.baseDelta = std::max(-b0, up / s);
    const double base = b0 + d.baseDelta;
    d.baseReadout = std::isnan(base) ? 0 : std::max(0.0, base);
    previewComponentEdit(app);
    showStatus(app, baseText(app));
    return;
  }
  const PointerPoint p = dragPlanePoint(app, d.planeZ);
  if (!p.ok || !movedFromPress(app)) return;
  if (drag == dkScaleComponents) {
    // These four handles are the corners; 1, 3, 4 and 6 are the sides, as in scaleHandleCursor.
    // Proportions are kept only for a corner without Shift.
    const bool corner = d.handle == 0 || d.handle == 2 || d.handle == 5 || d.handle == 7;
    scaleComponentsTo(app, p.point, corner && !shiftHeld(ui), ctrlHeld(ui));
    previewComponentEdit(app);
    showStatus(app, kScaleText);
    return;
  }
  // The angle is the whole turn since the press, not the change since the last frame.
  d.angle = rotationAngle(centre, app.pointer.dragStart, p.point, shiftHeld(ui), ctrlHeld(ui));
  previewComponentEdit(app);
  showStatus(app, rotationText(d.angle));
}

void moveSelectionStep(AppState& app) {
  UiContext& ui = *app.ui;
  ui.cursor = curSizeAll;
  PointerState& ptr = app.pointer;
  const PointerPoint p = dragPlanePoint(app, dragPlaneZ(app));
  // The cell size must be positive because the offset is divided by it below.
  if (!p.ok || !movedFromPress(app) || !app.relief || !(app.relief->cell > 0)) return;
  const Vec2 delta = constrainMove(app, p.point - ptr.dragStart, shiftHeld(ui), ctrlHeld(ui),
                                   ptr.dragStart, dragPlaneZ(app), false);
  // The move begins with the first real step, so pressing and releasing without motion never
  // starts one.
  if (ptr.undoPending) {
    beginComponentMove(app);
    ptr.undoPending = false;
  }
  const double cell = app.relief->cell;
  // Components move by whole cells: with a cell of 0.5, an offset of 1.3 is 2.6 cells and rounds
  // to 3, or 1.5 mm. The counts are totals from the press.
  const double dx = std::round(delta.x / cell), dy = std::round(delta.y / cell);
  // Casting a non-finite or huge double to an integer is undefined, so such an offset is dropped.
  if (!std::isfinite(dx) || !std::isfinite(dy) || std::abs(dx) > 1e12 || std::abs(dy) > 1e12)
    return;
  moveComponentsByCells(app, static_cast<std::int64_t>(dx), static_cast<std::int64_t>(dy));
}

void moveVectorsStep(AppState& app) {
  UiContext& ui = *app.ui;
  ui.cursor = curSizeAll;
  PointerState& ptr = app.pointer;
  const PointerPoint p = dragPlanePoint(app, dragPlaneZ(app));
  if (!p.ok || !movedFromPress(app) || !app.doc) return;
  const Vec2 delta = constrainMove(app, p.point - ptr.dragStart, shiftHeld(ui), ctrlHeld(ui),
                                   ptr.dragStart, dragPlaneZ(app), true);
  // The undo step is pushed before the first change and only once, so it holds the state from
  // before the drag and one undo takes back the whole move.
  if (ptr.undoPending) {
    pushUndo(*app.doc, "Move");
    ptr.undoPending = false;
  }
  applyDragToObjects(app, translateAffine(delta));
  markDocumentChanged(app);
}

CursorShape scaleHandleCursor(std::int64_t handle) {
  if (handle == 1 || handle == 6) return curSizeNS;
  if (handle == 3 || handle == 4) return curSizeWE;
  return curSizeNWSE;
}

void vectorHandleStep(AppState& app, std::uint8_t drag) {
  UiContext& ui = *app.ui;
  PointerState& ptr = app.pointer;
  ui.cursor = drag == dkScaleVectors ? scaleHandleCursor(ptr.pickedHandle) : curHand;
  const PointerPoint p = dragPlanePoint(app, stockTopOf(app));
  if (!p.ok || !movedFromPress(app)) return;
  if (drag == dkScaleVectors) {
    // Taking off the grab offset keeps the handle from jumping to the pointer when it was pressed
    // off its centre.
    scaleSelectionByHandle(app, p.point - ptr.scaleGrabOffset, shiftHeld(ui), ctrlHeld(ui));
    ptr.undoPending = false;
    showStatus(app, kScaleText);
    return;
  }
  const Rect box = dragCopiesBox(app);
  // Without copies there is no box and so no centre to turn about.
  if (isEmpty(box)) return;
  const double angle =
      rotationAngle(boxCentre3D(box), ptr.dragStart, p.point, shiftHeld(ui), ctrlHeld(ui));
  rotateSelection(app, angle);
  showStatus(app, rotationText(angle));
}

void nodeStep(AppState& app) {
  UiContext& ui = *app.ui;
  ui.cursor = curSizeAll;
  const PointerPoint p = dragPlanePoint(app, stockTopOf(app));
  if (!p.ok || !movedFromPress(app)) return;
  // With Shift held, the grid snap below is bypassed.
  if (shiftHeld(ui)) {
    moveNodeConstrained(app, p.point, app.pointer.dragStart, ctrlHeld(ui), altHeld(ui));
    app.pointer.undoPending = false;
    return;
  }
  // Hides a guide that may still be showing from a step made while Shift was held.
  app.constraintGuide.shown = false;
  Vec2 point = p.point;
  const double step = app.settings.gridSpacing;
  // The point itself is snapped, not the offset, so a node that began off the grid lands on it.
  if (app.settings.snapGrid && step > 0)
    point = {roundToStep(point.x, step), roundToStep(point.y, step)};
  moveNode(app, point, altHeld(ui));
  app.pointer.undoPending = false;
}

void release(AppState& app, std::uint8_t drag) {
  PointerState& ptr = app.pointer;
  if (isComponentHandleDrag(drag)) {
    // A drag that applied a step is committed even when it came back to its press point.
    if (!ptr.undoPending)
      commitComponentEdit(app);
    else
      cancelComponentEdit(app);
    return;
  }
  app.constraintGuide.shown = false;
  // The flag has to be read here and on the next line before it is reset. A press without an
  // applied step thus neither ends a move nor marks the document changed.
  if (drag == dkMoveSelection && !ptr.undoPending) endComponentMove(app);
  if (!ptr.undoPending) markDocumentChanged(app);
  ptr.undoPending = false;
  ptr.dragStartCopies.clear();
  ptr.componentDragStarts.clear();
}

}  // namespace

// The loops bring the turn into the range above -180 up to 180: from 170 to -170 degrees is first
// -340, then 20. Shift wins over Ctrl; a turn of 37 becomes 30 with Shift and 35 with Ctrl.
double rotationAngle(Vec2 centre, Vec2 anchor, Vec2 point, bool shift, bool ctrl) {
  const double from = std::atan2(anchor.y - centre.y, anchor.x - centre.x);
  const double to = std::atan2(point.y - centre.y, point.x - centre.x);
  double a = (to - from) * 180 / 3.14159265358979323846;
  while (a > 180) a -= 360;
  while (a <= -180) a += 360;
  if (shift) return std::round(a / 15) * 15;
  if (ctrl) return std::round(a / 5) * 5;
  return a;
}

std::string rotationText(double angle) {
  return "Rotate " + formatNumber(angle, 1) + "\u00b0   (Shift: 15\u00b0 steps, Ctrl: 5\u00b0)";
}

void beginEditDrag3D(AppState& app, std::uint8_t drag, const PointerPick3D& pick,
                     std::int64_t handle) {
  if (!app.ui || !app.doc) return;
  UiContext& ui = *app.ui;
  PointerState& ptr = app.pointer;
  // Set before any step runs; while it stays true, nothing has been applied.
  ptr.undoPending = true;
  ptr.pickedHandle = handle;
  ptr.dragStart = pick.point;
  const double top = stockTopOf(app);
  if (isComponentHandleDrag(drag)) {
    // The box handles and the rotate handles lie on the box top; the drag follows that plane.
    const ComponentBox box = selectedComponentsBox(app);
    const double plane = box.valid ? box.zMax + selectedZRangeOffsets(app).y : top;
    beginComponentHandle(app, handle, ui.mouse, plane, shiftHeld(ui));
    const PointerPoint at = dragPlanePoint(app, plane);
    // The fallback reads the box in componentDrag, so it has to come after beginComponentHandle.
    // It is used when the pointer misses the plane.
    ptr.dragStart = at.ok ? at.point : boxCentre3D(app.componentDrag.box);
    return;
  }
  app.componentDrag.planeZ = top;
  switch (drag) {
    case dkMoveVectors:
      snapshotSelectedObjects(app);
      break;
    case dkMoveSelection:
      // With no object picked, the plane goes through the picked height, so that the move follows
      // the spot that was pressed rather than the stock top.
      app.componentDrag.planeZ = pick.object ? top : pick.height;
      snapshotSelectedComponents(app);
      // Copies left by an earlier drag would otherwise remain when the next line takes no new
      // ones.
      ptr.dragStartCopies.clear();
      if (showComponentHandles(app, true)) snapshotSelectedObjects(app);
      break;
    case dkScaleVectors:
    case dkRotateVectors: {
      snapshotSelectedObjects(app);
      const PointerPoint at = dragPlanePoint(app, top);
      ptr.dragStart = at.ok ? at.point : Vec2{};
      const Rect box = dragCopiesBox(app);
      // Needs a hit on the plane, a box that is not empty and a handle from 0 to 7, which is used
      // as an index; otherwise the offset is zero.
      ptr.scaleGrabOffset =
          drag == dkScaleVectors && at.ok && !isEmpty(box) && handle >= 0 && handle <= 7
              ? at.point - boxHandlePoints(box)[static_cast<std::size_t>(handle)]
              : Vec2{0, 0};
      break;
    }
    case dkNodeDrag:
      ptr.pickedHandle = handle;
      rememberNodeDragStart(app);
      break;
    default:
      break;
  }
}

void editDragStep3D(AppState& app, std::uint8_t drag) {
  if (!app.ui || !app.doc || !app.renderer3d) return;
  UiContext& ui = *app.ui;
  app.redrawRequest = true;
  if (isComponentHandleDrag(drag))
    componentHandleStep(app, drag);
  else if (drag == dkMoveSelection)
    moveSelectionStep(app);
  else if (drag == dkMoveVectors)
    moveVectorsStep(app);
  else if (drag == dkScaleVectors || drag == dkRotateVectors)
    vectorHandleStep(app, drag);
  else if (drag == dkNodeDrag)
    nodeStep(app);
  // Runs after the step, so the pointer's last position is applied before the drag is closed.
  if (!ui.buttonsHeld[kLeftButton]) release(app, drag);
}

}  // namespace torlen
