#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "base/bytes.h"
#include "imaging/image.h"

namespace torlen {

// Decodes a PNG file of any colour type, bit depth and interlacing into a new
// 4-channel RGBA image (16-bit samples keep their high byte). Chunk CRCs are
// not verified, unknown chunks are skipped, a cut chunk list simply ends and
// image data that inflates short is padded with zero bytes. progress, when
// set, is called with (done, 1000) and ends with (1000, 1000).
ImagePtr decodePng(std::span<const std::uint8_t> data, const ProgressFn& progress = {});

// decodePng of a whole file, without progress.
ImagePtr readPngFile(const std::filesystem::path& path);

// Undoes PNG row filter `filterType` (0 to 4) in place on `length` bytes of
// `row`; `previousRow` is the unfiltered row above (zeros for a first row).
// Another type raises "bad PNG filter".
void unfilterRow(int filterType, std::uint8_t* row, const std::uint8_t* previousRow,
                 std::size_t length, std::size_t bytesPerPixel);

}  // namespace torlen
