/*
 * Draws the fade line on the model surface and turns a left press on it into a drag. The input
 * call builds a view mapping whose pointer lies on the surface, tests the line's parts against it
 * and, on a press, starts the view drag dkTiltHandle. The step call then moves the line until the
 * button is up, with the last point in app.pointer carried between frames.
 */
#include "views/view3d/edit/fade_tilt.h"

#include "commands/tools/markers/markers.h"
#include "commands/tools/pick/pick.h"
#include "document/stock.h"
#include "simulation/scene/renderer.h"
#include "state/app_state.h"
#include "ui/core/core.h"
#include "views/view2d/markers.h"
#include "views/view3d/input.h"
#include "views/view3d/mapping.h"

namespace torlen {

namespace {

constexpr double kSnapPx = 8;

bool fadeTiltShown(const AppState& app, const View3DFrame& frame) {
  return app.dock.activeFeature == fkTiltFade && app.view.activeView != 2 && frame.showDesign;
}

}  // namespace

bool fadeTiltInput3D(AppState& app, const View3DFrame& frame) {
  if (!app.ui || !app.ui->renderer || !app.renderer3d || !app.doc || !fadeTiltShown(app, frame))
    return false;
  UiContext& ui = *app.ui;
  const bool free = app.pointer.viewDrag == 0 && app.view3D.pointerOver3D && !altHeld(ui);
  ViewMapping mapping = surfaceMapping(app, frame.view);
  mapping.pointerWorld = surfacePointAt(app, frame.view, ui.mouse).point;
  mapping.pointerInView = app.view3D.pointerOver3D;
  drawFadeTiltMarkers(app, *ui.renderer, mapping, free);
  const bool pressed = ui.buttonsPressed[kLeftButton];
  // In the press frame the test uses the press position, as the pointer may have moved on since;
  // -1 stands for no part.
  const std::int64_t part = free ? fadeLineHit(app, mapping, pressed ? ui.pressPos : ui.mouse) : -1;
  destroyViewMapping(mapping);
  if (part < 0) return false;
  ui.cursor = curSizeAll;
  if (!pressed) return false;
  const PointerPoint on = surfacePointAt(app, frame.view, ui.mouse);
  if (!on.ok) return false;
  beginFadeLineDrag(app, part, on.point);
  beginViewDrag(app.pointer, dv3D, dkTiltHandle);
  app.pointer.dragPressPoint = ui.mouse;
  app.pointer.dragLastPoint = ui.mouse;
  setActive(ui, widgetId(ui, kView3DId));
  ui.buttonsPressed[kLeftButton] = false;
  app.redrawRequest = true;
  return true;
}

bool fadeTiltDragStep3D(AppState& app, const View3DFrame& frame, std::uint8_t drag) {
  if (drag != dkTiltHandle) return false;
  if (!app.ui || !app.renderer3d || !app.doc) return true;
  UiContext& ui = *app.ui;
  PointerState& pointer = app.pointer;
  ui.cursor = curSizeAll;
  if (ui.buttonsHeld[kLeftButton]) {
    const PointerPoint on = surfacePointAt(app, frame.view, ui.mouse);
    const Vec2 last = pointer.dragLastPoint;
    // dragLastPoint advances with applied steps, so a frame off the surface changes nothing and a
    // resting pointer repeats no work.
    if (on.ok && (ui.mouse.x != last.x || ui.mouse.y != last.y)) {
      const Vec3 at{on.point.x, on.point.y, stockTopZ(app.doc->job)};
      // The snap distance is fixed on screen: at 4 px per mm at the stock top, 8 px become 2 mm.
      dragFadeLine(app, on.point, kSnapPx / pixelsPerMmAt3D(app.renderer3d->camera, at),
                   shiftHeld(ui));
      pointer.dragLastPoint = ui.mouse;
      app.redrawRequest = true;
    }
    return true;
  }
  endViewDrag(pointer, dv3D);
  app.redrawRequest = true;
  return true;
}

}  // namespace torlen
