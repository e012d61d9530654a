#include "views/view2d/input.h"

#include <algorithm>
#include <cmath>

#include "commands/components/components.h"
#include "commands/edit/edit.h"
#include "commands/end_tool.h"
#include "commands/objects.h"
#include "commands/tools/components/handle_drags.h"
#include "commands/tools/corners/corners.h"
#include "commands/tools/draw/draw.h"
#include "commands/tools/escape.h"
#include "commands/tools/handles/handles.h"
#include "commands/tools/markers/markers.h"
#include "commands/tools/nodes/node_commands.h"
#include "commands/tools/nodes/nodes.h"
#include "commands/tools/pick/pick.h"
#include "commands/tools/smartcut/smartcut.h"
#include "commands/tools/snap/snap.h"
#include "commands/tools/text/text.h"
#include "document/object_query.h"
#include "document/selection.h"
#include "document/stock.h"
#include "document/undo.h"
#include "geometry/core/affine.h"
#include "state/app_state.h"
#include "ui/core/core.h"
#include "ui/widgets/menus.h"
#include "ui/widgets/windows.h"
#include "views/view2d/hit_tests.h"
#include "views/view2d/markers.h"
#include "views/view2d/rulers.h"
#include "views/view2d/state.h"
#include "views/view3d/drags.h"

