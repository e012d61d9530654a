#pragma once

#include <cstdint>
#include <span>

#include "base/bytes.h"
#include "imaging/image.h"

namespace torlen {

// True when data has more than 17 bytes and begins "BM".
bool isBmp(std::span<const std::uint8_t> data);

// Decodes a BMP file, or bare DIB data when it lacks the "BM" file header.
ImagePtr decodeBmp(std::span<const std::uint8_t> data, const ProgressFn& progress = {});

// Decodes an uncompressed or bit-field bitmap into RGBA, rows top-down.
// progress, when given, receives (rows done, rows). Raises ValueError: "not
// a bitmap", "unsupported bitmap header", "bad bitmap size", "compressed
// bitmaps are not supported", "truncated bitmap", "unsupported bit depth N".
ImagePtr decodeDib(std::span<const std::uint8_t> data, bool hasFileHeader,
                   const ProgressFn& progress = {});

}  // namespace torlen
