/*
 * Splits RGBA bytes into the separate colour and alpha arrays that page images keep, after
 * checking that the size fits the data.
 */
#include "pages/pagedoc/page_image.h"

#include <string>

#include "base/errors.h"

namespace torlen {

PageImage newPageImage(std::int64_t width, std::int64_t height,
                       std::span<const std::uint8_t> rgba) {
  const auto size = static_cast<std::uint64_t>(rgba.size());
  // Dividing instead of multiplying keeps huge sizes from overflowing, and width is known to be
  // positive before it divides. 100 bytes hold 25 pixels, so width 5 allows a height up to 5.
  // Surplus bytes are ignored.
  if (width <= 0 || height <= 0 || static_cast<std::uint64_t>(width) > size / 4 ||
      static_cast<std::uint64_t>(height) > size / 4 / static_cast<std::uint64_t>(width))
    throw ValueError("A page image of " + std::to_string(width) + " x " + std::to_string(height) +
                     " needs more than the " + std::to_string(rgba.size()) + " bytes given");
  auto image = std::make_shared<PageImageObject>();
  image->width = width;
  image->height = height;
  const auto n = static_cast<std::size_t>(width * height);
  image->rgb.resize(n * 3);
  bool opaque = true;
  for (std::size_t i = 0; i < n; ++i) {
    image->rgb[3 * i] = rgba[4 * i];
    image->rgb[3 * i + 1] = rgba[4 * i + 1];
    image->rgb[3 * i + 2] = rgba[4 * i + 2];
    opaque = opaque && rgba[4 * i + 3] == 255;
  }
  if (!opaque) {
    image->alpha.resize(n);
    for (std::size_t i = 0; i < n; ++i) image->alpha[i] = rgba[4 * i + 3];
  }
  return image;
}

}  // namespace torlen
