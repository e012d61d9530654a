#include "geometry/polygon/polygon_offset.h"
#include "geometry/polygon/polygon_offset_steps.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>
#include <string>

#include "base/constants.h"
#include "base/errors.h"
#include "geometry/polygon/clip_engine.h"
#include "geometry/polygon/polygon_ops.h"
#include "geometry/polygon/polyline.h"
#include "geometry/polygon/polyline_cleanup.h"
#include "geometry/polygon/ring_groups.h"
#include "geometry/polygon/segment_grid.h"

namespace torlen {
namespace {

constexpr double kMaxOffsetArcPieces = 720;

// The positive union of the rings, taken group by group: rings whose boxes
// lie apart cannot meet, and small unions are much cheaper than one large one.
PolygonSet mergePositive(PolygonSet rings) {
  // Rounding to the grid moves a point by at most half a unit on each axis.
  const auto groups = groupApartRings(rings, 2 / kClipScale);
  if (groups.size() <= 1) return unionPolygons(rings, frPositive, kClipScale);
  PolygonSet merged;
  PolygonSet part;
  for (const auto& group : groups) {
    part.clear();
    for (std::size_t i : group) part.push_back(std::move(rings[i]));
    PolygonSet u = unionPolygons(part, frPositive, kClipScale);
    std::move(u.begin(), u.end(), std::back_inserter(merged));
  }
  return merged;
}

bool anyKind(JoinKind kind, std::span<const CornerJoin> overrides, JoinKind wanted) {
  if (kind == wanted) return true;
  return std::any_of(overrides.begin(), overrides.end(),
                     [wanted](const CornerJoin& c) { return c.kind == wanted; });
}

// Where a merged ring crosses a straight (bevel) join, its vertices lie
// closer to the corner than the distance while being part of the offset.
// Finds whether p, whose nearest input point is a corner, lies on the far
// side of that corner's straight join (within slack).
class StraightJoins {
 public:
  StraightJoins(const PolygonSet& set, double distance, JoinKind kind,
                std::span<const CornerJoin> overrides)
      : set_(set), distance_(distance), kind_(kind), overrides_(overrides) {
    std::size_t start = 0;
    for (const Polyline& ring : set) {
      ringStart_.push_back(start);
      start += ring.size();
    }
  }

  bool beyondJoin(const SegmentGrid& grid, Vec2 p, double reach, double slack) const {
    GridHit hit = gridNearest(grid, p, reach);
    if (hit.edge < 0) return false;
    auto [a, b] = gridSegment(grid, hit.edge);
    double t = closestOnSegment(a, b, p).t;
    if (t != 0 && t != 1) return false;  // nearest to an edge's inside, not a corner
    std::size_t k = static_cast<std::size_t>(hit.edge) + (t == 1 ? 1 : 0);
    std::size_t r = static_cast<std::size_t>(
        std::upper_bound(ringStart_.begin(), ringStart_.end(), static_cast<std::size_t>(hit.edge)) -
        ringStart_.begin() - 1);
    const Polyline& ring = set_[r];
    const std::size_t n = ring.size();
    if (n < 3) return false;
    std::size_t i = (k - ringStart_[r]) % n;
    Vec2 v = ring[i];
    Vec2 u = unitDirection(ring[(i + n - 1) % n], v);
    Vec2 w = unitDirection(v, ring[(i + 1) % n]);
    Vec2 E = v + distance_ * rightNormal(u);
    Vec2 D = v + distance_ * rightNormal(w);
    double c = cross(u, w);
    bool reversal = std::abs(c) < 1e-9 && dot(u, w) < 0;
    if (!(distance_ * c > 1e-12 || reversal) || !(lengthSquared(E - D) > 1e-18)) return false;
    JoinKind kind = cornerJoinKind(v, kind_, overrides_);
    if (kind == jkMiter) {
      Polyline join;
      addJoin(v, E, D, u, w, distance_, c, reversal, 1, kind, join);
      if (join.size() == 3) return false;  // a true miter point
    } else if (kind != jkBevel) {
      return false;
    }
    // The join runs straight from E to D; reversals have it through v.
    Vec2 normal = reversal ? u : (E - v) + (D - v);
    double len = length(normal);
    if (!(len > 0)) return false;
    normal = normal / len;
    return dot(p - v, normal) >= dot(E - v, normal) - slack;
  }

