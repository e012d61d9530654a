/*
 * Lays out the polylines along which the picture is sampled: straight or waving rows, rings, a
 * spiral or given paths. Rows are clipped to a rectangle one axis at a time; the other patterns
 * are not clipped here and may run outside the bounds. Spacing and step must be above 0, since
 * they serve as divisors and set how far each loop advances.
 */
#include "toolpaths/photovcarve/photo_lines.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "geometry/path/path.h"

namespace torlen {
namespace {

double halfDiagonal(const Rect& r) { return 0.5 * std::hypot(r.maxX - r.minX, r.maxY - r.minY); }
Vec2 rectCentre(const Rect& r) { return {0.5 * (r.minX + r.maxX), 0.5 * (r.minY + r.maxY)}; }

// Narrows [t0, t1] to the slab lo <= p + t d <= hi of one axis; false when the line misses it.
bool clipSlab(double p, double d, double lo, double hi, double& t0, double& t1) {
  // A line parallel to the slab has no crossing to divide for: it lies inside for its whole
  // length, leaving the interval as it is, or misses.
  if (std::abs(d) < 1e-12) return p >= lo && p <= hi;
  double a = (lo - p) / d, b = (hi - p) / d;
  // A negative direction meets hi first; the swap keeps a as the entry and b as the exit.
  if (a > b) std::swap(a, b);
  t0 = std::max(t0, a);
  t1 = std::min(t1, b);
  return true;
}

}  // namespace

LineClip clipLineToRect(const Rect& rect, Vec2 p, Vec2 d) {
  LineClip c{false, -std::numeric_limits<double>::infinity(),
             std::numeric_limits<double>::infinity()};
  if (!clipSlab(p.x, d.x, rect.minX, rect.maxX, c.t0, c.t1)) return c;
  if (!clipSlab(p.y, d.y, rect.minY, rect.maxY, c.t0, c.t1)) return c;
  // Both slabs narrow one interval, so a line that passes the rectangle by ends with t1 below t0,
  // and one that only touches a corner with the two equal.
  c.hit = c.t1 > c.t0;
  return c;
}

std::int64_t parallelLines(const Rect& bounds, double angle, double spacing, double step,
                           PhotoWave wave, std::int64_t counter, bool bidirectional,
                           std::vector<Polyline>& lines) {
  double rad = angle * std::numbers::pi / 180;
  Vec2 d{std::cos(rad), std::sin(rad)};
  Vec2 n{-d.y, d.x};
  double grow = std::abs(wave.amplitude);
  Rect clip{bounds.minX - grow, bounds.minY - grow, bounds.maxX + grow, bounds.maxY + grow};
  double h = halfDiagonal(clip);
  Vec2 c = rectCentre(clip);
  bool waving = wave.amplitude != 0 && wave.length > 0;
  // Rows are numbered outwards from the centre: h = 10 and spacing 3 give rows -3 .. 3.
  auto first = static_cast<std::int64_t>(std::ceil(-h / spacing));
  auto last = static_cast<std::int64_t>(std::floor(h / spacing));
  for (std::int64_t i = first; i <= last; ++i) {
    Vec2 b = c + (static_cast<double>(i) * spacing) * n;
    LineClip span = clipLineToRect(clip, b, d);
    if (!span.hit) continue;
    // Rounding up keeps segments no longer than step: 10 mm at step 3 makes 4 of 2.5 mm.
    double m = std::max(std::ceil((span.t1 - span.t0) / step), 1.0);
    auto segments = static_cast<std::int64_t>(m);
    Polyline line;
    line.reserve(static_cast<std::size_t>(segments + 1));
    for (std::int64_t j = 0; j <= segments; ++j) {
      double t = span.t0 + static_cast<double>(j) * (span.t1 - span.t0) / m;
      Vec2 p = b + t * d;
      // t is measured from b, not from the clipped start, which is what keeps neighbouring waves
      // in phase.
      if (waving) p = p + (wave.amplitude * std::sin(2 * std::numbers::pi * t / wave.length)) * n;
      line.push_back(p);
    }
    if (bidirectional && counter % 2 != 0) std::reverse(line.begin(), line.end());
    lines.push_back(std::move(line));
    // Rows that miss the rectangle are not counted, so the rows made keep alternating.
    ++counter;
  }
  return counter;
}

void ringLines(const Rect& bounds, double spacing, double step, std::vector<Polyline>& lines) {
  double h = halfDiagonal(bounds);
  Vec2 c = rectCentre(bounds);
  for (std::int64_t k = 1;; ++k) {
    double r = static_cast<double>(k) * spacing;
    // The half spacing lets a last ring reach the corners: h = 10 and spacing 4 give radii 4, 8
    // and 12. A NaN radius ends the loop as well.
    if (!(r <= h + spacing / 2)) break;
    auto n = static_cast<std::int64_t>(std::max(12.0, std::ceil(2 * std::numbers::pi * r / step)));
    Polyline ring;
    ring.reserve(static_cast<std::size_t>(n + 1));
    for (std::int64_t j = 0; j <= n; ++j) {
      double a = 2 * std::numbers::pi * static_cast<double>(j) / static_cast<double>(n);
      ring.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
    lines.push_back(std::move(ring));
  }
}

void spiralLine(const Rect& bounds, double spacing, double step, std::vector<Polyline>& lines) {
  double h = halfDiagonal(bounds);
  Vec2 c = rectCentre(bounds);
  // The radius grows by one spacing a turn, so this is the angle at which it reaches h + spacing.
  double end = (h + spacing) * 2 * std::numbers::pi / spacing;
  Polyline spiral;
  for (double a = 0; a <= end;) {
    double r = spacing * a / (2 * std::numbers::pi);
    spiral.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    // Turning by step / r moves about one step along the arc; near the centre the turn is held at
    // 1 radian, which also avoids dividing by a zero radius.
    a += step / std::max(r, step);
  }
  lines.push_back(std::move(spiral));
}

void vectorLines(std::span<const Path> paths, double step, double tolerance,
                 std::vector<Polyline>& lines) {
  for (const Path& path : paths) {
    if (path.verts.size() < 2) continue;
    Polyline flat = flattenPath(path, tolerance);
    if (path.closed && !flat.empty() && !(flat.back() == flat.front()))
      flat.push_back(flat.front());
    if (flat.size() < 2) continue;
    Polyline line{flat.front()};
    for (std::size_t i = 1; i < flat.size(); ++i) {
      Vec2 a = flat[i - 1], b = flat[i];
      double parts = std::max(std::ceil(length(b - a) / step), 1.0);
      auto n = static_cast<std::int64_t>(parts);
      // Point a is already in the line, so j starts at 1, and b is added as it is to keep the
      // vertices free of rounding.
      for (std::int64_t j = 1; j < n; ++j)
        line.push_back(a + (static_cast<double>(j) / parts) * (b - a));
      line.push_back(b);
    }
    lines.push_back(std::move(line));
  }
}

}  // namespace torlen
