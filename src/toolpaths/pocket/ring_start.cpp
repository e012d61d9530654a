/*
 * Tests whether a straight link stays in a region, and turns a ring so that it starts near a point
 * but not halfway round an arc.
 */
#include "toolpaths/pocket/ring_start.h"

#include <algorithm>
#include <cmath>

#include "geometry/polygon/polygon.h"
#include "toolpaths/generators/generators.h"

namespace torlen {

bool segmentInsideRegion(const PolygonSet& region, Vec2 a, Vec2 b) {
  // With no edge crossed the whole link lies on one side, so its middle speaks for all of it.
  if (!pointInPolygons(region, 0.5 * (a + b))) return false;
  double len = length(b - a);
  if (len < 1e-12) return true;
  double e = 1e-6 / len;
  double loX = std::min(a.x, b.x), hiX = std::max(a.x, b.x);
  double loY = std::min(a.y, b.y), hiY = std::max(a.y, b.y);
  for (const Polyline& ring : region) {
    std::size_t n = ring.size();
    for (std::size_t i = 0; i < n; ++i) {
      Vec2 p = ring[i], q = ring[(i + 1) % n];
      if (std::max(p.x, q.x) < loX || std::min(p.x, q.x) > hiX || std::max(p.y, q.y) < loY ||
          std::min(p.y, q.y) > hiY)
        continue;
      SegmentCrossing c = segmentsCross(a, b, p, q);
      if (c.found && c.t > e && c.t < 1 - e) return false;
    }
  }
  return true;
}

Polyline startRingNear(const Polyline& ring, Vec2 q) {
  int n = static_cast<int>(ring.size());
  if (n <= 1) return ring;
  int f = 0;
  double d2 = lengthSquared(ring[0] - q);
  for (int i = 1; i < n; ++i) {
    double e2 = lengthSquared(ring[i] - q);
    if (e2 < d2) {
      d2 = e2;
      f = i;
    }
  }
  double d = std::sqrt(d2);
  int cur = f;
  double walked = 0;
  for (int steps = 0;;) {
    int prev = (cur + n - 1) % n;
    double turnCur = turnSine(ring, cur), turnPrev = turnSine(ring, prev);
    double lenCur = edgeLength(ring, cur), lenPrev = edgeLength(ring, prev);
    // Edges of 1 and 1.4 still pass as one arc, 1 and 1.6 do not; a break here leaves cur where
    // the arc begins.
    if (turnCur < 1e-6 || lenPrev > 1.5 * lenCur || lenPrev < lenCur / 1.5 ||
        std::abs(turnPrev - turnCur) > 0.6 * turnCur)
      break;
    walked += lenPrev;
    // On a circle no beginning turns up, so after half the vertices, or a walk longer than d, the
    // nearest vertex f is taken after all.
    if (walked > d || ++steps >= n / 2) {
      cur = f;
      break;
    }
    cur = prev;
  }
  Polyline out(ring.begin() + cur, ring.end());
  out.insert(out.end(), ring.begin(), ring.begin() + cur);
  return out;
}

}  // namespace torlen
