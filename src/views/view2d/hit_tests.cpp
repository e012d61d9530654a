/*
 * Tells what lies at a pointer given in screen pixels. Handles are compared on screen and the
 * nearest one's id is returned, or -1, while objects and components are looked up at the matching
 * world point. The two yes-or-no queries build on these picks, one adding the modes of the active
 * feature.
 */
#include "views/view2d/hit_tests.h"

#include <cmath>

#include "commands/edit/edit.h"
#include "commands/tools/pick/pick.h"
#include "document/selection.h"
#include "state/app_state.h"
#include "ui/core/context.h"
#include "views/view2d/state.h"

namespace torlen {
namespace {

bool inBox(const Rect& box, Vec2 p) {
  return p.x >= box.minX && p.x <= box.maxX && p.y >= box.minY && p.y <= box.maxY;
}

}  // namespace

// The pointer and the handle points are in screen pixels, box and pointerWorld in world units; the
// box only chooses the reach. Ids must not be negative, since -1 means nothing was found.
std::int64_t pickHandlePoint(const UiContext& ui, Vec2 pointer, std::span<const HandlePoint> points,
                             const Rect& box, Vec2 pointerWorld) {
  // Outside the box the reach is 22 px x the UI scale with a mouse too, so handles just outside
  // the box are easy to grab.
  const double tolerance = inBox(box, pointerWorld) ? pickSize(ui, 9, 10) : pickSize(ui, 22, 22);
  std::int64_t best = -1;
  double bestDistance = 0;
  for (const HandlePoint& h : points) {
    const double d = std::hypot(h.point.x - pointer.x, h.point.y - pointer.y);
    // The negated test skips a NaN distance as well.
    if (!(d <= tolerance)) continue;
    // At equal distance the later point in the list wins.
    if (best < 0 || d <= bestDistance) {
      best = h.id;
      bestDistance = d;
    }
  }
  return best;
}

std::int64_t pickSelectionHandle(AppState& app, Vec2 pointer) {
  if (!app.doc || !anySelected(*app.doc)) return -1;
  const std::vector<HandlePoint> points = selectionHandlePoints(app);
  return pickHandlePoint(*app.ui, pointer, points, selectionHandleBox(app, false),
                         screenToWorld2D(app.view.view2D, pointer));
}

std::int64_t pickComponentHandle(AppState& app, Vec2 pointer) {
  const std::vector<HandlePoint> points = componentHandlePoints(app);
  if (points.empty()) return -1;
  const ComponentBox b = selectedComponentsBox(app);
  const Rect box = b.valid ? Rect{b.minX, b.minY, b.maxX, b.maxY} : Rect{};
  return pickHandlePoint(*app.ui, pointer, points, box, screenToWorld2D(app.view.view2D, pointer));
}

// The marker and pick modes answer true wherever the pointer is, before any handle is tested.
bool pointerOnHandleOrMarker(AppState& app, Vec2 pointer) {
  const FeatureKey tool = app.dock.activeFeature;
  const bool tabs = app.command.editingTabs;
  if (tabs && (tool == fkProfile || tool == fkLaserCut)) return true;
  if (!tabs && app.command.editingLeads && tool == fkProfile) return true;
  if ((tool == fkRope && app.pointer.ropeCrossingPick) ||
      (tool == fkMoulding && app.pointer.mouldingCornerPick))
    return true;
  return pickSelectionHandle(app, pointer) >= 0 || pickComponentHandle(app, pointer) >= 0;
}

bool anythingUnderPointer(AppState& app, Vec2 pointer) {
  const View2D& view = app.view.view2D;
  const Vec2 world = screenToWorld2D(view, pointer);
  // Dividing by the zoom keeps the reach at 6 pixels on screen: at zoom 2 it is 3 world units.
  if (pickObjectAt(app, world, 6 / view.zoom)) return true;
  return app.settings.showComponents2D && componentAt(app, world) != nullptr;
}

}  // namespace torlen
