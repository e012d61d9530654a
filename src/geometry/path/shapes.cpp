/*
 * Builds ready-made outlines by appending vertices one after another, each angle or corner
 * computed directly from the parameters. The segment back to the first vertex is not appended as a
 * vertex: straight outlines finish with closePath, round ones with closeWithArc, and arcPath stays
 * open. Ellipses reuse the unit circle through transformPath.
 */
#include "geometry/path/shapes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "geometry/core/core.h"
#include "geometry/path/arc.h"
#include "geometry/path/path_build.h"
#include "geometry/path/path_transform.h"

namespace torlen {

namespace {

// tan(pi / 8): the bulge of a quarter circle.
constexpr double kQuarterBulge = 0.41421356237309503;

// Ends the outline with an arc back to its first vertex.
void closeWithArc(Path& path, double bulge) {
  // A segment takes its shape from the vertex it starts at, so the closing arc is stored on the
  // last vertex; the path must not be empty.
  path.verts.back().kind = skArc;
  path.verts.back().bulge = bulge;
  path.closed = true;
}

}  // namespace

Path rectPath(double x, double y, double w, double h) {
  Path path;
  lineTo(path, {x, y});
  lineTo(path, {x + w, y});
  lineTo(path, {x + w, y + h});
  lineTo(path, {x, y + h});
  closePath(path);
  return path;
}

Path roundedRectPath(double x, double y, double w, double h, double r) {
  double rr = minSkipNaN(r, 0.5 * minSkipNaN(w, h));
  // A negative r, w or h also ends here, since it makes rr negative.
  if (rr <= 1e-9) return rectPath(x, y, w, h);
  Path path;
  // Starting just past a corner leaves that corner for the closing arc. With w = 10, h = 4 and r =
  // 3, rr is 2 and both vertical sides shrink to zero length.
  lineTo(path, {x + rr, y});
  lineTo(path, {x + w - rr, y});
  arcTo(path, {x + w, y + rr}, kQuarterBulge);
  lineTo(path, {x + w, y + h - rr});
  arcTo(path, {x + w - rr, y + h}, kQuarterBulge);
  lineTo(path, {x + rr, y + h});
  arcTo(path, {x, y + h - rr}, kQuarterBulge);
  lineTo(path, {x, y + rr});
  closeWithArc(path, kQuarterBulge);
  return path;
}

Path circlePath(Vec2 centre, double r) {
  Path path;
  lineTo(path, {centre.x + r, centre.y});
  arcTo(path, {centre.x, centre.y + r}, kQuarterBulge);
  arcTo(path, {centre.x - r, centre.y}, kQuarterBulge);
  arcTo(path, {centre.x, centre.y - r}, kQuarterBulge);
  closeWithArc(path, kQuarterBulge);
  return path;
}

Path ellipsePath(Vec2 centre, double rx, double ry) {
  return transformPath(circlePath({0, 0}, 1),
                       mulAffine(translateAffine(centre), scaleAffine(rx, ry)));
}

Path starPath(Vec2 centre, double outer, double inner, int points, double rotation) {
  // 64-bit, so that 2 * n cannot overflow for a large points.
  std::int64_t n = std::max(points, 3);
  Path path;
  path.verts.reserve(static_cast<std::size_t>(2 * n));
  for (std::int64_t i = 0; i < 2 * n; ++i) {
    double angle = static_cast<double>(i) * std::numbers::pi / static_cast<double>(n) + rotation +
                   std::numbers::pi / 2;
    lineTo(path, pointOnCircle(centre, i % 2 == 0 ? outer : inner, angle));
  }
  closePath(path);
  return path;
}

Path regularPolygonPath(Vec2 centre, double radius, int sides, double rotation) {
  int n = std::max(sides, 3);
  Path path;
  path.verts.reserve(static_cast<std::size_t>(n));
  for (int j = 0; j < n; ++j) {
    // Multiplying by 2.0 first keeps the product out of int arithmetic. Four sides without
    // rotation give 90, 180, 270 and 360 degrees.
    double angle = j * 2.0 * std::numbers::pi / n + rotation + std::numbers::pi / 2;
    lineTo(path, pointOnCircle(centre, radius, angle));
  }
  closePath(path);
  return path;
}

Path arcPath(Vec2 centre, double radius, double startAngle, double endAngle, bool ccw) {
  const double sweep = sweepBetween(startAngle, endAngle, ccw);
  Path path;
  lineTo(path, pointOnCircle(centre, radius, startAngle));
  // A full turn ends where it starts, leaving a single arc no chord to define it. Halving the
  // sweep gives two half circles, each with bulge tan(2 * pi / 8) = 1.
  if (std::abs(sweep) > std::numbers::pi) {
    double bulge = std::tan(sweep / 8);
    arcTo(path, pointOnCircle(centre, radius, startAngle + sweep / 2), bulge);
    arcTo(path, pointOnCircle(centre, radius, endAngle), bulge);
  } else {
    arcTo(path, pointOnCircle(centre, radius, endAngle), std::tan(sweep / 4));
  }
  return path;
}

}  // namespace torlen
