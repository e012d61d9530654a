/*
 * Measures polylines and rings without keeping any state. Rings do not repeat their first point;
 * taking the next index modulo n supplies the closing edge. The inside tests add up edgeWinding
 * over the edges, and over the rings of a set before testing for zero, so a hole can cancel its
 * outer ring. The distance functions rest on closestOnSegment.
 */
#include "geometry/polygon/polyline.h"

#include <cmath>

#include "base/errors.h"

namespace torlen {

double polylineLength(std::span<const Vec2> points, bool closed) {
  std::size_t n = points.size();
  if (n < 2) return 0;
  double total = 0;
  for (std::size_t i = 1; i < n; ++i) total += length(points[i] - points[i - 1]);
  if (closed) total += length(points[0] - points[n - 1]);
  return total;
}

PolylinePos pointAtLength(std::span<const Vec2> points, double s, bool closed) {
  std::size_t n = points.size();
  if (n == 0) throw IndexError("position on an empty polyline");
  std::size_t edges = closed ? n : n - 1;
  // A single open point has no edge and gets the direction (1, 0); when closed it has one edge of
  // zero length and gets (0, 0) below.
  if (edges == 0) return {points[n - 1], {1, 0}, 0};
  double before = 0;
  for (std::size_t i = 1; i <= edges; ++i) {
    Vec2 a = points[i - 1];
    Vec2 b = points[i % n];
    double len = length(b - a);
    // The last edge takes any s beyond the total. With open edges of 3 and 4, s = 3 gives the end
    // of edge 0, s = 5 gives edge 1 at (5 - 3) / 4 = 0.5, and s = 9 is clamped to the end of edge
    // 1.
    if (s <= before + len || i == edges) {
      PolylinePos pos{a, {0, 0}, static_cast<std::int64_t>(i - 1)};
      if (len > 1e-12) {
        pos.point = a + clampValue((s - before) / len, 0, 1) * (b - a);
        pos.dir = unitDirection(a, b);
      }
      return pos;
    }
    before += len;
  }
  return {};  // not reached: the last edge always holds the point
}

int edgeWinding(Vec2 a, Vec2 b, Vec2 p) {
  double side = cross(b - a, p - a);
  // An end exactly at p's height counts as below. A ring passing upwards or downwards through a
  // vertex at that height is thus counted on one of its two edges, not both, and a horizontal edge
  // adds nothing.
  if (a.y <= p.y) return b.y > p.y && side > 0 ? 1 : 0;
  return b.y <= p.y && side < 0 ? -1 : 0;
}

int windingNumber(std::span<const Vec2> ring, Vec2 p) {
  std::size_t n = ring.size();
  int winding = 0;
  for (std::size_t i = 0; i < n; ++i) winding += edgeWinding(ring[i], ring[(i + 1) % n], p);
  return winding;
}

bool pointInPolygon(std::span<const Vec2> ring, Vec2 p) { return windingNumber(ring, p) != 0; }

bool pointInPolygons(std::span<const Polyline> rings, Vec2 p) {
  int winding = 0;
  for (const Polyline& ring : rings) winding += windingNumber(ring, p);
  return winding != 0;
}

double polygonArea(std::span<const Vec2> ring) {
  std::size_t n = ring.size();
  if (n < 3) return 0;
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    Vec2 a = ring[i];
    Vec2 b = ring[(i + 1) % n];
    sum += a.x * b.y - a.y * b.x;
  }
  return 0.5 * sum;
}

bool isCounterClockwise(std::span<const Vec2> ring) { return polygonArea(ring) > 0; }

double distToSegment(Vec2 a, Vec2 b, Vec2 p) { return length(p - closestOnSegment(a, b, p).point); }

NearestOnPolylines nearestPointOnPolylines(std::span<const Polyline> lines, Vec2 p) {
  NearestOnPolylines best;
  // A NaN distance would be taken for the first edge, as nothing is found yet, and no later
  // distance would then compare as smaller.
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) return best;
  for (const Polyline& ring : lines) {
    const std::size_t n = ring.size();
    for (std::size_t i = 0; n > 1 && i < n; ++i) {
      const Vec2 a = ring[i];
      const Vec2 b = ring[(i + 1) % n];
      const double len = length(b - a);
      if (!(len > 1e-9)) continue;
      const Vec2 q = closestOnSegment(a, b, p).point;
      const double d = length(p - q);
      if (best.found && !(d < best.distance)) continue;
      best = {true, q, (b - a) / len, d};
    }
  }
  return best;
}

SegmentCrossing segmentsCross(Vec2 p1, Vec2 p2, Vec2 p3, Vec2 p4) {
  Vec2 d1 = p2 - p1;
  Vec2 d2 = p4 - p3;
  double den = cross(d1, d2);
  // Written so that NaN fails every test.
  if (!(std::abs(den) >= 1e-14)) return {};
  // Crossing both sides of the equation with d2 removes u and leaves t; d1 does the same for u.
  // For (0, 0)-(4, 0) and (1, -1)-(1, 1), den = 8, t = 2 / 8 = 0.25 and u = 4 / 8 = 0.5, which is
  // the point (1, 0).
  double t = cross(p3 - p1, d2) / den;
  if (!(t >= -1e-9 && t <= 1.000000001)) return {};
  double u = cross(p3 - p1, d1) / den;
  if (!(u >= -1e-9 && u <= 1.000000001)) return {};
  return {true, clampValue(t, 0, 1), clampValue(u, 0, 1)};
}

Rect polylinesBounds(std::span<const Polyline> set) {
  Rect r;
  for (const Polyline& line : set)
    for (Vec2 p : line) r = includePoint(r, p);
  return r;
}

}  // namespace torlen
