/*
 * Turns one frame's mouse and key state in the 3D view into a drag, a selection change, a menu or
 * a camera move. Where no drawing tool or brush takes it, a left press is resolved to one
 * PressHit, and the function for its kind selects and starts a drag, which dragStep3D carries on
 * until the buttons are up. Clicks on the cube, on empty space and with the right button are told
 * from drags only at release, by the distance from the press point. The cube press has to run
 * before the dispatch, which does nothing while a drag runs.
 */
#include "views/view3d/input.h"

#include <cmath>

#include "commands/components/components.h"
#include "commands/edit/edit.h"
#include "commands/end_tool.h"
#include "commands/tools/escape.h"
#include "commands/tools/nodes/nodes.h"
#include "commands/tools/pick/pick.h"
#include "document/object_query.h"
#include "document/selection.h"
#include "document/stock.h"
#include "simulation/scene/renderer.h"
#include "state/app_state.h"
#include "ui/core/core.h"
#include "ui/widgets/menus.h"
#include "ui/widgets/windows.h"
#include "views/view3d/camera_nav.h"
#include "views/view3d/cube_turn.h"
#include "views/view3d/drags.h"
#include "views/view3d/edit/fade_tilt.h"
#include "views/view3d/edit/model_fit.h"
#include "views/view3d/edit/model_tabs.h"
#include "views/view3d/edit/tool_input.h"
#include "views/view3d/handles.h"
#include "views/view3d/mapping.h"
#include "views/view3d/press_targets.h"
#include "views/view3d/view_cube.h"

