#pragma once

#include <cstdint>
#include <span>

namespace torlen {

// CRC-32 of PNG chunks and zip entries (reflected, polynomial 0xEDB88320)
// over count bytes from start; a negative count means up to the end. A range
// outside the data raises ValueError "checksum range outside the data". Safe
// to call from any thread.
std::uint32_t crc32(std::span<const std::uint8_t> data, std::int64_t start = 0,
                    std::int64_t count = -1);

// Adler-32 of the zlib trailer; empty data gives 1.
std::uint32_t adler32(std::span<const std::uint8_t> data);

}  // namespace torlen
