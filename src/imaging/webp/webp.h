#pragma once

#include <cstdint>
#include <span>

#include "base/bytes.h"
#include "imaging/image.h"

namespace torlen {

// True when the data starts as a WebP file does: "RIFF", four size bytes, "WEBP".
bool isWebp(std::span<const std::uint8_t> data);

// Decodes a WebP file (simple lossy or lossless, or extended) into one RGBA
// image: the still picture, or the first animation frame on its canvas.
// Raises ValueError "WebP: ...".
ImagePtr decodeWebp(std::span<const std::uint8_t> data, const ProgressFn& progress = {});

}  // namespace torlen