namespace torlen {

namespace {

constexpr double kClickSlack = 3;  // px: a release this close to its press is a click
// Divided by the pixels per millimetre at the point to give a pick radius in the work plane: at 4
// px per mm, 8 px become 2 mm.
constexpr double kMenuPickPx = 8;

enum class HitKind { none, componentHandle, vectorHandle, node, object, component };

// What a press landed on. The handle field counts for handles and nodes only, and a handle hit
// leaves pick at its defaults, because pickForPress returns before it copies one in.
struct PressHit {
  HitKind kind = HitKind::none;
  std::int64_t handle = 0;
  PointerPick3D pick;
};

// The camera functions take pixels from the view's corner while the mouse is in window pixels, so
// the corner is taken off first.
Vec2 viewPointer(const UiContext& ui, const View3DFrame& frame) {
  return {ui.mouse.x - frame.view.x, ui.mouse.y - frame.view.y};
}

double distanceFromPress(const AppState& app) {
  const Vec2 d = app.ui->mouse - app.pointer.dragPressPoint;
  return std::hypot(d.x, d.y);
}

// Both points start at the mouse but serve different ends: dragPressPoint stays put and tells a
// click from a drag at release, while dragLastPoint moves on with each orbit or pan step.
void startDrag(AppState& app, std::uint8_t drag) {
  UiContext& ui = *app.ui;
  beginViewDrag(app.pointer, dv3D, drag);
  app.pointer.dragPressPoint = ui.mouse;
  app.pointer.dragLastPoint = ui.mouse;
  setActive(ui, widgetId(ui, kView3DId));
}

bool anyVectorSelected(const AppState& app) { return app.doc && anySelected(*app.doc); }

bool componentSelected(const AppState& app, std::int64_t id) {
  for (std::int64_t selected : app.componentSelection.ids)
    if (selected == id) return true;
  return false;
}

// The nearest handle within radius of the pointer; on equal distances the later one. Handle
// screen points plus origin are window pixels.
template <typename Handle>
bool nearestHandle(const std::vector<Handle>& handles, Vec2 origin, Vec2 pointer, double radius,
                   std::int64_t& index) {
  // The radius is the first best distance, so a handle exactly on it still counts. With a radius
  // of 8 and handles at 9, 5 and 5 px, the third is returned. The index is written only on a hit,
  // so the caller's value stands when nothing is near.
  double best = radius;
  bool found = false;
  for (const Handle& h : handles) {
    const Vec2 at = h.screen + origin;
    const double d = std::hypot(at.x - pointer.x, at.y - pointer.y);
    if (d <= best) {
      best = d;
      index = h.index;
      found = true;
    }
  }
  return found;
}

// A component under the pointer, unless an image lies above the stock top where no component
// stands higher.
PressHit componentOrImage(AppState& app, Vec2 pointer, bool brushShown) {
  PressHit hit;
  const PointerPick3D component = componentAtPointer(app, pointer);
  if (component.hit) hit = {HitKind::component, 0, component};
  // With the brush shown, images are left out and only a component can be hit.
  if (brushShown) return hit;
  const PointerPick3D image = bitmapAtPointer3D(app, pointer);
  const double top = app.doc ? stockTopZ(app.doc->job) : 0;
  // The image gives way only to a component whose hit is more than 0.021 above the stock top. With
  // the top at 20, a component hit at 20.01 loses to the image and one at 20.5 keeps the press.
  if (image.hit && !(component.hit && component.height > top + 0.021))
    hit = {HitKind::object, 0, image};
  return hit;
}

// The pointer (window pixels) meets the stock-top plane in front of the eye: without that the
// pick point is no point of the design, and no node is picked there.
bool onStockTop(AppState& app, Vec2 pointer) {
  if (!app.renderer3d || !app.doc) return false;
  const Vec2 at = pointer - Vec2{app.view3D.view3DRect.x, app.view3D.view3DRect.y};
  return pointerOnPlane(app.renderer3d->camera, at.x, at.y, stockTopZ(app.doc->job)).ok;
}

// On a touch screen a press inside the selection box that hits nothing drags the selection:
// the last selected object whose bounds hold the pointer's point on the stock top, else the
// first selected object.
DocObjectPtr touchedSelection(AppState& app, const View3DFrame& frame, const Rect& box) {
  if (!app.renderer3d || !app.doc || isEmpty(box)) return nullptr;
  const Vec2 at = viewPointer(*app.ui, frame);
  const PlanePoint on = pointerOnPlane(app.renderer3d->camera, at.x, at.y, stockTopZ(app.doc->job));
  const Vec2 p{on.point.x, on.point.y};
  if (!on.ok || p.x < box.minX || p.x > box.maxX || p.y < box.minY || p.y > box.maxY)
    return nullptr;
  const std::vector<DocObjectPtr> selected = selectedInOrder(*app.doc);
  if (selected.empty()) return nullptr;
  for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
    const Rect b = objectBounds(**it);
    if (b.minX <= p.x && p.x <= b.maxX && b.minY <= p.y && p.y <= b.maxY) return *it;
  }
  return selected.front();
}

// The first match wins, in this order: component handles, vector handles, nodes, objects, the
// touched selection, then a component or image. Handles are tried before what lies under them, as
// otherwise a handle over an object could not be grabbed.
PressHit pickForPress(AppState& app, const View3DFrame& frame) {
  UiContext& ui = *app.ui;
  const Vec2 pointer = ui.mouse;
  const Settings& settings = app.settings;
  PressHit hit;
  if (!app.componentSelection.ids.empty() &&
      nearestHandle(componentHandles3D(app), {frame.view.x, frame.view.y}, pointer,
                    pickSize(ui, 8, 22), hit.handle)) {
    hit.kind = HitKind::componentHandle;
    return hit;
  }
  if ((!settings.showVectors3D && !settings.showImages3D) || frame.brushShown)
    return componentOrImage(app, pointer, frame.brushShown);
  const PointerPick3D object = objectAtPointer3D(app, pointer);
  const Rect box = selectionHandleBox(app, true);
  // When the pointer is on an object within the selection's box, a smaller handle size is asked
  // for (10 in place of 22), which leaves more of a small selection free to be pressed and moved.
  const bool inBox = object.hit && box.minX <= object.point.x && object.point.x <= box.maxX &&
                     box.minY <= object.point.y && object.point.y <= box.maxY;
  if (nearestHandle(objectHandles3D(app), {0, 0}, pointer,
                    inBox ? pickSize(ui, 8, 10) : pickSize(ui, 8, 22), hit.handle)) {
    hit.kind = HitKind::vectorHandle;
    return hit;
  }
  // onStockTop is false without a renderer or a document, so the lines below may use both
  // unchecked.
  if (app.view.drawTool == dtNodeEdit && onStockTop(app, pointer)) {
    const double top = stockTopZ(app.doc->job);
    const double ppm =
        pixelsPerMmAt3D(app.renderer3d->camera, {object.point.x, object.point.y, top});
    // Only the pick's point is used, so a node is found even where objectAtPointer3D hit no
    // object. The radius is 8 px turned into millimetres at that point.
    const NodePick node = pickNodeOrHandle(app, object.point, 8 / ppm);
    if (node.objectId != 0) {
      NodeEditState& nodes = app.interactiveTools.nodeEdit;
      // The node is stored in the editor's state here, before the drag starts; the hit itself
      // carries only which handle of it was pressed.
      nodes.nodeEditObjectId = node.objectId;
      nodes.pickedNode = node.vertex;
      hit = {HitKind::node, node.handle, object};
      return hit;
    }
  }
  if (object.hit) return {HitKind::object, 0, object};
  if (ui.touch && app.view.drawTool == dtSelect && !multiSelectOn(app) && settings.showVectors3D)
    if (const DocObjectPtr touched = touchedSelection(app, frame, box); touched) {
      // The missed pick is copied for its point, and only the object and the hit flag are
      // replaced, so the drag starts from where the finger is.
      PointerPick3D pick = object;
      pick.object = touched;
      pick.hit = true;
      return {HitKind::object, 0, pick};
    }
  return componentOrImage(app, pointer, false);
}

// Each press here starts an orbit about the point under the pointer. A double click also acts at
// once: it removes an offcut of the simulated stock if there is one at the pointer, else it frames
// the material.
void startOrbit(AppState& app, const View3DFrame& frame) {
  UiContext& ui = *app.ui;
  const Vec2 at = viewPointer(ui, frame);
  startDrag(app, dkOrbit);
  app.view3D.orbitPivot = pointerPivot3D(app, at.x, at.y);
  if (!ui.doubleClicked[kLeftButton] || !app.renderer3d) return;
  if (app.view.activeView != 2 && frame.simShown && removeOffcutAtPointer(app, ui.mouse)) return;
  // A cube turn still in progress would go on changing the camera that is framed next.
  stopViewCubeTurn();
  frameMaterial(app, app.renderer3d->camera);
  // The pivot taken above belongs to the camera as it was before framing, so the orbit that is
  // already running is given the new target.
  app.view3D.orbitPivot = app.renderer3d->camera.target;
  app.view3D.hoverPickPointer = {-1, -1};
}

// Node Edit: a click selects the object (toggles it with add-to-selection); a double click on
// a path adds a node at the pick point. Nothing is dragged.
void nodeEditObjectPress(AppState& app, const PointerPick3D& pick) {
  DocObject& object = *pick.object;
  const bool doubleClick = app.ui->doubleClicked[kLeftButton];
  // A double click on text leaves the selection as it is in Node Edit; other kinds of object are
  // selected on either press.
  if (!doubleClick || object.kind != okText) {
    if (multiSelectOn(app)) {
      object.selected = !object.selected;
    } else if (!object.selected) {
      deselectAll(*app.doc);
      object.selected = true;
    }
    syncSelectionOrder(*app.doc);
  }
  if (doubleClick && object.kind == okPath) insertNode(app, pick.object, pick.point);
}

void objectPress(AppState& app, const PointerPick3D& pick) {
  if (app.view.drawTool == dtNodeEdit) {
    nodeEditObjectPress(app, pick);
    return;
  }
  const bool add = multiSelectOn(app);
  DocObject& object = *pick.object;
  if (app.view.drawTool != dtNodeEdit && app.ui->doubleClicked[kLeftButton] &&
      object.kind == okText) {
    // Text is made the sole selection before its editing begins, unless it was already selected.
    // No drag is started, so moving the mouse after the double click does not move the text.
    if (!object.selected) {
      deselectAll(*app.doc);
      object.selected = true;
    }
    beginTextEdit(app, object);
    return;
  }
  // Pressing an object that is already selected, without add-to-selection, changes nothing here,
  // so several selected objects can be dragged by any one of them.
  if (add) {
    object.selected = !object.selected;
  } else if (!object.selected) {
    deselectAll(*app.doc);
    object.selected = true;
    if (!keepsMixedSelection(app)) selectComponent(app, 0, false);
  }
  // The toggle above may just have taken the object out of the selection; then there is nothing to
  // drag by it.
  if (!object.selected) return;
  // The same drag kind has to go to startDrag and beginEditDrag3D, since dragStep3D later reads it
  // back to choose the step.
  const std::uint8_t drag = showComponentHandles(app, true) ? dkMoveSelection : dkMoveVectors;
  startDrag(app, drag);
  beginEditDrag3D(app, drag, pick, 0);
}

void componentPress(AppState& app, const PointerPick3D& pick) {
  if (multiSelectOn(app)) {
    selectComponent(app, pick.componentId, true);
  } else if (componentSelected(app, pick.componentId)) {
    // A selected component only becomes the primary one, and the rest stay selected and move with
    // it.
    app.componentSelection.primary = pick.componentId;
  } else {
    if (!keepsMixedSelection(app) && app.doc) deselectAll(*app.doc);
    selectComponent(app, pick.componentId, false);
  }
  startDrag(app, dkMoveSelection);
  beginEditDrag3D(app, dkMoveSelection, pick, 0);
}

// The same number means different things for the two kinds: 9 rotates vectors but moves the base
// of components. A kind other than vectorHandle is read as a component handle, so only the two
// handle kinds may be passed.
std::uint8_t handleDrag(HitKind kind, std::int64_t handle) {
  if (kind == HitKind::vectorHandle) return handle >= 8 ? dkRotateVectors : dkScaleVectors;
  if (handle <= 7) return dkScaleComponents;
  if (handle == 8) return dkComponentHeight;
  if (handle == 9) return dkComponentBase;
  return dkRotateComponents;
}

void orbitReleased(AppState& app, const View3DFrame& frame) {
  View3DState& nav = app.view3D;
  const double moved = distanceFromPress(app);
  // A press on the cube runs as an ordinary orbit drag, and this flag is what tells its release
  // from that of an orbit begun on the view. A cube release ends here and leaves the selection
  // alone.
  if (nav.cubeClickPending) {
    if (moved < kClickSlack) {
      CameraFit fit;
      // The fit stays empty for a single click; a double click hands over the framing of the
      // material as well.
      if (nav.cubeDoubleClick) fit = [&app](OrbitCamera& camera) { frameMaterial(app, camera); };
      clickViewCube(app, frame.view, app.ui->mouse, fit);
    }
    // Cleared after a click and after a drag alike, else the next orbit's release would be taken
    // for a cube click.
    nav.cubeClickPending = false;
    nav.cubeDoubleClick = false;
    return;
  }
  // Under the Model Tabs form a click beside the parts keeps them selected for the next tab.
  if (moved <= kClickSlack && !multiSelectOn(app) && !frame.brushShown &&
      app.dock.activeFeature != fkModelTabs) {
    selectComponent(app, 0, false);
    if (anyVectorSelected(app)) deselectAll(*app.doc);
  }
}

// A right click selects what is under it and opens the view's context menu.
void rightClick(AppState& app, const View3DFrame& frame) {
  UiContext& ui = *app.ui;
  PointerState& pointer = app.pointer;
  // The targets are reset first, so that those of an earlier menu do not stay in force when this
  // click hits nothing.
  pointer.menuPathId = 0;
  pointer.menuVectorId = 0;
  pointer.menuPickRadius = 0;
  const Settings& settings = app.settings;
  if (settings.showVectors3D || settings.showImages3D) {
    // The kind stays none until the pick is known to be a hit; Node Edit uses the pick's point
    // even on a miss.
    PressHit hit{HitKind::none, 0, objectAtPointer3D(app, ui.mouse)};
    const bool nodeEdit = app.view.drawTool == dtNodeEdit;
    // Node Edit needs the radius without a hit too, since the node search below takes it.
    if (hit.pick.hit || nodeEdit) {
      const Vec3 at{hit.pick.point.x, hit.pick.point.y, hit.pick.height};
      if (app.renderer3d) {
        const double ppm = pixelsPerUnitAt(app.renderer3d->camera, at);
        // The floor of 1e-6 keeps the division finite when the scale at the point is zero or tiny.
        pointer.menuPickRadius = kMenuPickPx / (ppm > 1e-6 ? ppm : 1e-6);
      }
    }
    if (hit.pick.hit) {
      hit.kind = HitKind::object;
      if (hit.pick.object->kind == okPath) pointer.menuPathId = hit.pick.object->id;
    } else if (!nodeEdit) {
      hit = componentOrImage(app, ui.mouse, false);
    }
    // In Node Edit the node nearest the click is the node menu's target, else the path hit.
    if (nodeEdit) {
      NodeEditState& nodes = app.interactiveTools.nodeEdit;
      const NodePick node = onStockTop(app, ui.mouse)
                                ? pickNodeOrHandle(app, hit.pick.point, pointer.menuPickRadius)
                                : NodePick{};
      if (node.objectId != 0) {
        nodes.nodeEditObjectId = node.objectId;
        nodes.pickedNode = node.vertex;
      } else if (hit.kind == HitKind::object && hit.pick.object->kind == okPath) {
        // The click is on the path but near no node: the picked node is dropped and the path
        // becomes the menu's target.
        nodes.pickedNode = -1;
        pointer.menuVectorId = hit.pick.object->id;
      }
    }
    // An object that is already selected keeps the whole selection, so the menu can act on all of
    // it.
    if (hit.kind == HitKind::object && !hit.pick.object->selected) {
      if (!multiSelectOn(app)) deselectAll(*app.doc);
      hit.pick.object->selected = true;
      if (app.dock.activeFeature != fkCompCut) selectComponent(app, 0, false);
    } else if (hit.kind == HitKind::component && !componentSelected(app, hit.pick.componentId)) {
      selectComponent(app, hit.pick.componentId, multiSelectOn(app));
    }
  }
  // This also covers the case where vectors and images are both hidden and the block above did not
  // run.
  if (!anyVectorSelected(app)) {
    const PointerPick3D component = componentAtPointer(app, ui.mouse);
    if (component.hit && !componentSelected(app, component.componentId))
      selectComponent(app, component.componentId, multiSelectOn(app));
  }
  // menuPoint may be read only while this flag is set: when the pointer's ray does not meet the
  // stock top, the point is still stored but the flag stays false.
  pointer.menuPointSet = false;
  if (app.renderer3d && app.doc) {
    const Vec2 at = viewPointer(ui, frame);
    const PlanePoint on =
        pointerOnPlane(app.renderer3d->camera, at.x, at.y, stockTopZ(app.doc->job));
    pointer.menuPoint = {on.point.x, on.point.y};
    pointer.menuPointSet = on.ok;
  }
  openContextMenu(ui, kView3DId, ui.mouse);
}

// The node editor's keys act at the pointer's point on the stock top, within 8 px.
void nodeHover3D(AppState& app, const View3DFrame& frame) {
  PointerState& pointer = app.pointer;
  // Set to false first and to true only at the end, so an early return leaves the old position and
  // radius marked as not valid for this frame.
  pointer.mouseOverView = false;
  if (!app.renderer3d || !app.doc) return;
  const OrbitCamera& camera = app.renderer3d->camera;
  const Vec2 at = viewPointer(*app.ui, frame);
  const double top = stockTopZ(app.doc->job);
  const PlanePoint on = pointerOnPlane(camera, at.x, at.y, top);
  if (!on.ok) return;
  const double ppm = pixelsPerUnitAt(camera, {on.point.x, on.point.y, top});
  pointer.mouseWorld = {on.point.x, on.point.y};
  pointer.pickRadiusWorld = kMenuPickPx / (ppm > 1e-6 ? ppm : 1e-6);
  pointer.mouseOverView = app.view3D.pointerOver3D;
}

}  // namespace

