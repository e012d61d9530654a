#pragma once

// The records the Vulkan back end shares between its files.

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gpu/gpu_objects.h"
#include "gpu/spirv/spirv.h"
#include "gpu/vulkan/vulkan_entry_points.h"
#include "gpu/window_surface.h"

namespace torlen::vk {

// The process-wide device and what was chosen with it.
struct VulkanContext {
  VkInstance instance = VK_NULL_HANDLE;
  VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
  VkDevice device = VK_NULL_HANDLE;  // set exactly when dev has completed once
  VkQueue queue = VK_NULL_HANDLE;
  std::uint32_t queueFamily = 0;
  VkCommandPool commandPool = VK_NULL_HANDLE;
  VkQueryPool timestampPool = VK_NULL_HANDLE;  // two queries per submission slot
  VkPipelineCache pipelineCache = VK_NULL_HANDLE;
  VkPhysicalDeviceProperties properties{};
  VkPhysicalDeviceFeatures features{};  // what the device supports, not what was enabled
  VkPhysicalDeviceMemoryProperties memoryProperties{};
  bool hasSwapchain = false;
  bool hasMemoryBudget = false;
  // Flat inputs come from a primitive's last vertex, as in OpenGL; without the extension
  // Vulkan takes the first.
  bool provokingLast = false;
  bool largeHostVisibleVram = false;
  bool timestampsOn = true;
  std::int64_t createdAt = 0;  // CLOCK_MONOTONIC, nanoseconds
  std::map<VkFormat, std::uint32_t> formatFeatures;
  VkDebugUtilsMessengerEXT debugMessenger = VK_NULL_HANDLE;
};

enum MemoryKind : std::uint8_t { mkDevice = 0, mkUpload = 1, mkReadback = 2 };

struct FreeRange {
  std::uint64_t offset = 0, size = 0;
};

struct MemoryBlock {
  VkDeviceMemory memory = VK_NULL_HANDLE;  // null for an empty slot
  std::uint64_t size = 0;
  std::uint32_t memoryType = 0;
  MemoryKind kind = mkDevice;
  bool dedicated = false;
  std::vector<FreeRange> freeRanges;  // sorted by offset, neighbours merged
  std::byte* mapped = nullptr;
};

struct MemoryAllocation {
  VkDeviceMemory memory = VK_NULL_HANDLE;
  std::uint64_t offset = 0, size = 0;
  int block = -1;
  std::byte* mapped = nullptr;
};

struct MemoryInfo {
  std::uint64_t held = 0, budget = 0, heapSize = 0;
  bool budgetKnown = false;
};

// A buffer with its memory; every one has the same usage.
struct DeviceBuffer {
  VkBuffer buffer = VK_NULL_HANDLE;
  MemoryAllocation allocation;
  std::int64_t size = 0;
  std::int64_t lastUseSerial = 0;
  std::int64_t id = 0;  // never reused within the process, unlike the handle
};

struct InFlightSubmission {
  VkFence fence = VK_NULL_HANDLE;  // null for a submission the queue refused
  VkCommandBuffer transferCommands = VK_NULL_HANDLE;
  VkCommandBuffer drawCommands = VK_NULL_HANDLE;
  std::int64_t serial = 0;
  std::vector<VkDescriptorPool> descriptorPools;
};

enum DeferredKind : std::uint8_t { dkBuffer = 0, dkImage = 1, dkImageView = 2, dkFramebuffer = 3 };

struct DeferredDestroy {
  std::int64_t serial = 0;
  DeferredKind kind = dkBuffer;
  std::uint64_t handle = 0;
  MemoryAllocation allocation;
};

struct GpuTime {
  std::int64_t serial = -1;
  double milliseconds = 0;
};

struct SubmissionState {
  std::int64_t nextSerial = 1;
  std::int64_t completedSerial = 0;
  VkCommandBuffer transferCommands = VK_NULL_HANDLE;
  VkCommandBuffer drawCommands = VK_NULL_HANDLE;
  std::deque<InFlightSubmission> inFlight;  // oldest first
  std::vector<VkFence> freeFences;
  std::vector<VkCommandBuffer> freeCommandBuffers;
  std::vector<VkDescriptorPool> freeDescriptorPools;
  std::vector<VkDescriptorPool> currentDescriptorPools;
  std::set<std::int64_t> failedSerials;
  std::vector<DeferredDestroy> deferredDestroys;
  std::array<GpuTime, 256> gpuTimes{};
  bool renderPassOpen = false;
  std::int64_t passesSinceSubmit = 0;
  // What the open render pass has bound; forgotten when it ends.
  VkPipeline boundPipeline = VK_NULL_HANDLE;
  VkPipelineLayout boundLayout = VK_NULL_HANDLE;
  VkDescriptorSet boundUniformSet = VK_NULL_HANDLE;
  std::int64_t boundUniformOffset = -1;
  VkDescriptorSet boundTextureSet = VK_NULL_HANDLE;
  std::int64_t poolUnits = 0;  // used in the last of currentDescriptorPools
};

// Resting layouts a texture may stay in between operations.
enum RestingLayout : std::int32_t {
  rlShaderRead = 0,
  rlColourAttachment = 2,
  rlDepthAttachment = 3,
};

struct VulkanTexture : GpuTextureObject {
  VulkanTexture() : GpuTextureObject(gbVulkan) {}
  VkImage image = VK_NULL_HANDLE;
  MemoryAllocation allocation;
  VkFormat formatOverride = VK_FORMAT_UNDEFINED;
  VkImageView view = VK_NULL_HANDLE;
  std::vector<VkImageView> layerViews;
  bool linear = false;
  bool repeat = false;
  int mipLevels = 1;
  int samples = 0;
  std::int64_t id = 0;
  std::int64_t lastDrawSerial = 0;
  bool borrowed = false;
  std::int32_t restingLayout = rlShaderRead;
};
using VulkanTextureRef = std::shared_ptr<VulkanTexture>;

struct ColourAttachment {
  VulkanTextureRef texture;
  std::int64_t layer = 0;
};

struct VulkanFramebuffer : GpuFramebufferObject {
  VulkanFramebuffer() : GpuFramebufferObject(gbVulkan) {}
  std::vector<ColourAttachment> colourAttachments;
  VulkanTextureRef depthAttachment;
  VulkanTextureRef msColour;
  VulkanTextureRef msDepth;
  int msSamples = 0;
  bool ownsTextures = false;
  int passLayoutId = 0;
  VkFramebuffer framebuffer = VK_NULL_HANDLE;
  std::vector<std::int64_t> framebufferKey;
  std::int64_t lastPresentSerial = 0;
  bool framebufferFailureWritten = false;
};
using VulkanFramebufferRef = std::shared_ptr<VulkanFramebuffer>;

struct SamplerKind {
  bool arrayed = false;
  bool multisampled = false;
  char kind = 's';  // 's' float, 'u' unsigned, 'i' signed
};

struct VulkanShader : GpuShaderObject {
  VulkanShader() : GpuShaderObject(gbVulkan) {}
  ShaderModules modules;
  VkShaderModule vertexModule = VK_NULL_HANDLE;
  VkShaderModule fragmentModule = VK_NULL_HANDLE;
  VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
  std::vector<std::byte> uniformBytes;
  bool uniformsDirty = false;
  VkBuffer uniformBuffer = VK_NULL_HANDLE;
  std::int64_t uniformBufferId = 0;
  std::int64_t uniformOffset = 0;
  std::int64_t uniformSerial = 0;
  std::map<std::string, std::int32_t, std::less<>> uniformCodes;
  std::vector<std::int64_t> samplerUnits;
  std::map<std::uint64_t, VkPipeline> pipelines;
  std::vector<SamplerKind> samplerKinds;
  VkDescriptorSet textureSet = VK_NULL_HANDLE;
  std::map<std::vector<std::uint64_t>, VkDescriptorSet> textureSets;
  std::int64_t textureSetsSerial = 0;
  std::set<std::uint64_t> refusalsWritten;  // keys whose refusal was written
};
using VulkanShaderRef = std::shared_ptr<VulkanShader>;

struct VulkanMesh : GpuMeshObject {
  VulkanMesh() : GpuMeshObject(gbVulkan) {}
  std::int64_t vertexStride = 0;
  std::int64_t instanceStride = 0;
  std::vector<VertexAttrib> vertexAttribs;
  std::vector<VertexAttrib> instanceAttribs;
  int layoutNumber = 0;
  DeviceBuffer vertexBuffer, indexBuffer, instanceBuffer;
  std::int64_t instanceBytes = 0;  // the length of the last setMeshInstances
};

struct VulkanReadback : GpuReadbackObject {
  VulkanReadback() : GpuReadbackObject(gbVulkan) {}
  DeviceBuffer buffer;
  std::int64_t byteSize = 0;
  std::int64_t serial = 0;  // of the submission that copies; 0 when nothing was copied
};

struct TimerSlot {
  std::int64_t firstSerial = 0, lastSerial = 0;
  std::int64_t tag = 0;
  bool active = false;
};

struct VulkanTimer : GpuTimerObject {
  VulkanTimer() : GpuTimerObject(gbVulkan) {}
  std::array<TimerSlot, 2> slots;
  int current = 0;
};

struct VulkanBuffer : GpuBufferObject {
  VulkanBuffer() : GpuBufferObject(gbVulkan) {}
  DeviceBuffer buffer;
};

struct AcquireSemaphore {
  VkSemaphore semaphore = VK_NULL_HANDLE;
  std::int64_t serial = 0;
};

}  // namespace torlen::vk

namespace torlen {

// One window's surface, swapchain and window target.
struct WindowSurfaceObject : GpuObject {
  WindowSurfaceObject() : GpuObject(gbVulkan) {}
  VkSurfaceKHR surface = VK_NULL_HANDLE;
  VkSwapchainKHR swapchain = VK_NULL_HANDLE;
  std::vector<vk::VulkanTextureRef> images;
  int extentWidth = 0, extentHeight = 0;
  vk::VulkanFramebufferRef target;
  std::vector<vk::AcquireSemaphore> acquireSemaphores;
  std::size_t nextAcquire = 0;
  std::vector<VkSemaphore> renderFinished;
  bool paced = true;
  VkPresentModeKHR presentMode = VK_PRESENT_MODE_FIFO_KHR;  // of the current swapchain
};

}  // namespace torlen
