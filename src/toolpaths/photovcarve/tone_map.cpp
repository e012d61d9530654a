/*
 * Turns RGBA pixels into the darkness values that sampleTone reads. photoToneMap copies the size
 * and place first, so a source with too few bytes still gives a placed grid, but one without
 * values. After that a single vector is rewritten in place by grey, blur, levels and curve in
 * turn. Up to the last loop it holds lightness, 1 for white; that loop turns it into darkness.
 */
#include "toolpaths/photovcarve/tone_map.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace torlen {
namespace {

// One running-mean pass along lines of count values, stride apart, that start stride2 apart.
void boxPass(const float* in, float* out, std::int64_t lines, std::int64_t count,
             std::int64_t stride, std::int64_t lineStride, std::int64_t r) {
  for (std::int64_t line = 0; line < lines; ++line) {
    const float* src = in + line * lineStride;
    float* dst = out + line * lineStride;
    // Both window ends only move forward, so the cost of a line does not grow with r. With count 5
    // and r 1, the first cell averages cells 0 to 1 and divides by 2, the middle ones by 3.
    double sum = 0;
    std::int64_t lo = 0, hi = -1;  // the window [lo, hi] inside the line
    for (std::int64_t i = 0; i < count; ++i) {
      std::int64_t wantHi = std::min(count - 1, i + r);
      std::int64_t wantLo = std::max<std::int64_t>(0, i - r);
      while (hi < wantHi) sum += src[++hi * stride];
      while (lo < wantLo) sum -= src[lo++ * stride];
      dst[i * stride] = static_cast<float>(sum / static_cast<double>(hi - lo + 1));
    }
  }
}

}  // namespace

void boxBlur(std::vector<float>& grid, std::int64_t width, std::int64_t height, std::int64_t r) {
  if (r <= 0 || width <= 0 || height <= 0) return;
  // The second buffer is needed because boxPass still subtracts input cells that lie behind the
  // one it is writing.
  std::vector<float> across(grid.size());
  boxPass(grid.data(), across.data(), height, width, 1, width, r);
  boxPass(across.data(), grid.data(), width, height, width, 1, r);
}

ToneGrid photoToneMap(const PhotoSource& source, const PhotoVCarveParams& params) {
  ToneGrid grid;
  grid.width = source.width;
  grid.height = source.height;
  grid.origin = source.origin;
  grid.size = source.size;
  if (!picturePixelsComplete(source)) return grid;
  auto count = static_cast<std::size_t>(source.width * source.height);
  const std::uint8_t* px = source.pixels->data();
  std::vector<float>& values = grid.values;
  values.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* p = px + 4 * i;
    double a = p[3] / 255.0;
    double lum = (0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]) / 255;
    values[i] = static_cast<float>(lum * a + (1 - a));
  }

  if (params.smoothing > 0 && std::isfinite(params.smoothing)) {
    double widest = static_cast<double>(std::max(source.width, source.height));
    // Held to the picture before the cast, as a huge smoothing would not fit the integer.
    auto r = static_cast<std::int64_t>(std::min(std::round(params.smoothing), widest));
    boxBlur(values, source.width, source.height, r);
    boxBlur(values, source.width, source.height, r);
  }

  double lo = 0, range = 1;
  if (params.autoLevels) {
    std::array<std::int64_t, 256> bins{};
    for (float v : values) {
      double b = std::clamp(std::trunc(255 * static_cast<double>(v)), 0.0, 255.0);
      ++bins[static_cast<std::size_t>(b)];
    }
    auto n = static_cast<std::int64_t>(count);
    // The levels sit where the darkest and lightest hundredth of the pixels is reached: 10 pixels
    // of 1000, or 1 in a picture under 200.
    std::int64_t t = n < 200 ? 1 : n / 100;
    double low = 0, high = 1;
    std::int64_t run = 0;
    for (int k = 0; k < 256; ++k)
      if ((run += bins[k]) >= t) {
        low = k / 255.0;
        break;
      }
    run = 0;
    for (int l = 255; l >= 0; --l)
      if ((run += bins[l]) >= t) {
        high = (l + 1) / 255.0;
        break;
      }
    lo = low;
    range = high - low;
    // A spread of five bins or fewer (5/255 = 0.0196) counts as flat and keeps its tones instead
    // of being stretched.
    if (range < 0.02) lo = 0, range = 1;
  }

  double b = std::clamp(params.brightness, -100.0, 100.0) / 100;
  // The limit of 99 keeps the divisor below at 1 or more; k then runs from 1/199 to 199 and is 1
  // at contrast 0.
  double c = std::clamp(params.contrast, -99.0, 99.0);
  double k = (c + 100) / (100 - c);
  double g = params.gamma > 0 ? params.gamma : 1;
  for (float& value : values) {
    double v = std::clamp((value - lo) / range + b, 0.0, 1.0);
    v = std::clamp(k * (v - 0.5) + 0.5, 0.0, 1.0);
    double dark = std::pow(1 - v, g);
    if (params.invert) dark = 1 - dark;
    value = static_cast<float>(dark);
  }
  return grid;
}

}  // namespace torlen
