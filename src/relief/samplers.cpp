/*
 * Converts positions into cell coordinates, reads grids, pictures and masks at cells or between
 * them, and packs coverage into mask bytes. The two mappings subtract a half so that a cell's
 * centre lands on a whole number, which is the form bilinearSampleClamped interpolates in. Some
 * readers clamp their indexes and others trust the caller, so the choice of reader decides who
 * handles the border. No function keeps state between calls.
 */
#include "relief/samplers.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "geometry/polygon/polygon.h"

namespace torlen {

Vec2 placeFootprintWorld(Vec2 offset, Vec2 scale) {
  // With scale 2, offset 5 gives 5 / 2 - 0.5 = 2, the centre of the cell that spans 4 to 6.
  // Neither scale may be 0.
  return {offset.x / scale.x - 0.5, offset.y / scale.y - 0.5};
}

Vec2 affineCellMap(Vec2 p, const AffineCellRecord& r) {
  const double dx = p.x - r.x0;
  const double dy = p.y - r.y0;
  return {r.t0 + r.c * dx + r.s * dy - 0.5, r.t1 - r.s * dx + r.c * dy - 0.5};
}

double gridCellValue(const HeightGrid& grid, std::int64_t col, std::int64_t row) {
  return grid.data[static_cast<std::size_t>(col + row * grid.w)];
}

bool maskCellCounts(const std::vector<std::uint8_t>& mask, std::int64_t index) {
  return mask.empty() || mask[static_cast<std::size_t>(index)] != 0;
}

double cellSampleClamped(const Component& c, std::int64_t col, std::int64_t row) {
  const HeightGrid& f = *c.field;
  // Clamping needs at least one column and one row, since the upper bound must not fall below 0.
  return gridCellValue(f, std::clamp<std::int64_t>(col, 0, f.w - 1),
                       std::clamp<std::int64_t>(row, 0, f.h - 1));
}

LumaAlpha imageLumaSample(const Bitmap& bitmap, std::int64_t col, std::int64_t row) {
  const std::int64_t x = std::clamp<std::int64_t>(col, 0, bitmap.width - 1);
  const std::int64_t y = std::clamp<std::int64_t>(row, 0, bitmap.height - 1);
  const std::uint8_t* p = bitmap.pixels.data() + 4 * static_cast<std::size_t>(x + y * bitmap.width);
  return {(0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]) / 255, p[3] / 255.0};
}

double bilinearSampleClamped(std::int64_t w, std::int64_t h, const std::vector<float>& data,
                             double x, double y) {
  x = std::clamp(x, 0.0, static_cast<double>(w - 1));
  y = std::clamp(y, 0.0, static_cast<double>(h - 1));
  const auto x0 = static_cast<std::int64_t>(std::floor(x));
  const auto y0 = static_cast<std::int64_t>(std::floor(y));
  // On the last column x1 equals x0 and fx is 0, so nothing past the row is read. Inside, x = 2.25
  // mixes columns 2 and 3 by 0.75 and 0.25.
  const std::int64_t x1 = std::min(x0 + 1, w - 1);
  const std::int64_t y1 = std::min(y0 + 1, h - 1);
  const double fx = x - static_cast<double>(x0);
  const double fy = y - static_cast<double>(y0);
  const auto v = [&](std::int64_t a, std::int64_t b) {
    return static_cast<double>(data[static_cast<std::size_t>(a + b * w)]);
  };
  return (v(x0, y0) * (1 - fx) + v(x1, y0) * fx) * (1 - fy) +
         (v(x0, y1) * (1 - fx) + v(x1, y1) * fx) * fy;
}

std::uint8_t coverageToMaskByte(double coverage) {
  // std::round takes halves away from zero; a NaN coverage fails both clamps' tests.
  const double n = std::round(coverage * 255);
  // Staying at 2 or above avoids 0 and 1, which maskByteWeight reads as no weight and full weight;
  // 255 is left to coverageByte. Coverage 0.001 rounds to 0 and becomes 2, and 0.5 rounds from
  // 127.5 to 128.
  return static_cast<std::uint8_t>(n >= 2 ? (n <= 254 ? n : 254) : 2);
}

double rowSegmentDistance(const SegmentBuckets& set, std::int64_t i, std::int64_t j) {
  const Vec2 p{set.x0 + (static_cast<double>(i) + 0.5) * set.cell,
               set.y0 + (static_cast<double>(j) + 0.5) * set.cell};
  double best = std::numeric_limits<double>::infinity();
  // The sign is tested before the cast, which would turn a negative column into a huge index.
  if (i < 0 || static_cast<std::size_t>(i) >= set.buckets.size()) return best;
  for (std::int64_t s : set.buckets[static_cast<std::size_t>(i)]) {
    const auto& [a, b] = set.segments[static_cast<std::size_t>(s)];
    if (p.y < std::min(a.y, b.y) - set.margin || p.y > std::max(a.y, b.y) + set.margin) continue;
    best = std::min(best, distToSegment(a, b, p));
  }
  return best;
}

double maxDropValue(double t, const HeightGrid& a, const HeightGrid& b,
                    const std::vector<std::uint8_t>& mask, bool useMask) {
  double best = 0;
  for (std::size_t i = 0; i < a.data.size(); ++i) {
    if (useMask && mask[i] == 0) continue;
    // With a = 5, b = 4 and t = 0.25 the drop is 5 - 3 = 2. Grid b, and the mask when used, must
    // be at least as long as a.
    const double d = a.data[i] - b.data[i] * (1 - t);
    if (d > best) best = d;
  }
  return best;
}

}  // namespace torlen
