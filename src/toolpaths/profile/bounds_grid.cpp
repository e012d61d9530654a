/*
 * Finds boxes near a point without going through them all. The constructor lays a grid over the
 * non-empty boxes and lists each one in the cells it touches, the items of cell c standing in
 * items_ from start_[c] up to start_[c + 1]. Queries find their cell with the same cellOf and read
 * only these lists. Without a non-empty box nx_ stays 0, which has to be tested before the lists
 * are read.
 */
#include "toolpaths/profile/bounds_grid.h"

#include <algorithm>
#include <cmath>

namespace torlen {
namespace {

// Without this limit a row of boxes 1000 wide and of no height would get cells of 1e-6, a billion
// of them.
constexpr std::int64_t kMaxCellsPerSide = 2048;

}  // namespace

BoundsGrid::BoundsGrid(std::span<const Rect> boxes) : boxes_(boxes.begin(), boxes.end()) {
  for (const Rect& r : boxes_)
    if (!isEmpty(r)) bounds_ = unionRects(bounds_, r);
  if (isEmpty(bounds_)) return;
  double w = bounds_.maxX - bounds_.minX, h = bounds_.maxY - bounds_.minY;
  // Boxes without finite bounds share one cell.
  if (!std::isfinite(w) || !std::isfinite(h)) w = h = 0;
  // 100 boxes over 200 by 50 give cells of 10, so 21 by 6 of them; the extra column and row take
  // points on the far bounds.
  double side = std::sqrt(std::max(w * h, 1e-12) / std::max<double>(boxes_.size(), 1));
  cell_ = std::max({side, std::max(w, h) / kMaxCellsPerSide, 1e-6});
  nx_ = static_cast<std::int64_t>(w / cell_) + 1;
  ny_ = static_cast<std::int64_t>(h / cell_) + 1;
  // Counting sort of the items into the cells their boxes touch.
  std::vector<std::int64_t> count(nx_ * ny_ + 1, 0);
  auto forCells = [&](const Rect& r, auto&& f) {
    std::int64_t x0, y0, x1, y1;
    cellOf({r.minX, r.minY}, x0, y0);
    cellOf({r.maxX, r.maxY}, x1, y1);
    for (std::int64_t y = y0; y <= y1; ++y)
      for (std::int64_t x = x0; x <= x1; ++x) f(y * nx_ + x);
  };
  for (const Rect& r : boxes_)
    if (!isEmpty(r)) forCells(r, [&](std::int64_t c) { ++count[c + 1]; });
  for (std::size_t i = 1; i < count.size(); ++i) count[i] += count[i - 1];
  // Filling moves the counts on, so the starts are copied first; going through the boxes by index
  // keeps each cell's list ascending.
  start_ = count;
  items_.resize(count.back());
  for (std::size_t i = 0; i < boxes_.size(); ++i)
    if (!isEmpty(boxes_[i]))
      forCells(boxes_[i], [&](std::int64_t c) { items_[count[c]++] = static_cast<int>(i); });
}

void BoundsGrid::cellOf(Vec2 p, std::int64_t& cx, std::int64_t& cy) const {
  double fx = std::floor((p.x - bounds_.minX) / cell_),
         fy = std::floor((p.y - bounds_.minY) / cell_);
  // NaN (a point or bound that is not finite) goes to cell 0.
  cx = fx > 0 ? static_cast<std::int64_t>(std::min(fx, static_cast<double>(nx_ - 1))) : 0;
  cy = fy > 0 ? static_cast<std::int64_t>(std::min(fy, static_cast<double>(ny_ - 1))) : 0;
}

void BoundsGrid::itemsAt(Vec2 p, std::vector<int>& out) const {
  out.clear();
  if (nx_ == 0 ||
      !(p.x >= bounds_.minX && p.x <= bounds_.maxX && p.y >= bounds_.minY && p.y <= bounds_.maxY))
    return;
  std::int64_t cx, cy;
  cellOf(p, cx, cy);
  std::int64_t c = cy * nx_ + cx;
  for (std::int64_t k = start_[c]; k < start_[c + 1]; ++k) {
    const Rect& r = boxes_[items_[k]];
    if (p.x >= r.minX && p.x <= r.maxX && p.y >= r.minY && p.y <= r.maxY) out.push_back(items_[k]);
  }
}

void BoundsGrid::scanCell(std::int64_t cx, std::int64_t cy, Vec2 p, double& best,
                          int& bestIndex) const {
  std::int64_t c = cy * nx_ + cx;
  for (std::int64_t k = start_[c]; k < start_[c + 1]; ++k) {
    int i = items_[k];
    double d = lengthSquared(Vec2{boxes_[i].minX, boxes_[i].minY} - p);
    // The index settles ties, so the result does not depend on the order in which cells are
    // scanned.
    if (d < best || (d == best && (bestIndex < 0 || i < bestIndex))) best = d, bestIndex = i;
  }
}

int BoundsGrid::nearestToAny(std::span<const Vec2> points) const {
  double best = INFINITY;
  int index = -1;
  for (Vec2 p : points) nearestPoint(p, best, index);
  return index;
}

void BoundsGrid::nearestPoint(Vec2 p, double& best, int& bestIndex) const {
  if (nx_ == 0) return;
  std::int64_t cx, cy;
  cellOf(p, cx, cy);
  // Items in ring k (k >= 1) lie at least (k - 1) cells plus p's distance to its own cell's
  // border away.
  double ox = p.x - (bounds_.minX + cx * cell_), oy = p.y - (bounds_.minY + cy * cell_);
  // Outside the grid inner is 0. With cells of 10 and inner 3, ring 2 is at least 13 away: a best
  // of 144 ends the search, one of 169 does not, as a tie may have a lower index.
  double inner = std::max(0.0, std::min({ox, oy, cell_ - ox, cell_ - oy}));
  std::int64_t maxRing = std::max(nx_, ny_);
  for (std::int64_t k = 0; k <= maxRing; ++k) {
    if (k > 0) {
      double reach = (k - 1) * cell_ + inner;
      if (reach * reach > best) break;
    }
    std::int64_t y0 = cy - k, y1 = cy + k, x0 = cx - k, x1 = cx + k;
    for (std::int64_t y = std::max<std::int64_t>(y0, 0); y <= std::min(y1, ny_ - 1); ++y) {
      if (y == y0 || y == y1) {
        for (std::int64_t x = std::max<std::int64_t>(x0, 0); x <= std::min(x1, nx_ - 1); ++x)
          scanCell(x, y, p, best, bestIndex);
      } else {
        if (x0 >= 0) scanCell(x0, y, p, best, bestIndex);
        if (x1 < nx_ && k > 0) scanCell(x1, y, p, best, bestIndex);
      }
    }
  }
}

}  // namespace torlen
