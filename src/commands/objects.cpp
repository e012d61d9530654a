/*
 * Adds design objects as a batch and measures along their outlines. An outline becomes a polyline,
 * on which a point can be projected to a distance and a distance turned back into a point. Both
 * directions count from the first vertex, so the result of one can feed the other as long as both
 * get the same closed flag.
 */
#include "commands/objects.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/constants.h"
#include "document/object_edit.h"
#include "document/object_query.h"
#include "document/selection.h"
#include "document/undo.h"
#include "geometry/path/flatten.h"
#include "geometry/polygon/polyline.h"
#include "relief/relief.h"
#include "state/app_state.h"

namespace torlen {

void addObjects(AppState& app, std::span<const DocObjectPtr> objects, std::string_view label,
                bool select) {
  if (objects.empty()) return;
  Document& doc = *app.doc;
  pushUndo(doc, label);
  if (select) deselectAll(doc);
  for (const DocObjectPtr& object : objects) {
    addObject(doc, object);
    object->selected = select;
  }
}

void clearObjectIds(DocObject& object) {
  object.id = 0;
  for (const DocObjectPtr& child : object.children) clearObjectIds(*child);
}

std::vector<std::int64_t> selectedComponentIds(const AppState& app) {
  std::vector<std::int64_t> ids;
  if (!app.relief) return ids;
  // One walk of the relief and a set of the ids taken keep a large selection linear.
  std::unordered_set<std::int64_t> live, taken;
  for (const ComponentRef& c : allComponents(*app.relief)) live.insert(c->id);
  const auto take = [&](std::int64_t id) {
    // The insert comes last, so an id counts as taken only after it passes the other tests. With 3
    // and 5 live, ids 5, 9, 5 and primary 3 give 5, 3.
    if (id != 0 && live.contains(id) && taken.insert(id).second) ids.push_back(id);
  };
  for (const std::int64_t id : app.componentSelection.ids) take(id);
  take(app.componentSelection.primary);
  return ids;
}

Polyline flattenObjectOutline(const DocObject& object) {
  for (const Path& p : objectPaths(object)) {
    if (p.closed && p.verts.size() > 2) return flattenPath(p, 0.05);
  }
  return {};
}

std::pair<double, double> projectOntoPolyline(const Polyline& points, Vec2 q, bool closed) {
  std::pair<double, double> best{0, kInf};
  if (!std::isfinite(q.x) || !std::isfinite(q.y)) return best;
  const std::size_t n = points.size();
  const std::size_t segments = closed ? n : (n > 0 ? n - 1 : 0);
  double before = 0;
  for (std::size_t i = 1; i <= segments; ++i) {
    const Vec2 a = points[i - 1], b = points[i % n];
    const SegmentParam c = closestOnSegment(a, b, q);
    const double d = length(c.point - q);
    const double l = length(b - a);
    // For the open line (0,0), (10,0), (10,10) and q = (12,4), the second segment wins with t =
    // 0.4, giving distance 10 + 0.4 * 10 = 14 along and 2 away.
    if (d < best.second) best = {before + c.t * l, d};
    before += l;
  }
  return best;
}

Vec2 pointOnPolylineAt(const Polyline& points, double s, bool closed) {
  const std::size_t n = points.size();
  if (n == 0) return {0, 0};
  const double total = polylineLength(points, closed);
  if (!(total > 1e-12) || !std::isfinite(s)) return points[0];
  std::size_t segments = n;
  if (closed) {
    // fmod keeps the sign of s, hence the next line: on a length of 40, -5 stays -5 and becomes
    // 35.
    s = std::fmod(s, total);
    if (s < 0) s += total;
  } else {
    s = std::clamp(s, 0.0, total);
    segments = n - 1;
    if (segments == 0) return points[0];
  }
  for (std::size_t i = 1; i <= segments; ++i) {
    const Vec2 a = points[i - 1], b = points[i % n];
    const double o = length(b - a);
    // The last segment takes whatever is left of s, even if rounding leaves slightly more than its
    // length; the clamp below then gives its end.
    if (s <= o || i == segments) {
      const double t = o > 1e-12 ? std::clamp(s / o, 0.0, 1.0) : 0.0;
      return a + t * (b - a);
    }
    s -= o;
  }
  return points[0];
}

}  // namespace torlen
