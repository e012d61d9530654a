/*
 * Turns pointer input over the 3D view into the shared editing commands, with positions and
 * tolerances in millimetres on the stock top. A press goes through drawingToolPress3D, which runs
 * the tool's command and, where a stroke can follow, claims the view drag with startDrag3D.
 * drawingToolDragStep3D then carries that drag from frame to frame, and the step that finds the
 * left button up ends it and finishes the command. Hover results for Fillet and Smart Cut live in
 * app.interactiveTools between frames, so the hover pass also has to clear them. Text selection
 * runs beside this on its own flag, without a view drag.
 */
#include "views/view3d/edit/tool_input.h"

#include <cmath>
#include <limits>
#include <vector>

#include "commands/tools/corners/corners.h"
#include "commands/tools/draw/draw.h"
#include "commands/tools/overlay/overlay.h"
#include "commands/tools/pick/pick.h"
#include "commands/tools/smartcut/smartcut.h"
#include "commands/tools/text/text.h"
#include "document/stock.h"
#include "geometry/path/flatten.h"
#include "simulation/scene/renderer.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "ui/core/core.h"
#include "ui/render/primitives.h"
#include "views/view3d/camera_nav.h"
#include "views/view3d/edit/tool_overlays.h"
#include "views/view3d/input.h"
#include "views/view3d/mapping.h"
#include "views/view3d/picking.h"

