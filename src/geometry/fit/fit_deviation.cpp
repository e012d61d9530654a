#include "geometry/fit/fit_deviation.h"

#include <cmath>
#include <limits>

#include "geometry/path/path.h"
#include "geometry/polygon/polygon.h"

namespace torlen {

std::vector<Polyline> segmentsOfPolyline(std::span<const Vec2> points, bool closed) {
  std::vector<Polyline> edges;
  std::size_t n = points.size();
  if (n == 0) return edges;
  for (std::size_t i = 0; i + 1 < n; ++i) edges.push_back({points[i], points[i + 1]});
  if (closed && n > 1) edges.push_back({points[n - 1], points[0]});
  if (edges.empty()) edges.push_back({points[0], points[0]});
  return edges;
}

double maxDistanceToSegments(std::span<const Vec2> points, std::span<const Polyline> edges) {
  // The finest grid (256 cells across the larger extent): a cell of 1 would
  // put a small, densely flattened path's every edge in a few cells.
  SegmentGrid grid = buildSegmentGrid(edges, 0.0);
  double worst = 0;
  for (Vec2 p : points) {
    if (std::isnan(p.x) || std::isnan(p.y)) continue;  // no distance
    double d = gridNearestAny(grid, p).distance;
    // The grid search gives up at twice the grid's extent; a point farther
    // out is measured against every edge.
    if (d == std::numeric_limits<double>::infinity() && std::isfinite(p.x) && std::isfinite(p.y)) {
      for (const Polyline& e : edges) d = std::fmin(d, distToSegment(e.front(), e.back(), p));
    }
    if (d > worst) worst = d;
  }
  return worst;
}

double pathDeviation(const Path& a, const Path& b, double tol) {
  Polyline pa = flattenPath(a, tol), pb = flattenPath(b, tol);
  if (pa.empty() || pb.empty()) return 0;
  double d1 = maxDistanceToSegments(pa, segmentsOfPolyline(pb, b.closed));
  double d2 = maxDistanceToSegments(pb, segmentsOfPolyline(pa, a.closed));
  return d2 > d1 ? d2 : d1;
}

}  // namespace torlen
