#include "toolpaths/machining3d/tool_tip_surface.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "base/errors.h"
#include "geometry/core/core.h"
#include "toolpaths/machining3d/tool_tip_steps.h"
#include "toolpaths/progress.h"
#include "tools/tool_shape.h"

namespace torlen {
namespace {

constexpr float kInfF = std::numeric_limits<float>::infinity();

inline float maxf(float a, float b) { return a > b ? a : b; }

// v as float32, +-infinity past its range (a huge allowance).
inline float toFloat(double v) {
  constexpr double kTop = std::numeric_limits<float>::max();
  return v > kTop ? kInfF : v < -kTop ? -kInfF : static_cast<float>(v);
}

// The maxima of row over the windows [x - k, x + k] clipped to the row, by the van Herk /
// Gil-Werman method: within blocks of 2k + 1 cells, prefix holds the running maximum from the
// block's start and suffix the one to its end, so an unclipped window, which spans at most two
// neighbouring blocks, is max(suffix[x - k], prefix[x + k]).
void slidingMax(const float* row, std::int64_t w, std::int64_t k, float* prefix, float* suffix,
                float* out) {
  if (k <= 0) {
    std::copy(row, row + w, out);
    return;
  }
  if (k >= w - 1) {
    float m = row[0];
    for (std::int64_t x = 1; x < w; ++x) m = maxf(m, row[x]);
    std::fill(out, out + w, m);
    return;
  }
  const std::int64_t b = 2 * k + 1;
  for (std::int64_t start = 0; start < w; start += b) {
    const std::int64_t end = std::min(start + b, w);
    prefix[start] = row[start];
    for (std::int64_t x = start + 1; x < end; ++x) prefix[x] = maxf(prefix[x - 1], row[x]);
    suffix[end - 1] = row[end - 1];
    for (std::int64_t x = end - 2; x >= start; --x) suffix[x] = maxf(suffix[x + 1], row[x]);
  }
  // Left of k the window starts at 0 and ends inside the first block.
  for (std::int64_t x = 0; x < k; ++x) out[x] = prefix[std::min(x + k, w - 1)];
  for (std::int64_t x = k; x < w - k; ++x) out[x] = maxf(suffix[x - k], prefix[x + k]);
  const std::int64_t lastBlock = (w - 1) / b;
  for (std::int64_t x = std::max(k, w - k); x < w; ++x) {
    const std::int64_t lo = x - k;
    out[x] = lo / b == lastBlock ? suffix[lo] : maxf(suffix[lo], prefix[w - 1]);
  }
}

// The tool's height above its tip as float32; +infinity outside the cutter and for heights a
// float cannot hold.
float profileHeight(const Tool& tool, double r) {
  double h = toolHeightAt(tool, r);
  return h <= std::numeric_limits<float>::max() ? static_cast<float>(h) : kInfF;
}

// The footprint of the tool on the grid and the row maxima it needs.
struct Footprint {
  std::int64_t rows = 0;  // row offsets 0 .. rows matter
  std::int64_t cols = 0;  // column offsets 0 .. cols matter
  bool flat = false;
  std::vector<std::int64_t> halfWidth;  // per row offset; -1 takes no part
  std::vector<std::int64_t> widths;     // the distinct half-widths
  std::vector<int> widthIndex;          // per row offset, into widths; -1 takes no part
  std::vector<float> profile;           // (rows + 1) x (cols + 1) heights
  std::vector<float> suffixMin;         // minima of profile from each column outwards
};

Footprint makeFootprint(const Tool& tool, double radius, double cell, std::int64_t w,
                        std::int64_t h) {
  Footprint f;
  // Offsets beyond the grid never count, so R is held to its extent before it becomes an integer.
  const double r = std::min(std::ceil(radius / cell), static_cast<double>(std::max(w, h)));
  const auto big = static_cast<std::int64_t>(r);
  f.rows = std::min(big, h - 1);
  f.cols = std::min(big, w - 1);
  f.flat = tool.kind == tkEndMill;
  f.halfWidth.assign(static_cast<std::size_t>(f.rows + 1), -1);
  const auto stride = static_cast<std::size_t>(f.cols + 1);
  if (f.flat) {
    for (std::int64_t j = 0; j <= f.rows; ++j) {
      double q =
          radius * radius - (static_cast<double>(j) * cell) * (static_cast<double>(j) * cell);
      if (q < 0) continue;
      double k = std::floor(std::sqrt(q) / cell + 1e-9);
      f.halfWidth[static_cast<std::size_t>(j)] =
          static_cast<std::int64_t>(std::min(k, static_cast<double>(w)));
    }
  } else {
    f.profile.resize(static_cast<std::size_t>(f.rows + 1) * stride);
    f.suffixMin.resize(f.profile.size());
    for (std::int64_t j = 0; j <= f.rows; ++j) {
      float* p = f.profile.data() + static_cast<std::size_t>(j) * stride;
      float* m = f.suffixMin.data() + static_cast<std::size_t>(j) * stride;
      std::int64_t last = -1;
      for (std::int64_t i = 0; i <= f.cols; ++i) {
        const auto di = static_cast<double>(i), dj = static_cast<double>(j);
        p[i] = profileHeight(tool, std::sqrt(di * di + dj * dj) * cell);
        if (p[i] != kInfF) last = i;
      }
      float low = kInfF;
      for (std::int64_t i = f.cols; i >= 0; --i) {
        low = std::min(low, p[i]);
        m[i] = low;
      }
      f.halfWidth[static_cast<std::size_t>(j)] = last;
    }
  }
  for (std::int64_t k : f.halfWidth) {
    if (k >= 0 && std::find(f.widths.begin(), f.widths.end(), k) == f.widths.end())
      f.widths.push_back(k);
  }
  for (std::int64_t k : f.halfWidth) {
    f.widthIndex.push_back(k < 0 ? -1
                                 : static_cast<int>(std::find(f.widths.begin(), f.widths.end(), k) -
                                                    f.widths.begin()));
  }
  return f;
}

// The row maxima of every input row for every distinct half-width: kept in a ring of the rows
// the output rows near the current one read, or computed again for each use when the ring would
// not fit its bound.
class RowMaxCache {
 public:
  RowMaxCache(const HeightGrid& s, const Footprint& f, std::size_t ringBytes)
      : s_(s), f_(f), prefix_(static_cast<std::size_t>(s.w)), suffix_(prefix_.size()) {
    ringRows_ = std::min(2 * f.rows + 1, s.h);
    const double bytes = static_cast<double>(ringRows_) * static_cast<double>(f.widths.size()) *
                         static_cast<double>(s.w) * sizeof(float);
    if (ringBytes > 0 && bytes <= static_cast<double>(ringBytes)) {
      ring_.resize(static_cast<std::size_t>(ringRows_) * f.widths.size() *
                   static_cast<std::size_t>(s.w));
    } else {
      ringRows_ = 0;
      scratch_.resize(static_cast<std::size_t>(s.w));
    }
  }

