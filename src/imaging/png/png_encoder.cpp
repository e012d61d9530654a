/*
 * Turns 8-bit images of one to four channels into a PNG in memory, and can save it to a file.
 * Shape and byte count are checked first, because the row loop walks the pixels by raw pointer.
 * Each row gains a leading filter byte, and the rows together become one zlib stream, compressed
 * or merely wrapped in stored blocks, which goes out as the single IDAT between IHDR and IEND.
 */
#include <string>

#include "base/errors.h"
#include "base/file_io.h"
#include "imaging/compress/compress.h"
#include "imaging/png/png.h"
#include "imaging/png/png_steps.h"

namespace torlen {
namespace {

constexpr std::size_t kMaxStored = 65535;

std::int64_t checkedProduct(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_mul_overflow(a, b, &r)) throw OverflowError("PNG size overflows");
  return r;
}

std::uint8_t colourType(std::int64_t channels) {
  switch (channels) {
    case 1:
      return 0;  // grey
    case 2:
      return 4;  // grey and alpha
    case 3:
      return 2;  // RGB
    default:
      return 6;  // RGB and alpha
  }
}

// A zlib stream of stored blocks, without running the compressor.
Bytes storedZlib(std::span<const std::uint8_t> data) {
  Bytes out;
  // Five bytes frame each block, and six more hold the zlib header and checksum: 70000 bytes take
  // two blocks, so 70016 in all. An exact multiple of 65535 reserves one block too many, which is
  // harmless.
  out.reserve(data.size() + (data.size() / kMaxStored + 1) * 5 + 6);
  out.push_back(0x78);
  out.push_back(0x01);
  std::size_t at = 0;
  // The body runs once even for empty data, since the stream needs a block marked last.
  do {
    const std::size_t chunk = std::min(kMaxStored, data.size() - at);
    const bool last = at + chunk == data.size();
    const auto len = static_cast<std::uint16_t>(chunk);
    out.push_back(last ? 1 : 0);
    appendU16le(out, len);
    appendU16le(out, len ^ 0xFFFF);
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
               data.begin() + static_cast<std::ptrdiff_t>(at + chunk));
    at += chunk;
  } while (at < data.size());
  appendU32be(out, adler32(data));
  return out;
}

}  // namespace

Bytes encodePng(const Image& image, bool compress) {
  const std::int64_t width = image.width;
  const std::int64_t height = image.height;
  const std::int64_t channels = image.channels;
  if (channels < 1 || channels > 4) {
    pngFail("unsupported PNG channel count " + std::to_string(channels));
  }
  if (width < 1 || height < 1 || width > kMaxPngValue || height > kMaxPngValue) {
    pngFail("unsupported PNG size " + std::to_string(width) + " x " + std::to_string(height));
  }
  const std::int64_t rowBytes = checkedProduct(width, channels);
  const std::int64_t pixelBytes = checkedProduct(rowBytes, height);
  // rowBytes is at most 4 * (2^31 - 1) here, so adding the filter byte cannot overflow.
  const std::int64_t filteredBytes = checkedProduct(height, rowBytes + 1);
  if (static_cast<std::uint64_t>(pixelBytes) != image.pixels.size()) {
    pngFail("image pixels do not match its size");
  }

  Bytes filtered(static_cast<std::size_t>(filteredBytes));
  const auto row = static_cast<std::size_t>(rowBytes);
  const auto bpp = static_cast<std::size_t>(channels);
  const std::uint8_t* src = image.pixels.data();
  std::uint8_t* dst = filtered.data();
  for (std::int64_t y = 0; y < height; ++y, src += row, dst += row + 1) {
    if (compress) {
      // Sub: each byte less the byte one pixel to its left, modulo 256.
      dst[0] = 1;
      // The first pixel has no left neighbour and is stored as it is. RGB pixels 10 20 30 and 13
      // 18 30 become 10 20 30 3 254 0.
      std::copy(src, src + bpp, dst + 1);
      for (std::size_t i = bpp; i < row; ++i)
        dst[1 + i] = static_cast<std::uint8_t>(src[i] - src[i - bpp]);
    } else {
      dst[0] = 0;
      std::copy(src, src + row, dst + 1);
    }
  }
  const Bytes idat = compress ? zlibCompress(filtered, 1) : storedZlib(filtered);

  Bytes out(kPngSignature.begin(), kPngSignature.end());
  // IHDR takes 25 bytes, 13 of data and 12 of length, type and CRC; the other two chunks add the
  // same 12.
  out.reserve(out.size() + 25 + 12 + idat.size() + 12);
  Bytes header;
  appendPngHeader(header, {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 8,
                           colourType(channels), 0, 0, 0});
  writeChunk(out, "IHDR", header);
  writeChunk(out, "IDAT", idat);
  writeChunk(out, "IEND", {});
  return out;
}

void writePngFile(const Image& image, const std::filesystem::path& path) {
  // Encoding stays outside the try, so its errors reach the caller unchanged and before the file
  // is touched.
  const Bytes png = encodePng(image, false);
  try {
    writeFileAtomic(path, png);
  } catch (const IOError&) {
    throw IOError("cannot open: " + path.string());
  }
}

}  // namespace torlen
