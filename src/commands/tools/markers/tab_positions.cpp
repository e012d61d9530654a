/*
 * Places, moves, deletes and locates tabs on the outlines of closed vectors. A tab is stored as an
 * object id and a fraction of the outline's length, so a point is projected onto the outline to
 * store it and the fraction is multiplied by the length to show it. The active feature decides
 * which of two lists is read and changed, so an index is good only while that feature stays active
 * and no earlier entry is deleted.
 */
#include <cmath>

#include "commands/objects.h"
#include "commands/tools/markers/markers.h"
#include "commands/tools/markers/positions.h"
#include "commands/tools/pick/pick.h"
#include "document/object_query.h"
#include "geometry/polygon/polyline.h"
#include "state/app_state.h"

namespace torlen {

namespace {

bool laserForm(const AppState& app) { return app.dock.activeFeature == fkLaserCut; }

// Any active feature other than laser cutting gets the profile list. The reference lets callers
// edit the form's own list, while tabPositions hands out a copy.
std::vector<TabPosition>& tabList(AppState& app) {
  return laserForm(app) ? app.toolpathForm.laserCut.tabPositions
                        : app.toolpathForm.profile.tabs.positions;
}

}  // namespace

double finiteOrZero(double v) { return std::isfinite(v) ? v : 0; }

// Wraps into 0 up to but not including 1: 1.25 gives 0.25 and -0.25 gives 0.75. A tiny negative
// such as -1e-20 rounds to exactly 1 after the subtraction, which the last line turns into 0.
double fraction(double v) {
  if (!std::isfinite(v)) return 0;
  const double f = v - std::floor(v);
  return f >= 1 || f < 0 ? 0 : f;
}

// Empty when the document or the object is gone; callers take fewer than two points as nothing to
// work on.
Polyline vectorOutline(AppState& app, std::int64_t objectId) {
  if (!app.doc) return {};
  const DocObjectPtr object = objectById(*app.doc, objectId);
  return object ? flattenObjectOutline(*object) : Polyline{};
}

std::optional<double> outlineFraction(const Polyline& outline, Vec2 p) {
  if (outline.size() < 2 || !std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
  const double along = projectOntoPolyline(outline, p, true).first;
  // A point 50 along an outline 200 long gives 0.25. The floor of 1e-9 prevents a division by zero
  // when all the points coincide.
  return fraction(along / std::max(polylineLength(outline, true), 1e-9));
}

std::vector<TabPosition> tabPositions(AppState& app) { return tabList(app); }

TabMarkerPoint tabMarkerPoint(AppState& app, const TabPosition& position) {
  const Polyline outline = vectorOutline(app, position.id);
  if (outline.size() < 2) return {};
  const double t = finiteOrZero(position.t);
  return {true, pointOnPolylineAt(outline, t * polylineLength(outline, true), true)};
}

ClosedVectorHit nearestClosedVector(AppState& app, Vec2 point, double radius) {
  ClosedVectorHit best;
  if (!std::isfinite(point.x) || !std::isfinite(point.y)) return best;
  double bestDistance = radius;
  for (const DocObjectPtr& object : selectedClosedObjects(app)) {
    const Polyline outline = flattenObjectOutline(*object);
    if (outline.size() < 2) continue;
    const auto [along, d] = projectOntoPolyline(outline, point, true);
    // The first hit may lie exactly at the radius, but a later one must be strictly nearer, so the
    // first of equals wins: with radius 5 and distances 5, 5 and 4, the first is taken, the second
    // skipped and the third wins. An objectId of 0 means nothing found yet.
    if (!(d <= bestDistance) || (best.objectId != 0 && !(d < bestDistance))) continue;
    bestDistance = d;
    best.objectId = object->id;
    best.t = fraction(along / std::max(polylineLength(outline, true), 1e-9));
    best.point = pointOnPolylineAt(outline, along, true);
  }
  return best;
}

std::int64_t addTabPosition(AppState& app, Vec2 point, double radius) {
  const ClosedVectorHit hit = nearestClosedVector(app, point, radius);
  if (hit.objectId == 0) return -1;
  // The manual flag is set only once a vector was hit, so a miss leaves the form as it was.
  if (laserForm(app))
    app.toolpathForm.laserCut.manualTabs = true;
  else
    app.toolpathForm.profile.tabs.manual = true;
  std::vector<TabPosition>& list = tabList(app);
  list.push_back({hit.objectId, hit.t});
  app.redrawRequest = true;
  return static_cast<std::int64_t>(list.size()) - 1;
}

void deleteTabPosition(AppState& app, std::int64_t index) {
  std::vector<TabPosition>& list = tabList(app);
  if (index < 0 || index >= static_cast<std::int64_t>(list.size())) return;
  list.erase(list.begin() + index);
  app.redrawRequest = true;
}

void dragTabPosition(AppState& app, std::int64_t index, Vec2 point) {
  std::vector<TabPosition>& list = tabList(app);
  if (index < 0 || index >= static_cast<std::int64_t>(list.size())) return;
  TabPosition& position = list[static_cast<std::size_t>(index)];
  // The tab stays on its own vector however far away the point is. If that vector is gone or the
  // point is not finite, the old position is kept.
  const std::optional<double> t = outlineFraction(vectorOutline(app, position.id), point);
  if (!t) return;
  position.t = *t;
  app.redrawRequest = true;
}

}  // namespace torlen
