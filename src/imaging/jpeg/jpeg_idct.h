#pragma once

#include <cstdint>

namespace torlen {

// Inverse DCT of 64 dequantised coefficients in natural order into 8 rows of
// 8 bytes, row r at out + r * stride.
void idctBlock(const std::int32_t* block, std::uint8_t* out, std::int64_t stride);

}  // namespace torlen
