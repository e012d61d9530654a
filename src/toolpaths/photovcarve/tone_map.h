#pragma once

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

// Bilinear darkness at a job point with pixel centres at half-pixel places; points more than
// half a pixel off the picture read 0, as does a grid without values.
double sampleTone(const ToneGrid& grid, Vec2 point);

}  // namespace torlen
