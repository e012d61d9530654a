#pragma once

// Steps of the PNG decoder and encoder that tests call.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/bytes.h"

namespace torlen {

// Raises ValueError with the text (PNG messages have no prefix).
[[noreturn]] void pngFail(std::string_view text);

// Undoes PNG row filter `filterType` (0 to 4) in place on `length` bytes of
// `row`; `previousRow` is the unfiltered row above (zeros for a first row).
// Another type raises "bad PNG filter".
void unfilterRow(int filterType, std::uint8_t* row, const std::uint8_t* previousRow,
                 std::size_t length, std::size_t bytesPerPixel);

// Appends one chunk: data length, 4-byte type, data, CRC-32 of type and data.
// Raises "a PNG chunk type has 4 letters", "PNG chunk too large".
void writeChunk(Bytes& output, std::string_view type, std::span<const std::uint8_t> data);

}  // namespace torlen
