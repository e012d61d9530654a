/*
 * Works out the geometry a pocket is cleared along: nested inward offsets of a region, or parallel
 * lines clipped to it. Both generators check their step before any geometry, poll for a stop
 * request in their loops and throw rather than return a cut-off list when the count passes its
 * limit. rasterRows gets the pieces of each row from clipLineToRegion.
 */
#include "toolpaths/pocket/clearing_levels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "base/errors.h"
#include "geometry/polygon/polygon.h"
#include "toolpaths/progress.h"

namespace torlen {

namespace {

std::string levelNumberText(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

[[noreturn]] void failStepover(double stepover, const std::string& why) {
  throw ValueError("stepover " + levelNumberText(stepover) + " mm: " + why);
}

}  // namespace

void checkStepover(double stepover) {
  // The finite test is needed for NaN, which would pass the comparison.
  if (!std::isfinite(stepover) || stepover <= kMinStepover)
    failStepover(stepover, "not a number above 0.000001");
}

std::vector<PolygonSet> offsetLevels(const PolygonSet& region, double step, double tol,
                                     std::int64_t limit) {
  checkStepover(step);
  std::vector<PolygonSet> levels{region};
  while (true) {
    checkOpStopRequest();
    PolygonSet next = offsetPolygons(levels.back(), -step, tol, jkRound, {});
    if (next.empty()) return levels;
    // Tested after the empty check, so a region that needs exactly limit levels still succeeds.
    if (std::ssize(levels) >= limit)
      failStepover(step, "more than " + std::to_string(limit) + " offset levels");
    levels.push_back(std::move(next));
  }
}

std::vector<LineSegment> clipLineToRegion(const PolygonSet& region, Vec2 a, Vec2 b) {
  // The ends 0 and 1 are put in so that a line without crossings still forms one piece to test.
  std::vector<double> params{0, 1};
  for (const Polyline& ring : region) {
    std::size_t n = ring.size();
    for (std::size_t i = 0; i < n; ++i) {
      SegmentCrossing c = segmentsCross(a, b, ring[i], ring[(i + 1) % n]);
      if (c.found) params.push_back(c.t);
    }
  }
  std::sort(params.begin(), params.end());
  std::vector<LineSegment> out;
  for (std::size_t i = 0; i + 1 < params.size(); ++i) {
    double t0 = params[i], t1 = params[i + 1];
    // Equal or nearly equal crossings, which would give pieces of no length, are passed over.
    if (t1 - t0 < 1e-9) continue;
    if (!pointInPolygons(region, a + (0.5 * (t0 + t1)) * (b - a))) continue;
    out.push_back({a + t0 * (b - a), a + t1 * (b - a)});
  }
  return out;
}

std::vector<RasterRow> rasterRows(const PolygonSet& region, double spacing, double angle) {
  checkStepover(spacing);
  if (!std::isfinite(angle))
    throw ValueError("raster angle " + levelNumberText(angle) + ": not a number");
  Rect bounds = polylinesBounds(region);
  if (!(bounds.minX <= bounds.maxX && bounds.minY <= bounds.maxY)) return {};
  double h = std::hypot(bounds.maxX - bounds.minX, bounds.maxY - bounds.minY);
  // Compared before it becomes an integer: a tiny spacing asks for more rows than any
  // machine could cut.
  double count = std::ceil(h / spacing);
  // Written as a negated test so that a NaN count is refused too.
  if (!(count <= static_cast<double>(kMaxRasterRows)))
    failStepover(spacing, "more than " + std::to_string(kMaxRasterRows) + " raster rows");
  auto n = static_cast<std::int64_t>(count);
  Vec2 c{0.5 * (bounds.minX + bounds.maxX), 0.5 * (bounds.minY + bounds.maxY)};
  double rad = angle * std::numbers::pi / 180;
  Vec2 d{std::cos(rad), std::sin(rad)};
  Vec2 m{-d.y, d.x};
  std::vector<RasterRow> rows;
  // h is the diagonal of the bounds, so no corner lies further than h / 2 from the centre, and
  // lines reaching h both ways span the region at any angle. With h 50 and spacing 10, n is 5 and
  // 13 lines run from -60 to 60, though the corners lie within 25.
  for (std::int64_t i = -(n + 1); i <= n + 1; ++i) {
    checkOpStopRequest();
    Vec2 mid = c + (static_cast<double>(i) * spacing) * m;
    RasterRow row = clipLineToRegion(region, mid - h * d, mid + h * d);
    if (!row.empty()) rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace torlen
