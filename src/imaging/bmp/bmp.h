#pragma once

#include <cstdint>
#include <span>

#include "base/bytes.h"
#include "imaging/image.h"

namespace torlen {

// One colour channel of a bit-field mask: the position of its lowest set bit
// and the length of the run of set bits from there ((0, 0) for an empty mask).
struct MaskField {
  int shift = 0;
  int bits = 0;
};

// True when data has more than 17 bytes and begins "BM".
bool isBmp(std::span<const std::uint8_t> data);

// Decodes a BMP file, or bare DIB data when it lacks the "BM" file header.
ImagePtr decodeBmp(std::span<const std::uint8_t> data, const ProgressFn& progress = {});

// Decodes an uncompressed or bit-field bitmap into RGBA, rows top-down.
// progress, when given, receives (rows done, rows). Raises ValueError.
ImagePtr decodeDib(std::span<const std::uint8_t> data, bool hasFileHeader,
                   const ProgressFn& progress = {});

// The field of a 32-bit mask.
MaskField maskField(std::uint32_t mask);

// The 8-bit value of one channel of a pixel value: fields under 8 bits are
// scaled up to 0..255, wider ones give their top 8 bits.
std::uint8_t maskChannel(std::uint32_t value, MaskField field);

}  // namespace torlen