namespace torlen {

namespace {

constexpr double kMinZoom = 0.01, kMaxZoom = 5000;

double distance(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Starts a drag of the kind at the pointer, with the view as the active widget.
void startDrag(AppState& app, View2DDrag kind) {
  UiContext& ui = *app.ui;
  PointerState& p = app.pointer;
  beginDrag2D(app, kind);
  p.undoPending = true;
  p.dragPressPoint = ui.mouse;
  p.dragLastPoint = ui.mouse;
  p.dragStart = screenToWorld2D(app.view.view2D, ui.mouse);
  setActive(ui, widgetId(ui, "view2d"));
}

bool anyComponentSelected(const AppState& app) { return !selectedComponentIds(app).empty(); }

void clearComponents(AppState& app) {
  if (anyComponentSelected(app)) selectComponent(app, 0, false);
}

// The cursor of a box handle: the edge middles up-down or across, the corners diagonal.
CursorShape scaleCursor(std::int64_t handle) {
  if (handle == 1 || handle == 6) return curSizeNS;
  if (handle == 3 || handle == 4) return curSizeWE;
  return curSizeNWSE;
}

// The union of the bounds of the drag's copies; empty without copies.
Rect dragCopiesBounds(const AppState& app) {
  Rect box;
  for (const DocObjectPtr& copy : app.pointer.dragStartCopies)
    includeRect(box, objectBounds(*copy));
  return box;
}

// A press on a component box handle (0..7) scales the selected components, one of the rotate
// handles turns them; withVectors: the selected vectors go along.
void startComponentHandleDrag(AppState& app, std::int64_t handle, bool withVectors) {
  const std::int64_t grabbed = handle > 7 ? 10 : handle;
  startDrag(app, handle > 7 ? dsRotateComponents : dsScaleComponents);
  app.pointer.pickedHandle = grabbed;
  beginComponentDrag(app, grabbed, app.pointer.dragStart, withVectors, shiftHeld(*app.ui));
}

constexpr const char* kScaleStatus =
    "Scale   (Shift: stretch a corner freely, Ctrl: keep the centre in place)";

// A left press with the Node Edit tool: a node or control point of the edited path starts a
// node drag; else a double click on a path adds a node there, and a click selects what it hits
// (deselecting the rest unless multi) or deselects everything.
void nodeEditPress(AppState& app, bool multi) {
  UiContext& ui = *app.ui;
  const Vec2 world = screenToWorld2D(app.view.view2D, ui.mouse);
  const double zoom = app.view.view2D.zoom;
  const NodePick pick = pickNodeOrHandle(app, world, 8 / zoom);
  if (pick.objectId != 0) {
    NodeEditState& nodes = app.interactiveTools.nodeEdit;
    nodes.nodeEditObjectId = pick.objectId;
    nodes.pickedNode = pick.vertex;
    app.pointer.pickedHandle = pick.handle;
    startDrag(app, dsMoveNode);
    rememberNodeDragStart(app);
    return;
  }
  const DocObjectPtr o = pickObjectAt(app, world, 6 / zoom);
  if (o && o->kind == okPath && ui.doubleClicked[kLeftButton]) {
    insertNode(app, o, world);
    return;
  }
  if (!multi) deselectAll(*app.doc);
  if (o) o->selected = true;
  syncSelectionOrder(*app.doc);
}

// The tools that draw vectors by clicks and drags (not Text).
bool drawsVectors(DrawTool tool) {
  return (tool >= dtRectangle && tool <= dtPolyline) || tool == dtMeasure || tool == dtArc ||
         tool == dtDimension || tool == dtBezier || tool == dtFreehand;
}

// The point a drawing tool takes from the pointer: snapped, then held to 45-degree steps with
// Shift (freehand takes the snapped point as it is).
Vec2 drawingPoint(AppState& app, Vec2 world) {
  const DrawTool tool = app.view.drawTool;
  const SnapResult s = snapPoint(app, world, 8 / app.view.view2D.zoom, tool != dtMeasure);
  if (tool == dtFreehand) return s.point;
  return constrainDrawPoint(app, world, s.point, s.snapped, shiftHeld(*app.ui));
}

// A left press with a drawing tool, the Text tool, Smart Cut or Fillet.
void toolPress(AppState& app) {
  UiContext& ui = *app.ui;
  PointerState& p = app.pointer;
  const View2D& view = app.view.view2D;
  const Vec2 world = screenToWorld2D(view, ui.mouse);
  const DrawTool tool = app.view.drawTool;
  const bool doubleClick = ui.doubleClicked[kLeftButton];
  if (tool == dtText) {
    const SnapResult s = snapPoint(app, world, 8 / view.zoom, true);
    textToolClick(app, world, s.point, 6 / view.zoom, doubleClick, shiftHeld(ui));
    return;
  }
  if (tool == dtSmartCut) {
    clickSmartCut(app, world, 6 / view.zoom);
    startDrag(app, dsSmartCut);
    return;
  }
  if (tool == dtFillet) {
    clickCorner(app, world, 10 / view.zoom);
    return;
  }
  if (!drawsVectors(tool)) return;
  const Vec2 point = drawingPoint(app, world);
  NearEnds ends;
  const auto project = [&view](Vec2 q) { return worldToScreen2D(view, q); };
  if (tool == dtPolyline) {
    const std::vector<Vec2>& points = app.hover.drawPoints;
    ends = nearEnds(app, points, static_cast<std::int64_t>(points.size()), project, ui.mouse);
  } else if (tool == dtBezier) {
    const std::vector<Vec2> nodes = bezierNodePoints(app.drawTools.bezierPath);
    ends = nearEnds(app, nodes, static_cast<std::int64_t>(nodes.size()), project, ui.mouse);
  }
  if (!drawingClick(app, point, ends.nearFirst, doubleClick, 1 / view.zoom, ends.nearLast)) return;
  startDrag(app, dsToolDrag);
  if (tool != dtBezier && tool != dtFreehand) {
    p.dragPressPoint = worldToScreen2D(view, point);
    p.dragLastPoint = p.dragPressPoint;
    p.dragStart = point;
  }
}

// On a touch screen a press inside the selection box that hits nothing drags the selection:
// the last selected object whose bounds hold the point, else the first selected object.
DocObjectPtr touchedSelection(AppState& app, Vec2 world) {
  if (!anySelected(*app.doc)) return nullptr;
  const Rect box = selectionHandleBox(app, false);
  if (isEmpty(box) || world.x < box.minX || world.x > box.maxX || world.y < box.minY ||
      world.y > box.maxY)
    return nullptr;
  const std::vector<DocObjectPtr> selected = selectedInOrder(*app.doc);
  for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
    const Rect b = objectBounds(**it);
    if (b.minX <= world.x && world.x <= b.maxX && b.minY <= world.y && world.y <= b.maxY)
      return *it;
  }
  return selected.empty() ? nullptr : selected.front();
}

// A left press with the Select tool.
void selectPress(AppState& app, bool multi) {
  UiContext& ui = *app.ui;
  PointerState& p = app.pointer;
  const Vec2 world = screenToWorld2D(app.view.view2D, ui.mouse);
  const double zoom = app.view.view2D.zoom;
  const std::int64_t handle = pickSelectionHandle(app, ui.mouse);
  if (handle >= 0) {
    if (showComponentHandles(app, false)) {
      startComponentHandleDrag(app, handle, true);
      return;
    }
    p.pickedHandle = handle;
    snapshotSelectedObjects(app);
    if (handle > 7) {
      p.lastRotateAngle = 0;
      startDrag(app, dsRotateVectors);
      return;
    }
    const Rect box = dragCopiesBounds(app);
    p.scaleGrabOffset =
        isEmpty(box) ? Vec2{0, 0} : world - boxHandlePoints(box)[static_cast<std::size_t>(handle)];
    startDrag(app, dsScaleVectors);
    return;
  }
  if (const std::int64_t c = pickComponentHandle(app, ui.mouse); c >= 0) {
    startComponentHandleDrag(app, c, false);
    return;
  }
  DocObjectPtr o = pickObjectAt(app, world, pickSize(ui, 6, 14) / zoom);
  if (!o && ui.touch && !multi) o = touchedSelection(app, world);
  if (o) {
    if (ui.doubleClicked[kLeftButton] && o->kind == okText) {
      beginTextEdit(app, *o);
      if (!o->selected) return;
    } else if (multi) {
      o->selected = !o->selected;
      syncSelectionOrder(*app.doc);
      if (!o->selected) return;
    } else if (!o->selected) {
      deselectAll(*app.doc);
      if (!keepsMixedSelection(app)) clearComponents(app);
      o->selected = true;
      syncSelectionOrder(*app.doc);
    }
    switchPanelOnPick(app, false);
    snapshotSelectedObjects(app);
    if (showComponentHandles(app, false)) {
      snapshotSelectedComponents(app);
      startDrag(app, dsMoveComponents);
    } else {
      startDrag(app, dsMoveVectors);
    }
    return;
  }
  if (app.settings.showComponents2D) {
    if (const ComponentRef k = componentAt(app, world)) {
      const std::vector<std::int64_t> ids = selectedComponentIds(app);
      const bool selected = std::find(ids.begin(), ids.end(), k->id) != ids.end();
      if (multi) {
        selectComponent(app, k->id, true);
      } else if (selected) {
        p.primaryComponent = k->id;
      } else {
        if (!keepsMixedSelection(app)) deselectAll(*app.doc);
        selectComponent(app, k->id, false);
      }
      switchPanelOnPick(app, true);
      snapshotSelectedComponents(app);
      p.dragStartCopies.clear();
      if (showComponentHandles(app, false)) snapshotSelectedObjects(app);
      if (!p.componentDragStarts.empty()) startDrag(app, dsMoveComponents);
      return;
    }
  }
  if (!multi) {
    deselectAll(*app.doc);
    if (app.dock.activeFeature != fkCompCut) clearComponents(app);
  }
  startDrag(app, dsBoxSelect);
}

// What a right click found, then the "view2d" menu.
void openViewMenu(AppState& app, bool multi) {
  UiContext& ui = *app.ui;
  PointerState& p = app.pointer;
  const View2D& view = app.view.view2D;
  const Vec2 world = screenToWorld2D(view, ui.mouse);
  const DocObjectPtr o = pickObjectAt(app, world, 6 / view.zoom);
  p.menuVectorId = 0;
  p.menuPathId = o && o->kind == okPath ? o->id : 0;
  p.menuPickRadius = 8 / view.zoom;
  p.menuGuides.clear();
  const bool nodeEdit = app.view.drawTool == dtNodeEdit;
  const NodePick node = nodeEdit ? pickNodeOrHandle(app, world, 8 / view.zoom) : NodePick{};
  if (node.objectId != 0) {
    // The node menu acts on the node under the click.
    NodeEditState& nodes = app.interactiveTools.nodeEdit;
    nodes.nodeEditObjectId = node.objectId;
    nodes.pickedNode = node.vertex;
  } else if (o) {
    if (nodeEdit && o->kind == okPath) {
      app.interactiveTools.nodeEdit.pickedNode = -1;
      p.menuVectorId = o->id;
    }
    if (!o->selected) {
      if (!multi) deselectAll(*app.doc);
      o->selected = true;
      syncSelectionOrder(*app.doc);
      if (app.dock.activeFeature != fkCompCut) clearComponents(app);
    }
  } else {
    const ComponentRef k = app.settings.showComponents2D ? componentAt(app, world) : nullptr;
    if (k) {
      const std::vector<std::int64_t> ids = selectedComponentIds(app);
      if (std::find(ids.begin(), ids.end(), k->id) == ids.end()) {
        if (app.dock.activeFeature != fkCompCut) deselectAll(*app.doc);
        selectComponent(app, k->id, multi);
      }
    } else if (!multi) {
      deselectAll(*app.doc);
      clearComponents(app);
    }
    if (!anythingUnderPointer(app, ui.mouse))
      p.menuGuides = guidesNearPointer(app, ui.mouse, true, true);
  }
  p.menuPoint = world;
  p.menuPointSet = true;
  const std::vector<std::int64_t> near = guideIndicesNear(app, ui.mouse, true, true);
  p.menuGuideIndex = !p.menuGuides.empty() && !near.empty() ? near.front() : -1;
  openContextMenu(ui, "view2d", ui.mouse);
}

void continueVectorMove(AppState& app, Vec2 world, double moved) {
  UiContext& ui = *app.ui;
  PointerState& p = app.pointer;
  if (!(moved > 2)) return;
  if (p.undoPending) {
    pushUndo(*app.doc, "Move");
    p.undoPending = false;
  }
  const Vec2 d = constrainMove(app, world - p.dragStart, shiftHeld(ui), ctrlHeld(ui), p.dragStart,
                               stockTopZ(app.doc->job), true);
  applyDragToObjects(app, translateAffine(d));
  ui.cursor = curSizeAll;
}

void continueVectorScale(AppState& app, Vec2 world, double moved) {
  UiContext& ui = *app.ui;
  PointerState& p = app.pointer;
  // A press without movement records nothing: the edit, which records the drag's step, runs
  // from the first frame in which the pointer left the press point.
  if (!p.undoPending || ui.mouse.x != p.dragPressPoint.x || ui.mouse.y != p.dragPressPoint.y) {
    scaleSelectionByHandle(app, world - p.scaleGrabOffset, shiftHeld(ui), ctrlHeld(ui));
    p.undoPending = false;
  }
  if (moved > 2) showStatus(app, kScaleStatus);
  ui.cursor = scaleCursor(p.pickedHandle);
}

void continueVectorRotate(AppState& app, Vec2 world, double moved) {
  UiContext& ui = *app.ui;
  if (moved > 2) {
    const Rect box = dragCopiesBounds(app);
    if (!isEmpty(box)) {
      const Vec2 centre{(box.minX + box.maxX) / 2, (box.minY + box.maxY) / 2};
      const double angle =
          rotationAngle(centre, app.pointer.dragStart, world, shiftHeld(ui), ctrlHeld(ui));
      rotateSelection(app, angle);
      showStatus(app, rotationText(angle));
    }
  }
  ui.cursor = curHand;
}

void continueComponentScale(AppState& app, Vec2 world, double moved) {
  UiContext& ui = *app.ui;
  const std::int64_t h = app.componentDrag.handle;
  const bool corner = h == 0 || h == 2 || h == 5 || h == 7;
  scaleFactorsForHandle(app, world, corner && !shiftHeld(ui), ctrlHeld(ui));
  if (moved > 2) {
    applyComponentDrag(app, false);
    app.pointer.undoPending = false;
    showStatus(app, kScaleStatus);
  }
  ui.cursor = scaleCursor(h);
}

void continueComponentRotate(AppState& app, Vec2 world, double moved) {
  UiContext& ui = *app.ui;
  PointerState& p = app.pointer;
  if (moved > 2) {
    const Rect& box = app.componentDrag.box;
    const Vec2 centre{(box.minX + box.maxX) / 2, (box.minY + box.maxY) / 2};
    app.componentDrag.angle =
        rotationAngle(centre, p.dragStart, world, shiftHeld(ui), ctrlHeld(ui));
    applyComponentDrag(app, false);
    p.undoPending = false;
    showStatus(app, rotationText(app.componentDrag.angle));
  }
  ui.cursor = curHand;
}

// The components move by whole cells, the vectors that go with them alike.
void continueComponentMove(AppState& app, Vec2 world, double moved) {
  UiContext& ui = *app.ui;
  PointerState& p = app.pointer;
  if (!(moved > 2) || !app.relief || !(app.relief->cell > 0)) return;
  if (p.undoPending) {
    pushMoveUndo(app);
    p.undoPending = false;
  }
  const Vec2 d = constrainMove(app, world - p.dragStart, shiftHeld(ui), ctrlHeld(ui), p.dragStart,
                               stockTopZ(app.doc->job), false);
  const double cell = app.relief->cell;
  const double dx = std::round(d.x / cell), dy = std::round(d.y / cell);
  if (std::isfinite(dx) && std::isfinite(dy) && std::abs(dx) < 1e12 && std::abs(dy) < 1e12) {
    const auto cx = static_cast<std::int64_t>(dx), cy = static_cast<std::int64_t>(dy);
    for (const ComponentDragStart& start : p.componentDragStarts)
      if (const ComponentRef c = findComponent(*app.relief, start.componentId)) {
        c->cellX = start.cellX + cx;
        c->cellY = start.cellY + cy;
      }
    dragObjectsByCells(app, cx, cy);
    markReliefChanged(app);
  }
  ui.cursor = curSizeAll;
}

void continueNodeMove(AppState& app, Vec2 world) {
  UiContext& ui = *app.ui;
  PointerState& p = app.pointer;
  // The edit runs from the first frame the pointer left the press point, so a click that only
  // picks a node records nothing.
  if (ui.mouse.x != p.dragPressPoint.x || ui.mouse.y != p.dragPressPoint.y) {
    if (shiftHeld(ui)) {
      moveNodeConstrained(app, world, p.dragStart, ctrlHeld(ui), altHeld(ui));
    } else {
      app.constraintGuide = {};
      moveNode(app, snapPoint(app, world, 8 / app.view.view2D.zoom, true).point, altHeld(ui));
    }
  }
  ui.cursor = curSizeAll;
}

void continueToolDrag(AppState& app, Vec2 world, double moved) {
  UiContext& ui = *app.ui;
  if (app.view.drawTool == dtFreehand)
    dragDrawingTool(app, world, true, shiftHeld(ui), altHeld(ui));
  else
    dragDrawingTool(app, drawingPoint(app, world), moved > 3, shiftHeld(ui), altHeld(ui));
  if (app.view.drawTool == dtBezier) app.redrawRequest = true;
  ui.cursor = curCrosshair;
}

// The running drag for this frame.
void continueDrag(AppState& app, View2DDrag drag) {
  UiContext& ui = *app.ui;
  PointerState& p = app.pointer;
  View2D& view = app.view.view2D;
  const double moved = distance(ui.mouse, p.dragPressPoint);
  const Vec2 world = screenToWorld2D(view, ui.mouse);
  switch (drag) {
    case dsPan:
      view.center.x -= (ui.mouse.x - p.dragLastPoint.x) / view.zoom;
      view.center.y += (ui.mouse.y - p.dragLastPoint.y) / view.zoom;
      ui.cursor = curSizeAll;
      break;
    case dsMoveVectors:
      continueVectorMove(app, world, moved);
      break;
    case dsScaleVectors:
      continueVectorScale(app, world, moved);
      break;
    case dsRotateVectors:
      continueVectorRotate(app, world, moved);
      break;
    case dsScaleComponents:
      continueComponentScale(app, world, moved);
      break;
    case dsRotateComponents:
      continueComponentRotate(app, world, moved);
      break;
    case dsMoveComponents:
      continueComponentMove(app, world, moved);
      break;
    case dsMoveNode:
      continueNodeMove(app, world);
      break;
    case dsToolDrag:
      continueToolDrag(app, world, moved);
      break;
    case dsSmartCut:
      continueSmartCutStroke(app, world, 6 / view.zoom);
      break;
    default:
      break;
  }
  p.dragLastPoint = ui.mouse;
}

// The Profile form edits its leads, or the Profile or Laser Cut form its tabs: presses go to
// their markers and reach neither the selection nor the tools.
bool markerModeOn(const AppState& app) {
  const FeatureKey tool = app.dock.activeFeature;
  const bool leads =
      app.command.editingLeads && tool == fkProfile && app.toolpathForm.profile.lead.kind != lkNone;
  return leads || (app.command.editingTabs && (tool == fkProfile || tool == fkLaserCut));
}

// The side-panel forms' markers and picks: true when one of them took this frame's press.
bool formMarkerPress(AppState& app, bool panKey) {
  UiContext& ui = *app.ui;
  if (markerModeOn(app)) {
    if (leadMarkerInput(app, panKey) || tabMarkerInput(app, panKey)) return true;
    return ui.buttonsPressed[kLeftButton];
  }
  if (fadeLineInput(app, panKey) || modelTabInput(app, panKey)) return true;
  if (!ui.buttonsPressed[kLeftButton] || panKey || app.view.drawTool == dtNodeEdit) return false;
  const FeatureKey tool = app.dock.activeFeature;
  const double zoom = app.view.view2D.zoom;
  const Vec2 world = screenToWorld2D(app.view.view2D, ui.mouse);
  if (tool == fkRope && app.pointer.ropeCrossingPick) {
    swapCrossingAt(app, world, 10 / zoom);
    return true;
  }
  if (tool == fkMoulding && app.pointer.mouldingCornerPick) {
    toggleCornerAt(app, world, 8 / zoom);
    return true;
  }
  return false;
}

bool isMarkerDrag(View2DDrag drag) {
  return drag == dsTabMarker || drag == dsLeadMarker || drag == dsMoveTab || drag == dsTabHandle ||
         drag == dsFadeHandle;
}

// The drag ends when no button is held any more.
void finishDrag(AppState& app, View2DDrag drag, bool multi) {
  UiContext& ui = *app.ui;
  PointerState& p = app.pointer;
  const double moved = distance(ui.mouse, p.dragPressPoint);
  endDrag2D(app);
  switch (drag) {
    case dsPan:
      if (ui.buttonsReleased[kRightButton] && moved < 3 && !markerModeOn(app))
        openViewMenu(app, multi);
      break;
    case dsBoxSelect:
      if (moved > 3) {
        const Vec2 a = p.dragStart, b = screenToWorld2D(app.view.view2D, ui.mouse);
        const Rect box{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
                       std::max(a.y, b.y)};
        boxSelect(app, box, ui.mouse.x < p.dragPressPoint.x, multi,
                  app.settings.showComponents2D && app.dock.activeFeature != fkCompCut);
      }
      break;
    case dsMoveVectors:
    case dsRotateVectors:
    case dsMoveNode:
      // A drag that recorded its step changed the design: the title and the close ask say so.
      if (!p.undoPending) {
        markDocumentChanged(app);
        app.doc->changed = true;
      }
      break;
    case dsToolDrag: {
      const Vec2 world = screenToWorld2D(app.view.view2D, ui.mouse);
      releaseDrawingTool(app, app.view.drawTool == dtFreehand ? world : drawingPoint(app, world),
                         shiftHeld(ui), altHeld(ui));
      break;
    }
    case dsSmartCut:
      endSmartCutStroke(app);
      break;
    case dsScaleComponents:
    case dsRotateComponents:
      if (moved > 2)
        finishComponentDrag(app);
      else
        cancelComponentDrag(app);
      break;
    case dsMoveComponents:
      if (!p.undoPending) {
        markReliefChanged(app);
        markDocumentChanged(app);
      }
      break;
    default:
      break;
  }
  p.dragStartCopies.clear();
  app.constraintGuide = {};
}

// Escape, the path tools' Enter and Backspace, Delete and the node keys, in this order. The
// Model Tabs panel takes Delete for its picked tab.
void viewKeys(AppState& app) {
  UiContext& ui = *app.ui;
  // An open menu takes Escape for itself, and so does a window over the view.
  if (ui.popupId == 0 && !windowTakesEscape(ui)) handleEscapeKey(app);
  handleDrawingKeys(app);
  const bool tabsPanel = app.dock.activeFeature == fkModelTabs;
  if (deletePressed(ui) && !tabsPanel && !anySelected(*app.doc) && app.view.drawTool == dtSelect &&
      anyComponentSelected(app)) {
    deleteSelectedComponents(app, false);
    consumeDeleteKey(ui);
  }
  handleNodeKeys(app);
  handleNodePointerKeys(app);
  if (deletePressed(ui) && !tabsPanel) {
    deleteSelection(app);
    consumeDeleteKey(ui);
  }
}

// The arrow keys nudge the selection, one "Nudge" step per press.
void nudgeKeys(AppState& app) {
  UiContext& ui = *app.ui;
  if (!anySelected(*app.doc) && !anyComponentSelected(app)) return;
  const bool withComponents = showComponentHandles(app, false);
  const double step = shiftHeld(ui) ? app.settings.gridSpacing : ctrlHeld(ui) ? 0.1 : 1;
  struct Arrow {
    KeyCode key;
    Vec2 direction;
  };
  constexpr Arrow kArrows[] = {
      {keyLeft, {-1, 0}}, {keyRight, {1, 0}}, {keyUp, {0, 1}}, {keyDown, {0, -1}}};
  for (const Arrow& arrow : kArrows) {
    std::int64_t presses = 0;
    for (const KeyPress& k : ui.keys)
      if (k.key == arrow.key) ++presses;
    if (presses == 0) continue;
    for (std::int64_t n = 0; n < presses; ++n) {
      // Vectors and components shown in one box move together by whole relief cells.
      if (withComponents)
        nudgeSelection(app, arrow.direction * step);
      else
        transformSelectedObjects(app, translateAffine(arrow.direction * step), "Nudge", true);
    }
    consumeKey(ui, arrow.key);
  }
}

// With the Text tool, a press on the text-on-curve grabber's knob slides the text along its
// curve until the button is let go. True when the press was the grabber's.
bool textGrabberPress(AppState& app, bool panKey) {
  UiContext& ui = *app.ui;
  if (app.view.drawTool != dtText || !ui.buttonsPressed[kLeftButton] || panKey) return false;
  const View2D& view = app.view.view2D;
  const CurveGrabberOnScreen grabber =
      textCurveGrabberOnScreen(app, newViewMapping(projectView2D(view), view.zoom));
  if (!grabber.found || distance(ui.pressPos, grabber.knob) > handleSize(app)) return false;
  startDrag(app, dsTextOnCurve);
  grabTextOnCurve(app, screenToWorld2D(view, ui.pressPos));
  return true;
}

void textGrabberDrag(AppState& app) {
  UiContext& ui = *app.ui;
  PointerState& p = app.pointer;
  if (ui.mouse.x != p.dragLastPoint.x || ui.mouse.y != p.dragLastPoint.y)
    dragTextOnCurve(app, screenToWorld2D(app.view.view2D, ui.mouse));
  p.dragLastPoint = ui.mouse;
  ui.cursor = curSizeAll;
  if (!ui.buttonsHeld[kLeftButton]) {
    endDrag2D(app);
    showStatus(app, "");
  }
}

// A press in an edited text placed the caret; holding the button on extends the selection.
void textCaretDrag(AppState& app) {
  UiContext& ui = *app.ui;
  PointerState& p = app.pointer;
  if (!p.textDragSelect) return;
  if (ui.buttonsHeld[kLeftButton] && ui.activeId == widgetId(ui, "view2d"))
    placeTextCaret(app, screenToWorld2D(app.view.view2D, ui.mouse), true);
  else
    p.textDragSelect = false;
}

}  // namespace

void zoomView2DAt(AppState& app, Vec2 point, double factor) {
  View2D& view = app.view.view2D;
  const double zoom = view.zoom;
  const double next = std::clamp(zoom * factor, kMinZoom, kMaxZoom);
  if (!(next > 0) || !(zoom > 0)) return;
  const Vec2 o{point.x - (view.rect.x + view.rect.w / 2),
               point.y - (view.rect.y + view.rect.h / 2)};
  view.center.x += o.x / zoom - o.x / next;
  view.center.y -= o.y / zoom - o.y / next;
  view.zoom = next;
}

void handleView2DInput(AppState& app) {
  if (!app.ui || !app.doc) return;
  UiContext& ui = *app.ui;
  PointerState& p = app.pointer;
  View2D& view = app.view.view2D;

  // Pointer and wheel.
  const bool hover = hovering(ui, view.rect) && ui.popupId == 0;
  if (hover) {
    p.viewPointer = screenToWorld2D(view, ui.mouse);
    p.mouseOverView = true;
    if (ui.wheel.y != 0) {
      zoomView2DAt(app, ui.mouse, std::pow(1.15, ui.wheel.y));
      ui.wheel = {0, 0};
    }
  } else {
    p.mouseOverView = false;
  }
  p.mouseWorld = screenToWorld2D(view, ui.mouse);
  p.pickRadiusWorld = 8 / view.zoom;

  // Modifiers.
  const bool multi = multiSelectOn(app);
  const DrawTool tool = app.view.drawTool;
  const bool panKey = keyHeld(ui, keySpace) || tool == dtPan;

  // The text-on-curve grabber.
  if (hover && !viewDragActive(app) && textGrabberPress(app, panKey)) {
  } else if (drag2D(app) == dsTextOnCurve) {
    textGrabberDrag(app);
  }

  // Presses.
  if (hover && !viewDragActive(app)) {
    const bool left = ui.buttonsPressed[kLeftButton], middle = ui.buttonsPressed[kMiddleButton],
               right = ui.buttonsPressed[kRightButton];
    if (middle) {
      startDrag(app, dsPan);
    } else if (left && (panKey || ui.buttonsHeld[kRightButton])) {
      startDrag(app, dsPan);
    } else if (formMarkerPress(app, panKey)) {
      setActive(ui, widgetId(ui, "view2d"));
    } else if (left) {
      setActive(ui, widgetId(ui, "view2d"));
      if (tool == dtSelect)
        selectPress(app, multi);
      else if (tool == dtNodeEdit)
        nodeEditPress(app, multi);
      else
        toolPress(app);
    } else if (right) {
      startDrag(app, dsPan);
    }
  }

  textCaretDrag(app);

  // The running drag.
  const View2DDrag drag = drag2D(app);
  if (isMarkerDrag(drag)) {
    continueMarkerDrag(app);
  } else if (drag != dsNone && drag != dsGuide && drag != dsRulerClick && drag != dsTextOnCurve) {
    continueDrag(app, drag);
    if (!ui.buttonsHeld[kLeftButton] && !ui.buttonsHeld[kMiddleButton] &&
        !ui.buttonsHeld[kRightButton])
      finishDrag(app, drag, multi);
  }

  // Keys, unless a widget holds the keyboard.
  const bool keyboardFree = ui.focusId == 0 || ui.focusId == kCanvasTextFocusId;
  if (keyboardFree && ui.lastTopModalId == 0) {
    if (ui.focusId == 0) viewKeys(app);
    nudgeKeys(app);
  }
}

}  // namespace torlen
