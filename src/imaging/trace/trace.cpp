#include "imaging/trace/trace.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "base/errors.h"
#include "geometry/fit/fit.h"
#include "geometry/path/path.h"
#include "geometry/polygon/polygon.h"

namespace torlen {

namespace {

// 1/255 as the field arithmetic takes it.
constexpr float kInv255 = 0.003921569f;

[[noreturn]] void traceFail(const std::string& text) { throw ValueError("bitmap trace: " + text); }

std::string sizeText(std::int64_t width, std::int64_t height) {
  return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

// width x height, checked against the pixel bytes (4 per pixel).
std::size_t checkedPixelCount(std::int64_t width, std::int64_t height,
                              std::span<const std::uint8_t> pixels) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  if (width > kMax / height / 4)
    throw OverflowError("bitmap trace: " + sizeText(width, height) + " is too large");
  std::int64_t bytes = width * height * 4;
  if (std::ssize(pixels) < bytes)
    traceFail(sizeText(width, height) + " need " + std::to_string(bytes) + " bytes, not " +
              std::to_string(pixels.size()));
  return static_cast<std::size_t>(width * height);
}

// The darkness of one RGBA pixel, as the field holds it.
inline float pixelDarkness(const std::uint8_t* px, bool traceLight) {
  float a = static_cast<float>(px[3]) * kInv255;
  float lum = (0.299f * static_cast<float>(px[0]) + 0.587f * static_cast<float>(px[1]) +
               0.114f * static_cast<float>(px[2])) *
              kInv255;
  float dark = 1.0f - (lum * a + (1.0f - a));
  return traceLight ? 1.0f - dark : dark;
}

// The 1-2-1 blur of n values a stride apart, in place; row holds a copy.
void blurLine(float* values, std::size_t n, std::size_t stride, std::vector<float>& row) {
  row.resize(n);
  for (std::size_t k = 0; k < n; ++k) row[k] = values[k * stride];
  values[0] = (2.0f * row[0] + row[1]) / 3.0f;
  for (std::size_t k = 1; k + 1 < n; ++k)
    values[k * stride] = (2.0f * row[k] + row[k - 1] + row[k + 1]) / 4.0f;
  values[(n - 1) * stride] = (2.0f * row[n - 1] + row[n - 2]) / 3.0f;
}

}  // namespace

TraceOptions defaultTraceOptions() { return {}; }

namespace {

// The darkness field into field (w x h values, any contents before). Each row is blurred along
// itself while it is in cache, then the columns in one pass down the field.
void fillDarkness(std::size_t w, std::size_t h, const std::uint8_t* pixels,
                  const TraceOptions& options, const TraceProgress& progress, float* field) {
  const bool smooth = options.smoothEdges && w >= 3 && h >= 3;
  std::vector<float> line;
  for (std::size_t r = 0; r < h; ++r) {
    if (progress && r % 128 == 0) progress(static_cast<double>(r) * 0.25 / static_cast<double>(h));
    const std::uint8_t* px = pixels + r * w * 4;
    float* out = field + (h - 1 - r) * w;
    for (std::size_t c = 0; c < w; ++c, px += 4) out[c] = pixelDarkness(px, options.traceLight);
    if (smooth) blurLine(out, w, 1, line);
  }
  if (!smooth) return;

  // Down the columns a row at a time, keeping the unblurred rows around:
  // before holds row r - 1 and here row r as they were after the row pass.
  std::vector<float> before(w), here(w);
  for (std::size_t r = 0; r < h; ++r) {
    if (progress && r % 128 == 0)
      progress(static_cast<double>(r) * 0.1 / static_cast<double>(h) + 0.25);
    float* row = field + r * w;
    std::swap(before, here);
    std::copy(row, row + w, here.begin());
    if (r == 0) {
      for (std::size_t c = 0; c < w; ++c) row[c] = (2.0f * here[c] + row[w + c]) / 3.0f;
    } else if (r + 1 == h) {
      for (std::size_t c = 0; c < w; ++c) row[c] = (2.0f * here[c] + before[c]) / 3.0f;
    } else {
      for (std::size_t c = 0; c < w; ++c) row[c] = (2.0f * here[c] + before[c] + row[w + c]) / 4.0f;
    }
  }
}

}  // namespace

std::vector<float> darknessField(std::int64_t width, std::int64_t height,
                                 std::span<const std::uint8_t> pixels, const TraceOptions& options,
                                 const TraceProgress& progress) {
  if (width < 1 || height < 1) return {};
  std::vector<float> field(checkedPixelCount(width, height, pixels));
  fillDarkness(static_cast<std::size_t>(width), static_cast<std::size_t>(height), pixels.data(),
               options, progress, field.data());
  return field;
}

namespace {

// Sets bit x + 1 of bits for each value of the row at or above the threshold.
void insideBits(const float* row, std::size_t w, double threshold, std::uint64_t* bits) {
  for (std::size_t x = 0; x < w; ++x)
    if (isInsideValue(static_cast<double>(row[x]), threshold))
      bits[(x + 1) >> 6] |= std::uint64_t{1} << ((x + 1) & 63);
}

// The inside samples of the unblurred field, which is a function of each pixel alone, as bits:
// field row y holds its sample x in bit x + 1, words bits apart. Progress as fillDarkness's row
// pass. Runs of equal pixels, most of a logo or a scan, are judged once.
std::vector<std::uint64_t> pixelInsideBits(std::size_t w, std::size_t h, std::size_t words,
                                           const std::uint8_t* pixels, const TraceOptions& options,
                                           const TraceProgress& progress) {
  std::vector<std::uint64_t> bits(words * h);
  for (std::size_t r = 0; r < h; ++r) {
    if (progress && r % 128 == 0) progress(static_cast<double>(r) * 0.25 / static_cast<double>(h));
    const std::uint8_t* px = pixels + r * w * 4;
    std::uint64_t* out = bits.data() + (h - 1 - r) * words;
    std::uint32_t lastPixel = 0;
    bool lastInside = false;
    for (std::size_t c = 0; c < w; ++c, px += 4) {
      std::uint32_t pixel;
      std::memcpy(&pixel, px, 4);
      if (c == 0 || pixel != lastPixel) {
        lastPixel = pixel;
        lastInside = isInsideValue(static_cast<double>(pixelDarkness(px, options.traceLight)),
                                   options.threshold);
      }
      if (lastInside) out[(c + 1) >> 6] |= std::uint64_t{1} << ((c + 1) & 63);
    }
  }
  return bits;
}

}  // namespace

std::vector<Path> traceBitmap(std::int64_t width, std::int64_t height,
                              std::span<const std::uint8_t> pixels, const TraceOptions& options,
                              Vec2 origin, Vec2 size, const TraceProgress& progress) {
  if (width < 1 || height < 1 || !(size.x > 0) || !(size.y > 0)) return {};
  const std::size_t count = checkedPixelCount(width, height, pixels);
  const auto w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
  ContourProgress rows;
  if (progress) {
    rows = [&](std::int64_t row) {
      progress(static_cast<double>(row) * 0.4 / static_cast<double>(height + 2) + 0.35);
    };
  }
  // The contours are traced from the inside bits; values are read only where a contour crosses.
  PolygonSet rings;
  if (options.smoothEdges && width >= 3 && height >= 3) {
    // Filled without being cleared first: every value is written before it is read.
    const std::unique_ptr<float[]> field = std::make_unique_for_overwrite<float[]>(count);
    fillDarkness(w, h, pixels.data(), options, progress, field.get());
    const float* values = field.get();
    rings = traceContoursFromBits(
        width, height,
        [&](std::int64_t r, std::span<std::uint64_t> bits) {
          insideBits(values + r * width, w, options.threshold, bits.data());
        },
        [&](std::int64_t c, std::int64_t r) { return values[r * width + c]; }, {0, 0}, 1.0,
        options.threshold, 0.0, false, rows);
  } else {
    // Without the blur a value is its pixel's: no field is stored.
    const std::size_t words = w / 64 + 1;
    const std::vector<std::uint64_t> bits =
        pixelInsideBits(w, h, words, pixels.data(), options, progress);
    const std::uint8_t* px = pixels.data();
    rings = traceContoursFromBits(
        width, height,
        [&](std::int64_t r, std::span<std::uint64_t> row) {
          std::copy_n(bits.data() + static_cast<std::size_t>(r) * words, words, row.begin());
        },
        [&](std::int64_t c, std::int64_t r) {
          return pixelDarkness(px + ((height - 1 - r) * width + c) * 4, options.traceLight);
        },
        {0, 0}, 1.0, options.threshold, 0.0, false, rows);
  }

  const double scaleX = size.x / static_cast<double>(width);
  const double scaleY = size.y / static_cast<double>(height);
  // NaN corner fits act as the smallest ones.
  const double simplifyTol = std::max(0.05, options.cornerFit);
  const double arcTol = std::min(scaleX, scaleY) * std::max(0.1, options.cornerFit);
  const double ringCount = static_cast<double>(rings.size());
  std::vector<Path> paths;
  for (std::size_t i = 0; i < rings.size(); ++i) {
    if (progress && i % 64 == 0) progress(static_cast<double>(i) * 0.25 / ringCount + 0.75);
    if (std::abs(polygonArea(rings[i])) < options.minSpeckArea) continue;
    Polyline ring = simplifyTracedPolygon(rings[i], simplifyTol);
    for (Vec2& p : ring) p = origin + Vec2{p.x * scaleX, p.y * scaleY};
    paths.push_back(options.fitArcs ? pathFromPolyline(ring, arcTol, true)
                                    : pathFromPoints(ring, true));
  }
  return paths;
}

}  // namespace torlen
