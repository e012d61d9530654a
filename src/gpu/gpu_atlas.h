#pragma once

// The glyph atlas's texture over a GPU texture (tfR8, linear, clamped).

#include "fonts/atlas/atlas.h"
#include "gpu/gpu_objects.h"

namespace torlen {

class GpuAtlasTexture : public AtlasTexture {
 public:
  GpuAtlasTexture(int width, int height);
  void update(int x, int y, int width, int height, std::span<const std::uint8_t> pixels) override;
  void resize(int width, int height, std::span<const std::uint8_t> pixels) override;
  const GpuTexture& texture() const { return texture_; }

 private:
  GpuTexture texture_;
};

// Makes atlas textures on the GPU; raises what newGpuTexture raises.
AtlasTextureMaker gpuAtlasTextureMaker();

}  // namespace torlen
