#pragma once

// What the PNG decoder and encoder share and tests call: the container's
// fixed layouts, the row filters and the chunk writer.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/byte_reader.h"
#include "base/bytes.h"

namespace torlen {

// The eight bytes a PNG file begins with; readers test the first four.
inline constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P',  'N',  'G',
                                                              0x0D, 0x0A, 0x1A, 0x0A};

// Chunk lengths, widths and heights stay below 2^31 (section 7.1).
inline constexpr std::int64_t kMaxPngValue = 0x7FFFFFFF;

// Raises ValueError with the text (PNG messages have no prefix).
[[noreturn]] void pngFail(std::string_view text);

// The eight bytes before a chunk's data (PNG standard, ISO/IEC 15948, section
// 5.3); the data's CRC-32 follows it.
struct PngChunkHeader {
  std::uint32_t length = 0;
  std::uint32_t type = 0;  // the four letters as one big-endian number
};
inline constexpr std::size_t kPngChunkHeaderBytes = 8;
PngChunkHeader readPngChunkHeader(ByteReader& in);

// A chunk type as PngChunkHeader holds it.
constexpr std::uint32_t pngChunkType(std::string_view name) {
  return std::uint32_t{static_cast<std::uint8_t>(name[0])} << 24 |
         std::uint32_t{static_cast<std::uint8_t>(name[1])} << 16 |
         std::uint32_t{static_cast<std::uint8_t>(name[2])} << 8 |
         static_cast<std::uint8_t>(name[3]);
}

// The data of the IHDR chunk (section 11.2.2).
struct PngHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t depth = 0;
  std::uint8_t colourType = 0;
  std::uint8_t compression = 0;
  std::uint8_t filter = 0;
  std::uint8_t interlace = 0;
};
PngHeader readPngHeader(ByteReader& in);
void appendPngHeader(Bytes& out, const PngHeader& header);

// Undoes PNG row filter `filterType` (0 to 4) in place on `length` bytes of
// `row`; `previousRow` is the unfiltered row above (zeros for a first row).
// Another type raises "bad PNG filter".
void unfilterRow(int filterType, std::uint8_t* row, const std::uint8_t* previousRow,
                 std::size_t length, std::size_t bytesPerPixel);

// Appends one chunk: data length, 4-byte type, data, CRC-32 of type and data.
// Raises "a PNG chunk type has 4 letters", "PNG chunk too large".
void writeChunk(Bytes& output, std::string_view type, std::span<const std::uint8_t> data);

}  // namespace torlen
