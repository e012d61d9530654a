#pragma once

#include <cstdint>
#include <memory>

#include "base/bytes.h"

namespace torlen {

// A decoded raster: rows from the top, no gap between rows; byte c of pixel
// (x, y) is at (y * width + x) * channels + c. Decoders always produce four
// channels in the order R, G, B, A.
struct Image {
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t channels = 0;
  Bytes pixels;
};

// Images are shared: freed with their last holder.
using ImagePtr = std::shared_ptr<Image>;

// The most pixels any decoder allocates for one image or canvas (2^28, 1 GiB
// of RGBA). Formats with a lower limit of their own test that first.
inline constexpr std::int64_t kMaxImagePixels = std::int64_t{1} << 28;

// A new image of width * height * channels zero bytes. A byte count that
// overflows raises OverflowError "image size overflows", a negative size
// ValueError "negative image size".
ImagePtr newImage(std::int64_t width, std::int64_t height, std::int64_t channels);

}  // namespace torlen
