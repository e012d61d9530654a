#include "geometry/polygon/segment_grid.h"
#include "geometry/polygon/segment_grid_steps.h"

#include <algorithm>
#include <cmath>

#include "base/errors.h"
#include "geometry/polygon/polyline.h"

namespace torlen {
namespace {

// Cells per side never exceed about 259 for finite input (the cell is at least
// 1/256 of the larger extent); the cap only guards against overflowed extents.
constexpr std::int64_t kMaxCellsPerSide = 1024;

// trunc toward zero of a coordinate's cell number, limited to [0, last]. Values
// beyond the grid saturate to its border, infinities included (so an infinite
// radius covers the whole grid); NaN gives 0.
std::int64_t cellIndex(double v, std::int64_t last) {
  if (!(v > 0)) return 0;
  if (!(v < static_cast<double>(last))) return last;
  return static_cast<std::int64_t>(v);
}

bool finite(Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

double squaredDistToEdge(Vec2 a, Vec2 b, Vec2 p) {
  return lengthSquared(p - closestOnSegment(a, b, p).point);
}

struct Range {
  std::int64_t ix0, iy0, ix1, iy1;
};

Range queryRange(const SegmentGrid& g, Vec2 p, double r) {
  return {cellIndex((p.x - r - g.originX) / g.cell, g.nx - 1),
          cellIndex((p.y - r - g.originY) / g.cell, g.ny - 1),
          cellIndex((p.x + r - g.originX) / g.cell, g.nx - 1),
          cellIndex((p.y + r - g.originY) / g.cell, g.ny - 1)};
}

// Calls visit(c) for every cell c that the edge a-b, thickened by a margin,
// passes through: per row, the x extent of the edge's part within the row's
// band. The margin (1/16 cell) dwarfs the rounding of the cell arithmetic, so
// every cell that holds a point of the edge, as any query computes it, is met.
template <typename Visit>
void forEdgeCells(const SegmentGrid& g, Vec2 a, Vec2 b, Visit&& visit) {
  const double margin = g.cell / 16;
  const std::int64_t lastX = g.nx - 1;
  const std::int64_t lastY = g.ny - 1;
  auto cellX = [&](double x) { return cellIndex((x - g.originX) / g.cell, lastX); };
  auto cellY = [&](double y) { return cellIndex((y - g.originY) / g.cell, lastY); };
  std::int64_t iy0 = cellY(std::min(a.y, b.y) - margin);
  std::int64_t iy1 = cellY(std::max(a.y, b.y) + margin);
  Vec2 d = b - a;
  for (std::int64_t iy = iy0; iy <= iy1; ++iy) {
    double xlo = std::min(a.x, b.x);
    double xhi = std::max(a.x, b.x);
    if (iy0 != iy1 && d.y != 0) {
      // Border rows also hold everything beyond the grid.
      double ylo = iy == 0 ? -INFINITY : g.originY + static_cast<double>(iy) * g.cell - margin;
      double yhi =
          iy == lastY ? INFINITY : g.originY + static_cast<double>(iy + 1) * g.cell + margin;
      double t0 = clampValue((ylo - a.y) / d.y, 0, 1);
      double t1 = clampValue((yhi - a.y) / d.y, 0, 1);
      double x0 = a.x + t0 * d.x;
      double x1 = a.x + t1 * d.x;
      xlo = std::max(xlo, std::min(x0, x1));
      xhi = std::min(xhi, std::max(x0, x1));
    }
    std::int64_t ix0 = cellX(xlo - margin);
    std::int64_t ix1 = cellX(xhi + margin);
    for (std::int64_t ix = ix0; ix <= ix1; ++ix) visit(ix + iy * g.nx);
  }
}

// Calls measure(k, squared distance, range) for every edge listed in the
// cells within r of p, until it answers true.
template <typename Measure>
void scanCells(const SegmentGrid& g, Vec2 p, double r, Measure&& measure) {
  if (g.segStart.empty()) return;
  Range q = queryRange(g, p, r);
  for (std::int64_t iy = q.iy0; iy <= q.iy1; ++iy) {
    for (std::int64_t ix = q.ix0; ix <= q.ix1; ++ix) {
      std::int64_t c = ix + iy * g.nx;
      for (std::int64_t e = g.cellStart[c]; e < g.cellStart[c + 1]; ++e) {
        std::int32_t k = g.cellEdges[e];
        if (measure(k, squaredDistToEdge(g.segStart[k], g.segEnd[k], p), q)) return;
      }
    }
  }
}

// A listing by boxes meets only the edges whose box meets the query's cells;
// tested only for an edge that would improve the result.
bool boxMeets(const SegmentGrid& g, std::int32_t k, const Range& q) {
  const auto& box = g.boxCells[k];
  return !(box[0] > q.ix1 || box[2] < q.ix0 || box[1] > q.iy1 || box[3] < q.iy0);
}

// The cell of the row-major scan in which a listing by boxes meets edge k
// first, as (row, column, k), for breaking ties.
bool firstInScan(const SegmentGrid& g, const Range& q, std::int32_t k, std::int32_t other) {
  const auto& a = g.boxCells[k];
  const auto& b = g.boxCells[other];
  std::int64_t ra = std::max<std::int64_t>(a[1], q.iy0);
  std::int64_t rb = std::max<std::int64_t>(b[1], q.iy0);
  if (ra != rb) return ra < rb;
  std::int64_t ca = std::max<std::int64_t>(a[0], q.ix0);
  std::int64_t cb = std::max<std::int64_t>(b[0], q.ix0);
  if (ca != cb) return ca < cb;
  return k < other;
}

}  // namespace

namespace {

// The grid of the edges segStart[k] -> segEnd[k] over the bounds b.
SegmentGrid indexEdges(std::vector<Vec2> segStart, std::vector<Vec2> segEnd, Rect b,
                       double cellHint) {
  const std::size_t edgeCount = segStart.size();
  if (edgeCount > static_cast<std::size_t>(INT32_MAX)) {
    throw ValueError("too many edges for a segment grid");
  }
  if (isEmpty(b)) b = {0, 0, 0, 0};

  SegmentGrid g;
  double cell = std::max(b.maxX - b.minX, b.maxY - b.minY) / 256;
  if (cellHint > cell) cell = cellHint;  // a NaN hint is ignored
  g.cell = clampValue(cell, 1e-6, 1e300);
  g.originX = b.minX - g.cell;
  g.originY = b.minY - g.cell;
  auto side = [](double span) {
    double n = std::trunc(span);
    if (!(n >= 0)) return std::int64_t{2};  // overflowed extents
    return std::min<std::int64_t>(static_cast<std::int64_t>(std::min(n, 1e9)) + 2,
                                  kMaxCellsPerSide);
  };
  g.nx = side((b.maxX - g.originX) / g.cell);
  g.ny = side((b.maxY - g.originY) / g.cell);
  g.segStart = std::move(segStart);
  g.segEnd = std::move(segEnd);

  const std::size_t cellCount = static_cast<std::size_t>(g.nx * g.ny);
  g.boxCells.resize(edgeCount);
  // Counts first, then their running sums as each cell's first slot, used as
  // the fill cursor and shifted back into place afterwards.
  std::vector<std::int64_t>& count = g.cellStart;
  count.assign(cellCount + 1, 0);
  for (std::size_t k = 0; k < edgeCount; ++k) {
    Vec2 s = g.segStart[k];
    Vec2 e = g.segEnd[k];
    g.boxCells[k] = {
        static_cast<std::int32_t>(cellIndex((std::min(s.x, e.x) - g.originX) / g.cell, g.nx - 1)),
        static_cast<std::int32_t>(cellIndex((std::min(s.y, e.y) - g.originY) / g.cell, g.ny - 1)),
        static_cast<std::int32_t>(cellIndex((std::max(s.x, e.x) - g.originX) / g.cell, g.nx - 1)),
        static_cast<std::int32_t>(cellIndex((std::max(s.y, e.y) - g.originY) / g.cell, g.ny - 1))};
    if (!finite(s) || !finite(e)) continue;
    forEdgeCells(g, s, e, [&](std::int64_t c) { ++count[c + 1]; });
  }
  for (std::size_t c = 0; c < cellCount; ++c) count[c + 1] += count[c];
  g.cellEdges.resize(static_cast<std::size_t>(count[cellCount]));
  for (std::size_t k = 0; k < edgeCount; ++k) {
    Vec2 s = g.segStart[k];
    Vec2 e = g.segEnd[k];
    if (!finite(s) || !finite(e)) continue;
    forEdgeCells(g, s, e, [&](std::int64_t c) {
      g.cellEdges[static_cast<std::size_t>(count[c]++)] = static_cast<std::int32_t>(k);
    });
  }
  for (std::size_t c = cellCount; c > 0; --c) count[c] = count[c - 1];
  count[0] = 0;
  return g;
}

Rect finiteBounds(std::span<const Vec2> points, Rect b) {
  for (Vec2 p : points)
    if (finite(p)) b = includePoint(b, p);
  return b;
}

}  // namespace

SegmentGrid buildSegmentGrid(std::span<const Polyline> set, double cellHint) {
  Rect b;
  std::vector<Vec2> starts;
  std::vector<Vec2> ends;
  for (const Polyline& ring : set) {
    b = finiteBounds(ring, b);
    std::size_t n = ring.size();
    for (std::size_t i = 0; i < n; ++i) {
      starts.push_back(ring[i]);
      ends.push_back(ring[(i + 1) % n]);
    }
  }
  return indexEdges(std::move(starts), std::move(ends), b, cellHint);
}

SegmentGrid buildSegmentGridOpen(std::span<const Vec2> polyline, double cellHint) {
  std::vector<Vec2> starts;
  std::vector<Vec2> ends;
  for (std::size_t i = 1; i < polyline.size(); ++i) {
    starts.push_back(polyline[i - 1]);
    ends.push_back(polyline[i]);
  }
  return indexEdges(std::move(starts), std::move(ends), finiteBounds(polyline, Rect{}), cellHint);
}

double gridDistance(const SegmentGrid& grid, Vec2 p, double maxDist) {
  const double limit = maxDist * maxDist;
  double best = limit;
  scanCells(grid, p, maxDist, [&](std::int32_t k, double d2, const Range& q) {
    if (d2 < best && boxMeets(grid, k, q)) best = d2;
    return false;
  });
  return best < limit ? std::sqrt(best) : std::numeric_limits<double>::infinity();
}

bool gridHasEdgeWithin(const SegmentGrid& grid, Vec2 p, double maxDist) {
  const double limit = maxDist * maxDist;
  bool found = false;
  scanCells(grid, p, maxDist, [&](std::int32_t k, double d2, const Range& q) {
    found = d2 < limit && boxMeets(grid, k, q);
    return found;
  });
  return found;
}

GridHit gridNearest(const SegmentGrid& grid, Vec2 p, double maxDist) {
  double best = maxDist * maxDist;
  std::int32_t index = -1;
  scanCells(grid, p, maxDist, [&](std::int32_t k, double d2, const Range& q) {
    if ((d2 < best || (d2 == best && index >= 0 && k != index && firstInScan(grid, q, k, index))) &&
        boxMeets(grid, k, q)) {
      best = d2;
      index = k;
    }
    return false;
  });
  if (index < 0) return {};
  return {std::sqrt(best), index};
}

GridHit gridNearestAny(const SegmentGrid& grid, Vec2 p) {
  if (grid.segStart.empty()) return {};
  const double limit = grid.cell * static_cast<double>(std::max(grid.nx, grid.ny)) * 2 + 1;
  for (double r = 2 * grid.cell;; r *= 2) {
    GridHit hit = gridNearest(grid, p, r);
    if (hit.edge >= 0 || r > limit) return hit;
  }
}

std::pair<Vec2, Vec2> gridSegment(const SegmentGrid& grid, std::int64_t k) {
  if (k < 0 || static_cast<std::size_t>(k) >= grid.segStart.size()) {
    throw IndexError("segment index outside the grid's edges");
  }
  return {grid.segStart[k], grid.segEnd[k]};
}

std::span<const std::int32_t> gridCellEdges(const SegmentGrid& grid, std::int64_t ix,
                                            std::int64_t iy) {
  if (ix < 0 || ix >= grid.nx || iy < 0 || iy >= grid.ny || grid.cellStart.empty()) {
    throw IndexError("cell outside the segment grid");
  }
  std::int64_t c = ix + iy * grid.nx;
  return std::span<const std::int32_t>(grid.cellEdges)
      .subspan(static_cast<std::size_t>(grid.cellStart[c]),
               static_cast<std::size_t>(grid.cellStart[c + 1] - grid.cellStart[c]));
}

}  // namespace torlen
