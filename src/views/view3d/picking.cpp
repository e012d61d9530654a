/*
 * Finds what the 3D pointer is on, mostly by casting it onto the stock-top plane and searching the
 * document around that point; offcuts and components use the depth pick instead. The functions
 * taking x and y expect pixels relative to the view, while the overloads taking a Vec2 pointer get
 * window pixels and convert them with relativeToView. For drawing tools, constrainedPointer builds
 * on pickAtPointer and also keeps the angle guide's shown flag up to date.
 */
#include "views/view3d/picking.h"

#include <cmath>

#include "commands/tools/pick/pick.h"
#include "commands/tools/snap/snap.h"
#include "document/object_query.h"
#include "document/stock.h"
#include "simulation/scene/renderer.h"
#include "simulation/stock/offcut.h"
#include "state/app_state.h"
#include "ui/core/context.h"
#include "views/view3d/camera_nav.h"
#include "views/view3d/mapping.h"
#include "views/view3d/press_targets.h"

namespace torlen {

namespace {

// The borders count as inside.
bool bitmapHolds(const Rect& r, Vec2 p) {
  return r.minX <= p.x && p.x <= r.maxX && r.minY <= p.y && p.y <= r.maxY;
}

Vec2 relativeToView(const AppState& app, Vec2 pointer) {
  const UiRect& view = app.view3D.view3DRect;
  return {pointer.x - view.x, pointer.y - view.y};
}

}  // namespace

PointerSnap pickAtPointer(AppState& app, double x, double y) {
  if (!app.renderer3d || !app.doc) return {};
  const OrbitCamera& camera = app.renderer3d->camera;
  const double z = stockTopZ(app.doc->job);
  const PlanePoint on = pointerOnPlane(camera, x, y, z);
  if (!on.ok) return {};
  PointerSnap r;
  r.ok = true;
  r.pointerPoint = {on.point.x, on.point.y};
  const double s = pixelsPerUnitAt(camera, {r.pointerPoint.x, r.pointerPoint.y, z});
  // The 8 px become work units at this depth: at 4 px per mm the tolerance is 2 mm. A tiny or NaN
  // scale fails the test and gets 8,000,000, which is 8 / 1e-6.
  const double tolerance = s > 1e-6 ? 8 / s : 8000000;
  const SnapResult snap = snapPoint(app, r.pointerPoint, tolerance, false);
  r.snapTarget = snap.point;
  r.snapped = snap.snapped;
  return r;
}

Vec2 constrainedPointer(AppState& app, double x, double y, Vec2 fallback) {
  const PointerSnap r = pickAtPointer(app, x, y);
  if (!r.ok) {
    // Hidden here too, so that a guide from an earlier pointer position does not linger once the
    // pointer leaves the plane.
    app.constraintGuide.shown = false;
    return fallback;
  }
  const bool shift = app.ui && shiftHeld(*app.ui);
  // Measure goes on with or without Shift. Another tool needs both Shift and an anchor, since the
  // angle is measured from that anchor.
  if (app.view.drawTool != dtMeasure && (!shift || !drawingAnchor(app).found)) {
    app.constraintGuide.shown = false;
    return fallback;
  }
  return constrainDrawPoint(app, r.pointerPoint, r.snapTarget, r.snapped, shift);
}

ObjectAtPointer objectAtPointer3D(AppState& app, double x, double y) {
  if (!app.renderer3d || !app.doc) return {};
  const OrbitCamera& camera = app.renderer3d->camera;
  const double z = stockTopZ(app.doc->job);
  const PlanePoint on = pointerOnPlane(camera, x, y, z);
  if (!on.ok) return {};
  ObjectAtPointer r;
  r.point = {on.point.x, on.point.y};
  const double px = app.ui ? pickSize(*app.ui, 6, 14) : 6;
  const DocObjectPtr o = pickObjectAt(app, r.point, px / pixelsPerMmAt3D(camera, on.point));
  // A bitmap is dropped after the pick, with no second search for an object beneath it. The point
  // stays set either way, so callers can use it without an object.
  if (o && o->kind != okBitmap) r.object = o;
  return r;
}

DocObjectPtr bitmapAt3D(AppState& app, Vec2 p) {
  if (!app.settings.showImages3D || !app.doc) return nullptr;
  const Document& doc = *app.doc;
  const ObjectFilter usable(doc, true);
  // Walked from the back because later objects lie on top; the first match is the topmost.
  for (auto it = doc.objects.rbegin(); it != doc.objects.rend(); ++it) {
    const DocObject& o = **it;
    if (o.kind == okBitmap && o.bitmap && usable(o) && bitmapHolds(bitmapRect(o), p)) return *it;
  }
  return nullptr;
}

bool removeOffcutAtPointer(AppState& app, double x, double y) {
  // This copy shares ownership, so the simulation stays alive for the whole call.
  const std::shared_ptr<StockSimObject> sim = app.simulation.stock;
  if (!sim) return false;
  const Pick3D at = depthPick3D(app, x, y);
  if (!at.hit) return false;
  const int result = removeOffcut(*sim, {at.point.x, at.point.y}, 3);
  // Zero means that no piece was affected, and the click is left to others. Any other result takes
  // the click, including 1, where the last piece stays.
  if (result == 0) return false;
  showStatus(app, result == 1 ? "This is the last piece of material: it stays"
                              : "Offcut removed (Reset or preview again to bring it back)");
  app.redrawRequest = true;
  return true;
}

// The press dispatch's picks, pointer in window pixels.

PointerPick3D objectAtPointer3D(AppState& app, Vec2 pointer) {
  const Vec2 at = relativeToView(app, pointer);
  const ObjectAtPointer o = objectAtPointer3D(app, at.x, at.y);
  PointerPick3D pick;
  pick.object = o.object;
  pick.point = o.point;
  // Set even when nothing is hit, so callers must test hit and not the height.
  pick.height = app.doc ? stockTopZ(app.doc->job) : 0;
  pick.hit = o.object != nullptr;
  return pick;
}

PointerPick3D bitmapAtPointer3D(AppState& app, Vec2 pointer) {
  if (!app.renderer3d || !app.doc) return {};
  const Vec2 at = relativeToView(app, pointer);
  const double z = stockTopZ(app.doc->job);
  const PlanePoint on = pointerOnPlane(app.renderer3d->camera, at.x, at.y, z);
  if (!on.ok) return {};
  PointerPick3D pick;
  pick.point = {on.point.x, on.point.y};
  pick.height = z;
  pick.object = bitmapAt3D(app, pick.point);
  pick.hit = pick.object != nullptr;
  return pick;
}

PointerPick3D componentAtPointer(AppState& app, Vec2 pointer) {
  if (!app.renderer3d || !app.doc || !app.relief) return {};
  const Vec2 at = relativeToView(app, pointer);
  const Pick3D depth = depthPick3D(app, at.x, at.y);
  Vec3 p = depth.point;
  // Where the depth pick finds nothing, the stock-top plane supplies the point. The height
  // reported is then the stock top, otherwise the z of the depth pick.
  if (!depth.hit) {
    const PlanePoint on =
        pointerOnPlane(app.renderer3d->camera, at.x, at.y, stockTopZ(app.doc->job));
    if (!on.ok) return {};
    p = on.point;
  }
  const ComponentRef c = componentAt(app, {p.x, p.y});
  // Unlike the object and image picks, a miss here returns an empty pick without its point.
  if (!c) return {};
  PointerPick3D pick;
  pick.componentId = c->id;
  pick.point = {p.x, p.y};
  pick.height = p.z;
  pick.hit = true;
  return pick;
}

bool removeOffcutAtPointer(AppState& app, Vec2 pointer) {
  const Vec2 at = relativeToView(app, pointer);
  return removeOffcutAtPointer(app, at.x, at.y);
}

}  // namespace torlen
