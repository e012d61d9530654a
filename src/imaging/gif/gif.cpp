#include "imaging/gif/gif.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "imaging/compress/lzw.h"

namespace torlen {
namespace {

constexpr std::int64_t kMaxGifCanvasPixels = std::int64_t{1} << 28;

using ColourTable = std::array<std::array<std::uint8_t, 4>, 256>;

[[noreturn]] void gifFail(std::string_view text) { throw ValueError("GIF: " + std::string(text)); }

std::int64_t u16At(std::span<const std::uint8_t> d, std::int64_t at) {
  const auto i = static_cast<std::size_t>(at);
  return d[i] | d[i + 1] << 8;
}

ColourTable opaqueBlack() {
  ColourTable t;
  t.fill({0, 0, 0, 255});
  return t;
}

// Entries 0..count-1 from the file, the rest opaque black.
void readColourTable(std::span<const std::uint8_t> data, std::int64_t& pos, std::int64_t count,
                     ColourTable& table) {
  if (count * 3 > static_cast<std::int64_t>(data.size()) - pos) gifFail("truncated colour table");
  table = opaqueBlack();
  for (std::int64_t i = 0; i < count; ++i, pos += 3) {
    const auto p = static_cast<std::size_t>(pos);
    table[static_cast<std::size_t>(i)] = {data[p], data[p + 1], data[p + 2], 255};
  }
}

// Skips one extension from its label byte on; returns the transparent index
// in force after it.
std::int64_t readExtension(std::span<const std::uint8_t> data, std::int64_t& pos,
                           std::int64_t transparent) {
  const auto size = static_cast<std::int64_t>(data.size());
  if (pos + 1 >= size) gifFail("truncated extension");
  const std::uint8_t label = data[static_cast<std::size_t>(pos++)];
  std::int64_t candidate = transparent;
  bool first = true;
  for (;;) {
    const std::int64_t n = data[static_cast<std::size_t>(pos)];
    if (n == 0) {
      ++pos;
      break;
    }
    if (n >= size - pos - 1) gifFail("truncated extension");
    if (first && label == 0xF9 && n >= 4) {
      const auto p = static_cast<std::size_t>(pos + 1);
      candidate = (data[p] & 1) ? data[p + 3] : -1;
    }
    first = false;
    pos += 1 + n;
  }
  return label == 0x01 ? -1 : candidate;
}

// Frame row of the i-th decoded row of an interlaced image.
std::int64_t interlacedRow(std::int64_t i, std::int64_t height) {
  constexpr std::array<std::array<std::int64_t, 2>, 4> kPasses{{{0, 8}, {4, 8}, {2, 4}, {1, 2}}};
  for (const auto& [first, stepY] : kPasses) {
    const std::int64_t rows = first < height ? (height - first + stepY - 1) / stepY : 0;
    if (i < rows) return first + i * stepY;
    i -= rows;
  }
  return height;  // not reached for i < height
}

// Decodes the image data into out, the first indices of a frame of `total`
// indices; returns how many were written (fewer when the data ends early).
// progress, when given, receives (done, 1000) up to 900.
std::int64_t decodeIndices(std::span<const std::uint8_t> data, int minCodeSize,
                           std::span<std::uint8_t> out, std::int64_t total,
                           const ProgressFn& progress) {
  LzwDecoder lzw(data, minCodeSize, lzGif);
  const auto room = static_cast<std::int64_t>(out.size());
  const std::int64_t step = total > 3276799 ? total / 50 : 65536;
  std::int64_t threshold = step;
  std::int64_t lastSent = -1;
  for (;;) {
    const LzwStatus status = lzw.decode(out, progress ? threshold : room);
    if (status == lsBadCode) gifFail("bad LZW code");
    if (progress && lzw.size() >= threshold) {
      const std::int64_t done = lzw.size() * 900 / total;
      if (done != lastSent) progress(done, 1000);
      lastSent = done;
      threshold += step;
    }
    if (status == lsEnded) return lzw.size();
  }
}

}  // namespace

bool isGif(std::span<const std::uint8_t> data) {
  return data.size() >= 6 &&
         (std::memcmp(data.data(), "GIF87a", 6) == 0 || std::memcmp(data.data(), "GIF89a", 6) == 0);
}

ImagePtr decodeGif(std::span<const std::uint8_t> data, const ProgressFn& progress) {
  const auto size = static_cast<std::int64_t>(data.size());
  if (!isGif(data)) gifFail("not a GIF");
  if (size <= 12) gifFail("truncated header");
  const std::int64_t screenWidth = u16At(data, 6);
  const std::int64_t screenHeight = u16At(data, 8);
  const std::uint8_t screenFlags = data[10];

  std::int64_t pos = 13;
  ColourTable global = opaqueBlack();
  const bool hasGlobal = screenFlags & 0x80;
  if (hasGlobal) readColourTable(data, pos, std::int64_t{2} << (screenFlags & 7), global);
  if (pos >= size) gifFail("no image (truncated)");

  std::int64_t transparent = -1;
  for (;;) {
    const std::uint8_t block = data[static_cast<std::size_t>(pos)];
    if (block == 0x2C) break;
    if (block == 0x3B) gifFail("no image before trailer");
    if (block != 0x21) gifFail("bad block type " + std::to_string(block));
    ++pos;
    transparent = readExtension(data, pos, transparent);
    if (pos >= size) gifFail("no image (truncated)");
  }

  if (size - pos < 10) gifFail("truncated image descriptor");
  const std::int64_t left = u16At(data, pos + 1);
  const std::int64_t top = u16At(data, pos + 3);
  const std::int64_t width = u16At(data, pos + 5);
  const std::int64_t height = u16At(data, pos + 7);
  const std::uint8_t flags = data[static_cast<std::size_t>(pos + 9)];
  pos += 10;

  ColourTable table;
  if (flags & 0x80) {
    readColourTable(data, pos, std::int64_t{2} << (flags & 7), table);
  } else if (hasGlobal) {
    table = global;
  } else {
    gifFail("no colour table");
  }
  if (transparent >= 0) table[static_cast<std::size_t>(transparent)] = {0, 0, 0, 0};

  const std::int64_t canvasWidth = std::max(left + width, screenWidth);
  const std::int64_t canvasHeight = std::max(top + height, screenHeight);
  if (canvasWidth == 0 || canvasHeight == 0) gifFail("empty image");
  if (canvasWidth * canvasHeight > kMaxGifCanvasPixels) gifFail("image too large");

  if (pos >= size) gifFail("truncated image data");
  const int minCodeSize = data[static_cast<std::size_t>(pos++)];
  if (minCodeSize == 0 || minCodeSize > 8) {
    gifFail("bad LZW code size " + std::to_string(minCodeSize));
  }

  Bytes imageData;
  while (pos < size) {
    const std::int64_t n = data[static_cast<std::size_t>(pos++)];
    if (n == 0) break;
    const std::int64_t take = std::min(n, size - pos);
    imageData.insert(imageData.end(), data.begin() + pos, data.begin() + pos + take);
    pos += take;
  }

  ImagePtr canvas = newImage(canvasWidth, canvasHeight, 4);
  if (width * height > 0) {
    // The indices the data can stand for bound the buffer, not the frame size.
    const auto codes = static_cast<std::int64_t>(imageData.size()) * 8 / (minCodeSize + 1) + 1;
    Bytes indices(static_cast<std::size_t>(std::min(width * height, lzwOutputBound(codes))));
    const std::int64_t decoded =
        decodeIndices(imageData, minCodeSize, indices, width * height, progress);
    const bool interlaced = flags & 0x40;
    const std::int64_t fullRows = decoded / width;
    const std::int64_t rows = fullRows + (decoded % width != 0 ? 1 : 0);
    for (std::int64_t i = 0; i < rows; ++i) {
      const std::int64_t y = interlaced ? interlacedRow(i, height) : i;
      const std::int64_t n = i < fullRows ? width : decoded % width;
      const std::uint8_t* src = indices.data() + i * width;
      std::uint8_t* out = canvas->pixels.data() + ((top + y) * canvasWidth + left) * 4;
      for (std::int64_t x = 0; x < n; ++x, out += 4) std::memcpy(out, table[src[x]].data(), 4);
    }
  }
  if (progress) progress(1000, 1000);
  return canvas;
}

}  // namespace torlen