 private:
  const PolygonSet& set_;
  double distance_;
  JoinKind kind_;
  std::span<const CornerJoin> overrides_;
  std::vector<std::size_t> ringStart_;  // index of each ring's first edge
};

}  // namespace

JoinKind cornerJoinKind(Vec2 corner, JoinKind kind, std::span<const CornerJoin> overrides) {
  for (const CornerJoin& c : overrides) {
    if (lengthSquared(corner - c.p) <= 1e-8) return c.kind;
  }
  return kind;
}

void addArcPoints(Vec2 centre, double radius, double startAngle, double endAngle, bool ccw,
                  double arcTolerance, Polyline& out) {
  double sweep = endAngle - startAngle;
  if (!std::isfinite(sweep)) return;
  if (std::abs(sweep) > 2 * kTwoPi) sweep = std::fmod(sweep, kTwoPi);
  if (ccw) {
    while (sweep < 0) sweep += kTwoPi;
  } else {
    while (sweep > 0) sweep -= kTwoPi;
  }
  if (std::abs(sweep) < 1e-9) return;
  double pieces = 1;
  if (!(radius <= arcTolerance)) {
    double x = 1 - arcTolerance / radius;
    double step = kTwoPi;
    if (x > -1) step = std::max(2 * std::acos(x), 0.001);
    if (!(step >= 0.001)) step = 0.001;  // x above 1 (no tolerance): the finest step
    pieces = std::clamp(std::ceil(std::abs(sweep) / step), 1.0, kMaxOffsetArcPieces);
  }
  const int n = static_cast<int>(pieces);
  for (int i = 1; i <= n; ++i) {
    double a = startAngle + i * sweep / n;
    out.push_back(pointOnCircle(centre, radius, a));
  }
}

void addJoin(Vec2 v, Vec2 E, Vec2 D, Vec2 u, Vec2 w, double distance, double cross, bool reversal,
             double arcTolerance, JoinKind kind, Polyline& out) {
  out.push_back(E);
  if (kind == jkMiter) {
    if (!reversal && !(std::abs(cross) <= 1e-9)) {
      double t = ((D.x - E.x) * w.y - (D.y - E.y) * w.x) / cross;
      if (t >= 0) {
        Vec2 M = E + t * u;
        if (length(M - v) <= 4 * std::abs(distance)) out.push_back(M);
      }
    }
    out.push_back(D);
  } else if (kind == jkBevel) {
    out.push_back(D);
  } else {
    addArcPoints(v, std::abs(distance), std::atan2(E.y - v.y, E.x - v.x),
                 std::atan2(D.y - v.y, D.x - v.x), distance > 0, arcTolerance, out);
  }
}

namespace {

// The raw offset of one ring. With meetInnerCorners, an inner corner whose
// two offset edges cross within half of each edge gets that crossing point
// instead of the detour through the corner: the same region without the
// loop, which only a union could take away again.
Polyline rawOffset(std::span<const Vec2> ring, double distance, double arcTolerance, JoinKind kind,
                   std::span<const CornerJoin> overrides, bool meetInnerCorners) {
  const std::size_t n = ring.size();
  Polyline out;
  if (n < 3) return out;
  out.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    Vec2 prev = ring[(i + n - 1) % n];
    Vec2 v = ring[i];
    Vec2 next = ring[(i + 1) % n];
    Vec2 u = unitDirection(prev, v);
    Vec2 w = unitDirection(v, next);
    Vec2 E = v + distance * rightNormal(u);
    Vec2 D = v + distance * rightNormal(w);
    double c = cross(u, w);
    bool reversal = std::abs(c) < 1e-9 && dot(u, w) < 0;
    bool apart = lengthSquared(E - D) > 1e-18;
    if (distance * c > 1e-12 || reversal) {
      if (apart) {
        addJoin(v, E, D, u, w, distance, c, reversal, arcTolerance,
                cornerJoinKind(v, kind, overrides), out);
      } else {
        out.push_back(E);
      }
    } else {
      double d = dot(u, w);
      if (meetInnerCorners && apart && d > 0) {
        double t = std::abs(c) * std::abs(distance) / (1 + d);
        if (t <= length(v - prev) / 2 && t <= length(next - v) / 2) {
          out.push_back(v + (distance / (1 + d)) * rightNormal(u + w));
          continue;
        }
      }
      // Through the corner point: the loop this makes at an inner corner is
      // cut away by the union.
      out.push_back(E);
      if (apart) {
        out.push_back(v);
        out.push_back(D);
      }
    }
  }
  return out;
}

}  // namespace

