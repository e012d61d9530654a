#pragma once

// The table of every Vulkan entry point the back end calls. Nothing links the Vulkan loader:
// the table is filled at run time in three stages (the loader's own functions, the instance's,
// the device's), and every call goes through it.

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan_core.h>

#include <span>

namespace torlen::vk {

// Taken from the loader itself, vkGetInstanceProcAddr by its exported symbol.
#define TORLEN_VK_GLOBAL(X)                 \
  X(vkCreateInstance)                       \
  X(vkEnumerateInstanceExtensionProperties) \
  X(vkEnumerateInstanceLayerProperties)

// Instance functions that are not also device functions. vkCreateXlibSurfaceKHR is stored as
// a plain function pointer: its type needs the Xlib headers, which only the surface code reads.
#define TORLEN_VK_INSTANCE(X)                  \
  X(vkCreateDebugUtilsMessengerEXT)            \
  X(vkGetPhysicalDeviceMemoryProperties2KHR)   \
  X(vkGetPhysicalDeviceFeatures2KHR)           \
  X(vkCreateDevice)                            \
  X(vkDestroyDebugUtilsMessengerEXT)           \
  X(vkDestroyInstance)                         \
  X(vkDestroySurfaceKHR)                       \
  X(vkEnumerateDeviceExtensionProperties)      \
  X(vkEnumeratePhysicalDevices)                \
  X(vkGetDeviceProcAddr)                       \
  X(vkGetPhysicalDeviceFeatures)               \
  X(vkGetPhysicalDeviceFormatProperties)       \
  X(vkGetPhysicalDeviceMemoryProperties)       \
  X(vkGetPhysicalDeviceProperties)             \
  X(vkGetPhysicalDeviceQueueFamilyProperties)  \
  X(vkGetPhysicalDeviceSurfaceCapabilitiesKHR) \
  X(vkGetPhysicalDeviceSurfaceFormatsKHR)      \
  X(vkGetPhysicalDeviceSurfacePresentModesKHR) \
  X(vkGetPhysicalDeviceSurfaceSupportKHR)

// Looked up at the instance stage and again at the device stage.
#define TORLEN_VK_DEVICE(X)        \
  X(vkAcquireNextImageKHR)         \
  X(vkAllocateCommandBuffers)      \
  X(vkAllocateDescriptorSets)      \
  X(vkAllocateMemory)              \
  X(vkBeginCommandBuffer)          \
  X(vkBindBufferMemory)            \
  X(vkBindImageMemory)             \
  X(vkCmdBeginQuery)               \
  X(vkCmdBeginRenderPass)          \
  X(vkCmdBindDescriptorSets)       \
  X(vkCmdBindIndexBuffer)          \
  X(vkCmdBindPipeline)             \
  X(vkCmdBindVertexBuffers)        \
  X(vkCmdBlitImage)                \
  X(vkCmdClearAttachments)         \
  X(vkCmdClearColorImage)          \
  X(vkCmdClearDepthStencilImage)   \
  X(vkCmdCopyBufferToImage)        \
  X(vkCmdCopyImage)                \
  X(vkCmdCopyImageToBuffer)        \
  X(vkCmdDraw)                     \
  X(vkCmdDrawIndexed)              \
  X(vkCmdEndQuery)                 \
  X(vkCmdEndRenderPass)            \
  X(vkCmdPipelineBarrier)          \
  X(vkCmdResetQueryPool)           \
  X(vkCmdResolveImage)             \
  X(vkCmdSetScissor)               \
  X(vkCmdSetViewport)              \
  X(vkCmdWriteTimestamp)           \
  X(vkCreateBuffer)                \
  X(vkCreateCommandPool)           \
  X(vkCreateDescriptorPool)        \
  X(vkCreateDescriptorSetLayout)   \
  X(vkCreateFence)                 \
  X(vkCreateFramebuffer)           \
  X(vkCreateGraphicsPipelines)     \
  X(vkCreatePipelineCache)         \
  X(vkGetPipelineCacheData)        \
  X(vkCreateImage)                 \
  X(vkCreateImageView)             \
  X(vkCreatePipelineLayout)        \
  X(vkCreateQueryPool)             \
  X(vkCreateRenderPass)            \
  X(vkCreateSampler)               \
  X(vkCreateSemaphore)             \
  X(vkCreateShaderModule)          \
  X(vkCreateSwapchainKHR)          \
  X(vkDestroyBuffer)               \
  X(vkDestroyCommandPool)          \
  X(vkDestroyDescriptorPool)       \
  X(vkDestroyDescriptorSetLayout)  \
  X(vkDestroyDevice)               \
  X(vkDestroyFence)                \
  X(vkDestroyFramebuffer)          \
  X(vkDestroyImage)                \
  X(vkDestroyImageView)            \
  X(vkDestroyPipeline)             \
  X(vkDestroyPipelineLayout)       \
  X(vkDestroyQueryPool)            \
  X(vkDestroyRenderPass)           \
  X(vkDestroySampler)              \
  X(vkDestroySemaphore)            \
  X(vkDestroyShaderModule)         \
  X(vkDestroySwapchainKHR)         \
  X(vkDeviceWaitIdle)              \
  X(vkEndCommandBuffer)            \
  X(vkFlushMappedMemoryRanges)     \
  X(vkFreeDescriptorSets)          \
  X(vkFreeMemory)                  \
  X(vkGetBufferMemoryRequirements) \
  X(vkGetDeviceQueue)              \
  X(vkGetFenceStatus)              \
  X(vkGetImageMemoryRequirements)  \
  X(vkGetQueryPoolResults)         \
  X(vkGetSwapchainImagesKHR)       \
  X(vkMapMemory)                   \
  X(vkQueuePresentKHR)             \
  X(vkQueueSubmit)                 \
  X(vkQueueWaitIdle)               \
  X(vkResetCommandBuffer)          \
  X(vkResetDescriptorPool)         \
  X(vkResetFences)                 \
  X(vkUnmapMemory)                 \
  X(vkUpdateDescriptorSets)        \
  X(vkWaitForFences)

struct VulkanFunctions {
  PFN_vkGetInstanceProcAddr vkGetInstanceProcAddr = nullptr;
#define TORLEN_VK_SLOT(name) PFN_##name name = nullptr;
  TORLEN_VK_GLOBAL(TORLEN_VK_SLOT)
  TORLEN_VK_INSTANCE(TORLEN_VK_SLOT)
  TORLEN_VK_DEVICE(TORLEN_VK_SLOT)
#undef TORLEN_VK_SLOT
  PFN_vkVoidFunction vkCreateXlibSurfaceKHR = nullptr;
};

// The process-wide table (UI thread only).
VulkanFunctions& vkf();

// Which stage fills a slot: 0 the loader's, 1 the instance's only, 2 instance then device.
struct VulkanEntryPoint {
  const char* name;
  void** slot;
  int stage;
};
std::span<const VulkanEntryPoint> vulkanEntryPoints();

// True when the loader, vkGetInstanceProcAddr and vkCreateInstance are there; the library is
// loaded once and stays.
bool loadVulkanLoader();
void loadInstanceFunctions(VkInstance instance);
void loadDeviceFunctions(VkDevice device);

// Puts a function of a test's own in one slot of the table, and the previous one back when it
// goes. The loading stages put it in again when they fill the table anew.
class SlotSwap {
 public:
  template <class Fn>
  SlotSwap(Fn& slot, Fn replacement)
      : SlotSwap(reinterpret_cast<void**>(&slot), reinterpret_cast<void*>(replacement)) {}
  SlotSwap(void** slot, void* replacement);
  ~SlotSwap();
  SlotSwap(const SlotSwap&) = delete;
  SlotSwap& operator=(const SlotSwap&) = delete;
  // What the slot held before the swap.
  void* previous() const { return previous_; }

 private:
  void** slot_;
  void* previous_;
};

}  // namespace torlen::vk
