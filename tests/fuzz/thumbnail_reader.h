#pragma once

// How bytes are fed to thumbnail mode, by its fuzz target and by the test that reads every file
// under tests/fixtures/thumbnail_mode/: the first bytes of a file, whose picture is decoded,
// scaled to a size taken from the last byte (0 to 1020 pixels) and encoded. ValueError is the
// refusal of a file without a good thumbnail.

#include <cstdint>
#include <span>

#include "app/thumbnail/thumbnail_steps.h"
#include "imaging/png/png.h"

namespace torlen::fuzz {

inline void readThumbnailMode(std::span<const std::uint8_t> data) {
  if (data.empty()) return;
  const std::int64_t size = std::int64_t{data.back()} * 4;
  const ImagePtr picture = decodeThumbnailOf(data.first(data.size() - 1));
  std::int64_t width = 0, height = 0;
  thumbnailTargetSize(picture->width, picture->height, size, width, height);
  encodePng(*boxScaleThumbnail(*picture, width, height), true);
}

}  // namespace torlen::fuzz
