#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "base/bytes.h"
#include "imaging/image.h"

namespace torlen {

// True when data has 8 bytes or more and begins 89 "PNG".
bool isPng(std::span<const std::uint8_t> data);

// Decodes a PNG file of any colour type, bit depth and interlacing into a new
// 4-channel RGBA image (16-bit samples keep their high byte). Chunk CRCs are
// not verified, unknown chunks are skipped, a cut chunk list simply ends and
// image data that inflates short is padded with zero bytes. progress, when
// set, is called with (done, 1000) and ends with (1000, 1000). Raises
// ValueError: "not a PNG", "PNG without a header", "bad PNG header",
// "unsupported PNG size W x H", "bad PNG interlace method", "bad PNG colour
// type", "bad PNG bit depth D", "PNG palette missing", "bad PNG filter", or a
// message of inflate.
ImagePtr decodePng(std::span<const std::uint8_t> data, const ProgressFn& progress = {});

// decodePng of a whole file, without progress.
ImagePtr readPngFile(const std::filesystem::path& path);

// PNG bytes of an image with 1 (grey), 2 (grey and alpha), 3 (RGB) or 4
// (RGBA) 8-bit channels: one IDAT chunk, no interlace. Compressed output
// uses the Sub filter and deflate level 1; uncompressed output stores the
// rows unfiltered in stored blocks. An image no PNG can hold raises
// ValueError: "unsupported PNG size W x H" (no pixels, a side above
// 2^31 - 1), "unsupported PNG channel count C", "image pixels do not match
// its size"; OverflowError "PNG size overflows" when its byte count does.
Bytes encodePng(const Image& image, bool compress);

// Writes encodePng(image, false) to the file, replacing it; nothing is
// written when the image or the file cannot be used.
void writePngFile(const Image& image, const std::filesystem::path& path);

}  // namespace torlen
