#pragma once

#include <cstdint>
#include <span>

#include "base/bytes.h"
#include "imaging/image.h"

namespace torlen {

// True when data begins "GIF87a" or "GIF89a".
bool isGif(std::span<const std::uint8_t> data);

// Decodes the first image of a GIF file onto a transparent canvas of the
// logical screen's size (grown to hold the image), RGBA rows top-down. Later
// frames are ignored. progress, when given, receives (done, 1000). Raises
// ValueError "GIF: ...".
ImagePtr decodeGif(std::span<const std::uint8_t> data, const ProgressFn& progress = {});

}  // namespace torlen
