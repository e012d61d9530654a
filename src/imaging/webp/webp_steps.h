#pragma once

// The steps of the WebP container reader: the chunk walk, the decoding of one
// chunk list and of an alpha plane.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "imaging/image.h"

namespace torlen {

// One chunk of a WebP file: its four tag bytes as they stand ("VP8 " keeps
// its space) and where its payload lies in the file.
struct WebpChunk {
  std::string tag;
  std::int64_t offset = 0;  // position of the payload, 8 bytes after the chunk start
  std::int64_t size = 0;    // payload length without the pad byte
};

// The chunks in the byte range [start, end) of the file.
std::vector<WebpChunk> parseWebpChunks(std::span<const std::uint8_t> data, std::int64_t start,
                                       std::int64_t end);

// Decodes the picture of one chunk list (a still image or one animation
// frame). An expectedWidth of 0 means no size is expected.
ImagePtr decodeWebpFrame(std::span<const std::uint8_t> data, const std::vector<WebpChunk>& chunks,
                         const ProgressFn& progress, std::int64_t rangeStart, std::int64_t rangeEnd,
                         std::int64_t expectedWidth, std::int64_t expectedHeight);

// The width x height alpha values of an "ALPH" chunk payload.
Bytes decodeAlphaPlane(std::span<const std::uint8_t> payload, int width, int height);

}  // namespace torlen
