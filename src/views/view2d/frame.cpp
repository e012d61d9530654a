/*
 * Paints one frame of the 2D view and then handles the view's input. drawView2D gathers the app,
 * renderer, theme and a copy of the view into a Frame and hands it to helpers that paint from
 * bottom to top: stock, pictures, machining passes, form previews, vectors, editing handles, tool
 * overlays, then guide lines and rulers. Helpers convert world points through Frame::screen and
 * divide pixel sizes by the zoom where a world distance is needed. Input runs after the painting,
 * and the cursor is chosen last from flags collected on the way. FrameGuard brackets all of this
 * with the clip and the timing.
 */
#include "views/view2d/frame.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <vector>

#include "commands/tools/corners/corners.h"
#include "commands/tools/nodes/nodes.h"
#include "commands/tools/overlay/overlay.h"
#include "commands/tools/pick/pick.h"
#include "commands/tools/smartcut/smartcut.h"
#include "commands/tools/snap/snap.h"
#include "commands/tools/text/text.h"
#include "document/object_query.h"
#include "document/selection.h"
#include "document/stock.h"
#include "geometry/core/affine.h"
#include "geometry/edit/freehand.h"
#include "geometry/path/flatten.h"
#include "geometry/path/path_transform.h"
#include "geometry/polygon/hatch.h"
#include "state/app_state.h"
#include "ui/core/core.h"
#include "ui/render/render.h"
#include "views/view2d/frame_steps.h"
#include "views/view2d/grid.h"
#include "views/view2d/input.h"
#include "views/view2d/markers.h"
#include "views/view2d/outline_picture.h"
#include "views/view2d/overlay_lines.h"
#include "views/view2d/passes.h"
#include "views/view2d/rulers.h"
#include "views/view2d/state.h"
#include "views/view2d/view2d.h"

namespace torlen {

namespace {

const Color kStockOutline = hexColor(0x303030, 1);
const Color kOriginMarker = hexColor(0xE03030, 1);
const Color kSelection = hexColor(0xE0309A, 1);
const Color kAvoid = rgba(0.88, 0.12, 0.12, 1);
const Color kGreen = hexColor(0x2FA84B, 1);
const Color kDoomed = hexColor(0xE53935, 1);  // what Smart Cut would take out
const Color kHandleOutline = hexColor(0x202020, 1);
const Color kWhite = rgba(1, 1, 1, 1);
const Color kBlack = rgba(0, 0, 0, 1);

// The frame's view, renderer and theme, and whether a text or the text grabber lies under the
// pointer, for the cursor.
struct Frame {
  AppState& app;
  UiContext& ui;
  Renderer2D& renderer;
  Theme theme;
  // A copy made at the start of the frame, so a pan or zoom applied by the input handlers at its
  // end does not alter what the helpers use.
  View2D view;
  bool over = false;
  bool textUnderPointer = false;
  bool grabberHot = false;

