#include "geometry/exact/reach_grid.h"

#include <algorithm>
#include <cmath>

namespace torlen {

ReachGrid::ReachGrid(Rect box, double step, std::size_t expected)
    : box_(box), step_(step), expected_(std::max<std::size_t>(expected, 1)) {}

std::int64_t ReachGrid::clampedIndex(double v, std::int64_t size) {
  // Points beyond the box by more than a cell have nothing within reach, so
  // clamping them to the border cells loses nothing.
  double f = std::floor(v);
  if (!(f > 0)) return 0;
  if (f >= static_cast<double>(size - 1)) return size - 1;
  return static_cast<std::int64_t>(f);
}

ReachGrid::Band& ReachGrid::bandFor(double radius) {
  // Band 0: radius below one step; band k: radius in [2^(k-1), 2^k) steps.
  std::size_t k = 0;
  double ratio = radius / step_;
  if (ratio >= 1) k = static_cast<std::size_t>(std::ilogb(ratio)) + 1;
  if (k >= bands_.size()) bands_.resize(k + 1);
  Band& band = bands_[k];
  if (band.cells.empty()) {
    // The largest reach of the band, with room for rounding.
    double reach = (1.5 * std::ldexp(1.0, static_cast<int>(k)) + 2) * step_ * 1.01;
    double width = box_.maxX - box_.minX, height = box_.maxY - box_.minY;
    // At most a few cells per expected node, in all and along each side.
    double most = 4.0 * static_cast<double>(expected_);
    double minCell = std::max(std::sqrt(width * height / most), std::max(width, height) / most);
    band.cell = std::max(reach, minCell);
    band.columns = static_cast<std::int64_t>(width / band.cell) + 1;
    band.rows = static_cast<std::int64_t>(height / band.cell) + 1;
    band.cells.resize(static_cast<std::size_t>(band.columns * band.rows));
  }
  return band;
}

void ReachGrid::insert(std::int64_t id, const MedialNode& node) {
  Band& band = bandFor(node.radius);
  std::int64_t x = band.column(node.center.x, box_.minX);
  std::int64_t y = band.row(node.center.y, box_.minY);
  band.cells[y * band.columns + x].push_back(id);
  ++band.count;
}

}  // namespace torlen
