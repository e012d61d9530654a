#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "geometry/core/core.h"

namespace torlen {

// A uniform grid over boxes, so that the boxes holding a point, or the points nearest one, are
// found at the cost of the nearby items.
class BoundsGrid {
 public:
  // About one cell per item over the boxes' union.
  explicit BoundsGrid(std::span<const Rect> boxes);

  // The items whose box holds p (bounds included), ascending.
  void itemsAt(Vec2 p, std::vector<int>& out) const;

  // Of point items (boxes of one point, their minimum corner): lowers best (a squared distance)
  // and sets bestIndex to any item nearer p, or as near with a lower index.
  void nearestPoint(Vec2 p, double& best, int& bestIndex) const;
  // Of point items: the one nearest to any of the points, the first of ties; -1 for none.
  int nearestToAny(std::span<const Vec2> points) const;

 private:
  void cellOf(Vec2 p, std::int64_t& cx, std::int64_t& cy) const;
  void scanCell(std::int64_t cx, std::int64_t cy, Vec2 p, double& best, int& bestIndex) const;

  std::vector<Rect> boxes_;
  Rect bounds_;
  double cell_ = 1;
  std::int64_t nx_ = 0, ny_ = 0;
  std::vector<std::int64_t> start_;  // per cell, into items_
  std::vector<int> items_;
};

}  // namespace torlen
