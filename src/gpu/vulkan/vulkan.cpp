#include "gpu/vulkan/vulkan.h"

#include "gpu/vulkan/vulkan_steps.h"

namespace torlen::vk {

GpuTexture newGpuTexture(std::int64_t width, std::int64_t height, TextureFormat format,
                         std::span<const std::byte> pixels, bool linear, bool clamp) {
  return newVulkanTexture(width, height, format, pixels.empty() ? nullptr : pixels.data(), linear,
                          clamp);
}

void freeGpuTexture(const GpuTexture& texture) {
  if (texture) freeTextureObjects(static_cast<VulkanTexture&>(*texture));
}

bool gpuTextureAlive(const GpuTexture& texture) {
  return texture && static_cast<VulkanTexture&>(*texture).image;
}

GpuFramebuffer newGpuFramebuffer(std::int64_t width, std::int64_t height, bool withDepth,
                                 std::int64_t samples, TextureFormat colorFormat,
                                 bool depthAsTexture) {
  return newVulkanFramebuffer(width, height, withDepth, samples, colorFormat, depthAsTexture);
}

void freeGpuFramebuffer(const GpuFramebuffer& framebuffer) {
  if (framebuffer) freeFramebufferObjects(static_cast<VulkanFramebuffer&>(*framebuffer));
}

std::string gpuMemoryText() { return context().device ? memoryText() : ""; }

}  // namespace torlen::vk
