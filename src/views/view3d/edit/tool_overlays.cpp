/*
 * Draws the drawing tools' unfinished work over the 3D picture, projecting it from the stock top
 * to the screen in each call. drawToolOverlays3D makes one OverlayPass, hands it to a helper for
 * each kind of overlay and releases its mapping at the end. The helpers test the tool state
 * themselves and return when they have nothing to draw. Their order is the stacking order, with
 * the angle guides at the bottom and the snap marker on top. drawAngleGuides projects through the
 * camera instead of the mapping, so it can also be called alone, as for a move of the selection.
 */
#include "views/view3d/edit/tool_overlays.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "commands/tools/overlay/overlay.h"
#include "commands/tools/pick/pick.h"
#include "commands/tools/snap/snap.h"
#include "commands/tools/text/text.h"
#include "document/stock.h"
#include "geometry/edit/freehand.h"
#include "geometry/path/flatten.h"
#include "simulation/scene/renderer.h"
#include "state/app_state.h"
#include "ui/core/core.h"
#include "ui/render/primitives.h"
#include "views/view2d/frame.h"
#include "views/view3d/mapping.h"
#include "views/view3d/picking.h"

namespace torlen {

namespace {

constexpr double kFlatten = 0.05;  // mm
constexpr std::uint32_t kSnapGreen = 0x2FA84B;
constexpr std::uint32_t kGuidePink = 0xFF2D95;

// The environment of one overlay pass.
struct OverlayPass {
  Renderer2D& r;
  // The helpers only borrow the mapping; drawToolOverlays3D destroys it after the last of them.
  ViewMapping mapping;
  Theme theme;
};

// a reduced into [0, pi).
double halfTurn(double a) {
  const double pi = std::numbers::pi;
  // fmod keeps the sign of its input, so pi is added and the sum reduced again: -pi/4 becomes
  // 3pi/4, and 5pi/4 becomes pi/4.
  return std::fmod(std::fmod(a, pi) + pi, pi);
}

void drawPathThrough(OverlayPass& pass, const Path& path, double width, Color colour) {
  const Polyline points = flattenPath(path, kFlatten);
  if (points.size() < 2) return;
  drawMappedPolyline(pass.r, pass.mapping, points.data(), points.size(), width, colour,
                     path.closed);
}

// The radius is in pixels, so the dot keeps its size at any zoom. Visibility is tested before
// projecting.
void drawNodeDot(OverlayPass& pass, Vec2 p, double radius, Color colour) {
  if (!isPointVisible(pass.mapping, p)) return;
  const Vec2 at = pass.mapping.project(p);
  fillCircle(pass.r, at.x, at.y, radius, colour);
}

// A half of 3.5 gives a square of 7 by 7 px centred on the projected point.
void drawNodeSquare(OverlayPass& pass, Vec2 p, double half, Color colour, bool outlined) {
  if (!isPointVisible(pass.mapping, p)) return;
  const Vec2 at = pass.mapping.project(p);
  const UiRect square{at.x - half, at.y - half, 2 * half, 2 * half};
  fillRect(pass.r, square, colour);
  if (outlined) strokeRect(pass.r, square, 1, blackColor);
}

void drawFreehand(OverlayPass& pass, AppState& app, const PointerPoint& p) {
  const FreehandStroke& stroke = app.interactiveTools.freehand;
  if (!strokeStarted(stroke)) return;
  const Color accent = pass.theme.accentColor;
  // The raw points are drawn faintly underneath, then the fitted path and its nodes over them.
  if (stroke.points.size() >= 2)
    drawMappedPolyline(pass.r, pass.mapping, stroke.points.data(), stroke.points.size(), 1,
                       withAlpha(pass.theme.dimTextColor, 0.45), false);
  const Path fitted = strokePath(stroke);
  if (fitted.verts.size() >= 2) {
    drawPathThrough(pass, fitted, 1.5, accent);
    for (const Vertex& v : fitted.verts) drawNodeSquare(pass, v.p, 2.5, accent, false);
  }
  // The ring marks the start point when the stroke would close there. The test for an empty stroke
  // must stand before front(), which is undefined on an empty vector.
  if (app.drawTools.freehandSettings.closeShape && p.ok && strokeWouldClose(stroke, p.point) &&
      !stroke.points.empty() && isPointVisible(pass.mapping, stroke.points.front())) {
    const Vec2 at = pass.mapping.project(stroke.points.front());
    strokeCircle(pass.r, at.x, at.y, 10, 1.5, accent);
  }
}

void drawBezier(OverlayPass& pass, AppState& app, bool pointerOver, double x, double y,
                const PointerPoint& p) {
  const DrawingToolState& tools = app.drawTools;
  const Path& pen = tools.bezierPath;
  if (pen.verts.empty()) return;
  const Color accent = pass.theme.accentColor;
  // Works on a copy, so the node under the pointer never enters the pen path. While a handle is
  // being pulled no such node is added.
  Path preview = pen;
  if (pointerOver && p.ok && !tools.bezierPulling) {
    Vertex next;
    next.p = constrainedPointer(app, x, y, p.point);
    preview.verts.push_back(next);
  }
  if (preview.verts.size() > 1) drawPathThrough(pass, preview, 1.5, accent);
  const Color handleLine = withAlpha(accent, 0.6);
  for (std::size_t i = 0; i < pen.verts.size(); ++i) {
    const Vertex& v = pen.verts[i];
    drawNodeSquare(pass, v.p, 3.5, whiteColor, true);
    if (v.kind != skBezier) continue;
    drawMappedLine(pass.r, pass.mapping, v.p, v.c1, 1, handleLine);
    drawNodeDot(pass, v.c1, 3, accent);
    // A vertex holds both handles of the segment that leaves it: c1 is tied to its own node, c2 to
    // the next one. The last vertex has no next node yet, so only its c1 is drawn.
    if (i + 1 < pen.verts.size()) {
      drawMappedLine(pass.r, pass.mapping, pen.verts[i + 1].p, v.c2, 1, handleLine);
      drawNodeDot(pass, v.c2, 3, accent);
    }
  }
}

void drawPlacedPoints(OverlayPass& pass, AppState& app, bool pointerOver, double x, double y,
                      const PointerPoint& p) {
  const std::vector<Vec2>& points = app.hover.drawPoints;
  if (points.empty()) return;
  const Color accent = pass.theme.accentColor;
  drawMappedPolyline(pass.r, pass.mapping, points.data(), points.size(), 1.5, accent, false);
  const DrawTool tool = app.view.drawTool;
  // The line ends at the constrained point, as drawingPress would take it, not at the bare
  // pointer.
  if ((tool == dtPolyline || tool == dtArc || tool == dtDimension) && pointerOver && p.ok)
    drawMappedLine(pass.r, pass.mapping, points.back(), constrainedPointer(app, x, y, p.point), 1,
                   withAlpha(accent, 0.5));
  for (Vec2 q : points) drawNodeDot(pass, q, 3, accent);
}

void drawTextEdit(OverlayPass& pass, AppState& app) {
  const CaretGeometry text = textCaretGeometry(app);
  const Color fill = withAlpha(pass.theme.accentColor, 0.3);
  // The corners come as two edges running the same way, so the order 0, 1, 2, 3 would cross itself
  // like a bow tie. Swapping the last two gives a proper outline.
  for (const std::array<Vec2, 4>& q : text.selection) {
    // The quad's corners in order round it.
    const Vec2 ring[4] = {q[0], q[1], q[3], q[2]};
    fillMappedPolygon(pass.r, pass.mapping, ring, 4, fill);
  }
  const UiContext& ui = *app.ui;
  // With the editor focused the caret blinks: time 0.3 gives 0 and shows it, 0.7 gives 1 and hides
  // it, 1.2 gives 2 and shows it again. Without focus it stays on.
  if (ui.focusId == kTextEditorFocusId &&
      static_cast<std::int64_t>(std::floor(2 * ui.time)) % 2 != 0)
    return;
  for (const std::array<Vec2, 2>& s : text.caret)
    drawMappedLine(pass.r, pass.mapping, s[0], s[1], 1.5, pass.theme.textColor);
}

void drawSnapMarker(OverlayPass& pass, AppState& app, bool pointerOver, double x, double y) {
  const DrawTool tool = app.view.drawTool;
  // Text and Freehand presses use the snap target directly, so their marker needs no key. The
  // other tools show it only with Shift held and an anchor to measure from.
  const bool always = tool == dtText || tool == dtFreehand;
  if (!always && !(shiftHeld(*app.ui) && drawingAnchor(app).found)) return;
  if (!pointerOver || !(app.settings.snapObjects || app.settings.snapGrid)) return;
  const PointerSnap s = pickAtPointer(app, x, y);
  if (!s.ok || !s.snapped) return;
  // Over a text other than the one being edited the marker is left out. The reach of 6 px matches
  // the Text tool's press: at 3 px per mm it is 2 mm.
  if (tool == dtText && app.renderer3d && app.doc) {
    const Vec3 at{s.pointerPoint.x, s.pointerPoint.y, stockTopZ(app.doc->job)};
    const double ppm = pixelsPerMmAt3D(app.renderer3d->camera, at);
    const TextHit hit = textHitAt(app, s.pointerPoint, 6 / ppm);
    if (hit.object && hit.object->id != app.textEditing.textEditId) return;
  }
  if (!isPointVisible(pass.mapping, s.snapTarget)) return;
  const Vec2 at = pass.mapping.project(s.snapTarget);
  strokeCircle(pass.r, at.x, at.y, 5, 1.5, hexColor(kSnapGreen, 1));
}

}  // namespace

void drawAngleGuides(AppState& app, const UiRect& view) {
  const ConstraintGuide& guide = app.constraintGuide;
  if (!guide.shown || !app.ui || !app.ui->renderer || !app.renderer3d || !app.doc) return;
  Renderer2D& r = *app.ui->renderer;
  const OrbitCamera camera = app.renderer3d->camera;
  const double w = halfTurn(guide.angle);
  // Each line runs this far both ways from the anchor. A job's diagonal is at most 1.42 times its
  // longer side, so the lines cross the whole job from an anchor on it: 300 by 200 mm has a
  // diagonal of 361 and gets 450.
  const double length = 1.5 * std::max(app.doc->job.width, app.doc->job.height);
  const Vec2 origin{view.x, view.y};
  for (int i = 0; i < 4; ++i) {
    const double theta = i * std::numbers::pi / 4;
    const Vec2 u{length * std::cos(theta), length * std::sin(theta)};
    const Vec2 a = guide.origin - u, b = guide.origin + u;
    const ScreenSegment s = projectSegment(camera, {a.x, a.y, guide.z}, {b.x, b.y, guide.z});
    if (!s.visible) continue;
    const double t = halfTurn(theta);
    // A line has no direction, so angles are compared within a half turn. The second test catches
    // the wrap: pi - 0.0005 lies on the line at 0 although the two differ by almost pi.
    const bool followed =
        std::abs(t - w) < 0.001 || std::abs(std::abs(t - w) - std::numbers::pi) < 0.001;
    drawDashedLine(r, s.first + origin, s.second + origin, 1,
                   hexColor(kGuidePink, followed ? 0.95 : 0.3), 6, 4);
  }
}

void drawToolOverlays3D(AppState& app, const UiRect& view, bool pointerOver, double x, double y) {
  if (!app.ui || !app.ui->renderer || !app.renderer3d || !app.doc) return;
  OverlayPass pass{*app.ui->renderer, stockTopMapping(app, view), app.ui->theme};
  drawAngleGuides(app, view);
  const DrawTool tool = app.view.drawTool;
  const Path& shape = app.drawTools.shapePreview;
  // Bezier and Freehand draw their own work below, and a drag that belongs to another view is not
  // shown here.
  if (app.pointer.viewDrag == dkDrawShape && app.pointer.dragView == dv3D &&
      shape.verts.size() > 1 && tool != dtBezier && tool != dtFreehand)
    drawPathThrough(pass, shape, 1.5, pass.theme.accentColor);
  // Snapped once, so the helpers that need the pointer's point agree on it within the frame.
  const PointerPoint p = snappedStockTopPoint(app, x, y);
  if (tool == dtFreehand) drawFreehand(pass, app, p);
  if (tool == dtBezier) drawBezier(pass, app, pointerOver, x, y, p);
  drawPlacedPoints(pass, app, pointerOver, x, y, p);
  drawTextEdit(pass, app);
  drawSnapMarker(pass, app, pointerOver, x, y);
  destroyViewMapping(pass.mapping);
}

}  // namespace torlen
