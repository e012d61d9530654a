#pragma once

#include <cstdint>
#include <span>

#include "base/bytes.h"
#include "imaging/image.h"

namespace torlen {

// True when data begins with a classic or BigTIFF header in either byte order.
bool isTiff(std::span<const std::uint8_t> data);

// Decodes the first image of a TIFF or BigTIFF file into RGBA, rows top-down,
// turned by its Orientation. progress, when given, receives (done, 1000).
// Raises ValueError "TIFF: ..." (or a message of inflate or of the JPEG
// decoder).
ImagePtr decodeTiff(std::span<const std::uint8_t> data, const ProgressFn& progress = {});

}  // namespace torlen
