#include "imaging/bmp/bmp.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "imaging/bmp/bmp_steps.h"

namespace torlen {
namespace {

constexpr std::int64_t kMaxBmpPixels = std::int64_t{1} << 27;

// BMP messages have no prefix.
[[noreturn]] void bmpFail(std::string_view text) { throw ValueError(std::string(text)); }

std::uint32_t u16At(std::span<const std::uint8_t> d, std::int64_t at) {
  const auto i = static_cast<std::size_t>(at);
  return static_cast<std::uint32_t>(d[i] | d[i + 1] << 8);
}

std::uint32_t u32At(std::span<const std::uint8_t> d, std::int64_t at) {
  const auto i = static_cast<std::size_t>(at);
  return static_cast<std::uint32_t>(d[i]) | static_cast<std::uint32_t>(d[i + 1]) << 8 |
         static_cast<std::uint32_t>(d[i + 2]) << 16 | static_cast<std::uint32_t>(d[i + 3]) << 24;
}

std::int64_t s32At(std::span<const std::uint8_t> d, std::int64_t at) {
  return static_cast<std::int32_t>(u32At(d, at));
}

struct Masks {
  std::array<MaskField, 4> field{};  // red, green, blue, alpha
  bool hasAlpha = false;
};

Masks masksOf(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
  Masks m;
  m.field = {maskField(r), maskField(g), maskField(b), maskField(a)};
  m.hasAlpha = m.field[3].bits > 0;
  return m;
}

// Pixels of 16 or 32 bits split by their masks.
template <int kBytes>
void maskedRow(const std::uint8_t* src, std::int64_t width, const Masks& m, std::uint8_t* out) {
  for (std::int64_t x = 0; x < width; ++x, src += kBytes, out += 4) {
    std::uint32_t v = src[0] | static_cast<std::uint32_t>(src[1]) << 8;
    if constexpr (kBytes == 4) {
      v |= static_cast<std::uint32_t>(src[2]) << 16 | static_cast<std::uint32_t>(src[3]) << 24;
    }
    out[0] = maskChannel(v, m.field[0]);
    out[1] = maskChannel(v, m.field[1]);
    out[2] = maskChannel(v, m.field[2]);
    out[3] = m.hasAlpha ? maskChannel(v, m.field[3]) : 255;
  }
}

void indexedRow(const std::uint8_t* src, std::int64_t width, int bpp,
                const std::array<std::array<std::uint8_t, 4>, 256>& palette, std::uint8_t* out) {
  const unsigned valueMask = (1u << bpp) - 1;
  for (std::int64_t x = 0; x < width; ++x, out += 4) {
    const std::int64_t bit = x * bpp;
    const unsigned index = (src[bit >> 3] >> (8 - bpp - (bit & 7))) & valueMask;
    out[0] = palette[index][0];
    out[1] = palette[index][1];
    out[2] = palette[index][2];
    out[3] = 255;
  }
}

}  // namespace

MaskField maskField(std::uint32_t mask) {
  if (mask == 0) return {};
  MaskField f;
  while (!(mask & 1u)) {
    mask >>= 1;
    ++f.shift;
  }
  while (mask & 1u) {
    mask >>= 1;
    ++f.bits;
  }
  return f;
}

std::uint8_t maskChannel(std::uint32_t value, MaskField field) {
  if (field.bits <= 0) return 0;
  const std::uint64_t maximum = (std::uint64_t{1} << field.bits) - 1;
  const std::uint64_t c = (std::uint64_t{value} >> field.shift) & maximum;
  if (field.bits < 8) return static_cast<std::uint8_t>(c * 255 / maximum);
  return static_cast<std::uint8_t>(c >> (field.bits - 8));
}

bool isBmp(std::span<const std::uint8_t> data) {
  return data.size() > 17 && data[0] == 'B' && data[1] == 'M';
}

ImagePtr decodeBmp(std::span<const std::uint8_t> data, const ProgressFn& progress) {
  return decodeDib(data, isBmp(data), progress);
}

ImagePtr decodeDib(std::span<const std::uint8_t> data, bool hasFileHeader,
                   const ProgressFn& progress) {
  const auto size = static_cast<std::int64_t>(data.size());
  const std::int64_t o = hasFileHeader ? 14 : 0;
  if (size < (hasFileHeader ? 26 : 12)) bmpFail("not a bitmap");

  const std::int64_t headerSize = s32At(data, o);
  const bool core = headerSize == 12;
  std::int64_t width = 0, height = 0, compression = 0, coloursUsed = 0;
  int bpp = 0;
  if (core) {
    width = u16At(data, o + 4);
    height = static_cast<std::int16_t>(u16At(data, o + 6));
    bpp = static_cast<int>(u16At(data, o + 10));
  } else {
    if (headerSize < 40 || size < o + 40) bmpFail("unsupported bitmap header");
    width = s32At(data, o + 4);
    height = s32At(data, o + 8);
    bpp = static_cast<int>(u16At(data, o + 14));
    compression = s32At(data, o + 16);
    coloursUsed = s32At(data, o + 32);
  }
  const std::int64_t absHeight = std::abs(height);
  if (width < 1 || height == 0 || width * absHeight > kMaxBmpPixels) bmpFail("bad bitmap size");

  Masks masks;
  int maskCount = 0;
  if (compression == 0) {
    if (bpp == 16) masks = masksOf(0x7C00, 0x03E0, 0x001F, 0);
    if (bpp == 32) masks = masksOf(0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000);
  } else if (compression == 3 || compression == 6) {
    maskCount = headerSize >= 56 || (compression == 6 && headerSize == 40) ? 4 : 3;
    if (size < o + 40 + 4 * maskCount) bmpFail("truncated bitmap");
    masks = masksOf(u32At(data, o + 40), u32At(data, o + 44), u32At(data, o + 48),
                    maskCount == 4 ? u32At(data, o + 52) : 0);
  } else {
    bmpFail("compressed bitmaps are not supported");
  }

  std::int64_t pixelOffset = o + headerSize;
  if (headerSize == 40) pixelOffset += 4 * maskCount;

  std::array<std::array<std::uint8_t, 4>, 256> palette{};
  if (bpp <= 8) {
    std::int64_t colours = std::int64_t{1} << std::max(bpp, 0);
    if (coloursUsed >= 1 && coloursUsed <= colours) colours = coloursUsed;
    const std::int64_t entrySize = core ? 3 : 4;
    for (std::int64_t i = 0; i < colours && i < 256; ++i) {
      const std::int64_t at = pixelOffset + i * entrySize;
      if (at > size - 3) break;
      const auto p = static_cast<std::size_t>(at);
      palette[static_cast<std::size_t>(i)] = {data[p + 2], data[p + 1], data[p], 255};
    }
    pixelOffset += colours * entrySize;
  }
  if (hasFileHeader) {
    const std::int64_t stored = s32At(data, 10);
    if (stored >= 1 && stored < size) pixelOffset = stored;
  }

  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
    bmpFail("unsupported bit depth " + std::to_string(bpp));
  }
  const std::int64_t rowSize = (width * bpp + 31) / 32 * 4;
  if (pixelOffset < 0 || rowSize * absHeight > size - pixelOffset) bmpFail("truncated bitmap");

