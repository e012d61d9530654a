#include "geometry/raster/scan_fill.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace torlen {
namespace {

struct Edge {
  Vec2 a;
  Vec2 b;
  std::int64_t firstRow;  // rows that may cross it, with a margin on each side
  std::int64_t lastRow;
  std::int64_t order;  // position in the set, which breaks ties of equal x
};

struct Crossing {
  double x;
  std::int64_t order;
  int dir;
};

// floor(v) as a row or column index limited to [lo, hi]; NaN gives lo.
std::int64_t clampedIndex(double v, std::int64_t lo, std::int64_t hi) {
  if (!(v > static_cast<double>(lo))) return lo;
  if (v >= static_cast<double>(hi)) return hi;
  return static_cast<std::int64_t>(v);
}

}  // namespace

void fillPolygonsInGrid(std::span<const Polyline> set, ByteGrid& grid, std::uint8_t value,
                        bool evenOdd) {
  checkGridShape(grid.nx, grid.ny, grid.cells.size());
  if (grid.nx == 0 || grid.ny == 0) return;
  const double oy = grid.origin.y;
  const double ox = grid.origin.x;
  const double cell = grid.cell;

  // Each row tests the exact half-open rule; the row range of an edge only
  // saves the rows that cannot cross it.
  std::vector<Edge> edges;
  std::int64_t order = 0;
  for (const Polyline& ring : set) {
    std::size_t n = ring.size();
    for (std::size_t i = 0; i < n; ++i, ++order) {
      Vec2 a = ring[i];
      Vec2 b = ring[(i + 1) % n];
      if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) ||
          !std::isfinite(b.y) || a.y == b.y) {
        continue;
      }
      std::int64_t first = 0;
      std::int64_t last = grid.ny - 1;
      if (cell > 0 && std::isfinite(cell)) {
        // Rounding of oy + j cell at large magnitudes can move a row by more
        // than one cell; the margin covers it.
        double margin = 2 + 1e-15 * (std::abs(oy) + std::max(std::abs(a.y), std::abs(b.y))) / cell;
        double lo = std::floor((std::min(a.y, b.y) - oy) / cell) - margin;
        double hi = std::ceil((std::max(a.y, b.y) - oy) / cell) + margin;
        if (hi < 0 || lo > static_cast<double>(last)) continue;
        first = clampedIndex(lo, 0, last);
        last = clampedIndex(hi, 0, last);
      }
      edges.push_back({a, b, first, last, order});
    }
  }
  std::sort(edges.begin(), edges.end(),
            [](const Edge& p, const Edge& q) { return p.firstRow < q.firstRow; });

  std::vector<const Edge*> active;
  std::vector<Crossing> crossings;
  std::size_t next = 0;
  const double lastColumn = static_cast<double>(grid.nx - 1);
  for (std::int64_t j = 0; j < grid.ny; ++j) {
    while (next < edges.size() && edges[next].firstRow <= j) active.push_back(&edges[next++]);
    std::erase_if(active, [j](const Edge* e) { return e->lastRow < j; });
    if (active.size() < 2) continue;

    double y = oy + static_cast<double>(j) * cell;
    crossings.clear();
    for (const Edge* e : active) {
      Vec2 a = e->a;
      Vec2 b = e->b;
      if ((a.y <= y && y < b.y) || (b.y <= y && y < a.y)) {
        double x = a.x + (y - a.y) / (b.y - a.y) * (b.x - a.x);
        crossings.push_back({x, e->order, a.y < b.y ? 1 : -1});
      }
    }
    if (crossings.size() < 2) continue;
    std::sort(crossings.begin(), crossings.end(), [](const Crossing& p, const Crossing& q) {
      return p.x < q.x || (p.x == q.x && p.order < q.order);
    });

    std::uint8_t* row = grid.cells.data() + j * grid.nx;
    int w = crossings[0].dir;
    for (std::size_t k = 1; k < crossings.size(); ++k) {
      bool inside = evenOdd ? (w & 1) != 0 : w != 0;
      if (inside) {
        double from = std::ceil((crossings[k - 1].x - ox) / cell);
        double to = std::floor((crossings[k].x - ox) / cell);
        from = std::max(from, 0.0);
        to = std::min(to, lastColumn);
        if (from <= to) {
          std::fill(row + static_cast<std::int64_t>(from), row + static_cast<std::int64_t>(to) + 1,
                    value);
        }
      }
      w += crossings[k].dir;
    }
  }
}

}  // namespace torlen
