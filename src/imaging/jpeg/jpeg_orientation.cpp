#include <cstring>

#include "imaging/jpeg/jpeg.h"

namespace torlen {

std::int64_t readExifOrientation(std::span<const std::uint8_t> data, std::int64_t start,
                                 std::int64_t length) {
  const std::int64_t n = length;
  if (n <= 13 || start < 0 || start + n > static_cast<std::int64_t>(data.size())) return 1;
  const std::uint8_t* p = data.data() + start;
  if (std::memcmp(p, "Exif\0\0", 6) != 0) return 1;
  const std::uint8_t* tiff = p + 6;
  const std::int64_t tiffLength = n - 6;
  bool little;
  if (tiff[0] == 'I' && tiff[1] == 'I')
    little = true;
  else if (tiff[0] == 'M' && tiff[1] == 'M')
    little = false;
  else
    return 1;
  auto u16 = [&](std::int64_t at) -> std::uint32_t {
    return little ? tiff[at] | tiff[at + 1] << 8 : tiff[at] << 8 | tiff[at + 1];
  };
  auto u32 = [&](std::int64_t at) -> std::uint32_t {
    return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
  };
  const std::int64_t ifd = u32(4);
  if (ifd < 8 || ifd + 2 > tiffLength) return 1;
  const std::int64_t count = u16(ifd);
  for (std::int64_t i = 0; i < count; ++i) {
    const std::int64_t entry = ifd + 2 + 12 * i;
    if (entry + 12 > tiffLength) return 1;
    if (u16(entry) != 274) continue;
    const std::int64_t value = u16(entry + 2) == 3 ? u16(entry + 8) : u32(entry + 8);
    return value >= 1 && value <= 8 ? value : 1;
  }
  return 1;
}

ImagePtr applyOrientation(const Image& image, std::int64_t orientation) {
  const std::int64_t w = image.width;
  const std::int64_t h = image.height;
  const bool swap = orientation >= 5 && orientation <= 8;
  ImagePtr out = swap ? newImage(h, w, 4) : newImage(w, h, 4);
  // Output pixel (x, y) is source pixel base + x * dx + y * dy.
  std::int64_t base = 0, dx = 1, dy = w;
  switch (orientation) {
    case 2:
      base = w - 1;
      dx = -1;
      dy = w;
      break;
    case 3:
      base = (h - 1) * w + w - 1;
      dx = -1;
      dy = -w;
      break;
    case 4:
      base = (h - 1) * w;
      dx = 1;
      dy = -w;
      break;
    case 5:
      base = 0;
      dx = w;
      dy = 1;
      break;
    case 6:
      base = (h - 1) * w;
      dx = -w;
      dy = 1;
      break;
    case 7:
      base = (h - 1) * w + w - 1;
      dx = -w;
      dy = -1;
      break;
    case 8:
      base = w - 1;
      dx = w;
      dy = -1;
      break;
    default:
      break;
  }
  const std::int64_t ow = out->width;
  const std::int64_t oh = out->height;
  const std::uint8_t* src = image.pixels.data();
  std::uint8_t* dst = out->pixels.data();
  for (std::int64_t y = 0; y < oh; ++y) {
    std::int64_t from = base + y * dy;
    for (std::int64_t x = 0; x < ow; ++x, from += dx, dst += 4) std::memcpy(dst, src + from * 4, 4);
  }
  return out;
}

}  // namespace torlen