  Vec2 screen(Vec2 world) const { return worldToScreen2D(view, world); }
};

void squareAt(Renderer2D& r, Vec2 p, double size, Color fill, Color outline) {
  const UiRect box{p.x - size / 2, p.y - size / 2, size, size};
  fillRect(r, box, fill);
  strokeRect(r, box, 1, outline);
}

void drawBackground(Frame& f) {
  const UiRect& r = f.view.rect;
  fillRect(f.renderer, r, lighten(viewBackground(f.theme), 0.3));
  const Rect stock = stockRect(f.app.doc->job);
  // World y points up and screen y down, so the top left on screen comes from minX and maxY.
  // Swapping the two would give the box a negative height.
  const Vec2 a = f.screen({stock.minX, stock.maxY}), b = f.screen({stock.maxX, stock.minY});
  const UiRect stockBox{a.x, a.y, b.x - a.x, b.y - a.y};
  fillRect(f.renderer, stockBox, viewCanvas(f.theme));
  // The grid goes between the canvas fill and the outline: the fill would hide it, and the stock
  // edge has to stay visible over it.
  drawGrid2D(f.app);
  strokeRect(f.renderer, stockBox, 1.5, kStockOutline);
  const Vec2 o = f.screen({0, 0});
  fillCircle(f.renderer, o.x, o.y, 4, kOriginMarker);
  drawLineXY(f.renderer, o.x - 10, o.y, o.x + 10, o.y, 1, kOriginMarker);
  drawLineXY(f.renderer, o.x, o.y - 10, o.x, o.y + 10, 1, kOriginMarker);
}

// Over the pictures: a toolpath made from a picture (Photo V-Carve, Laser Picture) lies on it.
void drawMachiningPasses(Frame& f) {
  if (f.app.settings.showToolpaths2D) drawToolpaths2D(f.app);
  if (f.app.settings.showComponents2D) drawComponents2D(f.app);
  drawOtherSideComponents(f.app);
}

void drawBitmaps(Frame& f, const std::vector<DocObjectPtr>& objects) {
  const UiRect& r = f.view.rect;
  // Pictures fade to 30 % while the trace form is open with its dim option set, which lets the
  // green preview paths stand out.
  const bool dim = f.app.dock.activeFeature == fkTraceBitmap && f.app.traceImage.dimImage;
  for (const DocObjectPtr& object : objects) {
    if (!object || object->kind != okBitmap || !object->bitmap) continue;
    if (!objectShown2D(*f.app.doc, *object, false)) continue;
    const Rect box = bitmapRect(*object);
    const Vec2 a = f.screen({box.minX, box.maxY}), b = f.screen({box.maxX, box.minY});
    const UiRect rect{a.x, a.y, b.x - a.x, b.y - a.y};
    // Pictures wholly outside the view are skipped before their texture is requested.
    if (rect.x > r.x + r.w || rect.y > r.y + r.h || rect.x + rect.w < r.x || rect.y + rect.h < r.y)
      continue;
    const GpuTexture texture = bitmapTexture(f.app, *object->bitmap);
    if (texture) drawTexture(f.renderer, texture, rect, rgba(1, 1, 1, dim ? 0.3 : 1), 0, 0, 1, 1);
    // Drawn even when there is no texture, so a selected picture can still be located.
    if (object->selected) strokeRect(f.renderer, rect, 1.5, kSelection);
  }
}

void drawOtherSide(Frame& f, const std::vector<DocObjectPtr>& objects) {
  const Document& doc = *f.app.doc;
  if (!doc.job.doubleSided) return;
  // Objects of the other side are stored in that side's own coordinates; the flip brings them to
  // where they lie as seen from this one.
  const Affine2 flip = flipSideTransform(doc.job);
  const Color colour = withAlpha(f.theme.textColor, 0.22);
  for (const DocObjectPtr& object : objects) {
    if (!object || !objectShown2D(doc, *object, true)) continue;
    // Counts the paths within this object, so that each path's key carries its own index; the
    // key's last argument is true for the other side and false in drawObjects.
    std::size_t i = 0;
    forEachObjectPath(*object, [&](const Path& path) {
      drawViewPath(f.app, transformPath(path, flip), 1, colour, true,
                   outlineKey(*object, i++, true));
    });
  }
}

void hatchAvoidAreas(Frame& f, const DocObject& object, const std::vector<Path>& paths,
                     const std::vector<bool>& avoid) {
  std::vector<Polyline> rings;
  const double z = f.view.zoom;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // Open paths bound no area, so they get no hatching even when flagged.
    if (!avoid[i] || !paths[i].closed) continue;
    Polyline flat = flattenPath(paths[i], std::max(0.3 / z, 0.002));
    if (flat.size() > 2) rings.push_back(std::move(flat));
  }
  if (rings.empty()) return;
  const UiRect& r = f.view.rect;
  // The view's bottom left and top right corners in world units, which give the hatch bounds in
  // min, max order.
  const Vec2 a = screenToWorld2D(f.view, {r.x, r.y + r.h});
  const Vec2 b = screenToWorld2D(f.view, {r.x + r.w, r.y});
  const double spacing = z <= 1e-9 ? 8e9 : 8 / z;
  const Color c = withAlpha(object.selected ? kSelection : kAvoid, 0.55);
  for (const LineSegment& s :
       hatchLines(rings, spacing, std::numbers::pi / 4, {0, 0}, Rect{a.x, a.y, b.x, b.y}, 4000))
    drawLine(f.renderer, f.screen(s.a), f.screen(s.b), 1, c);
}

// The 6 px square on the first point of an open path.
void drawOpenStart(Frame& f, const Path& path, Color colour) {
  if (path.closed || path.verts.empty()) return;
  const Vec2 p = f.screen(path.verts.front().p);
  strokeRect(f.renderer, {p.x - 3, p.y - 3, 6, 6}, 1, colour);
}

// An object with avoid areas: its avoid paths hatched and dashed, the others as usual.
void drawAvoidObject(Frame& f, const DocObject& object, Color colour) {
  const bool selected = object.selected;
  const std::vector<Path> paths = objectPaths(object);
  std::vector<bool> avoid = pathAvoidFlags(object, false);
  // Pads the flags with false to one per path, since both loops index them by path number.
  avoid.resize(paths.size(), false);
  // Hatching goes first so that the outlines are drawn over it.
  hatchAvoidAreas(f, object, paths, avoid);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::uint64_t key = outlineKey(object, i, false);
    // A selected avoid path is drawn at width 2 against 1.6 for its selected neighbours, because
    // both are dashed in the same colour.
    if (avoid[i])
      drawViewPath(f.app, paths[i], selected ? 2 : 1.6, selected ? kSelection : kAvoid, true, key);
    else if (selected)
      drawViewPath(f.app, paths[i], 1.6, kSelection, true, key);
    else
      drawViewPath(f.app, paths[i], 1.2, colour, false, key);
    drawOpenStart(f, paths[i], selected ? kSelection : colour);
  }
}

