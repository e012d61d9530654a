/*
 * Replaces the samples of one run by line segments, or by a mix of lines and bulge arcs, appended
 * to a growing path. The arc fitter walks forward from a start index: farthestFitting tells it how
 * far a straight run reaches and how far a line or arc reaches, it appends one segment and starts
 * again at that segment's end. The arc test derives a circle from three samples, then checks the
 * whole run against it.
 */
#include "geometry/fit/line_arc_fit.h"

#include <cmath>
#include <numbers>

#include "geometry/fit/cubic_fit.h"
#include "geometry/path/path.h"
#include "geometry/polygon/polygon.h"

namespace torlen {

namespace {

// Arcs longer than this are taken as lines.
constexpr double kMaxArcRadius = 100000;
// 2 pi - 0.05: an arc may not close into a full circle.
constexpr double kMaxArcSweep = 6.233185307179586;

std::span<const Vec2> runPoints(std::span<const Vec2> points, std::int64_t a, std::int64_t b) {
  return points.subspan(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a + 1));
}

}  // namespace

void fitLinesRun(std::span<const Vec2> points, std::int64_t a, std::int64_t b, double tol,
                 Path& result) {
  Polyline kept = simplifyPolyline(runPoints(points, a, b), tol);
  // kept[0] is points[a], where result already ends; appending it too would add a segment of zero
  // length.
  for (std::size_t i = 1; i < kept.size(); ++i) lineTo(result, kept[i]);
}

void fitArcsRun(std::span<const Vec2> points, std::int64_t a, std::int64_t b, double tol,
                Path& result) {
  std::int64_t start = a;
  while (start < b) {
    std::int64_t d = farthestFitting(
        start, b, [&](std::int64_t j) { return isStraightRun(points, start, j, tol); });
    std::int64_t e = farthestFitting(
        start, b, [&](std::int64_t j) { return lineOrArcFits(points, start, j, tol); });
    // An arc must span at least two edges. farthestFitting returns at least start + 1, so the line
    // fallback below also moves start on and the loop ends.
    if (d < e && e >= start + 2) {
      ArcThroughRun arc = arcThroughRun(points, start, e, tol);
      if (arc.ok) {
        arcTo(result, points[e], arc.bulge);
        start = e;
        continue;
      }
    }
    lineTo(result, points[d]);
    start = d;
  }
}

ArcThroughRun arcThroughRun(std::span<const Vec2> points, std::int64_t s, std::int64_t e,
                            double tol) {
  const ArcThroughRun fail{};
  if (e - s <= 1) return fail;
  Vec2 a = points[s], b = points[(s + e) / 2], c = points[e];
  double m = 2 * cross(b - a, c - a);
  if (!(std::abs(m) >= 1e-12)) return fail;  // collinear
  double t = lengthSquared(b - a), u = lengthSquared(c - a);
  // Circumcentre, worked out relative to a. For a = (0,0), b = (1,1), c = (2,0): m = -4, t = 2, u
  // = 4, giving the centre (1,0) and r = 1.
  Vec2 centre = a + Vec2{(c.y - a.y) * t - (b.y - a.y) * u, (b.x - a.x) * u - (c.x - a.x) * t} / m;
  double r = length(a - centre);
  if (!(r <= kMaxArcRadius && r >= tol)) return fail;
  auto offCircle = [&](Vec2 p) { return !(std::abs(length(p - centre) - r) <= tol); };
  bool ccw = cross(b - a, c - b) > 0;
  double w = std::atan2(a.y - centre.y, a.x - centre.x);
  double sum = 0;
  for (std::int64_t i = s + 1; i <= e; ++i) {
    Vec2 p = points[i];
    // Both ends of a long edge can lie on the circle while the edge cuts far inside it, so the
    // midpoint is tested as well.
    if (offCircle(p) || offCircle((points[i - 1] + p) * 0.5)) return fail;
    double f = std::atan2(p.y - centre.y, p.x - centre.x);
    double g = f - w;
    // Unwraps the step across the atan2 seam in the arc's direction. A sample that steps backwards
    // becomes nearly a full turn and fails the pi/2 limit.
    if (ccw && g < 0) g += 2 * std::numbers::pi;
    if (!ccw && g > 0) g -= 2 * std::numbers::pi;
    if (!(std::abs(g) <= std::numbers::pi / 2)) return fail;
    sum += g;
    w = f;
  }
  if (!(std::abs(sum) <= kMaxArcSweep)) return fail;
  // The bulge is the tangent of a quarter of the signed sweep: a clockwise half circle has sum =
  // -pi and bulge -1.
  return {true, std::tan(sum / 4)};
}

bool lineOrArcFits(std::span<const Vec2> points, std::int64_t s, std::int64_t j, double tol) {
  return isStraightRun(points, s, j, tol) || arcThroughRun(points, s, j, tol).ok;
}

}  // namespace torlen
