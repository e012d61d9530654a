/*
 * Chooses where tabs stand on a part's outlines and measures how far each may run before another
 * outline crowds it. autoPlaceTabs keeps the outer rings, lays candidates along their joined
 * length and scores those near each tab's even share of it. The score comes from tabFreeLength,
 * which first checks that the root is wide enough and then lets freeRun probe outwards with
 * distToPolygons. Nothing is kept between calls, and rings close by index wrap-around, so a
 * repeated end point is only an edge of no length.
 */
#include "toolpaths/modeltabs/tab_placement.h"

#include <algorithm>
#include <cmath>

#include "base/constants.h"
#include "geometry/polygon/polygon.h"
#include "toolpaths/generators/generators.h"

namespace torlen {
namespace {

// The free run automatic placement allows when no limit is given, mm.
constexpr double kDefaultTabRun = 30;
// What a tab root at a corner or on a narrow piece may run, mm.
constexpr double kBlockedTabRun = 0.001;

// The normal out of the polygon for an edge of unit direction u: to the right of an
// anticlockwise polygon, to the left of any other.
Vec2 outsideOf(double area, Vec2 u) { return area > 0 ? rightNormal(u) : leftNormal(u); }

// A possible tab root. free stays NaN until autoPlaceTabs scores the candidate, so those outside
// all windows cost no probing.
struct TabCandidate {
  Vec2 point;
  Vec2 normal;
  double at = 0;  // arc length along the outer outlines
  double free = kNaN;
};

}  // namespace

std::vector<Vec2> orientedRect(Vec2 c, Vec2 v, double width, double behind, double ahead) {
  const Vec2 u = normalisedOrZero(v);
  const Vec2 n = (width / 2) * leftNormal(u);
  const Vec2 back = c - behind * u, front = c + ahead * u;
  std::vector<Vec2> rect = {back - n, front - n, front + n, back + n};
  // A negative width, or behind + ahead below 0, would turn the corners clockwise.
  if (polygonArea(rect) < 0) std::reverse(rect.begin(), rect.end());
  return rect;
}

double distToPolygons(std::span<const Polyline> polygons, Vec2 p) {
  double best = kInf;
  for (const Polyline& ring : polygons) {
    // A one-point ring has no edge to measure, so its point stands in.
    if (ring.size() == 1) best = std::min(best, length(p - ring[0]));
    for (std::size_t i = 0; ring.size() > 1 && i < ring.size(); ++i)
      best = std::min(best, distToSegment(ring[i], ring[(i + 1) % ring.size()], p));
  }
  return best;
}

// Example: width 4, an outline across the way 10 ahead. Steps are 1, and the probe at 5 passes
// (3.5 against 5), but at 6 it fails (4.2 against 4), so the run is 5. The root's own straight
// edge lies d behind the probe and so cannot crowd it.
double freeRun(std::span<const Polyline> polygons, Vec2 p, Vec2 v, double width, double limit) {
  if (!(std::isfinite(width) && width > 0)) return kBlockedTabRun;
  if (!std::isfinite(limit)) limit = kDefaultTabRun;
  const Vec2 u = normalisedOrZero(v);
  const double step = std::max(0.25 * width, 0.5);
  double d = width;
  // A limit no longer than the width is returned without a probe.
  if (limit <= d) return limit;
  // A probe at d lies at least d - D from every outline, D the diagonal of the box of the
  // outlines and p, so beyond D / 0.3 nothing can crowd it.
  const Rect box = includePoint(polylinesBounds(polygons), p);
  const double open = std::hypot(box.maxX - box.minX, box.maxY - box.minY) / 0.3;
  if (!std::isfinite(open)) return limit;
  while (true) {
    // The last distance that passed is one step back. When the first probe fails, half the width
    // is the floor: width 0.4 with step 0.5 gives 0.2, not -0.1.
    if (0.7 * d > distToPolygons(polygons, p + d * u)) return std::max(0.5 * width, d - step);
    d += step;
    if (limit <= d || d > open) return limit;
  }
}

Vec2 outwardNormal(std::span<const Vec2> polygon, Vec2 a, Vec2 b) {
  // Written as a negation so that a NaN length also gives no normal.
  if (!(length(b - a) > 1e-9)) return {0, 0};
  return outsideOf(polygonArea(polygon), unitDirection(a, b));
}

OutlineHit nearestOutlinePoint(std::span<const Polyline> polygons, Vec2 p) {
  OutlineHit hit;
  for (const Polyline& ring : polygons) {
    if (ring.size() <= 2) continue;
    const double area = polygonArea(ring);
    for (std::size_t i = 0; i < ring.size(); ++i) {
      const Vec2 a = ring[i], b = ring[(i + 1) % ring.size()];
      // An edge shorter than 1e-9 (squared here) has no usable direction for a normal.
      if (lengthSquared(b - a) < 1e-18) continue;
      const SegmentParam near = closestOnSegment(a, b, p);
      const double d = length(p - near.point);
      // Strictly nearer only, so the earlier edge wins a tie, as at a corner shared by two edges;
      // a NaN distance is passed over.
      if (!(d < hit.distance)) continue;
      hit = {true, near.point, outsideOf(area, unitDirection(a, b)), d};
    }
  }
  return hit;
}

std::vector<Polyline> outerPolygons(std::span<const Polyline> polygons) {
  std::vector<const Polyline*> candidates;
  std::vector<double> areas;
  for (const Polyline& ring : polygons) {
    double area = std::abs(polygonArea(ring));
    if (ring.size() <= 2 || !(area > 1e-9)) continue;
    candidates.push_back(&ring);
    areas.push_back(area);
  }
  std::vector<Polyline> outer;
  // A ring is dropped when any larger one holds its first point, so one point speaks for the whole
  // ring. The larger ring need not be outer itself: an island inside a hole goes too. Rings of
  // equal area cannot drop each other.
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    bool held = false;
    for (std::size_t j = 0; j < candidates.size() && !held; ++j)
      held = j != i && areas[j] > areas[i] && pointInPolygon(*candidates[j], candidates[i]->at(0));
    if (!held) outer.push_back(*candidates[i]);
  }
  return outer;
}