void drawObjects(Frame& f, const std::vector<DocObjectPtr>& objects) {
  const Document& doc = *f.app.doc;
  // Plain outlines come from the kept picture; selected objects and avoid areas draw over it.
  const bool kept = drawOutlinePicture(f.app);
  for (const DocObjectPtr& object : objects) {
    if (!object || object->kind == okBitmap || !objectShown2D(doc, *object, false)) continue;
    // Skips what the kept picture already shows. When the picture was not drawn, kept is false and
    // each visible object goes through the code below.
    if (kept && outlineInPicture(*object)) continue;
    const Color colour = objectOutlineColour(f.app, *object);
    if (hasAvoid(*object)) {
      drawAvoidObject(f, *object, colour);
      continue;
    }
    const bool selected = object->selected;
    // Restarts for each object and advances once per path, as the outline key needs the path's
    // index within its object.
    std::size_t i = 0;
    forEachObjectPath(*object, [&](const Path& path) {
      const std::uint64_t key = outlineKey(*object, i++, false);
      if (selected)
        drawViewPath(f.app, path, 1.6, kSelection, true, key);
      else
        drawViewPath(f.app, path, 1.2, colour, false, key);
      drawOpenStart(f, path, selected ? kSelection : colour);
    });
  }
}

// The control points of the Bezier segment that vertex i starts: a thin accent line from each
// end to its control point and a disc on it; the far end's line only when it has a next vertex.
void drawBezierHandles(Frame& f, const Path& path, std::size_t i, bool farEnd) {
  const Vertex& v = path.verts[i];
  if (v.kind != skBezier) return;
  const Color line = withAlpha(f.theme.accentColor, 0.6);
  const Vec2 p = f.screen(v.p), c1 = f.screen(v.c1), c2 = f.screen(v.c2);
  drawLine(f.renderer, p, c1, 1, line);
  fillCircle(f.renderer, c1.x, c1.y, 3, f.theme.accentColor);
  if (!farEnd) return;
  // The modulo joins the last vertex of a closed path to its first. For the last vertex of an open
  // path it would do the same wrongly, which is why callers pass farEnd as false or skip that
  // vertex.
  const Vec2 next = f.screen(path.verts[(i + 1) % path.verts.size()].p);
  drawLine(f.renderer, next, c2, 1, line);
  fillCircle(f.renderer, c2.x, c2.y, 3, f.theme.accentColor);
}

