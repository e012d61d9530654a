#pragma once

// The Vulkan device every case uses (lavapipe, with the validation layer on), and the
// test-side copies that read textures back.

#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/gpu.h"
#include "gpu/vulkan/vulkan_steps.h"
#include "support/test_support.h"

namespace torlen::test {

// The interface's operations, not the back end's own of the same name.
using torlen::freeGpuFramebuffer;
using torlen::freeGpuTexture;
using torlen::freeWindowSurface;
using torlen::gpuMemoryText;
using torlen::gpuTextureAlive;
using torlen::newGpuFramebuffer;
using torlen::newGpuTexture;

// Each case starts with the back end at Vulkan and nothing recorded, and must leave the
// validation layer silent.
class VulkanTest : public testing::Test {
 protected:
  void SetUp() override {
    static const bool runtimeDir = [] {
      // The window system's libraries want a private runtime folder.
      static char folder[] = "/tmp/torlen-vk-XXXXXX";
      if (!::mkdtemp(folder)) return false;
      ::setenv("XDG_RUNTIME_DIR", folder, 1);
      std::atexit([] { std::filesystem::remove_all(folder); });
      return true;
    }();
    (void)runtimeDir;
    setGraphicsApi(gaVulkan);
    ASSERT_NO_THROW(vk::dev());
    const char* validate = std::getenv("TORLEN_VK_VALIDATE");
    if (validate && std::string_view(validate) == "1") {
      ASSERT_TRUE(vk::context().debugMessenger) << "the validation layer is not listening";
    }
    messages_ = vk::validationMessageCount();
  }
  void TearDown() override {
    vk::submitCommands(true);
    EXPECT_EQ(vk::validationMessageCount(), messages_) << "the validation layer spoke";
  }
  std::int64_t messages_ = 0;
};

// A texture's texels of one layer, copied into read-back memory on the GPU, bottom row first.
inline std::vector<std::uint8_t> readTexture(vk::VulkanTexture& t, int layer = 0) {
  using namespace vk;
  std::int64_t width = std::max<std::int64_t>(t.width, 1);
  std::int64_t height = std::max<std::int64_t>(t.height, 1);
  std::int64_t size = width * height * bytesPerPixel(t.format);
  DeviceBuffer out;
  makeBuffer(out, size, mkReadback);
  endRenderPass();
  VkCommandBuffer commands = drawCommandBuffer();
  transitionImage(commands, t, kResting, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, layer, 0);
  VkBufferImageCopy region{};
  region.imageSubresource.aspectMask =
      isDepthFormat(t) ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
  region.imageSubresource.baseArrayLayer = static_cast<std::uint32_t>(layer);
  region.imageSubresource.layerCount = 1;
  region.imageExtent = {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 1};
  vkf().vkCmdCopyImageToBuffer(commands, t.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, out.buffer,
                               1, &region);
  transitionImage(commands, t, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, kResting, layer, 0);
  t.lastDrawSerial = submissions().nextSerial;
  submitCommands(true);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  std::memcpy(bytes.data(), out.allocation.mapped, bytes.size());
  deferDestroy(dkBuffer, reinterpret_cast<std::uint64_t>(out.buffer), out.allocation);
  retireSubmissions();
  return bytes;
}

// Bytes of the blocks' memory that allocations hold now.
inline std::uint64_t bytesInUse() {
  std::uint64_t used = 0;
  for (const vk::MemoryBlock& b : vk::memoryBlocks()) {
    if (!b.memory) continue;
    used += b.size;
    for (const vk::FreeRange& r : b.freeRanges) used -= r.size;
  }
  return used;
}

// An environment value for ScopedEnv: nullptr unsets.
inline std::optional<std::string> envValue(const char* value) {
  return value ? std::optional<std::string>(value) : std::nullopt;
}

// A number vulkaninfo prints: filter is the shell filter that leaves its line (the number
// follows "=").
inline std::uint64_t vulkaninfoNumber(const std::string& filter) {
  std::string command = "vulkaninfo 2>/dev/null | " + filter;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return 0;
  char line[512] = {};
  std::string text = std::fgets(line, sizeof line, pipe) ? line : "";
  ::pclose(pipe);
  auto at = text.find('=');
  if (at == std::string::npos) return 0;
  return std::strtoull(text.c_str() + at + 1, nullptr, 10);
}

}  // namespace torlen::test
