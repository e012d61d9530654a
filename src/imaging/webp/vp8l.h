#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/bytes.h"
#include "imaging/image.h"

namespace torlen {

// Decodes the payload of a "VP8L" chunk into an RGBA image. Progress is
// reported within [rangeStart, rangeEnd] of 1000; an expectedWidth of 0
// means no size is expected, otherwise the picture must have exactly that
// size. Raises ValueError "WebP: ...".
ImagePtr decodeVp8l(std::span<const std::uint8_t> payload, const ProgressFn& progress,
                    std::int64_t rangeStart, std::int64_t rangeEnd, std::int64_t expectedWidth,
                    std::int64_t expectedHeight);

// Decodes a lossless image stream without the 5-byte header (transforms
// included) of the given size into ARGB words, rows from the top.
std::vector<std::uint32_t> decodeVp8lPixels(std::span<const std::uint8_t> data, int width,
                                            int height, const ProgressFn& progress,
                                            std::int64_t rangeStart, std::int64_t rangeEnd);

}  // namespace torlen
