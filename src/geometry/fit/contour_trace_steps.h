#pragma once

// The padded grid of a contour trace and the segment chains it builds, for
// traceContours and the tests that call its steps.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <span>
#include <vector>

#include "geometry/path/path.h"

namespace torlen {

// One trace's grid: w x h field samples padded with one ring of border
// samples. Padded sample (i, j) is field sample (i - 1, j - 1) inside the
// border, and sits at origin + ((i - 0.5), (j - 0.5)) cellSize.
template <class Sampler>
struct ContourGrid {
  double threshold = 0;
  std::int64_t paddedWidth = 0;   // w + 2
  std::int64_t paddedHeight = 0;  // h + 2
  Sampler& sampler;               // double(std::int64_t x, std::int64_t y), 0 <= x < w, 0 <= y < h
  Vec2 origin;                    // lower corner of field sample (0, 0)'s cell
  double cellSize = 1;
};

template <class Sampler>
bool isBorderSample(const ContourGrid<Sampler>& g, std::int64_t i, std::int64_t j) {
  return i <= 0 || j <= 0 || i >= g.paddedWidth - 1 || j >= g.paddedHeight - 1;
}

// The field value, or threshold - 1 on the border.
template <class Sampler>
double samplePadded(const ContourGrid<Sampler>& g, std::int64_t i, std::int64_t j) {
  return isBorderSample(g, i, j) ? g.threshold - 1 : g.sampler(i - 1, j - 1);
}

// At or above the threshold; the border is outside even where threshold - 1
// rounds back to the threshold.
inline bool isInsideValue(double v, double threshold) { return v >= threshold; }
template <class Sampler>
bool isInsideSample(const ContourGrid<Sampler>& g, std::int64_t i, std::int64_t j) {
  return !isBorderSample(g, i, j) && isInsideValue(samplePadded(g, i, j), g.threshold);
}

inline Vec2 cornerPoint(Vec2 origin, double cellSize, std::int64_t i, std::int64_t j) {
  return {origin.x + (static_cast<double>(i) - 0.5) * cellSize,
          origin.y + (static_cast<double>(j) - 0.5) * cellSize};
}
template <class Sampler>
Vec2 gridCornerPoint(const ContourGrid<Sampler>& g, std::int64_t i, std::int64_t j) {
  return cornerPoint(g.origin, g.cellSize, i, j);
}

// The threshold crossing between a (value f) and b (value g): at the
// interpolated fraction clamped to [0, 1], or the midpoint when the values
// differ by less than 1e-12 or the fraction is not a number.
Vec2 edgeCrossing(Vec2 a, Vec2 b, double f, double g, double threshold);

template <class Sampler>
Vec2 contourEdgePoint(const ContourGrid<Sampler>& g, std::int64_t i1, std::int64_t j1,
                      std::int64_t i2, std::int64_t j2) {
  return edgeCrossing(gridCornerPoint(g, i1, j1), gridCornerPoint(g, i2, j2),
                      samplePadded(g, i1, j1), samplePadded(g, i2, j2), g.threshold);
}

// The contour segments of a trace, linked into chains as the cells are
// added row by row: a segment leaving through an edge continues with the
// segment of the neighbouring cell that enters through it. Only two rows of
// samples and the links across their edges are kept.
class ContourChains {
 public:
  ContourChains(std::int64_t w, std::int64_t h, Vec2 origin, double cellSize, double threshold);

  // The w + 2 values of padded row t + 1, to be filled before traceRow(t).
  std::span<double> rowAbove() { return above_; }
  // Adds the segments of cell row t, between padded rows t and t + 1.
  void traceRow(std::int64_t t);

  // The inside samples of padded row t + 1 as bits (sample i is bit i % 64 of word i / 64), all
  // clear, to be set before traceRowFromBits(t); border samples stay clear.
  std::span<std::uint64_t> bitsAbove() { return aboveBits_; }
  // traceRow for a row given by bitsAbove: value(i, j) gives padded sample (i, j), read only at
  // the corners of cells whose corners differ. The rows of values are not used.
  template <class Value>
  void traceRowFromBits(std::int64_t t, Value&& value) {
    scanRow(t, [&](std::int64_t i, double corners[4]) {
      corners[0] = value(i, t);
      corners[1] = value(i + 1, t);
      corners[2] = value(i + 1, t + 1);
      corners[3] = value(i, t + 1);
    });
  }

  // The rings in the order they were started; see traceContours.
  PolygonSet finish(double simplifyTol, bool unionRings);

 private:
  struct Segment {
    Vec2 from;
    std::int64_t next = -1;  // the segment that continues this one, or -1
  };
  enum Edge { kBottom, kRight, kTop, kLeft };
  // Adds the cells of row t whose corners differ, corners(i, v) giving cell i's four values
  // (bottom left, bottom right, top right, top left), then makes row t + 1 the row below.
  template <class Corners>
  void scanRow(std::int64_t t, Corners&& corners) {
    row_ = t;
    lastCell_ = -2;
    std::fill(aboveFrom_.begin(), aboveFrom_.end(), -1);
    std::fill(aboveTo_.begin(), aboveTo_.end(), -1);
    // A cell needs segments unless its four corners agree: a corner differs
    // from its right neighbour in either row, or from the one above it.
    const std::size_t words = aboveBits_.size() - 1;
    for (std::size_t k = 0; k < words; ++k) {
      const std::uint64_t a = belowBits_[k], b = aboveBits_[k];
      const std::uint64_t aRight = (a >> 1) | (belowBits_[k + 1] << 63);
      const std::uint64_t bRight = (b >> 1) | (aboveBits_[k + 1] << 63);
      for (std::uint64_t mask = (a ^ aRight) | (b ^ bRight) | (a ^ b); mask; mask &= mask - 1) {
        const auto i =
            static_cast<std::int64_t>(k * 64 + static_cast<std::size_t>(std::countr_zero(mask)));
        double v[4];
        corners(i, v);
        const int caseIndex =
            static_cast<int>(((a >> (i & 63)) & 1) | ((aRight >> (i & 63)) & 1) << 1 |
                             ((bRight >> (i & 63)) & 1) << 2 | ((b >> (i & 63)) & 1) << 3);
        addCell(i, caseIndex, v);
      }
    }
    std::swap(below_, above_);
    std::swap(belowBits_, aboveBits_);
    std::swap(belowFrom_, aboveFrom_);
    std::swap(belowTo_, aboveTo_);
    std::fill(aboveBits_.begin(), aboveBits_.end(), 0);
  }
  void addCell(std::int64_t i, int caseIndex, const double corners[4]);
  void addSegment(std::int64_t i, Edge from, Edge to, const Vec2 crossings[4]);

  std::int64_t w_, h_;
  Vec2 origin_;
  double cellSize_;
  double threshold_;
  std::int64_t row_ = 0;
  // Padded rows t and t + 1, and their inside samples as bits (sample i is
  // bit i % 64 of word i / 64; border samples are never inside).
  std::vector<double> below_, above_;
  std::vector<std::uint64_t> belowBits_, aboveBits_;
  std::vector<Segment> segments_;
  // Per column, the segments of the row below that leave (belowTo_) or enter
  // (belowFrom_) through the top edge, and those of the current row.
  std::vector<std::int64_t> belowFrom_, belowTo_, aboveFrom_, aboveTo_;
  // The segments of the last cell added that leave or enter through its
  // right edge, and of the cell before it through this cell's left edge.
  std::int64_t lastCell_ = -2;
  std::int64_t rightFrom_ = -1, rightTo_ = -1, leftFrom_ = -1, leftTo_ = -1;
};

}  // namespace torlen
