/*
 * Works out where the 3D view's grab handles fall on screen and draws them, together with the
 * outlines they belong to. A box in model space is taken from the selected relief components or
 * the selected objects, its handle points are projected through the orbit camera, and the drawing
 * functions paint the resulting lists. Component handles are left relative to the view, so their
 * drawer adds the view's origin, while object handles already contain it. Object handles are
 * withheld whenever component handles show in the 3D view, so the two sets don't overlap.
 */
#include "views/view3d/handles.h"

#include <algorithm>
#include <array>

#include "commands/components/components.h"
#include "commands/edit/edit.h"
#include "commands/objects.h"
#include "commands/tools/components/handle_drags.h"
#include "commands/tools/overlay/overlay.h"
#include "commands/tools/pick/pick.h"
#include "document/object_query.h"
#include "document/selection.h"
#include "document/stock.h"
#include "simulation/scene/renderer.h"
#include "state/app_state.h"
#include "ui/core/context.h"
#include "ui/render/primitives.h"
#include "views/view2d/passes.h"
#include "views/view3d/mapping.h"

namespace torlen {

namespace {

const Color kDarkGrey = hexColor(0x202020, 1);
constexpr double kPinOffset = 24;  // px between a pin and its point
// Screen pixels; divided by the pixels per mm at the box before the corners are moved out.
constexpr double kRotateMargin = 16;

// True for the drags that reshape components from this view; during them the box must come from
// the drag and not from the selection.
bool reshapeDragRuns3D(const AppState& app) {
  const std::uint8_t drag = viewDragOf(app.pointer, dv3D);
  return drag == dkScaleComponents || drag == dkComponentHeight || drag == dkComponentBase ||
         drag == dkRotateComponents;
}

struct Box3D {
  bool valid = false;
  Rect r;
  double bottom = 0, top = 0;  // with the shifts added
};

// The box that both the outline and the handles are built on, so they stay together during a drag.
// With nothing to enclose it returns early with valid false, before the shifts are added.
Box3D componentBox3D(AppState& app) {
  Box3D b;
  if (reshapeDragRuns3D(app)) {
    const DraggedBox d = draggedComponentsBox(app);
    if (!d.valid) return b;
    b = {true, d.rect, d.zBottom, d.zTop};
  } else {
    const ComponentBox c = selectedComponentsBox(app);
    if (!c.valid) return b;
    b = {true, {c.minX, c.minY, c.maxX, c.maxY}, c.zMin, c.zMax};
    // While component handles show, the box also takes in the selected objects' bounds. Only the
    // plan rectangle grows; the heights remain those of the components.
    if (showComponentHandles(app, true) && app.doc) {
      const Rect v = selectionBounds(*app.doc);
      if (!isEmpty(v)) b.r = unionRects(b.r, v);
    }
  }
  // The two offsets travel in a Vec2: x moves the bottom and y moves the top.
  const Vec2 shift = selectedZRangeOffsets(app);
  b.bottom += shift.x;
  b.top += shift.y;
  return b;
}

Vec3 atZ(Vec2 p, double z) { return {p.x, p.y, z}; }

}  // namespace

void drawCameraSegment(Renderer2D& r, const OrbitCamera& camera, Vec2 offset, Vec3 a, Vec3 b,
                       double width, Color colour) {
  // The offset is added after projection, turning the camera's view-relative pixels into window
  // pixels.
  const ScreenSegment s = projectSegment(camera, a, b);
  if (s.visible) drawLine(r, s.first + offset, s.second + offset, width, colour);
}

void drawCameraPolyline(Renderer2D& r, const OrbitCamera& camera, Vec2 offset, const Vec3* points,
                        std::size_t n, double width, Color colour, bool closed) {
  // Besides having nothing to draw, zero points would make the unsigned n - 1 wrap round to a huge
  // count.
  if (n < 2) return;
  // A closed line has one segment more: with 4 points, i = 3 joins point 3 back to point 0 through
  // the modulo.
  const std::size_t last = closed ? n : n - 1;
  for (std::size_t i = 0; i < last; ++i)
    drawCameraSegment(r, camera, offset, points[i], points[(i + 1) % n], width, colour);
}

// Indices name the handles: 0 to 7 lie round the box, 8 is the height pin, 9 the base pin, 10 to
// 13 rotate. Points not in front of the near plane are left out, so identify a handle by its index
// and not by its place in the list.
std::vector<ComponentHandle> componentHandles3D(AppState& app) {
  std::vector<ComponentHandle> out;
  if (!app.relief || app.relief->components.empty() || !app.renderer3d) return out;
  const Box3D box = componentBox3D(app);
  if (!box.valid) return out;
  const OrbitCamera& camera = app.renderer3d->camera;
  const double zT = box.top;
  // The nudge is in pixels and applied after projection, so a pin keeps its distance at every
  // zoom. The last argument is the model point the pin's stem is drawn to.
  const auto add = [&](Vec3 p, std::int64_t index, Vec2 nudge, Vec3 point) {
    if (inFrontOfNear(camera, p)) out.push_back({projectToScreen(camera, p) + nudge, index, point});
  };
  const std::array<Vec2, 8> points = boxHandlePoints(box.r);
  for (std::size_t i = 0; i < 8; ++i)
    add(atZ(points[i], zT), static_cast<std::int64_t>(i), {0, 0}, atZ(points[i], zT));
  const Vec2 c{(box.r.minX + box.r.maxX) / 2, (box.r.minY + box.r.maxY) / 2};
  // Screen y grows downwards, so the negative nudge puts the height pin above the box and the
  // positive one below hangs the base pin under its point.
  add(atZ(c, zT), 8, {0, -kPinOffset}, atZ(c, zT));
  const ComponentDrag& drag = app.componentDrag;
  const Vec2 shift = selectedZRangeOffsets(app);
  if (viewDragOf(app.pointer, dv3D) == dkComponentBase && !drag.items.empty()) {
    // The pin follows the pointer from where the base stood at the press.
    const Vec2 c0{(drag.box.minX + drag.box.maxX) / 2, (drag.box.minY + drag.box.maxY) / 2};
    const double h0 = drag.items.front().baseHeight;
    const Vec3 anchor = atZ(c0, h0 + drag.zMin + shift.x);
    // The drag's height change becomes pixels: with baseDelta 2 mm at 10 px per mm, up is 20 and
    // the nudge 24 - 20 = 4, so the pin sits 20 px higher than at the press. Only the stem's end
    // uses the current box.
    const double up = drag.baseDelta * pixelsPerMmAt3D(camera, atZ(c0, drag.zMin + shift.x));
    add(anchor, 9, {0, kPinOffset - up}, atZ(c, box.bottom + drag.baseReadout));
  } else {
    const Vec3 base = atZ(c, box.bottom + largestSelectedBase(app));
    add(base, 9, {0, kPinOffset}, base);
  }
  // One scale, taken at the centre of the top, serves all four corners: at 4 px per mm the 16 px
  // margin becomes 4 mm.
  const double s = pixelsPerMmAt3D(camera, atZ(c, zT));
  const std::array<Vec2, 4> corners = grownBoxCorners(box.r, kRotateMargin / s);
  for (std::size_t j = 0; j < 4; ++j)
    add(atZ(corners[j], zT), static_cast<std::int64_t>(10 + j), {0, 0}, atZ(corners[j], zT));
  return out;
}

// Indices 0 to 7 lie round the box and 8 to 11 rotate, unlike the component list, where rotation
// starts at 10. All of them lie at the height of the stock's top.
std::vector<ObjectHandle> objectHandles3D(AppState& app) {
  std::vector<ObjectHandle> out;
  if (!app.doc || !app.renderer3d || !anySelected(*app.doc) || app.view.drawTool != dtSelect ||
      showComponentHandles(app, true))
    return out;
  const Rect r = selectionBounds(*app.doc);
  if (isEmpty(r)) return out;
  const OrbitCamera& camera = app.renderer3d->camera;
  const double z = stockTopZ(app.doc->job);
  // Added here, so callers must not add the view's origin again.
  const Vec2 origin{app.view3D.view3DRect.x, app.view3D.view3DRect.y};
  const auto add = [&](Vec2 p, std::int64_t index) {
    const Vec3 q = atZ(p, z);
    if (inFrontOfNear(camera, q)) out.push_back({projectToScreen(camera, q) + origin, index});
  };
  const std::array<Vec2, 8> points = boxHandlePoints(r);
  for (std::size_t i = 0; i < 8; ++i) add(points[i], static_cast<std::int64_t>(i));
  const double s = pixelsPerMmAt3D(camera, atZ({(r.minX + r.maxX) / 2, (r.minY + r.maxY) / 2}, z));
  const std::array<Vec2, 4> corners = grownBoxCorners(r, kRotateMargin / s);
  for (std::size_t j = 0; j < 4; ++j) add(corners[j], static_cast<std::int64_t>(8 + j));
  return out;
}

void drawComponentBox3D(AppState& app, const UiRect& view) {
  if (!app.renderer3d || !app.ui || !app.ui->renderer) return;
  const Box3D box = componentBox3D(app);
  if (!box.valid || !app.relief || app.relief->components.empty()) return;
  Renderer2D& r = *app.ui->renderer;
  UiContext& ui = *app.ui;
  const OrbitCamera& camera = app.renderer3d->camera;
  const Vec2 origin{view.x, view.y};
  const Color accent = app.ui->theme.accentColor;
  // Listed in order round the rectangle; another order would make the closed rings cross
  // themselves.
  const std::array<Vec2, 4> corners = {Vec2{box.r.minX, box.r.minY}, Vec2{box.r.maxX, box.r.minY},
                                       Vec2{box.r.maxX, box.r.maxY}, Vec2{box.r.minX, box.r.maxY}};
  for (const double z : {box.bottom, box.top}) {
    std::array<Vec3, 4> ring;
    for (std::size_t i = 0; i < 4; ++i) ring[i] = atZ(corners[i], z);
    drawCameraPolyline(r, camera, origin, ring.data(), 4, 1, accent, true);
  }
  for (const Vec2& c : corners)
    drawCameraSegment(r, camera, origin, atZ(c, box.bottom), atZ(c, box.top), 1, accent);
  // Affects only the wording of the pins' tooltips.
  const bool twin = hasLinkedTwin(app, selectedComponentIds(app));
  for (const ComponentHandle& h : componentHandles3D(app)) {
    const Vec2 g = h.screen + origin;
    if (h.index >= 10) {
      drawRotateHandle(r, g);
    } else if (h.index <= 7) {
      const UiRect square{g.x - 4, g.y - 4, 8, 8};
      fillRect(r, square, whiteColor);
      strokeRect(r, square, 1, kDarkGrey);
    } else {
      const Color pin = h.index == 8 ? accent : rgba(224 / 255.0, 138 / 255.0, 30 / 255.0, 1);
      drawLine(r, projectToScreen(camera, h.point) + origin, g, 1, pin);
      fillCircle(r, g.x, g.y, 5, pin);
      strokeCircle(r, g.x, g.y, 5, 1, kDarkGrey);
      // Any view drag suppresses the tooltips; the pin itself is already drawn by then.
      if (app.pointer.viewDrag != 0) continue;
      const char* tip = h.index == 8
                            ? (twin ? "Height: drag for both sides; Shift-drag for this side only"
                                    : "Height: drag to resize")
                            : (twin ? "Base: drag for both sides; Shift-drag for this side only"
                                    : "Base: drag to add or remove a base");
      // The hover area is 16 px square, larger than the circle of radius 5.
      tooltipRegion(ui, tip, {g.x - 8, g.y - 8, 16, 16});
    }
  }
}

// Node editing draws the selected paths' nodes and control points and returns; otherwise the
// selection's box and handles are drawn, under the same conditions as objectHandles3D.
void drawSelectionHandles3D(AppState& app, const UiRect& view) {
  if (!app.doc || !app.renderer3d || !app.ui || !app.ui->renderer) return;
  Renderer2D& r = *app.ui->renderer;
  const Color accent = app.ui->theme.accentColor;
  if (app.view.drawTool == dtNodeEdit) {
    // This mapping is released by destroyViewMapping after the loop, so a return added in between
    // would have to release it too.
    ViewMapping m = stockTopMapping(app, view);
    const NodeEditState& nodes = app.interactiveTools.nodeEdit;
    for (const DocObjectPtr& o : selectedObjects(*app.doc)) {
      if (o->kind != okPath) continue;
      const std::vector<Vertex>& verts = o->path.verts;
      for (std::size_t j = 0; j < verts.size(); ++j) {
        const Vertex& v = verts[j];
        if (isPointVisible(m, v.p)) {
          const Vec2 s = m.project(v.p);
          // Node numbers repeat from path to path, so the object's id must match as well.
          const bool active =
              o->id == nodes.nodeEditObjectId && static_cast<std::int64_t>(j) == nodes.pickedNode;
          const UiRect square{s.x - 3.5, s.y - 3.5, 7, 7};
          fillRect(r, square, active ? accent : whiteColor);
          strokeRect(r, square, 1, rgba(0, 0, 0, 1));
        }
        if (v.kind != skBezier) continue;
        // The segment runs from this vertex to the next, so c1 is tied to this node and c2 to the
        // next one. With 4 vertices, the last one's segment ends at vertex 0.
        const Vec2 next = verts[(j + 1) % verts.size()].p;
        const Color line = withAlpha(accent, 0.6);
        drawMappedLine(r, m, v.p, v.c1, 1, line);
        drawMappedLine(r, m, next, v.c2, 1, line);
        for (const Vec2& c : {v.c1, v.c2})
          if (isPointVisible(m, c)) {
            const Vec2 s = m.project(c);
            fillCircle(r, s.x, s.y, 3, accent);
          }
      }
      drawPathStartMarker(r, o->path, m);
    }
    destroyViewMapping(m);
    return;
  }
  if (!anySelected(*app.doc) || app.view.drawTool != dtSelect || showComponentHandles(app, true))
    return;
  const Rect box = selectionBounds(*app.doc);
  if (isEmpty(box)) return;
  const double z = stockTopZ(app.doc->job);
  const std::array<Vec3, 4> ring = {atZ({box.minX, box.minY}, z), atZ({box.maxX, box.minY}, z),
                                    atZ({box.maxX, box.maxY}, z), atZ({box.minX, box.maxY}, z)};
  // The ring is offset by view, the handles by view3DRect, so both must describe the same origin
  // for the handles to sit on the box.
  drawCameraPolyline(r, app.renderer3d->camera, {view.x, view.y}, ring.data(), 4, 1,
                     withAlpha(accent, 0.7), true);
  for (const ObjectHandle& h : objectHandles3D(app)) {
    if (h.index > 7)
      drawRotateHandle(r, h.screen);
    else
      drawSquareHandle(r, h.screen);
  }
}

}  // namespace torlen
