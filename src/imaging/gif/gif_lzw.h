#pragma once

#include <cstdint>
#include <span>

#include "base/bytes.h"

namespace torlen {

// Decodes GIF image data (the joined sub-blocks) of the given minimum code
// size into out, the first indices of a frame of `total` indices; returns how
// many were written (fewer when the data ends early). progress, when given,
// receives (done, 1000) up to 900. Raises ValueError "GIF: bad LZW code".
std::int64_t decodeGifLzw(std::span<const std::uint8_t> data, int minCodeSize,
                          std::span<std::uint8_t> out, std::int64_t total,
                          const ProgressFn& progress);

}  // namespace torlen
