#pragma once

// Steps of the Vulkan back end that tests call, and that its files call of each other.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "gpu/vulkan/vulkan.h"
#include "gpu/vulkan/vulkan_entry_points.h"
#include "gpu/vulkan/vulkan_types.h"

namespace torlen::vk {

// --- Loader, instance and device

VulkanContext& context();
// The device, made with the whole context on the first call.
VkDevice dev();
// Raises OSError "Vulkan could not " + step + " (" + result + ")" for any result but 0.
void check(VkResult result, std::string_view step);
// Steps 3 to 20 of making the context into c; on an error everything made so far is destroyed
// again and the error goes on. dev uses it on the process's context.
void buildContext(VulkanContext& c);
// Lists the devices through the table and returns the one chosen, with its properties.
VkPhysicalDevice choosePhysicalDevice(VkInstance instance, VkPhysicalDeviceProperties& chosen);
// Index of the device chosen among the listed ones (by type, or by TORLEN_VK_DEVICE).
int chooseDeviceIndex(std::span<const VkPhysicalDeviceProperties> devices);
int sampleCountFor(int wanted);
bool formatSupports(VkFormat format, std::uint32_t features);
// The data of a pipeline-cache file that may be handed to the driver; empty when the file is
// missing, over 64 MiB, short, or made for another driver or device.
std::vector<std::byte> pipelineCacheData(const std::string& path,
                                         const VkPhysicalDeviceProperties& device);
VKAPI_ATTR VkBool32 VKAPI_CALL debugMessageCallback(
    VkDebugUtilsMessageSeverityFlagBitsEXT severity, VkDebugUtilsMessageTypeFlagsEXT types,
    const VkDebugUtilsMessengerCallbackDataEXT* data, void* user);
// The messages debugMessageCallback wrote in this process.
std::int64_t validationMessageCount();
std::int64_t monotonicNanoseconds();

// --- Memory

std::vector<MemoryBlock>& memoryBlocks();
int chooseMemoryType(std::uint32_t typeBits, VkMemoryPropertyFlags required,
                     VkMemoryPropertyFlags preferred);
std::uint64_t blockSizeOf(MemoryKind kind);
MemoryAllocation allocate(const VkMemoryRequirements& requirements, MemoryKind kind);
void freeAllocation(const MemoryAllocation& allocation);
bool tryAllocateMemory(const VkMemoryAllocateInfo& info, VkDeviceMemory& memory);
void reclaimMemory();
MemoryInfo memoryInfo();
std::string memoryText();
// Forgets the budget read from TORLEN_VK_MEMORY_MB, so the next allocation reads it anew.
void forgetMemoryBudget();
// The budget in bytes (0: none) a TORLEN_VK_MEMORY_MB text means.
std::int64_t parseMemoryBudget(const char* text);
// The longest free list walked by an allocation so far (ranges looked at).
std::int64_t longestFreeListWalk();

// --- Submissions

SubmissionState& submissions();
VkCommandBuffer beginCommandBuffer();
VkCommandBuffer transferCommandBuffer();
VkCommandBuffer drawCommandBuffer();
void endRenderPass();
void waitFence(VkFence fence);
void retireSubmissions();
void waitForSerial(std::int64_t serial);
void deferDestroy(DeferredKind kind, std::uint64_t handle, const MemoryAllocation& allocation);
void destroyDeferred(const DeferredDestroy& entry);
void submitCommands(bool wait, VkSemaphore waitOn = VK_NULL_HANDLE,
                    VkSemaphore signal = VK_NULL_HANDLE);

// --- Buffers, staging and textures

void makeBuffer(DeviceBuffer& out, std::int64_t size, MemoryKind kind);
DeviceBuffer stagingBuffer(std::int64_t length);
DeviceBuffer pooledStagingBuffer(std::int64_t length);
void releaseStaging(DeviceBuffer& buffer);
struct RingSpace {
  VkBuffer buffer = VK_NULL_HANDLE;
  std::uint64_t offset = 0;
  std::byte* address = nullptr;
  std::int64_t bufferId = 0;
};
// Moves the staging buffers whose submission finished back to the pool (or destroys them).
void retireStaging();
// Called as a buffer is destroyed: an own staging buffer is gone.
void forgetOwnStaging(std::uint64_t buffer);
// Destroys every idle staging buffer of the pool.
void dropPooledStaging();
// Hands the upload ring to its submission like any staging buffer; the next small upload
// takes a new one.
void releaseUploadRing();
RingSpace uploadRing(std::int64_t length, std::uint64_t alignment);
// Where the last upload's pixels were staged.
enum StagingSource : std::uint8_t { ssNone = 0, ssRing = 1, ssPool = 2, ssOwn = 3 };
struct StagingCounters {
  StagingSource lastSource = ssNone;
  std::uint64_t lastOffset = 0;     // in the ring
  std::int64_t lastBytes = 0;       // bytes taken
  std::int64_t lastBufferSize = 0;  // of the buffer they went into
  std::int64_t lastRowLength = 0;   // the row length Vulkan was told, in pixels
  bool lastInDrawCommands = false;
  std::int64_t pooledBytes = 0;
  std::int64_t inFlight = 0;        // staging buffers waiting for their submission
  std::int64_t ownBuffersLive = 0;  // own buffers made and not yet destroyed
};
StagingCounters stagingCounters();
VkFormat vulkanFormatOf(const VulkanTexture& texture);
bool isDepthFormat(const VulkanTexture& texture);
void make(VulkanTexture& texture, bool mipmaps);
VkImageView textureView(const VulkanTexture& texture, int layer, int mip, bool all);
VkImageView layerView(VulkanTexture& texture, int layer);
// The Vulkan layout of the texture's resting layout.
VkImageLayout restingLayoutOf(const VulkanTexture& texture);
// Layouts as Vulkan numbers; kResting stands for the texture's resting layout.
inline constexpr std::int32_t kResting = -1;
void transitionImage(VkCommandBuffer commands, const VulkanTexture& texture, std::int32_t from,
                     std::int32_t to, int layer, int mip, VkPipelineStageFlags sourceStage = 0);
void uploadTexturePixels(VulkanTexture& texture, int layer, std::int64_t x, std::int64_t y,
                         std::int64_t width, std::int64_t height, const std::byte* pixels,
                         std::int64_t rowLength);
void clearTexture(VulkanTexture& texture, int layer);
VulkanTextureRef newVulkanTexture(std::int64_t width, std::int64_t height, TextureFormat format,
                                  const std::byte* pixels, bool linear, bool clamp);
void freeTextureObjects(VulkanTexture& texture);

// --- Render targets and passes

struct TargetStackEntry {
  VulkanFramebufferRef target;
  ClearOp clear;
  std::int64_t viewport[4] = {0, 0, 0, 0};  // restored when drawing into the target ends
};
// The render-to stack: its top is the target draws go to, else the current window target.
std::vector<TargetStackEntry>& targetStack();
// The window's pending clear, which beginning the window's frame sets.
ClearOp& pendingWindowClear();
VulkanFramebufferRef newVulkanFramebuffer(std::int64_t width, std::int64_t height, bool withDepth,
                                          std::int64_t samples, TextureFormat colour,
                                          bool depthAsTexture);
std::string shapeText(const VulkanFramebuffer& target);
void updatePassLayoutId(VulkanFramebuffer& target);
int passLayoutId(std::string_view shape);
VkRenderPass renderPassFor(const VulkanFramebuffer& target, bool clearColour, bool clearDepth);
std::vector<std::pair<VulkanTexture*, std::int64_t>> attachmentList(const VulkanFramebuffer& t);
bool beginRenderPass();
void finishTarget();
const VulkanFramebufferRef& currentWindowTarget();
void setWindowTarget(const VulkanFramebufferRef& target);
void resizeWindowTarget(const WindowSurface& surface, int width, int height);
void freeFramebufferObjects(VulkanFramebuffer& target);
// The render passes made in this process.
std::int64_t renderPassesMade();

// --- Window surfaces and presentation

WindowSurface newWin32Surface(void* display, unsigned long window, int width, int height,
                              bool vsync);
WindowSurface newWindowSurface(VkSurfaceKHR surface, int width, int height, bool vsync);
void setCurrentSurface(const WindowSurface& surface);
void presentWindowSurface(const WindowSurface& surface);
void freeWindowSurface(const WindowSurface& surface);
bool recreateSwapchain(WindowSurfaceObject& surface, int width, int height);
std::pair<VkSemaphore, std::uint32_t> acquireSwapchainImage(WindowSurfaceObject& surface);
void destroySwapchain(WindowSurfaceObject& surface);
void destroySurfaceSemaphores(WindowSurfaceObject& surface);

// --- Shaders and pipelines

VulkanShaderRef newVulkanShader(std::string_view vertexSource, std::string_view fragmentSource);
VkDescriptorSetLayout uniformSetLayout();
VkDescriptorSetLayout textureSetLayoutFor(std::size_t samplers);
VkPipelineLayout pipelineLayoutFor(std::size_t samplers);
// The process-wide number of a vertex layout text ("28/0;0,0,3,0;1,1,4,24|").
int layoutNumberFor(const std::string& text);
std::string layoutText(std::int64_t vertexStride, std::span<const VertexAttrib> vertexAttribs,
                       std::int64_t instanceStride, std::span<const VertexAttrib> instanceAttribs);
std::shared_ptr<VulkanMesh> newVulkanMesh(std::int64_t vertexStride,
                                          std::span<const VertexAttrib> vertexAttribs,
                                          std::int64_t instanceStride,
                                          std::span<const VertexAttrib> instanceAttribs);
// The line width pipelines are made with for a requested one.
double pipelineLineWidth(double requested);
std::uint64_t pipelineKey(const VulkanMesh& mesh, const VulkanFramebuffer& target,
                          PrimitiveKind kind);
VkPipeline pipelineFor(VulkanShader& shader, const VulkanMesh& mesh,
                       const VulkanFramebuffer& target, PrimitiveKind kind);
// The 32-byte buffer unsupplied vertex inputs read; null until a pipeline needed it.
VkBuffer constantInputBuffer();
void freeConstantInputs();
void savePipelineCache();
// When the cache was last saved (monotonic nanoseconds; 0 never), and the pipelines made since.
std::int64_t& lastPipelineCacheSave();
std::int64_t& pipelinesSinceSave();

// --- Copies and read-back

void copyTextureRect(VulkanTexture& source, std::int64_t sourceLayer, VulkanTexture& destination,
                     std::int64_t destinationLayer, std::int64_t x, std::int64_t y,
                     std::int64_t width, std::int64_t height, std::int64_t dx, std::int64_t dy);
void resolveTarget(VulkanFramebuffer& from, VulkanFramebuffer& into);
bool recordTextureRead(VulkanTexture& t, std::int64_t layer, std::int64_t bpp, std::int64_t x,
                       std::int64_t y, std::int64_t w, std::int64_t h, VkBuffer buffer,
                       std::int64_t offset);
void readTextureRect(VulkanTexture& t, std::int64_t layer, std::int64_t bpp, std::int64_t x,
                     std::int64_t y, std::int64_t w, std::int64_t h, std::uint8_t* out);
void freeReadbackStaging();
// Copies a rectangle by drawing: mirrored, converting, or depth from a multisampled image.
void copyViaShader(const VulkanTextureRef& source, const VulkanFramebufferRef& destination,
                   std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, std::int64_t dx,
                   std::int64_t dy, bool mirrorX, bool mirrorY, bool depth);
// The copy shaders' sources: 0 colour, 1 depth, 2 depth of a multisampled image.
const char* copyShaderSource(int which);
const char* copyVertexSource();

// --- Uniforms and texture bindings

std::int32_t uniformCode(VulkanShader& shader, std::string_view name);
void writeUniformBytes(VulkanShader& shader, std::int32_t code, const void* bytes,
                       std::int64_t count, std::int64_t elementOffset);
void setUniformIntAt(VulkanShader& shader, std::int32_t code, std::int64_t value);
void setUniformIVec2At(VulkanShader& shader, std::int32_t code, std::int64_t x, std::int64_t y);
void setUniformFloats(VulkanShader& shader, std::string_view name, const float* values,
                      std::int64_t count);
void uploadUniforms(VulkanShader& shader);
bool bindShaderTextures(VulkanShader& shader);
VulkanTexture& placeholderTexture(bool arrayed, char kind);
VkSampler samplerFor(bool linear, bool repeat, bool mipmapped);
// Drops the uniform descriptor sets written for a buffer being destroyed.
void forgetUniformSets(VkBuffer buffer);
struct BoundTextures {
  std::array<VulkanTextureRef, 32> plain, arrayed;
  std::array<bool, 32> linearOverride{};
};
BoundTextures& boundTextures();
VulkanShaderRef& currentShader();
// Gives back the placeholder textures and the buffer of unsupplied inputs; drawing makes them
// again when it needs them.
void freeDrawingResources();
// Uniform blocks uploaded so far in this process.
std::int64_t uniformUploads();

// --- Meshes, render state and draws

struct DrawState {
  std::int64_t viewportX = 0, viewportY = 0, viewportWidth = 0, viewportHeight = 0;
  bool depthTest = false, depthWrite = true;
  DepthFunc depthFunc = dfLess;
  bool culling = false, cullFront = false;
  BlendMode blendMode = bmAlpha;
  bool blending = false;
  bool scissor = false;
  std::int64_t scissorX = 0, scissorY = 0, scissorWidth = 0, scissorHeight = 0;
  bool colourWrites = true;
  double lineWidth = 1.0;
};
DrawState& drawState();
// Replaces (or rewrites in place) one of a mesh's buffers; keep holds the bytes of the old
// buffer a new one starts with.
void replaceBufferData(DeviceBuffer& buffer, const std::byte* data, std::int64_t length,
                       std::int64_t keep = 0);
bool prepareDraw(VulkanMesh& mesh, PrimitiveKind kind, std::int64_t firstInstance);
// The index triples a fan of count vertices from first draws with.
std::vector<std::uint32_t> fanIndices(std::int64_t first, std::int64_t count);

}  // namespace torlen::vk