namespace torlen {

namespace {

constexpr double kFilletPx = 10, kSmartCutPx = 6, kTextPx = 6;
// The pointer must be more than this far from the press to count as moved: an offset of (2, 2) is
// 2.83 px and does not, (3, 1) is 3.16 px and does.
constexpr double kShapeMovedPx = 3;
constexpr std::uint32_t kCutRed = 0xE53935;

// The result is relative to the view's corner, as snappedStockTopPoint and pickAtPointer are given
// it here. stockTopPointAt gets the view and the raw window position instead.
Vec2 pointerInView(const UiContext& ui, const UiRect& view) {
  return {ui.mouse.x - view.x, ui.mouse.y - view.y};
}

// mm per px pixels at p on the stock top.
double pixelsInMm(const AppState& app, Vec2 p, double px) {
  // The scale is measured at p itself, so a tolerance keeps its size on screen: at 4 px per mm, 10
  // px become 2.5 mm. The renderer must exist, which the public functions check first.
  const double z = app.doc ? stockTopZ(app.doc->job) : 0;
  return px / pixelsPerMmAt3D(app.renderer3d->camera, {p.x, p.y, z});
}

bool designEditable(const AppState& app, const View3DFrame& frame) {
  // View 2 is the machine view, where the design stays locked even while it is shown.
  return app.view.activeView != 2 && frame.showDesign;
}

// The Text tool counts as a drawing tool but has its own press branch, so it must not reach
// drawingPress.
bool drawsPaths(std::uint8_t tool) { return isDrawingTool(tool) && tool != dtText; }

// The press point stays fixed for the moved test in drawShapeStep, while the caret drag advances
// the last point to notice a pointer at rest.
void startDrag3D(AppState& app, std::uint8_t drag) {
  UiContext& ui = *app.ui;
  beginViewDrag(app.pointer, dv3D, drag);
  app.pointer.dragPressPoint = ui.mouse;
  app.pointer.dragLastPoint = ui.mouse;
  setActive(ui, widgetId(ui, kView3DId));
}

// An object id of 0 is what hides the corner preview in drawingToolHover3D; the other fields are
// reset with it so that no stale corner stays behind.
void clearFilletCandidate(AppState& app) {
  FilletToolState& f = app.interactiveTools.fillet;
  f.hoverObjectId = 0;
  f.hoverCorner = -1;
  f.hoverSegment = -1;
  f.hoverPreview = Path();
  f.hoverMessage.clear();
}

// drawSmartCutPreview looks at the section and the crossings, not at the id, so both have to be
// emptied for the preview to go away.
void clearSmartCutPreview(AppState& app) {
  SmartCutToolState& s = app.interactiveTools.smartCut;
  s.smartCutHoverId = 0;
  s.smartCutHoverSection = Path();
  s.smartCutHoverCrossings.clear();
}

void drawSmartCutPreview(AppState& app, const UiRect& view) {
  const SmartCutToolState& s = app.interactiveTools.smartCut;
  if (s.smartCutHoverSection.verts.size() < 2 && s.smartCutHoverCrossings.empty()) return;
  Renderer2D& r = *app.ui->renderer;
  // The mapping is held until destroyViewMapping below, which is why the test for an empty preview
  // returns before it is made.
  ViewMapping mapping = stockTopMapping(app, view);
  const Color red = hexColor(kCutRed, 1);
  const Polyline points = flattenPath(s.smartCutHoverSection, 0.05);
  if (points.size() >= 2)
    drawMappedPolyline(r, mapping, points.data(), points.size(), 3, red,
                       s.smartCutHoverSection.closed);
  for (Vec2 c : s.smartCutHoverCrossings) {
    if (!isPointVisible(mapping, c)) continue;
    const Vec2 at = mapping.project(c);
    // The cross is sized in pixels after projection, 8 by 8 at any zoom.
    drawLine(r, {at.x - 4, at.y - 4}, {at.x + 4, at.y + 4}, 1.5, red);
    drawLine(r, {at.x + 4, at.y - 4}, {at.x - 4, at.y + 4}, 1.5, red);
  }
  destroyViewMapping(mapping);
}

// The point a drawing tool takes at the press or in its drag: Shift's angle lock (Measure's
// snapping) applied to the grid-snapped point.
Vec2 constrained(AppState& app, Vec2 at, Vec2 point) {
  return constrainedPointer(app, at.x, at.y, point);
}

// Snaps the press, looks for a nearby path end and applies the angle lock before drawingClick gets
// the point. Only when drawingClick returns true does a view drag begin.
void drawingPress(AppState& app, const UiRect& view, Vec2 at) {
  UiContext& ui = *app.ui;
  const std::uint8_t tool = app.view.drawTool;
  const PointerPoint p = snappedStockTopPoint(app, at.x, at.y);
  if (!p.ok) return;
  const Vec2 origin{view.x, view.y};
  const auto project = [&app, origin](Vec2 q) { return projectOnStockTop(app, q, origin); };
  NearEnds ends;
  // Nearness is judged on screen with the raw mouse position, so snapping cannot move the pointer
  // on or off an end. Other tools keep the default ends.
  if (tool == dtPolyline) {
    const std::vector<Vec2>& points = app.hover.drawPoints;
    ends = nearEnds(app, points, static_cast<std::int64_t>(points.size()), project, ui.mouse);
  } else if (tool == dtBezier) {
    const std::vector<Vec2> nodes = bezierNodePoints(app.drawTools.bezierPath);
    ends = nearEnds(app, nodes, static_cast<std::int64_t>(nodes.size()), project, ui.mouse);
  }
  Vec2 point = constrained(app, at, p.point);
  double tolerance = 1;
  // Freehand prefers the snap target to the constrained point. Its tolerance is one screen pixel,
  // taken once the point is settled because the scale depends on it: at 5 px per mm it is 0.2 mm.
  if (tool == dtFreehand) {
    const PointerSnap snap = pickAtPointer(app, at.x, at.y);
    if (snap.ok && snap.snapped) point = snap.snapTarget;
    tolerance = pixelsInMm(app, point, 1);
  }
  if (!drawingClick(app, point, ends.nearFirst, ui.doubleClicked[kLeftButton], tolerance,
                    ends.nearLast))
    return;
  startDrag3D(app, dkDrawShape);
  // This is the snapped point in millimetres, whereas dragPressPoint holds window pixels.
  app.pointer.dragStart = point;
}

// Updates the shape while the button is held and finishes it in the first frame with the button
// up. The release is handled even when the pointer gives no point, so the drag cannot stay stuck.
void drawShapeStep(AppState& app, const UiRect& view) {
  UiContext& ui = *app.ui;
  const Vec2 at = pointerInView(ui, view);
  const std::uint8_t tool = app.view.drawTool;
  const PointerPoint p = snappedStockTopPoint(app, at.x, at.y);
  const bool shift = shiftHeld(ui), alt = altHeld(ui);
  ui.cursor = curCrosshair;
  if (ui.buttonsHeld[kLeftButton]) {
    if (!p.ok) return;
    const Vec2 point = tool == dtFreehand ? p.point : constrained(app, at, p.point);
    // Measured from the press, not from the last frame, so slow movement adds up; a pointer that
    // returns to within 3 px counts as unmoved again.
    const Vec2 d = ui.mouse - app.pointer.dragPressPoint;
    dragDrawingTool(app, point, std::hypot(d.x, d.y) > kShapeMovedPx, shift, alt);
    app.redrawRequest = true;
    return;
  }
  endViewDrag(app.pointer, dv3D);
  // NaN stands for a release without a point, since any real coordinate, (0, 0) included, could be
  // a place on the stock.
  const double none = std::numeric_limits<double>::quiet_NaN();
  Vec2 end{none, none};
  if (tool == dtFreehand) {
    const PointerSnap snap = pickAtPointer(app, at.x, at.y);
    if (snap.ok && snap.snapped)
      end = snap.snapTarget;
    else if (p.ok)
      end = p.point;
    // Without either the stroke ends at its last point.
  } else if (p.ok) {
    end = constrained(app, at, p.point);
  }
  releaseDrawingTool(app, end, shift, alt);
  // Hidden after the last use of the angle lock, because drawAngleGuides draws for as long as this
  // flag is set.
  app.constraintGuide.shown = false;
  app.redrawRequest = true;
}

}  // namespace

bool isOverTextCaret(AppState& app, const UiRect& view, Vec2 pointer) {
  if (!app.renderer3d || !app.doc) return false;
  ViewMapping mapping = stockTopMapping(app, view);
  const CurveGrabberOnScreen grip = textCurveGrabberOnScreen(app, mapping);
  destroyViewMapping(mapping);
  if (!grip.found) return false;
  // The grip is a circle on screen with its edge included: with a handle size of 8, an offset of
  // (5, 6) is 7.81 px and hits, (6, 6) is 8.49 px and misses.
  const Vec2 d = pointer - grip.knob;
  return std::hypot(d.x, d.y) <= handleSize(app);
}

void drawingToolHover3D(AppState& app, const View3DFrame& frame) {
  if (!app.ui || !app.ui->renderer || !app.renderer3d || !app.doc || !designEditable(app, frame))
    return;
  UiContext& ui = *app.ui;
  const std::uint8_t tool = app.view.drawTool;
  const bool over = app.view3D.pointerOver3D;
  const bool dragging = app.pointer.viewDrag != 0;
  const Vec2 at = pointerInView(ui, frame.view);
  // The ranges rely on the order of the tool values: a tool added inside either one gets the
  // overlays. They are drawn during a drag too, so the shape follows the pointer.
  if ((tool >= dtRectangle && tool <= dtText) || (tool >= dtPan && tool <= dtFreehand))
    drawToolOverlays3D(app, frame.view, over, at.x, at.y);
  if (isDrawingTool(tool) && over && !dragging) {
    // Mirrors the grip test in drawingToolPress3D, so the move cursor appears where a press would
    // grab the caret.
    const bool grip = tool == dtText && app.settings.showVectors3D && !frame.brushShown &&
                      isOverTextCaret(app, frame.view, ui.mouse);
    ui.cursor = grip ? curSizeAll : curCrosshair;
  }
  if (!app.settings.showVectors3D) return;
  const PointerPoint p = stockTopPointAt(app, frame.view, ui.mouse);
  if (tool == dtFillet) {
    // Leaving the view, losing the plane or starting a drag drops the candidate, and with it the
    // preview below.
    if (over && !dragging && p.ok) {
      updateCornerHover(app, p.point, pixelsInMm(app, p.point, kFilletPx));
    } else {
      clearFilletCandidate(app);
    }
    if (app.interactiveTools.fillet.hoverObjectId != 0) {
      ViewMapping mapping = stockTopMapping(app, frame.view);
      drawCornerPreview(app, *ui.renderer, mapping, ui.mouse);
      destroyViewMapping(mapping);
      if (over) ui.cursor = curCrosshair;
    }
  }
  if (tool == dtSmartCut) {
    const bool cutting = viewDragOf(app.pointer, dv3D) == dkSmartCut;
    // A free pointer on the plane updates the preview and one off it clears it. A running cut
    // keeps what is there, even when the pointer leaves the view.
    if (over && !dragging && p.ok)
      updateSmartCutHover(app, p.point, pixelsInMm(app, p.point, kSmartCutPx));
    else if (!cutting && (!over || !p.ok))
      clearSmartCutPreview(app);
    drawSmartCutPreview(app, frame.view);
    if (over) ui.cursor = curCrosshair;
  }
}

void drawingToolPress3D(AppState& app, const View3DFrame& frame) {
  if (!app.ui || !app.renderer3d || !app.doc) return;
  UiContext& ui = *app.ui;
  const std::uint8_t tool = app.view.drawTool;
  const Vec2 at = pointerInView(ui, frame.view);
  // Requested before the branches so that it holds for each early return below.
  app.redrawRequest = true;
  if (tool == dtFillet) {
    const PointerPoint p = snappedStockTopPoint(app, at.x, at.y);
    if (p.ok) clickCorner(app, p.point, pixelsInMm(app, p.point, kFilletPx));
    return;
  }
  if (tool == dtSmartCut) {
    const PointerPoint p = snappedStockTopPoint(app, at.x, at.y);
    if (!p.ok) return;
    clickSmartCut(app, p.point, pixelsInMm(app, p.point, kSmartCutPx));
    // The stroke's drag belongs to the 3D view, whatever the command set.
    startDrag3D(app, dkSmartCut);
    return;
  }
  if (tool == dtText) {
    // The grip is tested before the text, or textToolClick would take a press meant for dragging
    // the caret.
    if (app.settings.showVectors3D && !frame.brushShown &&
        isOverTextCaret(app, frame.view, ui.mouse)) {
      const PointerPoint p = stockTopPointAt(app, frame.view, ui.mouse);
      if (!p.ok) return;
      grabTextOnCurve(app, p.point);
      startDrag3D(app, dkTextCaret);
      return;
    }
    const PointerSnap s = pickAtPointer(app, at.x, at.y);
    if (!s.ok) return;
    textToolClick(app, s.pointerPoint, s.snapTarget, pixelsInMm(app, s.pointerPoint, kTextPx),
                  ui.doubleClicked[kLeftButton], shiftHeld(ui));
    // Without the view as active widget, textSelectionDrag3D would drop the flag at its next step.
    if (app.pointer.textDragSelect) setActive(ui, widgetId(ui, kView3DId));
    return;
  }
  if (drawsPaths(tool)) drawingPress(app, frame.view, at);
}

bool drawingToolDragStep3D(AppState& app, const View3DFrame& frame, std::uint8_t drag) {
  if (!app.ui || !app.renderer3d || !app.doc) return false;
  UiContext& ui = *app.ui;
  const Vec2 at = pointerInView(ui, frame.view);
  switch (drag) {
    case dkDrawShape:
      drawShapeStep(app, frame.view);
      return true;
    case dkSmartCut: {
      ui.cursor = curCrosshair;
      const PointerPoint p = snappedStockTopPoint(app, at.x, at.y);
      if (ui.buttonsHeld[kLeftButton]) {
        // A frame without a point is skipped and the stroke goes on with the next one that has it;
        // the release below needs no point.
        if (p.ok) continueSmartCutStroke(app, p.point, pixelsInMm(app, p.point, kSmartCutPx));
        app.redrawRequest = true;
        return true;
      }
      endViewDrag(app.pointer, dv3D);
      endSmartCutStroke(app);
      app.redrawRequest = true;
      return true;
    }
    case dkTextCaret: {
      ui.cursor = curSizeAll;
      if (ui.buttonsHeld[kLeftButton]) {
        const PointerPoint p = stockTopPointAt(app, frame.view, ui.mouse);
        const Vec2 last = app.pointer.dragLastPoint;
        // A pointer at rest neither moves the text nor asks for a redraw.
        if (p.ok && (ui.mouse.x != last.x || ui.mouse.y != last.y)) {
          dragTextOnCurve(app, p.point);
          app.redrawRequest = true;
        }
        app.pointer.dragLastPoint = ui.mouse;
        return true;
      }
      endViewDrag(app.pointer, dv3D);
      showStatus(app, "");
      return true;
    }
    default:
      return false;
  }
}

void textSelectionDrag3D(AppState& app, const View3DFrame& frame) {
  if (!app.ui || !app.pointer.textDragSelect) return;
  UiContext& ui = *app.ui;
  // The drag ends itself here, on release or when another widget becomes active. A pointer off the
  // plane leaves the selection as it was.
  if (!ui.buttonsHeld[kLeftButton] || ui.activeId != widgetId(ui, kView3DId)) {
    app.pointer.textDragSelect = false;
    return;
  }
  const Vec2 at = pointerInView(ui, frame.view);
  const PointerSnap s = pickAtPointer(app, at.x, at.y);
  if (!s.ok) return;
  placeTextCaret(app, s.pointerPoint, true);
  app.redrawRequest = true;
}

}  // namespace torlen