bool viewCubePress3D(AppState& app, const View3DFrame& frame) {
  if (!app.ui) return false;
  UiContext& ui = *app.ui;
  View3DState& nav = app.view3D;
  if (!nav.pointerOver3D || app.pointer.viewDrag != 0 || !ui.buttonsPressed[kLeftButton])
    return false;
  if (!viewCubeHit(app, frame.view, ui.mouse)) return false;
  startDrag(app, dkOrbit);
  nav.orbitPivot = stockCentre(app);
  // Whether this is a click is not known yet; orbitReleased decides it from the distance moved.
  nav.cubeClickPending = true;
  nav.cubeDoubleClick = ui.doubleClicked[kLeftButton];
  return true;
}

void pressDispatch3D(AppState& app, const View3DFrame& frame) {
  if (!app.ui) return;
  UiContext& ui = *app.ui;
  if (!app.view3D.pointerOver3D || app.pointer.viewDrag != 0) return;
  if (!ui.buttonsPressed[kLeftButton]) {
    // A right press starts as a pan too, and becomes a context menu in dragStep3D if it is
    // released within the click slack while the design is shown. A left press in the same frame
    // goes before both.
    if (ui.buttonsPressed[kMiddleButton] || ui.buttonsPressed[kRightButton]) startDrag(app, dkPan);
    return;
  }
  const bool editable = app.view.activeView != 2 && frame.showDesign;
  const bool alt = altHeld(ui);
  const std::uint8_t tool = app.view.drawTool;
  const bool cutOrFillet = tool == dtSmartCut || tool == dtFillet;
  // Alt passes over the drawing tools and the picking below, so a left drag with Alt held orbits
  // whatever is under the pointer.
  if (editable && !alt && (isDrawingTool(tool) || (cutOrFillet && app.settings.showVectors3D))) {
    drawingToolPress3D(app, frame);
    return;
  }
  const bool brushOnRelief = frame.brushShown && frame.brushOverRelief;
  // A skipped pick gives an empty hit, which ends in an orbit unless the brush is over the relief
  // without Alt.
  const bool pickSkipped = frame.simShown || alt || brushOnRelief || app.view.activeView == 2;
  const PressHit hit = pickSkipped ? PressHit{} : pickForPress(app, frame);
  if (hit.kind == HitKind::none && brushOnRelief && !alt) {
    startDrag(app, dkSculpt);
    beginSculpt3D(app);
    return;
  }
  switch (hit.kind) {
    case HitKind::componentHandle:
    case HitKind::vectorHandle: {
      const std::uint8_t drag = handleDrag(hit.kind, hit.handle);
      startDrag(app, drag);
      beginEditDrag3D(app, drag, hit.pick, hit.handle);
      break;
    }
    case HitKind::node:
      startDrag(app, dkNodeDrag);
      beginEditDrag3D(app, dkNodeDrag, hit.pick, hit.handle);
      break;
    case HitKind::object:
      objectPress(app, hit.pick);
      break;
    case HitKind::component:
      componentPress(app, hit.pick);
      break;
    case HitKind::none:
      startOrbit(app, frame);
      break;
  }
  app.redrawRequest = true;
}

