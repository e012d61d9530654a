#include "imaging/image.h"

#include <limits>

#include "base/errors.h"

namespace torlen {

ImagePtr newImage(std::int64_t width, std::int64_t height, std::int64_t channels) {
  if (width < 0 || height < 0 || channels < 0) throw ValueError("negative image size");
  std::int64_t count = 0;
  if (__builtin_mul_overflow(width, height, &count) ||
      __builtin_mul_overflow(count, channels, &count) ||
      static_cast<std::uint64_t>(count) > std::numeric_limits<std::size_t>::max()) {
    throw OverflowError("image size overflows");
  }
  auto image = std::make_shared<Image>();
  image->width = width;
  image->height = height;
  image->channels = channels;
  image->pixels.assign(static_cast<std::size_t>(count), 0);
  return image;
}

}  // namespace torlen