void drawNodeEditing(Frame& f, const std::vector<DocObjectPtr>& objects) {
  if (f.app.view.drawTool != dtNodeEdit) return;
  const NodeEditState& nodes = f.app.interactiveTools.nodeEdit;
  const ViewMapping mapping = newViewMapping(projectView2D(f.view), 1);
  for (const DocObjectPtr& object : objects) {
    if (!object || !object->selected || object->kind != okPath) continue;
    if (!objectShown2D(*f.app.doc, *object, false)) continue;
    const Path& path = object->path;
    for (std::size_t i = 0; i < path.verts.size(); ++i) {
      // Both the object and the index must match, since several selected paths can show their
      // nodes at once and each has a node 0.
      const bool picked =
          object->id == nodes.nodeEditObjectId && static_cast<std::int64_t>(i) == nodes.pickedNode;
      // The last vertex of an open path starts no segment, so it has no control points to show.
      if (path.closed || i + 1 < path.verts.size()) drawBezierHandles(f, path, i, true);
      squareAt(f.renderer, f.screen(path.verts[i].p), 7, picked ? f.theme.accentColor : kWhite,
               kBlack);
    }
    drawPathStartMarker(f.renderer, path, mapping);
  }
}

void drawSelectionBox(Frame& f) {
  if (f.app.view.drawTool != dtSelect || !anySelected(*f.app.doc)) return;
  const Rect box = selectionHandleBox(f.app, false);
  // Turns away an inverted box as well as one with NaN bounds, since comparisons with NaN are
  // false.
  if (!(box.maxX >= box.minX && box.maxY >= box.minY)) return;
  const Vec2 a = f.screen({box.minX, box.maxY}), b = f.screen({box.maxX, box.minY});
  strokeRect(f.renderer, {a.x, a.y, b.x - a.x, b.y - a.y}, 1, withAlpha(f.theme.accentColor, 0.7));
  // These points are already in screen pixels, unlike the box above, so they do not go through
  // Frame::screen.
  for (const HandlePoint& h : selectionHandlePoints(f.app)) {
    // Ids up to 7 get the square handles, higher ones the rotate handle.
    if (h.id > 7)
      drawRotateHandle(f.renderer, h.point);
    else
      squareAt(f.renderer, h.point, 7, kWhite, kHandleOutline);
  }
}

// The Bezier tool's path with a line on to the pointer, its nodes and their handles.
void drawPenPath(Frame& f) {
  AppState& app = f.app;
  const Path& pen = app.drawTools.bezierPath;
  if (app.view.drawTool != dtBezier || pen.verts.empty()) return;
  // A copy takes the trial segment to the pointer, so the tool's own path gains a vertex through a
  // click and not through drawing.
  Path shown = pen;
  // No trial segment while a handle is being pulled, or when the pointer is outside the view.
  if (f.over && !app.drawTools.bezierPulling) {
    const Vec2 world = app.pointer.mouseWorld;
    // The snap reach is 8 px turned into world units, so 2 units at zoom 4. The snapped point then
    // goes through the drawing constraint, which also takes the Shift state.
    const SnapResult s = snapPoint(app, world, 8 / f.view.zoom, true);
    lineTo(shown, constrainDrawPoint(app, world, s.point, s.snapped, shiftHeld(f.ui)));
  }
  if (shown.verts.size() >= 2) drawViewPath(app, shown, 1.5, f.theme.accentColor, false, 0);
  for (std::size_t i = 0; i < pen.verts.size(); ++i) {
    // The last node has no following one yet, so the far end's line is left out for it.
    drawBezierHandles(f, pen, i, i + 1 < pen.verts.size());
    squareAt(f.renderer, f.screen(pen.verts[i].p), 7, kWhite, kBlack);
  }
}

