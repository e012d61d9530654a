#include <string>

#include "base/errors.h"
#include "base/file_io.h"
#include "imaging/compress/checksum.h"
#include "imaging/compress/deflate.h"
#include "imaging/png/png.h"
#include "imaging/png/png_steps.h"

namespace torlen {
namespace {

constexpr std::uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
// PNG keeps width and height below 2^31.
constexpr std::int64_t kMaxSide = 0x7FFFFFFF;
constexpr std::size_t kMaxStored = 65535;

void putBigEndian32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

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
  out.reserve(data.size() + (data.size() / kMaxStored + 1) * 5 + 6);
  out.push_back(0x78);
  out.push_back(0x01);
  std::size_t at = 0;
  do {
    const std::size_t chunk = std::min(kMaxStored, data.size() - at);
    const bool last = at + chunk == data.size();
    const auto len = static_cast<std::uint16_t>(chunk);
    const auto nlen = static_cast<std::uint16_t>(len ^ 0xFFFF);
    out.push_back(last ? 1 : 0);
    out.push_back(static_cast<std::uint8_t>(len));
    out.push_back(static_cast<std::uint8_t>(len >> 8));
    out.push_back(static_cast<std::uint8_t>(nlen));
    out.push_back(static_cast<std::uint8_t>(nlen >> 8));
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
               data.begin() + static_cast<std::ptrdiff_t>(at + chunk));
    at += chunk;
  } while (at < data.size());
  putBigEndian32(out, adler32(data));
  return out;
}

}  // namespace

void writeChunk(Bytes& output, std::string_view type, std::span<const std::uint8_t> data) {
  if (type.size() != 4) pngFail("a PNG chunk type has 4 letters");
  if (data.size() > static_cast<std::size_t>(kMaxSide)) pngFail("PNG chunk too large");
  putBigEndian32(output, static_cast<std::uint32_t>(data.size()));
  const auto typeAt = static_cast<std::int64_t>(output.size());
  output.insert(output.end(), type.begin(), type.end());
  output.insert(output.end(), data.begin(), data.end());
  putBigEndian32(output, crc32(output, typeAt, 4 + static_cast<std::int64_t>(data.size())));
}

Bytes encodePng(const Image& image, bool compress) {
  const std::int64_t width = image.width;
  const std::int64_t height = image.height;
  const std::int64_t channels = image.channels;
  if (channels < 1 || channels > 4) {
    pngFail("unsupported PNG channel count " + std::to_string(channels));
  }
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
    pngFail("unsupported PNG size " + std::to_string(width) + " x " + std::to_string(height));
  }
  const std::int64_t rowBytes = checkedProduct(width, channels);
  const std::int64_t pixelBytes = checkedProduct(rowBytes, height);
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
      std::copy(src, src + bpp, dst + 1);
      for (std::size_t i = bpp; i < row; ++i)
        dst[1 + i] = static_cast<std::uint8_t>(src[i] - src[i - bpp]);
    } else {
      dst[0] = 0;
      std::copy(src, src + row, dst + 1);
    }
  }
  const Bytes idat = compress ? zlibCompress(filtered, 1) : storedZlib(filtered);

  Bytes out(std::begin(kSignature), std::end(kSignature));
  out.reserve(out.size() + 25 + 12 + idat.size() + 12);
  Bytes header;
  putBigEndian32(header, static_cast<std::uint32_t>(width));
  putBigEndian32(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(), {8, colourType(channels), 0, 0, 0});
  writeChunk(out, "IHDR", header);
  writeChunk(out, "IDAT", idat);
  writeChunk(out, "IEND", {});
  return out;
}

void writePngFile(const Image& image, const std::filesystem::path& path) {
  const Bytes png = encodePng(image, false);
  try {
    writeFileAtomic(path, png);
  } catch (const IOError&) {
    throw IOError("cannot open: " + path.string());
  }
}

}  // namespace torlen
