#pragma once

// The CPU's reference of material removal: float64 heights over a grid of cell centres, cut
// along straight segments with the tool's own shape (toolHeightAt), the least height over each
// cell found by golden section on the share of the move that reaches it, plus both ends of that
// share and the point closest to the cell. Exact for shapes whose height is convex along a
// straight move (flat, ball, V, tapered ball, radiused).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tools/tool_shape.h"

namespace torlen::test {

struct ReferenceSegment {
  double x0, y0, z0, x1, y1, z1;
};

struct ReferenceGrid {
  std::int64_t cols = 0, rows = 0;
  double originX = 0, originY = 0, cell = 1;
  std::vector<double> z;  // row-major, the stock top where uncut
};

inline double referenceLowest(const Tool& tool, double R, const ReferenceSegment& s, double px,
                              double py) {
  double dx = s.x1 - s.x0, dy = s.y1 - s.y0, dz = s.z1 - s.z0;
  double qx = px - s.x0, qy = py - s.y0;
  double L2 = dx * dx + dy * dy;
  auto f = [&](double t) {
    double cx = s.x0 + t * dx, cy = s.y0 + t * dy;
    return s.z0 + t * dz + toolHeightAt(tool, std::hypot(px - cx, py - cy));
  };
  if (L2 < 1e-24) {
    if (std::hypot(qx, qy) > R) return INFINITY;
    return std::min(f(0), f(1));
  }
  // The share of the move within R of the cell.
  double b = -2 * (qx * dx + qy * dy), c = qx * qx + qy * qy - R * R;
  double disc = b * b - 4 * L2 * c;
  if (disc < 0) return INFINITY;
  double ta = std::max(0.0, (-b - std::sqrt(disc)) / (2 * L2));
  double tb = std::min(1.0, (-b + std::sqrt(disc)) / (2 * L2));
  if (ta > tb) return INFINITY;
  double best = std::min(f(ta), f(tb));
  best = std::min(best, f(std::clamp((qx * dx + qy * dy) / L2, ta, tb)));
  const double gr = (std::sqrt(5.0) - 1) / 2;
  double lo = ta, hi = tb;
  double x1 = hi - gr * (hi - lo), x2 = lo + gr * (hi - lo), f1 = f(x1), f2 = f(x2);
  while (hi - lo > 1e-12) {
    if (f1 < f2) {
      hi = x2;
      x2 = x1;
      f2 = f1;
      x1 = hi - gr * (hi - lo);
      f1 = f(x1);
    } else {
      lo = x1;
      x1 = x2;
      f1 = f2;
      x2 = lo + gr * (hi - lo);
      f2 = f(x2);
    }
  }
  return std::min({best, f1, f2});
}

// Cuts the grid along the segments with a tool of radius R (toolHeightAt beyond R is ignored).
inline void referenceCut(ReferenceGrid& g, const Tool& tool, double R,
                         const std::vector<ReferenceSegment>& segments) {
  for (const ReferenceSegment& s : segments) {
    double reach = R + g.cell;
    auto i0 = std::max<std::int64_t>(
        0,
        static_cast<std::int64_t>(std::floor((std::min(s.x0, s.x1) - reach - g.originX) / g.cell)));
    auto i1 = std::min<std::int64_t>(
        g.cols - 1,
        static_cast<std::int64_t>(std::ceil((std::max(s.x0, s.x1) + reach - g.originX) / g.cell)));
    auto j0 = std::max<std::int64_t>(
        0,
        static_cast<std::int64_t>(std::floor((std::min(s.y0, s.y1) - reach - g.originY) / g.cell)));
    auto j1 = std::min<std::int64_t>(
        g.rows - 1,
        static_cast<std::int64_t>(std::ceil((std::max(s.y0, s.y1) + reach - g.originY) / g.cell)));
    for (std::int64_t j = j0; j <= j1; ++j)
      for (std::int64_t i = i0; i <= i1; ++i) {
        double px = g.originX + (static_cast<double>(i) + 0.5) * g.cell;
        double py = g.originY + (static_cast<double>(j) + 0.5) * g.cell;
        double z = referenceLowest(tool, R, s, px, py);
        double& cell = g.z[static_cast<std::size_t>(j * g.cols + i)];
        if (z < cell) cell = z;
      }
  }
}

}  // namespace torlen::test
