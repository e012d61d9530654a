#include "commands/objects.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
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
  const ComponentSelectionState& sel = app.componentSelection;
  // Past a few ids, one walk of the tree and sorted look-ups keep a large selection n log n.
  if (sel.ids.size() > 16) {
    std::vector<std::int64_t> present;
    for (const ComponentRef& c : allComponents(*app.relief)) present.push_back(c->id);
    std::ranges::sort(present);
    const std::size_t n = sel.ids.size() + 1;
    const auto candidate = [&](std::size_t i) {
      return i < sel.ids.size() ? sel.ids[i] : sel.primary;
    };
    // (id, position) of the ids that exist; the first position of each id is kept.
    std::vector<std::pair<std::int64_t, std::size_t>> keyed;
    keyed.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
      if (candidate(i) != 0 && std::ranges::binary_search(present, candidate(i)))
        keyed.emplace_back(candidate(i), i);
    std::ranges::sort(keyed);
    std::vector<std::uint8_t> keep(n, 0);
    for (std::size_t j = 0; j < keyed.size(); ++j)
      if (j == 0 || keyed[j].first != keyed[j - 1].first) keep[keyed[j].second] = 1;
    for (std::size_t i = 0; i < n; ++i)
      if (keep[i]) ids.push_back(candidate(i));
    return ids;
  }
  const auto take = [&](std::int64_t id) {
    if (id != 0 && findComponent(*app.relief, id) && std::ranges::find(ids, id) == ids.end()) {
      ids.push_back(id);
    }
  };
  for (const std::int64_t id : sel.ids) take(id);
  take(sel.primary);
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
    if (s <= o || i == segments) {
      const double t = o > 1e-12 ? std::clamp(s / o, 0.0, 1.0) : 0.0;
      return a + t * (b - a);
    }
    s -= o;
  }
  return points[0];
}

}  // namespace torlen
