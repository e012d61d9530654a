#include "fonts/atlas/coverage_raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/errors.h"

namespace torlen {

CoverageRaster newCoverageRaster(int width, int height) {
  CoverageRaster raster;
  resetCoverageRaster(raster, width, height);
  return raster;
}

void resetCoverageRaster(CoverageRaster& raster, int width, int height) {
  if (width < 0 || height < 0 || static_cast<std::int64_t>(width) * height >= kMaxCoverageCells)
    throw ValueError("coverage raster: size out of range");
  raster.acc.assign(static_cast<std::size_t>(width) * height + 1, 0.0f);
  raster.width = width;
  raster.height = height;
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

namespace {

// Coverage sums to bytes: |sum| held to 1 (a value that is not a number counts as 1),
// times 255 plus 0.5 in double, truncated.
void sumsToBytes(const float* sums, std::uint8_t* out, std::size_t n, double gamma) {
  if (gamma == 1.0) {
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen at a time; minps(c, 1) gives 1 for a c that is not a number, and the
    // products are formed in double as in the scalar loop.
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128d scale = _mm_set1_pd(255.0), half = _mm_set1_pd(0.5);
    auto four = [&](const float* p) {
      const __m128 c = _mm_min_ps(_mm_and_ps(_mm_loadu_ps(p), absMask), one);
      const __m128d lo = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(c), scale), half);
      const __m128d hi = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(c, c)), scale), half);
      return _mm_unpacklo_epi64(_mm_cvttpd_epi32(lo), _mm_cvttpd_epi32(hi));
    };
    for (; i + 16 <= n; i += 16) {
      const __m128i a = _mm_packs_epi32(four(sums + i), four(sums + i + 4));
      const __m128i b = _mm_packs_epi32(four(sums + i + 8), four(sums + i + 12));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, b));
    }
#endif
    for (; i < n; ++i) {
      float c = std::fabs(sums[i]);
      c = c < 1.0f ? c : 1.0f;
      out[i] = static_cast<std::uint8_t>(static_cast<int>(static_cast<double>(c) * 255 + 0.5));
    }
    return;
  }
  for (std::size_t i = 0; i < n; ++i) {
    float c = std::fabs(sums[i]);
    c = c < 1.0f ? c : 1.0f;
    double value = std::pow(static_cast<double>(c), gamma);
    if (!(value <= 1)) value = value > 1 ? 1 : 0;  // a gamma that is not a number gives 0
    if (value < 0) value = 0;
    out[i] = static_cast<std::uint8_t>(value * 255 + 0.5);
  }
}

// Running sums of each row, kRows rows at a time: each row's sum is one chain of
// dependent additions, and interleaved rows keep several chains going at once. Every
// row still adds its cells in order. convert(first row, rows, sums) takes the results.
constexpr int kRows = 8;
template <class Convert>
void forEachRowSums(const CoverageRaster& raster, Convert&& convert) {
  const std::size_t w = static_cast<std::size_t>(raster.width);
  // Every sum is written before convert reads it, so the thread's buffer serves each raster
  // up to 64 KiB of sums; a wider one has its own.
  constexpr std::size_t kKeptSums = 16384;
  thread_local std::vector<float> kept;
  std::vector<float> own;
  std::vector<float>& sums = w * kRows <= kKeptSums ? kept : own;
  if (sums.size() < w * kRows) sums.resize(w * kRows);
  const float* acc = raster.acc.data();
  int y = 0;
  for (; y + kRows <= raster.height; y += kRows) {
    const float* a = acc + y * w;
    float s[kRows] = {};
    for (std::size_t x = 0; x < w; ++x) {
      for (int r = 0; r < kRows; ++r) sums[r * w + x] = s[r] += a[r * w + x];
    }
    convert(y, kRows, sums.data());
  }
  for (; y < raster.height; ++y) {
    float sum = 0;
    for (std::size_t x = 0; x < w; ++x) sums[x] = sum += acc[y * w + x];
    convert(y, 1, sums.data());
  }
}

}  // namespace

Bytes coverageBytes(const CoverageRaster& raster, double gamma) {
  Bytes out(static_cast<std::size_t>(raster.width) * raster.height);
  coverageBytesInto(raster, gamma, out.data());
  return out;
}

void coverageBytesInto(const CoverageRaster& raster, double gamma, std::uint8_t* out) {
  const std::size_t w = static_cast<std::size_t>(raster.width);
  forEachRowSums(raster, [&](int y, int rows, const float* sums) {
    sumsToBytes(sums, out + y * w, rows * w, gamma);
  });
}

Bytes coverageBytesEvenOdd(const CoverageRaster& raster) {
  const std::size_t w = static_cast<std::size_t>(raster.width);
  Bytes out(w * raster.height);
  forEachRowSums(raster, [&](int y, int rows, const float* sums) {
    std::uint8_t* dst = out.data() + y * w;
    for (std::size_t i = 0; i < rows * w; ++i) {
      const double f = std::fmod(std::fabs(static_cast<double>(sums[i])), 2.0);
      double g = f <= 1 ? f : 2 - f;
      if (!(g >= 0)) g = 0;
      dst[i] = static_cast<std::uint8_t>(std::min(g, 1.0) * 255 + 0.5);
    }
  });
  return out;
}
void destroyCoverageRaster(CoverageRaster& raster) {
  raster.acc.clear();
  raster.acc.shrink_to_fit();
  raster.width = 0;
  raster.height = 0;
}

}  // namespace torlen
