#include "geometry/polygon/stroke_outline.h"

#include <cmath>
#include <numbers>

#include "geometry/polygon/polygon_offset_steps.h"
#include "geometry/polygon/polygon_ops.h"
#include "geometry/polygon/polyline_cleanup.h"

namespace torlen {
namespace {

double angleOf(Vec2 v) { return std::atan2(v.y, v.x); }

// Along the right side of p from its first point to its last, arcs round the
// outer side of left turns and through the corner point at right turns.
void rightSide(std::span<const Vec2> p, double r, double tol, bool backwards, Polyline& out) {
  const std::size_t n = p.size();
  auto at = [&](std::size_t i) { return backwards ? p[n - 1 - i] : p[i]; };
  Vec2 w0 = unitDirection(at(0), at(1));
  out.push_back(at(0) + r * rightNormal(w0));
  out.push_back(at(1) + r * rightNormal(w0));
  for (std::size_t i = 1; i + 1 < n; ++i) {
    Vec2 v = at(i);
    Vec2 u = unitDirection(at(i - 1), v);
    Vec2 w = unitDirection(v, at(i + 1));
    Vec2 F = v + r * rightNormal(u);
    double c = cross(u, w);
    bool reversal = std::abs(c) < 1e-9 && dot(u, w) < 0;
    out.push_back(F);
    if (c > 0 || reversal) {
      addArcPoints(v, r, angleOf(F - v), angleOf(rightNormal(w)), true, tol, out);
    } else {
      out.push_back(v);
      out.push_back(v + r * rightNormal(w));
    }
    out.push_back(at(i + 1) + r * rightNormal(w));
  }
}

// The cap round the end point e of a segment in direction w, from its right
// side to its left.
void cap(Vec2 e, Vec2 w, double r, double tol, Polyline& out) {
  bool none = w.x == 0 && w.y == 0;
  double from = none ? -0.0 : angleOf(rightNormal(w));
  double to = none ? std::numbers::pi : angleOf(-rightNormal(w));
  addArcPoints(e, r, from, to, true, tol, out);
}

}  // namespace

PolygonSet strokeOutline(std::span<const Vec2> polyline, double radius, double tolerance) {
  if (polyline.empty() || !(radius > 0)) return {};
  Polyline p = dropDuplicatePoints(polyline, 1e-9, false);
  Polyline ring;
  const std::size_t n = p.size();
  if (n == 1) {
    addArcPoints(p[0], radius, 0, 6.283185306179586, true, tolerance, ring);
  } else {
    rightSide(p, radius, tolerance, false, ring);
    cap(p[n - 1], unitDirection(p[n - 2], p[n - 1]), radius, tolerance, ring);
    rightSide(p, radius, tolerance, true, ring);
    cap(p[0], unitDirection(p[1], p[0]), radius, tolerance, ring);
  }
  if (ring.size() < 3) return {};
  return unionPolygons({ring}, frPositive, kClipScale);
}

}  // namespace torlen
