#pragma once

#include <cstdint>
#include <span>

#include "base/bytes.h"
#include "imaging/image.h"

namespace torlen {

// Decodes the payload of a WebP "VP8 " chunk (one lossy VP8 key frame) into
// an RGBA image with alpha 255. Progress goes to `progress` as (done, 1000)
// with done between progressStart and progressEnd. When expectedWidth > 0
// the frame must be expectedWidth x expectedHeight. Raises ValueError with a
// message starting "WebP: " for damaged or unsupported data.
ImagePtr decodeVp8(std::span<const std::uint8_t> payload, const ProgressFn& progress = {},
                   std::int64_t progressStart = 0, std::int64_t progressEnd = 1000,
                   std::int64_t expectedWidth = 0, std::int64_t expectedHeight = 0);

}  // namespace torlen
