/*
 * Measures paths: bounds, points, tangents, lengths, the closest point and contact with a
 * rectangle. segmentAt turns a stored segment into a line, arc or Bezier, and the point, tangent,
 * length and closest-point queries switch on that shape. Lines and arcs are solved directly, while
 * Bezier lengths and closest points come from a polyline and are approximate. Bounds work from the
 * vertices and the places where a curve turns, and pathIntersectsRect tries them before it
 * flattens anything.
 */
#include "geometry/path/path_eval.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "base/constants.h"
#include "base/errors.h"
#include "geometry/path/arc.h"
#include "geometry/path/flatten.h"
#include "geometry/path/path_build.h"
#include "geometry/polygon/polygon.h"

namespace torlen {

namespace {

// Beziers are measured through their polyline at this tolerance.
constexpr double kMeasureTolerance = 0.01;

enum Shape : std::uint8_t { shLine, shArc, shBezier };

// One segment with its kind resolved: an arc with a bulge below 1e-12 or a
// chord below 1e-12 (no sweep) is a line, and so is the one that the last
// vertex of an open path would start.
struct Segment {
  Shape shape = shLine;
  Vec2 a, b, c1, c2;
  ArcInfo arc;
};

Segment segmentAt(const Path& path, std::int64_t i) {
  const std::vector<Vertex>& verts = path.verts;
  auto n = static_cast<std::int64_t>(verts.size());
  if (i < 0 || i >= n) throw IndexError("segment index outside the path");
  const Vertex& v = verts[i];
  Segment s;
  s.a = v.p;
  s.b = verts[(i + 1) % n].p;
  // Leaves a line back to the first vertex, whatever kind the last vertex has. Loops bounded by
  // segmentCount do not reach this index.
  if (!path.closed && i == n - 1) return s;
  if (v.kind == skArc && std::abs(v.bulge) >= 1e-12) {
    s.arc = arcFromBulge(s.a, s.b, v.bulge);
    if (s.arc.sweep != 0) s.shape = shArc;
  } else if (v.kind == skBezier) {
    s.shape = shBezier;
    s.c1 = v.c1;
    s.c2 = v.c2;
  }
  return s;
}

Rect boxOf(Vec2 a, Vec2 b) { return includePoint(includePoint(Rect{}, a), b); }

// The parameters in (0, 1) where one coordinate of the cubic with these
// values turns: the roots of its derivative a t^2 + b t + c (over 3).
int bezierTurns(double p0, double c1, double c2, double p3, double (&t)[2]) {
  // For the values 0, 1, 1, 0 this gives a = 0, b = -2 and c = 1, so the linear case finds the
  // single turn at t = 0.5.
  double a = -p0 + 3 * c1 - 3 * c2 + p3;
  double b = 2 * (p0 - 2 * c1 + c2);
  double c = c1 - p0;
  double roots[2];
  int found = 0;
  if (a == 0) {
    if (b != 0) roots[found++] = -c / b;
  } else {
    double disc = b * b - 4 * a * c;
    if (disc >= 0) {
      // The form without cancellation: q / a and c / q.
      double q = -0.5 * (b + std::copysign(std::sqrt(disc), b));
      roots[found++] = q / a;
      // q is 0 only when b and c are both 0; the double root at 0 has then been found already.
      if (q != 0) roots[found++] = c / q;
    }
  }
  int n = 0;
  for (int i = 0; i < found; ++i) {
    // The ends are left out because bezierBounds starts from a box that holds them.
    if (roots[i] > 0 && roots[i] < 1) t[n++] = roots[i];
  }
  return n;
}

bool inClosedRect(Vec2 p, const Rect& r) {
  return p.x >= r.minX && p.x <= r.maxX && p.y >= r.minY && p.y <= r.maxY;
}

}  // namespace

Vec2 bezierPoint(Vec2 p0, Vec2 c1, Vec2 c2, Vec2 p3, double t) {
  double u = 1 - t;
  return (u * u * u) * p0 + (3 * u * u * t) * c1 + (3 * u * t * t) * c2 + (t * t * t) * p3;
}

Vec2 bezierDerivative(Vec2 p0, Vec2 c1, Vec2 c2, Vec2 p3, double t) {
  double u = 1 - t;
  return (3 * u * u) * (c1 - p0) + (6 * u * t) * (c2 - c1) + (3 * t * t) * (p3 - c2);
}

Rect arcBounds(Vec2 a, Vec2 b, double bulge) {
  Rect r = boxOf(a, b);
  // Written as a negation so that a NaN bulge also gives the chord's box.
  if (!(std::abs(bulge) >= 1e-12)) return r;
  ArcInfo arc = arcFromBulge(a, b, bulge);
  // The angle range reaches at most 3 pi from 0: startAngle in [-pi, pi] and
  // the sweep below 2 pi in magnitude.
  for (int k = -6; k <= 6; ++k) {
    // The share of the sweep at which the arc passes the axis direction k * pi / 2. An arc from
    // -pi/4 with sweep pi/2 meets k = 0 at s = 0.5, an extreme point, while k = 1 gives 1.5 and is
    // off the arc. A chord too short for an arc has sweep 0, and the infinite or NaN s then fails
    // the test.
    double s = (k * (kPi / 2) - arc.startAngle) / arc.sweep;
    if (s > 1e-9 && s < 0.999999999)
      r = includePoint(r, pointOnCircle(arc.center, arc.radius, s * arc.sweep + arc.startAngle));
  }
  return r;
}

Rect bezierBounds(Vec2 p0, Vec2 c1, Vec2 c2, Vec2 p3) {
  Rect r = boxOf(p0, p3);
  double t[2];
  for (int i = 0, n = bezierTurns(p0.x, c1.x, c2.x, p3.x, t); i < n; ++i) {
    r = includePoint(r, bezierPoint(p0, c1, c2, p3, t[i]));
  }
  for (int i = 0, n = bezierTurns(p0.y, c1.y, c2.y, p3.y, t); i < n; ++i) {
    r = includePoint(r, bezierPoint(p0, c1, c2, p3, t[i]));
  }
  return r;
}

Rect pathBounds(const Path& path) {
  Rect r;
  for (const Vertex& v : path.verts) r = includePoint(r, v.p);
  int segments = segmentCount(path);
  for (int i = 0; i < segments; ++i) {
    const Vertex& v = path.verts[i];
    Vec2 b = path.verts[(i + 1) % path.verts.size()].p;
    Rect box;
    if (v.kind == skArc) {
      // An arc of at most a half turn lies within its sagitta of its chord: one whose chord box
      // grown by that already lies in the vertices' box adds nothing to it.
      const double sagitta = std::abs(v.bulge) * length(b - v.p) / 2;
      // With bulge 0.2 and a chord of 10 the sagitta is 1, so the arc is skipped if its chord box,
      // widened by 1 on each side, fits in r.
      if (std::abs(v.bulge) <= 1 && std::min(v.p.x, b.x) - sagitta >= r.minX &&
          std::max(v.p.x, b.x) + sagitta <= r.maxX && std::min(v.p.y, b.y) - sagitta >= r.minY &&
          std::max(v.p.y, b.y) + sagitta <= r.maxY)
        continue;
      box = arcBounds(v.p, b, v.bulge);
    } else if (v.kind == skBezier)
      box = bezierBounds(v.p, v.c1, v.c2, b);
    // A line leaves the box empty; its two ends were counted with the vertices.
    if (!isEmpty(box)) r = unionRects(r, box);
  }
  return r;
}

// t is not clamped: outside 0 to 1 the line, circle or cubic is simply continued.
Vec2 segmentPoint(const Path& path, std::int64_t i, double t) {
  Segment s = segmentAt(path, i);
  switch (s.shape) {
    case shArc:
      return pointOnCircle(s.arc.center, s.arc.radius, s.arc.startAngle + t * s.arc.sweep);
    case shBezier:
      return bezierPoint(s.a, s.c1, s.c2, s.b, t);
    case shLine:
      break;
  }
  return s.a + t * (s.b - s.a);
}

Vec2 segmentTangent(const Path& path, std::int64_t i, double t) {
  Segment s = segmentAt(path, i);
  switch (s.shape) {
    case shArc: {
      double theta = s.arc.startAngle + t * s.arc.sweep;
      // The direction in which the angle grows; a clockwise arc runs the other way.
      Vec2 ccw{-std::sin(theta), std::cos(theta)};
      return s.arc.ccw ? ccw : -ccw;
    }
    case shBezier:
      // The derivative vanishes at an end whose control point coincides with it, so a zero vector
      // must be allowed for.
      return normalisedOrZero(bezierDerivative(s.a, s.c1, s.c2, s.b, t));
    case shLine:
      break;
  }
  return normalisedOrZero(s.b - s.a);
}

double segmentLength(const Path& path, std::int64_t i) {
  Segment s = segmentAt(path, i);
  switch (s.shape) {
    case shArc:
      return s.arc.radius * std::abs(s.arc.sweep);
    case shBezier: {
      Polyline points;
      flattenBezier(s.a, s.c1, s.c2, s.b, kMeasureTolerance, points, true);
      // The polyline's points lie on the curve, so its length does not exceed the true one beyond
      // rounding.
      return polylineLength(points, false);
    }
    case shLine:
      break;
  }
  return length(s.b - s.a);
}

double pathLength(const Path& path) {
  double total = 0;
  int segments = segmentCount(path);
  for (int i = 0; i < segments; ++i) total += segmentLength(path, i);
  return total;
}

PathHit closestPointOnPath(const Path& path, Vec2 p, double tolerance) {
  PathHit hit;
  int segments = segmentCount(path);
  Polyline points;  // reused by every Bezier
  for (int i = 0; i < segments; ++i) {
    auto consider = [&](Vec2 q, double t) {
      double d = length(q - p);
      // Strictly less, so the earlier candidate wins a tie: a vertex shared by two line segments
      // is reported as t = 1 of the first. A path without segments returns the default hit.
      if (d < hit.distance) hit = {q, d, i, t};
    };
    Segment s = segmentAt(path, i);
    switch (s.shape) {
      case shLine: {
        SegmentParam c = closestOnSegment(s.a, s.b, p);
        consider(c.point, c.t);
        break;
      }
      case shArc: {
        const ArcInfo& arc = s.arc;
        double delta =
            std::fmod(std::atan2(p.y - arc.center.y, p.x - arc.center.x) - arc.startAngle, 2 * kPi);
        double f = delta / arc.sweep;
        // Adds one full turn, measured in sweeps. For an arc from angle 3 with sweep 1 and a point
        // at angle -3, delta is -6 and f is -6; adding 6.283 gives 0.283, which is on the arc.
        if (f < 0) f += 2 * kPi / std::abs(arc.sweep);
        if (f >= 0 && f <= 1)
          consider(pointOnCircle(arc.center, arc.radius, arc.sweep * f + arc.startAngle), f);
        // The ends are always candidates, since the point's direction from the centre may miss the
        // arc.
        consider(s.a, 0);
        consider(s.b, 1);
        break;
      }
      case shBezier: {
        points.clear();
        flattenBezier(s.a, s.c1, s.c2, s.b, tolerance, points, true);
        double pieces = static_cast<double>(points.size() - 1);
        for (std::size_t j = 0; j + 1 < points.size(); ++j) {
          SegmentParam c = closestOnSegment(points[j], points[j + 1], p);
          // Here t counts polyline pieces, not the cubic's own parameter: halfway along the second
          // of four pieces is (1 + 0.5) / 4 = 0.375.
          consider(c.point, (static_cast<double>(j) + c.t) / pieces);
        }
        break;
      }
    }
  }
  return hit;
}

bool segmentIntersectsRect(Vec2 a, Vec2 b, const Rect& r) {
  // The negated form turns away empty rectangles and NaN bounds alike.
  if (!(r.minX <= r.maxX && r.minY <= r.maxY)) return false;
  if (!(std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(b.x) && std::isfinite(b.y)))
    return false;
  double t0 = 0, t1 = 1;
  // Narrows [t0, t1] to the slab lo <= start + t*d <= hi of one axis.
  auto clip = [&](double start, double d, double lo, double hi) {
    // A segment that does not move along this axis is inside the slab throughout or not at all;
    // returning here also avoids dividing by zero.
    if (d == 0) return start >= lo && start <= hi;
    // From 0 to 10 across the slab 2 to 4, enter is 0.2 and exit 0.4. A segment running the other
    // way meets hi first, hence the swap.
    double enter = (lo - start) / d;
    double exit = (hi - start) / d;
    if (d < 0) std::swap(enter, exit);
    if (enter > t0) t0 = enter;
    if (exit < t1) t1 = exit;
    return true;
  };
  if (!clip(a.x, b.x - a.x, r.minX, r.maxX) || !clip(a.y, b.y - a.y, r.minY, r.maxY)) return false;
  // Equality counts, so touching an edge or a corner is an intersection.
  return t1 >= t0;
}

// Tests the outline, not the area: a rectangle wholly inside a closed path without touching it
// gives false.
bool pathIntersectsRect(const Path& path, const Rect& r, double tolerance) {
  if (path.verts.empty() || isEmpty(r)) return false;
  Rect b = pathBounds(path);
  if (isEmpty(b)) return false;
  if (!(b.maxX >= r.minX && b.minX <= r.maxX && b.maxY >= r.minY && b.minY <= r.maxY)) return false;
  // The whole path lies within r, so no flattening is needed.
  if (b.minX >= r.minX && b.maxX <= r.maxX && b.minY >= r.minY && b.maxY <= r.maxY) return true;

  Polyline points = flattenPath(path, tolerance);
  if (points.empty()) return false;
  if (points.size() == 1) return inClosedRect(points[0], r);
  for (std::size_t i = 0; i + 1 < points.size(); ++i)
    if (segmentIntersectsRect(points[i], points[i + 1], r)) return true;
  // The flattened closed path does not repeat its first point, so the closing edge needs its own
  // test.
  return path.closed && segmentIntersectsRect(points.back(), points[0], r);
}

}  // namespace torlen