void dragStep3D(AppState& app, const View3DFrame& frame) {
  if (!app.ui) return;
  UiContext& ui = *app.ui;
  const std::uint8_t drag = viewDragOf(app.pointer, dv3D);
  if (drag == 0) return;
  if (drag == dkSculpt) {
    sculptDragStep3D(app, frame);
    return;
  }
  // Each of these returns true when the drag is its own, and the rest are then not asked.
  if (drawingToolDragStep3D(app, frame, drag) || modelTabDragStep3D(app, frame, drag) ||
      fadeTiltDragStep3D(app, frame, drag))
    return;
  // The edit step runs before the buttons are looked at, so it also runs in the frame of the
  // release, and the drag ends after it.
  if (drag != dkOrbit && drag != dkPan) {
    editDragStep3D(app, drag);
    if (!ui.buttonsHeld[kLeftButton] && !ui.buttonsHeld[kMiddleButton] &&
        !ui.buttonsHeld[kRightButton])
      endViewDrag(app.pointer, dv3D);
    return;
  }
  if (ui.buttonsHeld[kLeftButton] || ui.buttonsHeld[kMiddleButton] ||
      ui.buttonsHeld[kRightButton]) {
    const Vec2 d = ui.mouse - app.pointer.dragLastPoint;
    if ((d.x != 0 || d.y != 0) && app.renderer3d) {
      // The cube's turn would overwrite the move in its next step.
      stopViewCubeTurn();
      OrbitCamera& camera = app.renderer3d->camera;
      if (drag == dkOrbit)
        orbitCameraAbout(camera, app.view3D.orbitPivot, d.x, -d.y, app.settings.viewCube);
      else
        panCamera(camera, d.x, d.y);
      app.view3D.hoverPickPointer = {-1, -1};
      app.redrawRequest = true;
    }
    // Moved on at each step so that the next one sees only the new movement: a mouse at 100, 104
    // and 110 turns the camera by 4 and then 6, not 4 and then 10.
    app.pointer.dragLastPoint = ui.mouse;
    return;
  }
  if (drag == dkOrbit)
    orbitReleased(app, frame);
  else if (ui.buttonsReleased[kRightButton] && distanceFromPress(app) <= kClickSlack &&
           frame.showDesign)
    rightClick(app, frame);
  // The drag ends after the release handlers, which still measure from its press point.
  endViewDrag(app.pointer, dv3D);
  app.redrawRequest = true;
}

