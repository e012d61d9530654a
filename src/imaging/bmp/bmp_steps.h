#pragma once

// Steps of the BMP decoder that tests call: bit-field masks.

#include <cstdint>

namespace torlen {

// One colour channel of a bit-field mask: the position of its lowest set bit
// and the length of the run of set bits from there ((0, 0) for an empty mask).
struct MaskField {
  int shift = 0;
  int bits = 0;
};

// The field of a 32-bit mask.
MaskField maskField(std::uint32_t mask);

// The 8-bit value of one channel of a pixel value: fields under 8 bits are
// scaled up to 0..255, wider ones give their top 8 bits.
std::uint8_t maskChannel(std::uint32_t value, MaskField field);

}  // namespace torlen