// The freehand stroke: the sampled points faintly, the fitted path so far with its vertices,
// and a ring at the start when letting go here would close the shape.
void drawFreehandStroke(Frame& f) {
  AppState& app = f.app;
  const FreehandStroke& stroke = app.interactiveTools.freehand;
  if (app.view.drawTool != dtFreehand || !strokeStarted(stroke)) return;
  if (stroke.points.size() >= 2) {
    std::vector<Vec2> screen;
    screen.reserve(stroke.points.size());
    for (Vec2 p : stroke.points) screen.push_back(f.screen(p));
    drawPolyline(f.renderer, screen.data(), screen.size(), 1, withAlpha(f.theme.dimTextColor, 0.45),
                 false);
  }
  // Built again from the stroke each frame; with fewer than two vertices there is nothing to draw
  // yet.
  const Path fitted = strokePath(stroke);
  if (fitted.verts.size() >= 2) {
    drawViewPath(app, fitted, 1.5, f.theme.accentColor, false, 0);
    for (const Vertex& v : fitted.verts) {
      const Vec2 p = f.screen(v.p);
      fillRect(f.renderer, {p.x - 2.5, p.y - 2.5, 5, 5}, f.theme.accentColor);
    }
  }
  if (app.drawTools.freehandSettings.closeShape && !stroke.points.empty() &&
      strokeWouldClose(stroke, app.pointer.mouseWorld)) {
    const Vec2 start = f.screen(stroke.points.front());
    strokeCircle(f.renderer, start.x, start.y, 10, 1.5, f.theme.accentColor);
  }
}

void drawToolOverlays(Frame& f) {
  AppState& app = f.app;
  ViewMapping mapping = newViewMapping(projectView2D(f.view), f.view.zoom);
  mapping.pointerWorld = app.pointer.mouseWorld;
  mapping.pointerInView = true;
  drawFormMarkers(app, f.renderer, mapping);
  // A second mapping without the pointer fields set above; the fade and tilt markers receive the
  // hover state as a separate argument.
  ViewMapping plain = newViewMapping(projectView2D(f.view), f.view.zoom);
  drawFadeTiltMarkers(app, f.renderer, plain, f.over);
  const View2DDrag drag = drag2D(app);
  if (drag == dsMoveVectors || drag == dsMoveNode || drag == dsMoveComponents)
    drawConstraintGuide(app, f.renderer);
  if (drag == dsBoxSelect) {
    const Vec2 p = app.pointer.dragPressPoint, m = f.ui.mouse;
    // The minimum and the absolute difference give a box with positive sides whichever way the
    // pointer was dragged.
    const UiRect box{std::min(p.x, m.x), std::min(p.y, m.y), std::abs(m.x - p.x),
                     std::abs(m.y - p.y)};
    // The direction of the drag selects the look. Pressed at x 300 and now at 200, the box starts
    // at 200, is 100 wide and is dashed green; dragged to the right it is solid in the accent
    // colour.
    if (m.x < p.x) {
      fillRect(f.renderer, box, withAlpha(kGreen, 0.08));
      const Vec2 c0{box.x, box.y}, c1{box.x + box.w, box.y}, c2{box.x + box.w, box.y + box.h},
          c3{box.x, box.y + box.h};
      drawDashedScreenLine(c0, c1, f.renderer, kGreen);
      drawDashedScreenLine(c1, c2, f.renderer, kGreen);
      drawDashedScreenLine(c2, c3, f.renderer, kGreen);
      drawDashedScreenLine(c3, c0, f.renderer, kGreen);
    } else {
      fillRect(f.renderer, box, withAlpha(f.theme.accentColor, 0.08));
      strokeRect(f.renderer, box, 1, f.theme.accentColor);
    }
  }
  if (drag == dsRotateVectors || drag == dsTabHandle || drag == dsRotateComponents)
    drawAngleReadout(app, f.renderer);
  if (isDrawingTool(app.view.drawTool)) drawConstraintGuide(app, f.renderer);
  // This and the freehand call test the active tool themselves, so they can be called every frame.
  drawPenPath(f);
  drawFreehandStroke(f);
  const Path& shape = app.drawTools.shapePreview;
  // The Bezier and freehand tools are excluded because their paths were drawn just above.
  if (drag == dsToolDrag && app.view.drawTool != dtBezier && app.view.drawTool != dtFreehand &&
      shape.verts.size() >= 2)
    drawViewPath(app, shape, 1.5, f.theme.accentColor, false, 0);
  const std::vector<Vec2>& points = app.hover.drawPoints;
  if (!points.empty()) {
    std::vector<Vec2> screen;
    for (Vec2 p : points) screen.push_back(f.screen(p));
    // A single point gets its disc but no line.
    if (screen.size() >= 2)
      drawPolyline(f.renderer, screen.data(), screen.size(), 1.5, f.theme.accentColor, false);
    for (Vec2 p : screen) fillCircle(f.renderer, p.x, p.y, 3, f.theme.accentColor);
  }
  // The corner or section under a still pointer, before the click acts on it; the mode's keys.
  const DrawTool tool = app.view.drawTool;
  if (tool == dtFillet && f.over && drag == dsNone) {
    // The hover has to be refreshed before the preview that follows. Its 10 px reach is divided by
    // the zoom, and it is left alone during a drag.
    updateCornerHover(app, app.pointer.mouseWorld, 10 / f.view.zoom);
    drawCornerPreview(app, f.renderer, mapping, f.ui.mouse);
  }
  if (tool == dtSmartCut && f.over && drag == dsNone) {
    // Updates the hovered section that is read on the next line; in the other order the marking
    // would lag a frame behind the pointer.
    updateSmartCutHover(app, app.pointer.mouseWorld, 6 / f.view.zoom);
    const Path& doomed = app.interactiveTools.smartCut.smartCutHoverSection;
    if (doomed.verts.size() >= 2) drawViewPath(app, doomed, 2, kDoomed, false, 0);
  }
  if (tool == dtNodeEdit) drawNodeHints(app, f.renderer, f.view.rect);
}

