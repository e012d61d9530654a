#pragma once

#include <cstdint>
#include <span>

#include "base/bytes.h"
#include "imaging/image.h"
// The marker names and the segment walk, which TIFF reads JPEG strips with.
#include "imaging/jpeg/jpeg_markers.h"

namespace torlen {

// True when data begins FF D8 FF.
bool isJpeg(std::span<const std::uint8_t> data);

// Decodes a baseline, extended sequential or progressive Huffman-coded 8-bit
// JPEG file into a 4-channel RGBA image (alpha 255), turned by its EXIF
// orientation. Raises ValueError "JPEG: ..." on failure. progress, when given,
// is called with (done, 1000).
ImagePtr decodeJpeg(std::span<const std::uint8_t> data, const ProgressFn& progress = {});

// The EXIF orientation 1..8 of the APP1 payload data[start, start + length),
// else 1.
std::int64_t readExifOrientation(std::span<const std::uint8_t> data, std::int64_t start,
                                 std::int64_t length);

// A new 4-channel image turned or mirrored by an EXIF / TIFF orientation value
// 2..8 (5..8 swap width and height); other values give a copy.
ImagePtr applyOrientation(const Image& image, std::int64_t orientation);

}  // namespace torlen