void keyboard3D(AppState& app, const View3DFrame& frame) {
  if (!app.ui || app.view.activeView == 2) return;
  UiContext& ui = *app.ui;
  const bool dragging = app.pointer.viewDrag != 0;
  if (ui.modal || ui.textInputOn) return;
  // Keys count when the pointer is over the view, while a drag runs, or when no widget has the
  // focus.
  if (!app.view3D.pointerOver3D && !dragging && ui.focusId != 0) return;
  // The Model Tabs form takes Escape and Delete for its picked tab.
  if (app.dock.activeFeature == fkModelTabs) return;
  if (!frame.simShown) {
    // A window over the view takes Escape for itself.
    if (!windowTakesEscape(ui)) handleEscapeKey(app);
    pathToolKeys(app);
  }
  if (app.settings.showVectors3D) {
    // nodeHover3D runs before the shortcuts because it sets the point and radius at which they act
    // in Node Edit.
    if (app.view.drawTool == dtNodeEdit) nodeHover3D(app, frame);
    editingShortcuts(app);
  }
  if (app.view.drawTool != dtSelect || !deletePressed(ui)) return;
  // Selected vectors go before components. If they are selected while vectors and images are both
  // hidden, neither branch runs, so Delete removes nothing that cannot be seen and leaves the
  // components too.
  if ((app.settings.showVectors3D || app.settings.showImages3D) && anyVectorSelected(app)) {
    deleteSelection(app);
    consumeDeleteKey(ui);
  } else if (!app.componentSelection.ids.empty() && !anyVectorSelected(app)) {
    deleteSelectedComponents(app, false);
    consumeDeleteKey(ui);
  }
}

}  // namespace torlen
