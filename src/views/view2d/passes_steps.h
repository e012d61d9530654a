#pragma once

// Steps of the 2D drawing passes that tests call.

#include <cstdint>

#include "geometry/core/core.h"

namespace torlen {

struct AppState;
struct Bitmap;

// How many times cachedFlatPath flattened a path for the state.
std::int64_t flatPathFlattenCount(AppState& app);
// The size a bitmap is uploaded at: its own, or scaled down to largestSide on the longer side
// with the same aspect, each side at least 1.
struct TextureSize {
  std::int64_t w = 0, h = 0;
};
TextureSize bitmapUploadSize(std::int64_t w, std::int64_t h, std::int64_t largestSide);
// The bitmap's RGBA pixels box-filtered down to w x h.
Bytes boxFilterRgba(const Bitmap& bitmap, std::int64_t w, std::int64_t h);
// The object id a flattened-outline key belongs to: the key shifted right by 20 with the frame's
// tag bits cleared; the previews' keys (top byte 0xF0 or 0xF1) give -1.
std::int64_t flatPathKeyObject(std::uint64_t key);

}  // namespace torlen
