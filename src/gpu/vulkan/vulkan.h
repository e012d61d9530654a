#pragma once

// The Vulkan back end: what the GPU interface's dispatch calls, the window-surface hooks and
// what the start-up hands down.

#include <cstdint>
#include <span>
#include <string>

#include "gpu/gpu_objects.h"
#include "gpu/window_surface.h"

namespace torlen::vk {

GpuTexture newGpuTexture(std::int64_t width, std::int64_t height, TextureFormat format,
                         std::span<const std::byte> pixels, bool linear, bool clamp);
void freeGpuTexture(const GpuTexture& texture);
bool gpuTextureAlive(const GpuTexture& texture);
GpuFramebuffer newGpuFramebuffer(std::int64_t width, std::int64_t height, bool withDepth,
                                 std::int64_t samples, TextureFormat colorFormat,
                                 bool depthAsTexture);
void freeGpuFramebuffer(const GpuFramebuffer& framebuffer);
void freeWindowSurface(const WindowSurface& surface);
// "812 MB held of 7680 MB allowed, heap 8192 MB"; empty before the device exists.
std::string gpuMemoryText();

// Fills the window-surface hooks, so that windows opened under Vulkan get surfaces.
void installVulkanWindowSurfaces();
// The pipeline-cache file the device reads when it is made; empty for none.
void setVulkanPipelineCachePath(std::string path);
const std::string& vulkanPipelineCachePathSet();

}  // namespace torlen::vk