  ImagePtr image = newImage(width, absHeight, 4);
  std::uint8_t* pixels = image->pixels.data();
  for (std::int64_t y = 0; y < absHeight; ++y) {
    const std::int64_t stored = height > 0 ? absHeight - 1 - y : y;
    const std::uint8_t* src = data.data() + pixelOffset + stored * rowSize;
    std::uint8_t* out = pixels + y * width * 4;
    switch (bpp) {
      case 16:
        maskedRow<2>(src, width, masks, out);
        break;
      case 32:
        maskedRow<4>(src, width, masks, out);
        break;
      case 24:
        for (std::int64_t x = 0; x < width; ++x, src += 3, out += 4) {
          out[0] = src[2];
          out[1] = src[1];
          out[2] = src[0];
          out[3] = 255;
        }
        break;
      default:
        indexedRow(src, width, bpp, palette, out);
        break;
    }
    if (progress && y % 64 == 0) progress(y, absHeight);
  }

  // Writers often leave the alpha bits of 32-bit pixels at zero; such an
  // image is meant to be opaque.
  if (masks.hasAlpha && (bpp == 16 || bpp == 32)) {
    bool anyAlpha = false;
    for (std::size_t i = 3; i < image->pixels.size() && !anyAlpha; i += 4)
      anyAlpha = pixels[i] != 0;
    if (!anyAlpha) {
      for (std::size_t i = 3; i < image->pixels.size(); i += 4) pixels[i] = 255;
    }
  }
  if (progress) progress(absHeight, absHeight);
  return image;
}

}  // namespace torlen
