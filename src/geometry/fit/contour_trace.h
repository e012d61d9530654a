#pragma once

// Contour tracing of sampled fields by marching squares: closed rings around
// the samples at or above a threshold.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>

#include "geometry/fit/contour_trace_steps.h"
#include "geometry/path/path.h"

namespace torlen {

// Called with the cell row about to be traced, every 64 rows from 0.
using ContourProgress = std::function<void(std::int64_t row)>;

// Raises ValueError "contour grid too large: W x H samples" for a side above
// kMaxContourSide.
inline constexpr std::int64_t kMaxContourSide = std::int64_t{1} << 31;
void checkContourGridSize(std::int64_t w, std::int64_t h);

// Rings around the samples at or above threshold of the w x h field that
// sampler(x, y) gives (a double for 0 <= x < w, 0 <= y < h, read once per
// sample in row order), padded with a border ring below the threshold so that every
// ring closes. Field sample (x, y) is the centre of the cell from
// origin + (x, y) cellSize to origin + (x + 1, y + 1) cellSize. Saddles are
// joined when the mean of the cell's four values is at or above threshold.
//
// unionRings false: rings repeat no point and no closing point, outer ones
// anticlockwise and holes clockwise. unionRings true: the rings merged by
// unionPolygons (non-zero, scale 10000). Rings of more than 2 points are
// simplified by simplifyPolyline when simplifyTol > 0, and only rings of more
// than 2 points are kept. Errors of the sampler or of progress end the trace
// and propagate. w or h below 1 gives no rings.
template <class Sampler>
PolygonSet traceContours(std::int64_t w, std::int64_t h, Sampler&& sampler, Vec2 origin,
                         double cellSize, double threshold, double simplifyTol, bool unionRings,
                         const ContourProgress& progress = {}) {
  if (w < 1 || h < 1) return {};
  checkContourGridSize(w, h);
  ContourChains chains(w, h, origin, cellSize, threshold);
  for (std::int64_t t = 0; t <= h; ++t) {
    if (progress && t % 64 == 0) progress(t);
    // Padded row t + 1 is field row t; its two ends, and the whole of the
    // last padded row, are the border.
    std::span<double> above = chains.rowAbove();
    if (t < h) {
      for (std::int64_t x = 0; x < w; ++x) above[x + 1] = sampler(x, t);
    } else {
      std::fill(above.begin(), above.end(), threshold - 1);
    }
    chains.traceRow(t);
  }
  return chains.finish(simplifyTol, unionRings);
}

// traceContours for a field whose inside samples the caller gives as bits, for fields where the
// values cost more than the bits: rowBits(y, bits) sets bit x + 1 of bits (64 a word, all clear
// before) for each sample (x, y) of field row y at or above threshold, and value(x, y) gives the
// field value, read only at the corners of cells that a contour crosses. The same rings, in the
// same order, as traceContours with a sampler of those values.
template <class RowBits, class Value>
PolygonSet traceContoursFromBits(std::int64_t w, std::int64_t h, RowBits&& rowBits, Value&& value,
                                 Vec2 origin, double cellSize, double threshold, double simplifyTol,
                                 bool unionRings, const ContourProgress& progress = {}) {
  if (w < 1 || h < 1) return {};
  checkContourGridSize(w, h);
  ContourChains chains(w, h, origin, cellSize, threshold);
  const double border = threshold - 1;
  auto padded = [&](std::int64_t i, std::int64_t j) {
    return i <= 0 || j <= 0 || i > w || j > h ? border : static_cast<double>(value(i - 1, j - 1));
  };
  for (std::int64_t t = 0; t <= h; ++t) {
    if (progress && t % 64 == 0) progress(t);
    if (t < h) rowBits(t, chains.bitsAbove());
    chains.traceRowFromBits(t, padded);
  }
  return chains.finish(simplifyTol, unionRings);
}

}  // namespace torlen
