#pragma once

#include <filesystem>
#include <span>
#include <string_view>

#include "base/bytes.h"
#include "imaging/image.h"

namespace torlen {

// PNG bytes of an image with 1 (grey), 2 (grey and alpha), 3 (RGB) or 4
// (RGBA) 8-bit channels: one IDAT chunk, no interlace. Compressed output
// uses the Sub filter and deflate level 1; uncompressed output stores the
// rows unfiltered in stored blocks. An image no PNG can hold (no pixels, a
// side above 2^31 - 1, another channel count, pixel bytes that do not match
// the size) raises ValueError.
Bytes encodePng(const Image& image, bool compress);

// Writes encodePng(image, false) to the file, replacing it; nothing is
// written when the image or the file cannot be used.
void writePngFile(const Image& image, const std::filesystem::path& path);

// Appends one chunk: data length, 4-byte type, data, CRC-32 of type and data.
void writeChunk(Bytes& output, std::string_view type, std::span<const std::uint8_t> data);

}  // namespace torlen
