#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "geometry/core/core.h"
#include "toolpaths/photovcarve/photo_params.h"
#include "toolpaths/picture_source.h"

namespace torlen {

// The picture's darkness after the adjustments: 0 white to 1 black, row by row from the top of
// the picture, placed on the job as the source is. Values are empty when the source has no
// pixels or fewer bytes than 4 a pixel; such a grid samples as white.
struct ToneGrid {
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::vector<float> values;
  Vec2 origin;  // lower-left corner on the job, mm
  Vec2 size;    // on the job, mm
};

// Grey over white (BT.601 weights, alpha blended with white), blurred twice by boxBlur with the
// smoothing rounded to a radius (only a finite smoothing; held to the larger pixel count, which
// already covers every row and column), then auto levels, brightness, contrast, gamma and
// invert in that order.
ToneGrid photoToneMap(const PhotoSource& source, const PhotoVCarveParams& params);

// The mean over the window of radius r that lies inside the grid, across then down, in place;
// nothing when r, width or height is not above 0.
void boxBlur(std::vector<float>& grid, std::int64_t width, std::int64_t height, std::int64_t r);

// Bilinear darkness at a job point with pixel centres at half-pixel places, the edge pixels
// read out to the picture's edges; points off the picture read 0, as does a grid without
// values. Inline: the groove walk samples every point through it.
inline double sampleTone(const ToneGrid& grid, Vec2 point) {
  std::int64_t w = grid.width, h = grid.height;
  std::int64_t cells = 0;
  if (w <= 0 || h <= 0 || !(grid.size.x > 0) || !(grid.size.y > 0) ||
      __builtin_mul_overflow(w, h, &cells) || grid.values.size() < static_cast<std::size_t>(cells))
    return 0;
  // Pixels per mm as one factor each, which a loop over points works out once.
  double u = (point.x - grid.origin.x) * (static_cast<double>(w) / grid.size.x) - 0.5;
  double v = static_cast<double>(h) -
             (point.y - grid.origin.y) * (static_cast<double>(h) / grid.size.y) - 0.5;
  // The negated tests also send NaN off the picture.
  if (!(u >= -0.5 && v >= -0.5 && u <= static_cast<double>(w) - 0.5 &&
        v <= static_cast<double>(h) - 0.5))
    return 0;
  // Here -0.5 <= u <= w - 0.5, so u + 1 truncates to its floor: floor(u) is -1 .. w - 1
  // without a call of floor, and only the half pixel before the first centre needs a clamp.
  std::int64_t x0 = std::max<std::int64_t>(static_cast<std::int64_t>(u + 1) - 1, 0);
  std::int64_t y0 = std::max<std::int64_t>(static_cast<std::int64_t>(v + 1) - 1, 0);
  std::int64_t x1 = std::min(x0 + 1, w - 1);
  std::int64_t y1 = std::min(y0 + 1, h - 1);
  double fx = std::clamp(u - static_cast<double>(x0), 0.0, 1.0);
  double fy = std::clamp(v - static_cast<double>(y0), 0.0, 1.0);
  const float* row0 = grid.values.data() + y0 * w;
  const float* row1 = grid.values.data() + y1 * w;
  double top = row0[x0] + fx * (row0[x1] - row0[x0]);
  double bottom = row1[x0] + fx * (row1[x1] - row1[x0]);
  return top + fy * (bottom - top);
}

}  // namespace torlen
