#include "imaging/bmp/bmp.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/byte_reader.h"
#include "base/errors.h"
#include "imaging/bmp/bmp_steps.h"

namespace torlen {
namespace {

constexpr std::int64_t kMaxBmpPixels = std::int64_t{1} << 27;

// Sizes of the file header and of the info headers (core, Windows, and the
// first Windows version whose masks include alpha).
constexpr std::int64_t kFileHeaderBytes = 14;
constexpr std::int32_t kCoreHeaderBytes = 12;
constexpr std::int32_t kInfoHeaderBytes = 40;
constexpr std::int32_t kAlphaMaskHeaderBytes = 56;

using Palette = std::array<std::array<std::uint8_t, 4>, 256>;

// BMP messages have no prefix.
[[noreturn]] void bmpFail(std::string_view text) { throw ValueError(std::string(text)); }

// The 14-byte file header of a BMP file ("BM" first).
struct BmpFileHeader {
  std::uint32_t fileSize = 0;
  std::int32_t pixelOffset = 0;
};

BmpFileHeader readBmpFileHeader(ByteReader& in) {
  BmpFileHeader h;
  in.skip(2);  // "BM"
  h.fileSize = in.u32le();
  in.skip(4);  // reserved
  h.pixelOffset = in.i32le();
  return h;
}

// The info header: the 12-byte core header of OS/2 bitmaps, or the 40-byte
// Windows header that the later versions (56, 108 and 124 bytes) begin with.
struct DibHeader {
  std::int32_t size = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  int bpp = 0;
  std::int32_t compression = 0;
  std::int32_t coloursUsed = 0;
  bool core() const { return size == kCoreHeaderBytes; }
};

// A size of neither kind raises "unsupported bitmap header", a Windows
// header cut short the reader's message. The reader is left after the core
// header or the first 40 bytes of a Windows one, where bit-field masks begin.
DibHeader readDibHeader(ByteReader& in) {
  DibHeader h;
  h.size = in.i32le();
  if (h.core()) {
    h.width = in.u16le();
    h.height = in.i16le();
    in.skip(2);  // planes
    h.bpp = in.u16le();
    return h;
  }
  if (h.size < kInfoHeaderBytes) bmpFail("unsupported bitmap header");
  h.width = in.i32le();
  h.height = in.i32le();
  in.skip(2);  // planes
  h.bpp = in.u16le();
  h.compression = in.i32le();
  in.skip(12);  // image size, pixels per metre across and down
  h.coloursUsed = in.i32le();
  in.skip(4);  // important colours
  return h;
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
    const std::uint32_t v = kBytes == 4 ? loadU32le(src) : loadU16le(src);
    out[0] = maskChannel(v, m.field[0]);
    out[1] = maskChannel(v, m.field[1]);
    out[2] = maskChannel(v, m.field[2]);
    out[3] = m.hasAlpha ? maskChannel(v, m.field[3]) : 255;
  }
}

void indexedRow(const std::uint8_t* src, std::int64_t width, int bpp, const Palette& palette,
                std::uint8_t* out) {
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

// Reads the palette at `at` for an image of at most 8 bits a pixel; returns
// where it ends. Entries are blue, green, red (and a pad byte but after core
// headers); the data may cut the table short, leaving later entries black.
std::int64_t readPalette(std::span<const std::uint8_t> data, std::int64_t at,
                         const DibHeader& header, Palette& palette) {
  std::int64_t colours = std::int64_t{1} << header.bpp;
  if (header.coloursUsed >= 1 && header.coloursUsed <= colours) colours = header.coloursUsed;
  const std::int64_t entrySize = header.core() ? 3 : 4;
  const auto size = static_cast<std::int64_t>(data.size());
  for (std::int64_t i = 0; i < colours && i < 256; ++i) {
    const std::int64_t p = at + i * entrySize;
    if (p > size - 3) break;
    const std::uint8_t* entry = data.data() + p;
    palette[static_cast<std::size_t>(i)] = {entry[2], entry[1], entry[0], 255};
  }
  return at + colours * entrySize;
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
  if (size < (hasFileHeader ? kFileHeaderBytes : 0) + kCoreHeaderBytes) bmpFail("not a bitmap");
  ByteReader in(data, bmpFail, "unsupported bitmap header");
  const BmpFileHeader file = hasFileHeader ? readBmpFileHeader(in) : BmpFileHeader{};
  const auto headerAt = static_cast<std::int64_t>(in.position());
  const DibHeader header = readDibHeader(in);
  const std::int64_t headerSize = header.size;
  const std::int64_t width = header.width;
  const std::int64_t height = header.height;
  const std::int64_t compression = header.compression;
  const int bpp = header.bpp;
  const std::int64_t absHeight = std::abs(height);
  if (width < 1 || height == 0 || width * absHeight > kMaxBmpPixels) bmpFail("bad bitmap size");

  // Bit-field masks follow the 40-byte header or are part of a later one.
  Masks masks;
  int maskCount = 0;
  if (compression == 0) {
    if (bpp == 16) masks = masksOf(0x7C00, 0x03E0, 0x001F, 0);
    if (bpp == 32) masks = masksOf(0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000);
  } else if (compression == 3 || compression == 6) {
    maskCount =
        headerSize >= kAlphaMaskHeaderBytes || (compression == 6 && headerSize == kInfoHeaderBytes)
            ? 4
            : 3;
    ByteReader fields(in.rest(), bmpFail, "truncated bitmap");
    std::array<std::uint32_t, 4> m{};
    for (int i = 0; i < maskCount; ++i) m[static_cast<std::size_t>(i)] = fields.u32le();
    masks = masksOf(m[0], m[1], m[2], m[3]);
  } else {
    bmpFail("compressed bitmaps are not supported");
  }

  std::int64_t pixelOffset = headerAt + headerSize;
  if (headerSize == kInfoHeaderBytes) pixelOffset += 4 * maskCount;

  Palette palette{};
  if (bpp <= 8) pixelOffset = readPalette(data, pixelOffset, header, palette);
  if (file.pixelOffset >= 1 && file.pixelOffset < size) pixelOffset = file.pixelOffset;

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
