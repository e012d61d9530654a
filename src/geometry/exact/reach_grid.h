#pragma once

#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "geometry/exact/medial_axis.h"

namespace torlen {

// Finds the nodes that a point may lie within reach of, reach being
// 1.5 radius + 2 step: nodes are kept in grids by radius band (radius below
// step, then [2^(k-1), 2^k) steps), each grid's cells as wide as the band's
// largest reach, so the nodes within reach of q lie in the 3 x 3 cells around
// q in every band. For finite centres and radii below kLimit only.
class ReachGrid {
 public:
  static constexpr double kLimit = 1e150;

  // Whether a point or node can be indexed.
  static bool indexable(Vec2 p) { return std::abs(p.x) < kLimit && std::abs(p.y) < kLimit; }
  static bool indexable(const MedialNode& n) { return indexable(n.center) && n.radius < kLimit; }

  // An empty index covering the box of the given points (nodes that will be
  // inserted and the points that will be asked about).
  ReachGrid(Rect box, double step, std::size_t expected);

  void insert(std::int64_t id, const MedialNode& node);

  // Every node inserted whose reach may hold q, each once, in no set order.
  template <class F>
  void forEachNear(Vec2 q, F&& visit) const {
    for (const Band& band : bands_) {
      if (band.count == 0) continue;
      std::int64_t cx = band.column(q.x, box_.minX), cy = band.row(q.y, box_.minY);
      for (std::int64_t y = std::max<std::int64_t>(cy - 1, 0);
           y <= std::min<std::int64_t>(cy + 1, band.rows - 1); ++y)
        for (std::int64_t x = std::max<std::int64_t>(cx - 1, 0);
             x <= std::min<std::int64_t>(cx + 1, band.columns - 1); ++x)
          for (std::int64_t id : band.cells[y * band.columns + x]) visit(id);
    }
  }

 private:
  struct Band {
    double cell = 0;
    std::int64_t columns = 0, rows = 0;
    std::int64_t count = 0;
    std::vector<std::vector<std::int64_t>> cells;
    std::int64_t column(double x, double minX) const {
      return clampedIndex((x - minX) / cell, columns);
    }
    std::int64_t row(double y, double minY) const { return clampedIndex((y - minY) / cell, rows); }
  };

  static std::int64_t clampedIndex(double v, std::int64_t size);
  Band& bandFor(double radius);

  Rect box_;
  double step_ = 0;
  std::size_t expected_ = 0;
  std::vector<Band> bands_;
};

}  // namespace torlen
