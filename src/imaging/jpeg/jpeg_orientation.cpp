#include <cstring>
#include <string_view>

#include "base/byte_reader.h"
#include "imaging/jpeg/jpeg.h"
#include "imaging/jpeg/jpeg_fail.h"
#include "imaging/jpeg/jpeg_markers.h"

namespace torlen {

namespace {

constexpr std::string_view kExifIdentifier{"Exif\0\0", 6};
constexpr std::uint16_t kOrientationTag = 274;
constexpr std::uint16_t kShortType = 3;
constexpr std::size_t kIfdEntrySize = 12;

// EXIF data is laid out as a TIFF file: its fields are read in the byte
// order its header names.
struct ExifReader {
  ByteReader in;
  bool littleEndian = false;
  std::uint16_t u16() { return littleEndian ? in.u16le() : in.u16be(); }
  std::uint32_t u32() { return littleEndian ? in.u32le() : in.u32be(); }
};

// One IFD entry: tag, type, count and the value field, read as a SHORT in its
// first two bytes when the type says so, else as 32 bits.
struct ExifEntry {
  std::uint16_t tag = 0;
  std::uint16_t type = 0;
  std::uint32_t count = 0;
  std::uint32_t value = 0;
};

ExifEntry readExifEntry(ExifReader& r) {
  ExifEntry entry;
  entry.tag = r.u16();
  entry.type = r.u16();
  entry.count = r.u32();
  if (entry.type == kShortType) {
    entry.value = r.u16();
    r.in.skip(2);
  } else {
    entry.value = r.u32();
  }
  return entry;
}

}  // namespace

std::int64_t readExifOrientation(std::span<const std::uint8_t> data, std::int64_t start,
                                 std::int64_t length) {
  // Every read below is checked first: a damaged EXIF block means no
  // orientation, not a failure.
  if (length <= 13 || start < 0 || start + length > static_cast<std::int64_t>(data.size())) {
    return 1;
  }
  const auto payload =
      data.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(length));
  if (!hasJpegIdentifier(payload, kExifIdentifier)) return 1;
  ExifReader r{
      ByteReader(payload.subspan(kExifIdentifier.size()), jpegFail, "truncated EXIF data")};
  // The TIFF header: byte order, the number 42 (not checked), the offset of
  // the first IFD.
  const std::string_view order = r.in.text(2);
  if (order != "II" && order != "MM") return 1;
  r.littleEndian = order == "II";
  r.u16();
  const std::uint32_t ifd = r.u32();
  if (ifd < 8 || ifd > r.in.size() - 2) return 1;
  r.in.seek(ifd);
  const std::uint16_t count = r.u16();
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!r.in.has(kIfdEntrySize)) return 1;
    const ExifEntry entry = readExifEntry(r);
    if (entry.tag != kOrientationTag) continue;
    return entry.value >= 1 && entry.value <= 8 ? entry.value : 1;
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