Polyline offsetPolygon(std::span<const Vec2> ring, double distance, double arcTolerance,
                       JoinKind kind, std::span<const CornerJoin> overrides) {
  return rawOffset(ring, distance, arcTolerance, kind, overrides, false);
}

PolygonSet offsetPolygons(const PolygonSet& set, double distance, double tolerance, JoinKind kind,
                          std::span<const CornerJoin> overrides) {
  if (!(std::abs(distance) >= 1e-12)) {
    // The input as every other offset returns it: merged, oriented, on the grid.
    return mergePositive(set);
  }
  PolygonSet raw;
  std::size_t points = 0;
  for (const Polyline& ring : set) {
    Polyline r = rawOffset(ring, distance, 0.6 * tolerance, kind, overrides, true);
    if (r.size() <= 2) continue;
    points += r.size();
    if (points > kMaxClipSegments) {
      throw ValueError("the offset makes too many points (the limit is " +
                       std::to_string(kMaxClipSegments) + ")");
    }
    raw.push_back(std::move(r));
  }
  if (raw.empty()) return {};
  PolygonSet merged = mergePositive(std::move(raw));

  const double d = std::abs(distance);
  const double slack = 0.001 * d + tolerance + 0.0005;
  const double reach = (anyKind(kind, overrides, jkMiter) ? 4 * d : d) + slack;
  const bool straightJoins = kind == jkMiter || kind == jkBevel ||
                             anyKind(kind, overrides, jkMiter) || anyKind(kind, overrides, jkBevel);
  const StraightJoins joins(set, distance, kind, overrides);
  PolygonSet result;
  result.reserve(merged.size());
  // A point is bad when its distance to the input, within the reach, is below
  // d - slack or not found. Searching first within d + slack (the reach of
  // round joins) decides both for every point but the miter points beyond it;
  // those look for any edge within the reach. The cells are sized for the
  // first search; the answers do not depend on them.
  const double near = d - slack;
  const double first = std::min(reach, d + slack);
  const SegmentGrid grid = buildSegmentGrid(set, first);
  for (Polyline& ring : merged) {
    // Counting stops once the verdict is certain either way.
    const std::size_t n = ring.size();
    std::size_t bad = 0;
    for (std::size_t i = 0; i < n && 3 * bad <= n && 3 * (bad + n - i) > n; ++i) {
      Vec2 p = ring[i];
      double dist = gridDistance(grid, p, first);
      if (dist < near) {
        if (!straightJoins || !joins.beyondJoin(grid, p, reach, slack)) ++bad;
      } else if (std::isinf(dist) && !gridHasEdgeWithin(grid, p, reach)) {
        ++bad;
      }
    }
    if (3 * bad > n) continue;
    Polyline kept = ring.size() >= 4 ? simplifyRing(ring, 0.4 * tolerance) : std::move(ring);
    if (kept.size() > 2) result.push_back(std::move(kept));
  }
  return result;
}

}  // namespace torlen
