#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace torlen {

// The GPU texture behind a glyph atlas: one 8-bit channel per texel, linear
// filtering, clamped to the edge. The GPU layer implements it; each call may
// raise its memory error.
class AtlasTexture {
 public:
  virtual ~AtlasTexture() = default;
  // Uploads a rectangle of texels, rows packed tightly.
  virtual void update(int x, int y, int width, int height,
                      std::span<const std::uint8_t> pixels) = 0;
  // Re-creates the storage at a new size from the whole new image.
  virtual void resize(int width, int height, std::span<const std::uint8_t> pixels) = 0;
};
using AtlasTexturePtr = std::shared_ptr<AtlasTexture>;

// Makes a texture of width x height texels without pixels.
using AtlasTextureMaker = std::function<AtlasTexturePtr(int width, int height)>;

}  // namespace torlen
