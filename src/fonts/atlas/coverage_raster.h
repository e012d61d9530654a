#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/bytes.h"

namespace torlen {

// Anti-aliased filling without supersampling: segments add their exact signed
// area to float accumulators, and one pass per row turns the running sums into
// coverage bytes. Row 0 is the top; cell (i, j) covers x in [i, i + 1), y in
// [j, j + 1). Each accumulator holds the change in coverage from the cell on
// its left.
struct CoverageRaster {
  int width = 0;
  int height = 0;
  std::vector<float> acc;  // width x height + 1 cells, row-major
};

// Largest number of cells a raster may have.
inline constexpr std::int64_t kMaxCoverageCells = std::int64_t{1} << 28;

// A raster with every cell 0. Raises ValueError "coverage raster: size out of
// range" for a negative size or more than kMaxCoverageCells cells.
CoverageRaster newCoverageRaster(int width, int height);
// The same in place: every cell 0 at the new size, the accumulators' storage kept for the
// next glyph. The same error, leaving the raster as it was.
void resetCoverageRaster(CoverageRaster& raster, int width, int height);
// Adds the signed area of a segment of a closed contour. A segment with a
// coordinate that is not a number or infinite is skipped; what lies right of
// the last column is dropped, so it never spills into the next row.
void rasterLine(CoverageRaster& raster, double x0, double y0, double x1, double y1);
// A quadratic Bezier (start, control, end) as line segments.
void rasterQuad(CoverageRaster& raster, double x0, double y0, double x1, double y1, double x2,
                double y2);
// The line pieces rasterQuad draws, handed to line(x0, y0, x1, y1) in order,
// horizontal ones included. A curve whose control point strays less than about
// 0.58 units from the chord counts as straight.
template <class LineFn>
void forEachQuadPiece(double x0, double y0, double x1, double y1, double x2, double y2,
                      LineFn&& line) {
  const double devx = x0 - 2 * x1 + x2, devy = y0 - 2 * y1 + y2;
  const double devsq = devx * devx + devy * devy;
  if (devsq < 0.333) {
    line(x0, y0, x2, y2);
    return;
  }
  // Held to 1 .. 32 before the conversion; a deviation that is not finite gives 32.
  const double steps = std::ceil(std::sqrt(0.5 * std::sqrt(3 * devsq)));
  const int n = std::isfinite(steps) ? static_cast<int>(std::clamp(steps, 1.0, 32.0)) : 32;
  double px = x0, py = y0;
  for (int i = 1; i <= n; ++i) {
    const double t = static_cast<double>(i) / n, u = 1 - t;
    const double qx = u * u * x0 + 2 * u * t * x1 + t * t * x2;
    const double qy = u * u * y0 + 2 * u * t * y1 + t * t * y2;
    line(px, py, qx, qy);
    px = qx;
    py = qy;
  }
}

// width x height bytes, rows from the top: non-zero rule with coverage raised to
// gamma, and even-odd rule.
Bytes coverageBytes(const CoverageRaster& raster, double gamma);
// coverageBytes written into out, which holds width x height bytes.
void coverageBytesInto(const CoverageRaster& raster, double gamma, std::uint8_t* out);
Bytes coverageBytesEvenOdd(const CoverageRaster& raster);
// Frees the accumulators.
void destroyCoverageRaster(CoverageRaster& raster);

}  // namespace torlen
