#pragma once

// Output stage of the JPEG decoder: upsampling of the decoded component planes
// and their conversion to RGBA.

#include <cstdint>
#include <vector>

#include "base/bytes.h"
#include "imaging/image.h"

namespace torlen {

// What the output stage reads of one decoded component.
struct JpegPlane {
  std::int64_t id = 0;
  std::int64_t h = 1, v = 1;            // sampling factors, 1..4
  std::int64_t width = 0, height = 0;   // samples that hold data
  const std::uint8_t* plane = nullptr;  // row r at plane + r * stride
  std::int64_t stride = 0;
};

// What decides the colour model, gathered while parsing the file.
struct JpegColourInputs {
  std::int64_t componentCount = 0;  // 1, 3 or 4
  bool jfif = false;
  bool adobe = false;
  std::uint8_t adobeTransform = 0;
  std::int64_t hmax = 1, vmax = 1;
};

// One full-resolution row of a component for output row y: the plane's own row
// when it is not subsampled, else rowBuffer filled. columnSums holds at least
// the plane stride + 2 values, rowBuffer max(hmax / h * width, image width) + 16
// bytes.
const std::uint8_t* upsampleRow(const JpegPlane& c, std::int64_t y, std::int64_t hmax,
                                std::int64_t vmax, std::int32_t* columnSums,
                                std::uint8_t* rowBuffer);

// Converts the planes (in frame order) into a width x height RGBA image.
// Progress, when given, gets 800 + y * 200 / height after rows 0, 64, ...,
// skipping a value equal to lastProgress, which it updates.
ImagePtr convertJpegRows(const std::vector<JpegPlane>& planes, const JpegColourInputs& inputs,
                         std::int64_t width, std::int64_t height, const ProgressFn& progress,
                         std::int64_t& lastProgress);

}  // namespace torlen