void drawTextCaret(Frame& f) {
  const CaretGeometry caret = textCaretGeometry(f.app);
  const Color fill = withAlpha(f.theme.accentColor, 0.3);
  for (const auto& q : caret.selection) {
    // The two triangles share the edge from corner 1 to corner 2, so the quad's corners come in
    // zigzag order, not around its outline.
    fillTriangle(f.renderer, f.screen(q[0]), f.screen(q[1]), f.screen(q[2]), fill);
    fillTriangle(f.renderer, f.screen(q[1]), f.screen(q[3]), f.screen(q[2]), fill);
  }
  const bool owner = f.ui.focusId == kTextEditorFocusId;
  // With the focus in the text editor the caret blinks, half a second shown and half hidden: time
  // 0.3 gives 0 and draws it, 0.7 gives 1 and returns. Without that focus it stays steady. The
  // selection is filled before this point, so it does not blink.
  if (owner && static_cast<std::int64_t>(std::floor(2 * f.ui.time)) % 2 != 0) return;
  for (const auto& s : caret.caret)
    drawLine(f.renderer, f.screen(s[0]), f.screen(s[1]), 1.5, f.theme.textColor);
}

// Sets the two flags chooseCursor reads; they keep their false defaults for tools other than text
// or when the pointer is outside.
void findTextUnderPointer(Frame& f) {
  if (f.app.view.drawTool != dtText || !f.over) return;
  const double z = f.view.zoom;
  f.textUnderPointer = textHitAt(f.app, f.app.pointer.mouseWorld, 6 / z).object != nullptr;
  const CurveGrabberOnScreen grabber =
      textCurveGrabberOnScreen(f.app, newViewMapping(projectView2D(f.view), z));
  const Vec2 d = f.ui.mouse - grabber.knob;
  // A running drag keeps the grabber hot even if the pointer gets ahead of the knob. Otherwise the
  // grabber must exist and lie within one handle size of the pointer.
  f.grabberHot = drag2D(f.app) == dsTextOnCurve ||
                 (grabber.found && std::hypot(d.x, d.y) <= handleSize(f.app));
}

void chooseCursor(Frame& f) {
  const DrawTool tool = f.app.view.drawTool;
  // Outside this range of tools, for the pan tool, or away from the view, the cursor set elsewhere
  // is left as it is. This relies on the order of the tool enumeration.
  if (!f.over || !(tool >= dtRectangle && tool <= dtFillet) || tool == dtPan) return;
  // The grabber takes precedence over the text, as the two can overlap.
  f.ui.cursor = f.grabberHot ? curSizeAll : f.textUnderPointer ? curIBeam : curCrosshair;
}

