#pragma once

// Small sampling callbacks that the component tracers, resamplers and builders share.

#include <cstdint>
#include <vector>

#include "imaging/bitmap.h"
#include "relief/relief.h"

namespace torlen {

// (x / sx - 0.5, y / sy - 0.5).
Vec2 placeFootprintWorld(Vec2 offset, Vec2 scale);

// A turned and scaled cell map: c and s are scale·cos and scale·sin of the rotation.
struct AffineCellRecord {
  double x0 = 0, y0 = 0, t0 = 0, c = 1, s = 0, t1 = 0;
};
Vec2 affineCellMap(Vec2 p, const AffineCellRecord& r);

// data[col + row·w]; the caller keeps the indexes inside.
double gridCellValue(const HeightGrid& grid, std::int64_t col, std::int64_t row);
// True when the mask is empty or its byte is not 0.
bool maskCellCounts(const std::vector<std::uint8_t>& mask, std::int64_t index);
// The field value at the cell clamped into the field.
double cellSampleClamped(const Component& c, std::int64_t col, std::int64_t row);

struct LumaAlpha {
  double luma = 0;
  double alpha = 0;
};
// The pixel clamped into the picture: luma (0.299 R + 0.587 G + 0.114 B) / 255 and A / 255.
LumaAlpha imageLumaSample(const Bitmap& bitmap, std::int64_t col, std::int64_t row);

// Bilinear between cells with (x, y) clamped into the grid.
double bilinearSampleClamped(std::int64_t w, std::int64_t h, const std::vector<float>& data,
                             double x, double y);
// clamp(nearest(c·255), 2, 254), halves away from zero.
std::uint8_t coverageToMaskByte(double coverage);
// Mask byte weights: 0 -> 0, 1 -> 1, any other byte / 255.
inline double maskByteWeight(std::uint8_t byte) {
  return byte == 1 ? 1.0 : static_cast<double>(byte) / 255.0;
}
// 255 from 0.998 (and for NaN), else coverageToMaskByte. Coverage below 1/255 is uncovered.
inline std::uint8_t coverageByte(double coverage) {
  return coverage >= 0.998 || coverage != coverage ? 255 : coverageToMaskByte(coverage);
}
inline constexpr double kMinCoverage = 1.0 / 255.0;

// Segments bucketed by column: buckets[i] lists the segments that column i of cells may meet.
struct SegmentBuckets {
  double x0 = 0;
  double y0 = 0;
  double cell = 1;
  double margin = 0;
  std::vector<std::pair<Vec2, Vec2>> segments;
  std::vector<std::vector<std::int64_t>> buckets;
};
// The distance from the centre of cell (i, j) to the nearest listed segment of bucket i whose
// y extent, widened by the margin, holds the centre; +inf when none qualifies.
double rowSegmentDistance(const SegmentBuckets& set, std::int64_t i, std::int64_t j);

// The largest a[i] - b[i]·(1 - t) over the cells that count (all when useMask is false), NaN
// ignored, never below 0.
double maxDropValue(double t, const HeightGrid& a, const HeightGrid& b,
                    const std::vector<std::uint8_t>& mask, bool useMask);

}  // namespace torlen