  // Loads the input rows that output row y reads, each once and in order.
  void advance(std::int64_t y) {
    if (ringRows_ == 0) return;
    const std::int64_t upTo = std::min(y + f_.rows, s_.h - 1);
    for (; next_ <= upTo; ++next_) {
      for (std::size_t q = 0; q < f_.widths.size(); ++q) compute(next_, q, slot(next_, q));
    }
  }

  // The maxima of input row r with half-width widths[q].
  const float* row(std::int64_t r, std::size_t q) {
    if (ringRows_ > 0) return slot(r, q);
    compute(r, q, scratch_.data());
    return scratch_.data();
  }

 private:
  float* slot(std::int64_t r, std::size_t q) {
    return ring_.data() + ((static_cast<std::size_t>(r % ringRows_) * f_.widths.size()) + q) *
                              static_cast<std::size_t>(s_.w);
  }
  void compute(std::int64_t r, std::size_t q, float* out) {
    slidingMax(s_.data.data() + static_cast<std::size_t>(r * s_.w), s_.w, f_.widths[q],
               prefix_.data(), suffix_.data(), out);
  }

  const HeightGrid& s_;
  const Footprint& f_;
  std::vector<float> prefix_, suffix_, ring_, scratch_;
  std::int64_t ringRows_ = 0;
  std::int64_t next_ = 0;
};

}  // namespace

HeightGridRef toolTipSurfaceBounded(const HeightGrid& surface, const Tool& tool, double allowance,
                                    double progressStart, double progressEnd,
                                    std::size_t ringBytes) {
  const double radius = toolRadius(tool);
  const double cell = surface.cell;
  if (!(std::isfinite(radius) && radius > 0))
    throw ValueError("tool-tip surface: tool radius is invalid (" + formatFloat(radius) + ")");
  if (!(std::isfinite(cell) && cell > 0))
    throw ValueError("tool-tip surface: cell size is invalid (" + formatFloat(cell) + ")");
  auto out = std::make_shared<HeightGrid>();
  out->w = surface.w;
  out->h = surface.h;
  out->ox = surface.ox;
  out->oy = surface.oy;
  out->cell = cell;
  const std::int64_t w = surface.w, h = surface.h;
  if (w < 1 || h < 1) return out;
  out->data.assign(static_cast<std::size_t>(w * h), 0.0f);

  const Footprint f = makeFootprint(tool, radius, cell, w, h);
  RowMaxCache cache(surface, f, ringBytes);
  std::vector<float> bestRow(static_cast<std::size_t>(w));
  float* best = bestRow.data();
  const auto stride = static_cast<std::size_t>(f.cols + 1);
  for (std::int64_t y = 0; y < h; ++y) {
    if (y % 16 == 0 && progressStart < progressEnd)
      progressLerp(progressStart, progressEnd, static_cast<double>(y) / static_cast<double>(h));
    cache.advance(y);
    std::fill(best, best + w, f.flat ? -kInfF : -1e30f);
    // Row offsets from the centre outwards, 0, +1, -1, +2, -2 ..., so that a high value found
    // early lets the bounds cut off most of the farther rows.
    for (std::int64_t n = 0; n <= 2 * f.rows; ++n) {
      const std::int64_t j = n % 2 == 1 ? (n + 1) / 2 : -(n / 2);
      const std::int64_t r = y + j;
      const std::int64_t jj = j < 0 ? -j : j;
      const int q = f.widthIndex[static_cast<std::size_t>(jj)];
      if (r < 0 || r >= h || q < 0) continue;
      const float* d = cache.row(r, static_cast<std::size_t>(q));
      if (f.flat) {
        for (std::int64_t x = 0; x < w; ++x) best[x] = maxf(best[x], d[x]);
        continue;
      }
      const float* srow = surface.data.data() + static_cast<std::size_t>(r * w);
      const float* p = f.profile.data() + static_cast<std::size_t>(jj) * stride;
      const float* m = f.suffixMin.data() + static_cast<std::size_t>(jj) * stride;
      const std::int64_t last = f.halfWidth[static_cast<std::size_t>(jj)];
      // S <= D and P >= M, and float subtraction keeps that order, so a skipped cell never held a
      // larger value: the result does not depend on the pruning.
      for (std::int64_t x = 0; x < w; ++x) {
        float b = best[x];
        const float dx = d[x];
        if (dx - m[0] <= b) continue;
        for (std::int64_t i = 0; i <= last; ++i) {
          if (dx - m[i] <= b) break;
          const float pi = p[i];
          if (pi == kInfF) continue;
          if (x + i < w) b = maxf(b, srow[x + i] - pi);
          if (i > 0 && x - i >= 0) b = maxf(b, srow[x - i] - pi);
        }
        best[x] = b;
      }
    }
    float* o = out->data.data() + static_cast<std::size_t>(y * w);
    for (std::int64_t x = 0; x < w; ++x) o[x] = toFloat(best[x] + allowance);
  }
  return out;
}

HeightGridRef toolTipSurface(const HeightGrid& surface, const Tool& tool, double allowance,
                             double progressStart, double progressEnd) {
  return toolTipSurfaceBounded(surface, tool, allowance, progressStart, progressEnd,
                               kToolTipRingBytes);
}

}  // namespace torlen