// Pops the view's clip and keeps the frame time, however the frame ends.
class FrameGuard {
 public:
  FrameGuard(AppState& app, Renderer2D& renderer)
      : app_(app), renderer_(renderer), start_(std::chrono::steady_clock::now()) {
    pushClip(renderer_, app_.view.view2D.rect);
  }
  // May be called more than once: the flag makes sure the clip pushed by the constructor is popped
  // a single time, by drawView2D or else by the destructor.
  void popClipNow() {
    if (clipped_) popClip(renderer_);
    clipped_ = false;
  }
  ~FrameGuard() {
    popClipNow();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_)
            .count();
    double& average = app_.view.drawTime2D;
    // A moving average in milliseconds that takes a tenth of each new frame: 5 followed by a frame
    // of 15 gives 6. The first frame is taken whole. Input handling counts too, as the guard lives
    // until drawView2D returns.
    average = average <= 0 ? ms : 0.1 * ms + 0.9 * average;
  }
  // A copy would pop the clip a second time, so copying is ruled out.
  FrameGuard(const FrameGuard&) = delete;
  FrameGuard& operator=(const FrameGuard&) = delete;

 private:
  AppState& app_;
  Renderer2D& renderer_;
  std::chrono::steady_clock::time_point start_;
  bool clipped_ = true;
};

}  // namespace

// A seam tests set, not application state.
std::function<void()>& view2DDocumentQueryHook() {
  static std::function<void()> hook;
  return hook;
}

Color layerDrawColour(const AppState& app, float r, float g, float b) {
  // Nearly black layers would vanish on a dark canvas, so they turn light grey there. All three
  // channels must be below 0.2: (0.1, 0.1, 0.1) changes, (0.1, 0.1, 0.5) keeps its blue.
  if (app.settings.darkTheme && r < 0.2f && g < 0.2f && b < 0.2f) return hexColor(0xDDDDDD, 1);
  return rgba(r, g, b, 1);
}

void drawView2D(AppState& app) {
  // Must come before the guard, whose constructor already uses the renderer.
  if (!app.ui || !app.ui->renderer || !app.doc) return;
  UiContext& ui = *app.ui;
  FrameGuard guard(app, *ui.renderer);
  Frame f{app, ui, *ui.renderer, ui.theme, app.view.view2D};
  f.over = hovering(ui, f.view.rect);

  drawBackground(f);
  if (const auto& hook = view2DDocumentQueryHook()) hook();
  // The list itself is copied, so the helpers below all walk the same objects in the same order.
  const std::vector<DocObjectPtr> objects = app.doc->objects;
  // Pictures lie at the bottom of the design, under the toolpaths, components and vectors.
  pruneBitmapTextures(app);
  drawBitmaps(f, objects);
  drawMachiningPasses(f);
  // Form previews lie over the pictures and toolpaths but under the vectors drawn next.
  if (app.dock.activeFeature == fkTraceBitmap)
    for (const Path& path : app.traceImage.previewPaths)
      drawViewPath(app, path, 1.6, kGreen, false, 0);
  if (app.dock.activeFeature == fkSmoothVectors)
    for (const Path& path : app.curveFit.previewPaths)
      drawViewPath(app, path, 1.6, kGreen, false, 0);
  drawOtherSide(f, objects);
  drawObjects(f, objects);
  drawNodeEditing(f, objects);
  drawSelectionBox(f);
  drawToolOverlays(f);
  drawTextCaret(f);
  findTextUnderPointer(f);

  drawGuideLines(app);
  if (app.settings.showRulers) drawRulers(app);
  drawGuideDragLabel(app);
  // Popped here and not at return, so the input handlers run without the view's clip.
  guard.popClipNow();

  handleGuideLineInput(app);
  handleView2DInput(app);
  // Comes after the input handlers, so for the drawing tools its choice of cursor is the one that
  // stays.
  chooseCursor(f);
}

void initView2DModule() {}

}  // namespace torlen
