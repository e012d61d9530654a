/*
 * Keeps the glyph atlas's pixels in one GPU texture: the constructor uploads zeros, update
 * overwrites a rectangle, and resize gives the same texture_ object a new size and pixels.
 */
#include "gpu/gpu_atlas.h"

#include <memory>
#include <vector>

#include "gpu/gpu.h"

namespace torlen {

// Cleared, as the atlas's own pixels start.
GpuAtlasTexture::GpuAtlasTexture(int width, int height)
    : texture_(newGpuTexture(
          width, height, tfR8,
          std::vector<std::byte>(static_cast<std::size_t>(width > 0 && height > 0 ? width : 0) *
                                 static_cast<std::size_t>(height > 0 ? height : 0)),
          true, true)) {}

void GpuAtlasTexture::update(int x, int y, int width, int height,
                             std::span<const std::uint8_t> pixels) {
  // With rowLength 0 the rows must lie back to back: a 4 by 3 update reads 12 bytes.
  updateGpuTexture(texture_, x, y, width, height, std::as_bytes(pixels), 0, 0);
}

void GpuAtlasTexture::resize(int width, int height, std::span<const std::uint8_t> pixels) {
  // Repeats the constructor's linear and clamp choices, so sampling stays the same after a resize.
  resizeGpuTexture(texture_, width, height, std::as_bytes(pixels), true, true);
}

AtlasTextureMaker gpuAtlasTextureMaker() {
  return [](int width, int height) -> AtlasTexturePtr {
    return std::make_shared<GpuAtlasTexture>(width, height);
  };
}

}  // namespace torlen
