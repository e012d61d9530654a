#include "imaging/image_rows.h"

#include <algorithm>

#include "base/errors.h"

namespace torlen {

void flipImageRows(Image& image) {
  if (image.height < 2 || image.width <= 0 || image.channels <= 0) return;
  std::int64_t rowBytes = 0;
  std::int64_t total = 0;
  if (__builtin_mul_overflow(image.width, image.channels, &rowBytes) ||
      __builtin_mul_overflow(rowBytes, image.height, &total) ||
      static_cast<std::uint64_t>(total) > image.pixels.size()) {
    throw ValueError("image pixels do not match its size");
  }
  const auto step = static_cast<std::ptrdiff_t>(rowBytes);
  auto row = [&](std::int64_t y) {
    return image.pixels.begin() + static_cast<std::ptrdiff_t>(y) * step;
  };
  for (std::int64_t i = 0; i < image.height / 2; ++i) {
    std::swap_ranges(row(i), row(i) + step, row(image.height - 1 - i));
  }
}

}  // namespace torlen