double tabFreeLength(std::span<const Polyline> polygons, Vec2 c, Vec2 v, double width,
                     double limit) {
  const Vec2 u = normalisedOrZero(v);
  // A full width to each side, twice the tab's own half width. For width 4 the two test points lie
  // 1 inside the edge and 4 to each side, so a root 3 from a square corner is blocked.
  const Vec2 side = width * leftNormal(u);
  // A little inside the part, on both sides of the root.
  const Vec2 g = c - u * (0.25 * width <= 1 ? 0.25 * width : 1.0);
  if (pointInPolygons(polygons, g + side) && pointInPolygons(polygons, g - side))
    return freeRun(polygons, c, v, width, limit);
  return kBlockedTabRun;
}

std::vector<TabSite> autoPlaceTabs(std::span<const Polyline> polygons, std::int64_t count,
                                   double width, double limit) {
  if (count < 1) return {};
  checkedCount(static_cast<double>(count), kMaxTabsPerLoop, "Tabs", "tabs on one loop");
  if (!std::isfinite(width)) return {};
  if (!std::isfinite(limit)) limit = kDefaultTabRun;
  const std::vector<Polyline> outer = outerPolygons(polygons);
  double perimeter = 0;
  for (const Polyline& ring : outer) perimeter += polylineLength(ring, true);
  if (!(perimeter > 1e-6)) return {};
  const auto n = static_cast<double>(count);
  // About 24 candidates per tab, fewer for wide tabs. Perimeter 400, 4 tabs: width 6 gives 4.17
  // and width 40 gives 10. The spacing is at least perimeter / (24 n), which keeps it above 0 and
  // bounds the list.
  const double spacing = std::min(std::max(perimeter / (24 * n), 0.25 * width),
                                  std::max(0.5 * width, perimeter / (4 * n)));

  // Candidates every spacing along the outlines, half a spacing from the start.
  std::vector<TabCandidate> candidates;
  // Both run on from ring to ring, so the candidates' at values ascend, as the binary search below
  // needs.
  double along = 0, next = spacing / 2;
  for (const Polyline& ring : outer) {
    const double area = polygonArea(ring);
    for (std::size_t i = 0; i < ring.size(); ++i) {
      const Vec2 a = ring[i], b = ring[(i + 1) % ring.size()];
      const double len = length(b - a);
      if (!(len > 1e-6)) continue;
      for (; next <= along + len; next += spacing)
        candidates.push_back(
            {a + ((next - along) / len) * (b - a), outsideOf(area, (b - a) / len), next});
      along += len;
    }
  }

  std::vector<TabSite> sites;
  // Less than half a tab's share, so neighbouring windows cannot overlap. Perimeter 400 with 4
  // tabs puts targets at 50, 150, 250 and 350, the first window covering 5 to 95.
  const double window = 0.45 * perimeter / n;
  for (std::int64_t k = 0; k < count && !candidates.empty(); ++k) {
    const double target = (static_cast<double>(k) + 0.5) * perimeter / n;
    auto from = std::lower_bound(candidates.begin(), candidates.end(), target - window,
                                 [](const TabCandidate& c, double h) { return c.at < h; });
    std::size_t best = candidates.size();
    double bestScore = -kInf;
    for (auto it = from; it != candidates.end() && it->at - target <= window; ++it) {
      if (std::isnan(it->free))
        it->free = tabFreeLength(polygons, it->point, it->normal, width, limit);
      // One mm of free run outweighs up to 10 mm of shift: a run of 30 found 40 off the target
      // scores 260 and beats a run of 25 right on it, 250. Run beyond the limit earns nothing.
      double score = 10 * std::min(it->free, limit) - std::abs(it->at - target);
      if (best == candidates.size() || score > bestScore) {
        best = static_cast<std::size_t>(it - candidates.begin());
        bestScore = score;
      }
    }
    if (best == candidates.size()) {
      // None in the window: the nearest, the earlier of two as near.
      std::size_t after = static_cast<std::size_t>(from - candidates.begin());
      // Very wide tabs can space the candidates further apart than a window. With perimeter 400, 4
      // tabs and width 800 they lie at 100 and 300, so target 50 takes the one at 100. The list is
      // not empty here, so stepping back from its end is valid.
      best = after == candidates.size() ? after - 1 : after;
      if (after > 0 &&
          std::abs(candidates[after - 1].at - target) <= std::abs(candidates[best].at - target))
        best = after - 1;
    }
    sites.push_back({candidates[best].point, candidates[best].normal});
  }
  return sites;
}

}  // namespace torlen
