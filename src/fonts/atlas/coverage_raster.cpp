#include "fonts/atlas/coverage_raster.h"

#include <algorithm>
#include <cmath>

#include "base/errors.h"

namespace torlen {

CoverageRaster newCoverageRaster(int width, int height) {
  if (width < 0 || height < 0 || static_cast<std::int64_t>(width) * height >= kMaxCoverageCells)
    throw ValueError("coverage raster: size out of range");
  CoverageRaster raster;
  raster.width = width;
  raster.height = height;
  raster.acc.assign(static_cast<std::size_t>(width) * height + 1, 0.0f);
  return raster;
}

namespace {

bool finite(double a, double b, double c, double d) {
  return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

// Adds one row's piece of a segment, x0 <= x1, both at least 0 and x0 below the
// width. Additions at or right of the last column are dropped.
inline void addRowPiece(float* row, int width, double x0, double x1, double d) {
  const int x0i = static_cast<int>(x0);  // floor: x0 >= 0
  // Cells from x0i + 3 on are past the width when x1 is, so clamping the end
  // there changes no visible cell and keeps the conversion in range.
  const double x1c = std::min(std::ceil(x1), static_cast<double>(width) + 3);
  const int x1i = static_cast<int>(x1c);
  if (x1i <= x0i + 1) {
    const double xmf = (x0 + x1) * 0.5 - x0i;
    row[x0i] += static_cast<float>(d - d * xmf);
    if (x0i + 1 < width) row[x0i + 1] += static_cast<float>(d * xmf);
    return;
  }
  const double s = 1.0 / (x1 - x0);
  const double x0f = x0 - x0i;
  const double a0 = 0.5 * s * (1 - x0f) * (1 - x0f);
  const double x1f = x1 - x1i + 1;
  const double am = 0.5 * s * x1f * x1f;
  row[x0i] += static_cast<float>(d * a0);
  if (x1i == x0i + 2) {
    if (x0i + 1 < width) row[x0i + 1] += static_cast<float>(d * (1 - a0 - am));
  } else {
    const double a1 = s * (1.5 - x0f);
    if (x0i + 1 < width) row[x0i + 1] += static_cast<float>(d * (a1 - a0));
    const float ds = static_cast<float>(d * s);
    const int midEnd = std::min(x1i - 2, width - 1);
    for (int xi = x0i + 2; xi <= midEnd; ++xi) row[xi] += ds;
    const double a2 = a1 + (x1i - x0i - 3) * s;
    if (x1i - 1 < width) row[x1i - 1] += static_cast<float>(d * (1 - a2 - am));
  }
  if (x1i < width) row[x1i] += static_cast<float>(d * am);
}

}  // namespace

void rasterLine(CoverageRaster& raster, double x0, double y0, double x1, double y1) {
  if (y0 == y1 || !finite(x0, y0, x1, y1)) return;
  const double dir = y0 < y1 ? 1.0 : -1.0;
  const double xt = y0 < y1 ? x0 : x1, yt = y0 < y1 ? y0 : y1;
  const double xb = y0 < y1 ? x1 : x0, yb = y0 < y1 ? y1 : y0;
  const double dxdy = (xb - xt) / (yb - yt);
  if (!std::isfinite(dxdy)) return;
  double x = xt;
  if (yt < 0) x = xt - yt * dxdy;
  // Rows are clamped to the raster before they become integers.
  const double rowStart = std::max(0.0, std::floor(yt));
  const double rowEnd = std::min(static_cast<double>(raster.height), std::ceil(yb));
  if (!(rowStart < rowEnd)) return;
  const int width = raster.width;
  const double limit = width;
  float* acc = raster.acc.data();
  for (int y = static_cast<int>(rowStart), end = static_cast<int>(rowEnd); y < end; ++y) {
    const double dy = std::min(y + 1.0, yb) - std::max(static_cast<double>(y), yt);
    const double xnext = x + dxdy * dy;
    const double d = dy * dir;
    const double lo = std::max(std::min(x, xnext), 0.0);
    const double hi = std::max(std::max(x, xnext), 0.0);
    // Also false for a position that is not a number.
    if (lo < limit && hi >= lo)
      addRowPiece(acc + static_cast<std::size_t>(y) * width, width, lo, hi, d);
    x = xnext;
  }
}

void rasterQuad(CoverageRaster& raster, double x0, double y0, double x1, double y1, double x2,
                double y2) {
  if (!finite(x0, y0, x1, y1) || !std::isfinite(x2) || !std::isfinite(y2)) return;
  forEachQuadPiece(x0, y0, x1, y1, x2, y2, [&](double ax, double ay, double bx, double by) {
    rasterLine(raster, ax, ay, bx, by);
  });
}

Bytes coverageBytes(const CoverageRaster& raster, double gamma) {
  Bytes out(static_cast<std::size_t>(raster.width) * raster.height);
  const float* acc = raster.acc.data();
  std::uint8_t* dst = out.data();
  const bool plain = gamma == 1.0;
  for (int y = 0; y < raster.height; ++y) {
    float sum = 0;
    for (int x = 0; x < raster.width; ++x) {
      sum += *acc++;
      float c = std::fabs(sum);
      if (!(c < 1.0f)) c = 1.0f;  // also a value that is not a number
      double value = c;
      if (!plain) {
        value = std::pow(value, gamma);
        if (!(value <= 1)) value = value > 1 ? 1 : 0;  // a gamma that is not a number gives 0
        if (value < 0) value = 0;
      }
      *dst++ = static_cast<std::uint8_t>(value * 255 + 0.5);
    }
  }
  return out;
}

Bytes coverageBytesEvenOdd(const CoverageRaster& raster) {
  Bytes out(static_cast<std::size_t>(raster.width) * raster.height);
  const float* acc = raster.acc.data();
  std::uint8_t* dst = out.data();
  for (int y = 0; y < raster.height; ++y) {
    float sum = 0;
    for (int x = 0; x < raster.width; ++x) {
      sum += *acc++;
      const double f = std::fmod(std::fabs(static_cast<double>(sum)), 2.0);
      double g = f <= 1 ? f : 2 - f;
      if (!(g >= 0)) g = 0;
      *dst++ = static_cast<std::uint8_t>(std::min(g, 1.0) * 255 + 0.5);
    }
  }
  return out;
}

void destroyCoverageRaster(CoverageRaster& raster) {
  raster.acc.clear();
  raster.acc.shrink_to_fit();
  raster.width = 0;
  raster.height = 0;
}

}  // namespace torlen
