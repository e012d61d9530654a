#pragma once

// Exact curves for tests, built without the code under test: a bulge arc as
// the circle through its end points and its midpoint, a cubic by de
// Casteljau's construction.

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <ostream>
#include <vector>

#include "geometry/core/core.h"

namespace torlen {
// Readable failure messages for points.
inline void PrintTo(Vec2 p, std::ostream* os) { *os << '(' << p.x << ", " << p.y << ')'; }
}  // namespace torlen

namespace torlen::test {

struct TrueArc {
  Vec2 centre;
  double radius = 0;
  double start = 0;  // angle of the start point
  double sweep = 0;  // signed, anticlockwise positive

  Vec2 at(double t) const {
    double angle = start + t * sweep;
    return {centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)};
  }
  // Distance from q to the arc itself (not the full circle).
  double distance(Vec2 q) const {
    Vec2 v = q - centre;
    double angle = std::atan2(v.y, v.x);
    // Fraction of the sweep at which q's direction lies, modulo full turns.
    double f = std::fmod((angle - start) / sweep, 2 * std::numbers::pi / std::abs(sweep));
    if (f < 0) f += 2 * std::numbers::pi / std::abs(sweep);
    if (f <= 1) return std::abs(length(v) - radius);
    return std::min(length(q - at(0)), length(q - at(1)));
  }
};

// The arc from a to b of the given bulge: its sagitta is bulge * chord / 2,
// on the right of the chord for a positive bulge.
inline TrueArc trueArc(Vec2 a, Vec2 b, double bulge) {
  Vec2 chord = b - a;
  double c = length(chord);
  Vec2 right{chord.y / c, -chord.x / c};
  Vec2 m = (a + b) * 0.5 + right * (bulge * c / 2);
  // Circumcentre of a, b, m.
  double d = 2 * (a.x * (b.y - m.y) + b.x * (m.y - a.y) + m.x * (a.y - b.y));
  double a2 = lengthSquared(a), b2 = lengthSquared(b), m2 = lengthSquared(m);
  Vec2 centre{(a2 * (b.y - m.y) + b2 * (m.y - a.y) + m2 * (a.y - b.y)) / d,
              (a2 * (m.x - b.x) + b2 * (a.x - m.x) + m2 * (b.x - a.x)) / d};
  TrueArc arc{centre, length(a - centre), std::atan2(a.y - centre.y, a.x - centre.x), 0};
  double end = std::atan2(b.y - centre.y, b.x - centre.x);
  double sweep = end - arc.start;
  if (bulge > 0 && sweep <= 0) sweep += 2 * std::numbers::pi;
  if (bulge < 0 && sweep >= 0) sweep -= 2 * std::numbers::pi;
  arc.sweep = sweep;
  return arc;
}

inline Vec2 lerp(Vec2 p, Vec2 q, double t) { return p + t * (q - p); }

inline Vec2 casteljau(Vec2 p0, Vec2 c1, Vec2 c2, Vec2 p3, double t) {
  Vec2 a = lerp(p0, c1, t), b = lerp(c1, c2, t), c = lerp(c2, p3, t);
  Vec2 d = lerp(a, b, t), e = lerp(b, c, t);
  return lerp(d, e, t);
}

inline double distToEdge(Vec2 a, Vec2 b, Vec2 q) {
  Vec2 d = b - a;
  double len2 = lengthSquared(d);
  double t = len2 > 0 ? std::clamp(dot(q - a, d) / len2, 0.0, 1.0) : 0.0;
  return length(q - (a + t * d));
}

// Distance from q to an open polyline.
inline double distToPolyline(const std::vector<Vec2>& points, Vec2 q) {
  double best = std::numeric_limits<double>::infinity();
  if (points.size() == 1) return length(q - points[0]);
  for (std::size_t i = 0; i + 1 < points.size(); ++i)
    best = std::min(best, distToEdge(points[i], points[i + 1], q));
  return best;
}

}  // namespace torlen::test
