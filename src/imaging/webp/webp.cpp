#include "imaging/webp/webp.h"

#include <algorithm>
#include <cstring>

#include "base/errors.h"
#include "imaging/webp/vp8.h"
#include "imaging/webp/vp8l.h"

namespace torlen {
namespace {

constexpr std::uint8_t kAnimationFlag = 0x02;

std::uint32_t read24(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16;
}

std::uint32_t read32(const std::uint8_t* p) { return read24(p) | std::uint32_t{p[3]} << 24; }

std::span<const std::uint8_t> payloadOf(std::span<const std::uint8_t> data,
                                        const WebpChunk& chunk) {
  return data.subspan(static_cast<std::size_t>(chunk.offset), static_cast<std::size_t>(chunk.size));
}

bool isPicture(const WebpChunk& chunk) { return chunk.tag == "VP8 " || chunk.tag == "VP8L"; }

// Undoes the alpha plane's prediction filter in place (WebP container,
// "Alpha" chunk): the first row from the left, the first column from above,
// the rest by the method's predictor.
void unfilterAlpha(std::uint8_t* plane, int width, int height, int method) {
  if (method == 0) return;
  const std::size_t w = static_cast<std::size_t>(width);
  for (std::size_t x = 1; x < w; ++x) plane[x] = static_cast<std::uint8_t>(plane[x] + plane[x - 1]);
  for (int y = 1; y < height; ++y) {
    std::uint8_t* row = plane + static_cast<std::size_t>(y) * w;
    const std::uint8_t* top = row - w;
    row[0] = static_cast<std::uint8_t>(row[0] + top[0]);
    for (std::size_t x = 1; x < w; ++x) {
      int prediction;
      if (method == 1) {
        prediction = row[x - 1];
      } else if (method == 2) {
        prediction = top[x];
      } else {
        prediction = std::clamp(row[x - 1] + top[x] - top[x - 1], 0, 255);
      }
      row[x] = static_cast<std::uint8_t>(row[x] + prediction);
    }
  }
}

ImagePtr decodeAnimationFrame(std::span<const std::uint8_t> data, const WebpChunk& anmf,
                              std::int64_t canvasWidth, std::int64_t canvasHeight,
                              const ProgressFn& progress) {
  if (anmf.size < 16) failWebp("bad ANMF chunk");
  const std::uint8_t* p = data.data() + anmf.offset;
  const std::int64_t x = 2 * std::int64_t{read24(p)};
  const std::int64_t y = 2 * std::int64_t{read24(p + 3)};
  const std::int64_t width = std::int64_t{read24(p + 6)} + 1;
  const std::int64_t height = std::int64_t{read24(p + 9)} + 1;
  if (x + width > canvasWidth || y + height > canvasHeight) {
    failWebp("ANMF frame outside the canvas");
  }
  const auto chunks = parseWebpChunks(data, anmf.offset + 16, anmf.offset + anmf.size);
  const ImagePtr frame = decodeWebpFrame(data, chunks, progress, 0, 1000, width, height);
  ImagePtr canvas = newImage(canvasWidth, canvasHeight, 4);
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
  for (std::int64_t row = 0; row < height; ++row) {
    std::memcpy(canvas->pixels.data() + ((y + row) * canvasWidth + x) * 4,
                frame->pixels.data() + static_cast<std::size_t>(row) * rowBytes, rowBytes);
  }
  return canvas;
}

}  // namespace

void failWebp(std::string_view text) {
  std::string message = "WebP: ";
  message += text;
  throw ValueError(message);
}

std::vector<WebpChunk> parseWebpChunks(std::span<const std::uint8_t> data, std::int64_t start,
                                       std::int64_t end) {
  std::vector<WebpChunk> chunks;
  end = std::min(end, static_cast<std::int64_t>(data.size()));
  std::int64_t pos = std::max<std::int64_t>(start, 0);
  while (pos + 7 < end) {
    const std::uint8_t* header = data.data() + pos;
    WebpChunk chunk;
    chunk.tag.assign(reinterpret_cast<const char*>(header), 4);
    chunk.size = read32(header + 4);
    chunk.offset = pos + 8;
    // 64-bit positions: a size near 2^32 cannot wrap past the end.
    if (chunk.size > end - chunk.offset) failWebp("truncated " + chunk.tag + " chunk");
    pos = chunk.offset + chunk.size + (chunk.size & 1);
    chunks.push_back(std::move(chunk));
  }
  return chunks;
}

Bytes decodeAlphaPlane(std::span<const std::uint8_t> payload, int width, int height) {
  if (payload.size() < 2) failWebp("ALPH chunk too short");
  const int header = payload[0];
  if ((header & 0x22) != 0 || header > 63) failWebp("bad ALPH header");
  const int compression = header & 0x03;
  const int filtering = (header >> 2) & 0x03;
  const std::span<const std::uint8_t> body = payload.subspan(1);
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  Bytes plane;
  if (compression == 0) {
    if (body.size() < count) failWebp("ALPH data too short");
    plane.assign(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(count));
  } else {
    const std::vector<std::uint32_t> pixels = decodeVp8lPixels(body, width, height, {}, 0, 1000);
    plane.resize(count);
    for (std::size_t i = 0; i < count; ++i) plane[i] = static_cast<std::uint8_t>(pixels[i] >> 8);
  }
  unfilterAlpha(plane.data(), width, height, filtering);
  return plane;
}

ImagePtr decodeWebpFrame(std::span<const std::uint8_t> data, const std::vector<WebpChunk>& chunks,
                         const ProgressFn& progress, std::int64_t rangeStart, std::int64_t rangeEnd,
                         std::int64_t expectedWidth, std::int64_t expectedHeight) {
  const WebpChunk* alpha = nullptr;
  for (const WebpChunk& chunk : chunks) {
    if (chunk.tag == "ALPH") {
      if (alpha == nullptr) alpha = &chunk;
    } else if (chunk.tag == "VP8 ") {
      if (chunk.size == 0) failWebp("empty VP8 chunk");
      ImagePtr image = decodeVp8(payloadOf(data, chunk), progress, rangeStart, rangeEnd,
                                 expectedWidth, expectedHeight);
      if (alpha != nullptr) {
        if (alpha->size == 0) failWebp("ALPH chunk too short");
        const Bytes plane =
            decodeAlphaPlane(payloadOf(data, *alpha), static_cast<int>(image->width),
                             static_cast<int>(image->height));
        for (std::size_t i = 0; i < plane.size(); ++i) image->pixels[i * 4 + 3] = plane[i];
      }
      return image;
    } else if (chunk.tag == "VP8L") {
      if (chunk.size == 0) failWebp("empty VP8L chunk");
      return decodeVp8l(payloadOf(data, chunk), progress, rangeStart, rangeEnd, expectedWidth,
                        expectedHeight);
    }
  }
  failWebp("no image data");
}

ImagePtr decodeWebp(std::span<const std::uint8_t> data, const ProgressFn& progress) {
  if (data.size() < 12 || std::memcmp(data.data(), "RIFF", 4) != 0 ||
      std::memcmp(data.data() + 8, "WEBP", 4) != 0) {
    failWebp("not a WebP file");
  }
  const std::int64_t riffSize = read32(data.data() + 4);
  if (riffSize < 12) failWebp("bad RIFF size");
  const std::int64_t end = riffSize + 8;
  if (end > static_cast<std::int64_t>(data.size())) failWebp("truncated file");
  const std::vector<WebpChunk> chunks = parseWebpChunks(data, 12, end);
  if (chunks.empty()) failWebp("no chunks");
  if (progress) progress(0, 1000);

  const WebpChunk& first = chunks.front();
  if (isPicture(first)) return decodeWebpFrame(data, {first}, progress, 0, 1000, 0, 0);
  if (first.tag != "VP8X") failWebp("unknown first chunk " + first.tag);

  if (first.size < 10) failWebp("bad VP8X chunk");
  const std::uint8_t* vp8x = data.data() + first.offset;
  const bool animated = (vp8x[0] & kAnimationFlag) != 0;
  const std::int64_t canvasWidth = std::int64_t{read24(vp8x + 4)} + 1;
  const std::int64_t canvasHeight = std::int64_t{read24(vp8x + 7)} + 1;
  if (canvasWidth * canvasHeight > kMaxImagePixels) failWebp("canvas too large");
  if (chunks.size() == 1) failWebp("no image data");

  for (std::size_t i = 1; i < chunks.size(); ++i) {
    const WebpChunk& chunk = chunks[i];
    if (chunk.tag == "ANMF") {
      return decodeAnimationFrame(data, chunk, canvasWidth, canvasHeight, progress);
    }
    if (isPicture(chunk)) {
      if (animated) failWebp("animation without ANMF frames");
      const std::vector<WebpChunk> list(chunks.begin() + 1,
                                        chunks.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      return decodeWebpFrame(data, list, progress, 0, 1000, canvasWidth, canvasHeight);
    }
  }
  failWebp("no image data");
}

}  // namespace torlen
