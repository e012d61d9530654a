/*
 * Creates images and buffers, fills or clears images through staging memory, and gives everything
 * back once the GPU is done with it. Between operations an image stays in its resting layout:
 * uploads and clears move it to the transfer layout and back, and render passes start and end
 * there too. Staging memory comes from a shared ring, a pool of power-of-two buffers or a buffer
 * of its own, depending on size. Submission serials tie it together: a staging buffer must carry
 * the serial of its last use before it is released, and retireStaging recycles it only when that
 * serial has completed.
 */
#include <cstring>
#include <map>
#include <set>

#include "base/errors.h"
#include "gpu/vulkan/vulkan_steps.h"

namespace torlen::vk {

namespace {

// Staging above 4 MiB gets its own buffer and is destroyed after use instead of pooled. Since 4
// MiB is a power of two, pool rounding never lifts a smaller request over this limit, so
// releaseStaging can tell the kinds apart by size alone.
constexpr std::int64_t kOwnStagingAbove = 4 << 20;
constexpr std::int64_t kRingUploadLimit = 1 << 20;
constexpr std::int64_t kRingSize = 1 << 20;
// Limits idle buffers only; those still in flight are not counted until they retire.
constexpr std::int64_t kStagingPoolLimit = 96 << 20;
constexpr VkBufferUsageFlags kBufferUsage =
    VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT |
    VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT |
    VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;

// Keyed by exact buffer size, a power of two from 4096 up. Buffers in here are no longer used by
// the GPU.
std::map<std::int64_t, std::vector<DeviceBuffer>> gStagingPool;
std::int64_t gStagingPooledBytes = 0;
std::vector<DeviceBuffer> gStagingInFlight;
DeviceBuffer gRing;
// End of the last piece handed out. It only grows while a ring buffer is in place, so bytes the
// GPU may still read are not overwritten.
std::uint64_t gRingUsed = 0;
std::int64_t gTextureIds = 0;
StagingCounters gCounters;
std::set<std::uint64_t> gOwnStaging;  // own staging buffers not yet destroyed

// Indexed by TextureFormat, so the rows must stay in the order of that enum.
constexpr VkFormat kFormats[kTextureFormatCount] = {
    VK_FORMAT_R8_UNORM,
    VK_FORMAT_R8G8B8A8_UNORM,
    VK_FORMAT_A2B10G10R10_UNORM_PACK32,
    VK_FORMAT_R16G16B16A16_UNORM,
    VK_FORMAT_R32_SFLOAT,
    VK_FORMAT_R32G32_SFLOAT,
    VK_FORMAT_R16G16B16A16_SFLOAT,
    VK_FORMAT_R32G32B32A32_SFLOAT,
    VK_FORMAT_R32G32B32A32_UINT,
    VK_FORMAT_D32_SFLOAT,
    VK_FORMAT_D32_SFLOAT,  // no stencil: the program only ever copies this depth
};

// One layout's side of a barrier: the stage that uses it, the writes to flush when leaving it and
// the accesses to allow when entering it.
struct LayoutRow {
  VkPipelineStageFlags stage;
  VkAccessFlags leaving, entering;
};

LayoutRow layoutRow(VkImageLayout layout) {
  switch (layout) {
    case VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL:
      return {VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
              VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT};
    case VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL:
      return {
          VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT,
          VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
          VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT |
              VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT};
    case VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL:
      // Leaving a read-only layout needs no access flags, because reads leave nothing to flush;
      // waiting for the stage is enough.
      return {VK_PIPELINE_STAGE_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0,
              VK_ACCESS_SHADER_READ_BIT};
    case VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL:
      return {VK_PIPELINE_STAGE_TRANSFER_BIT, 0, VK_ACCESS_TRANSFER_READ_BIT};
    case VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL:
      return {VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT,
              VK_ACCESS_TRANSFER_WRITE_BIT};
    case VK_IMAGE_LAYOUT_PRESENT_SRC_KHR:
      return {VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0, 0};
    default:
      // An undefined layout has no earlier contents to wait for.
      return {VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0, 0};
  }
}

VkImageLayout layoutOf(const VulkanTexture& t, std::int32_t layout) {
  return layout == kResting ? restingLayoutOf(t) : static_cast<VkImageLayout>(layout);
}

VkImageAspectFlags aspectOf(const VulkanTexture& t) {
  return isDepthFormat(t) ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
}

void destroyBufferNow(DeviceBuffer& b) {
  if (b.buffer) {
    vkf().vkDestroyBuffer(context().device, b.buffer, nullptr);
    forgetUniformSets(b.buffer);
  }
  if (b.allocation.memory) freeAllocation(b.allocation);
  b = DeviceBuffer{};
}

// The command buffer an upload or clear of the texture goes into: before the submission's
// drawing, unless drawing in this submission already used the texture.
VkCommandBuffer commandsFor(VulkanTexture& t) {
  SubmissionState& s = submissions();
  // A lower serial means no drawing in the open submission has used the texture, so changing it
  // ahead of that drawing is not visible there.
  if (t.lastDrawSerial < s.nextSerial) {
    gCounters.lastInDrawCommands = false;
    return transferCommandBuffer();
  }
  // Vulkan does not allow image copies and clears of this kind inside a render pass, so the pass
  // is ended first.
  endRenderPass();
  t.lastDrawSerial = s.nextSerial;
  gCounters.lastInDrawCommands = true;
  return drawCommandBuffer();
}

// Reports the size the caller asked for, before any raising to 1, and names the layers only for an
// array texture.
[[noreturn]] void textureMemoryFail(const VulkanTexture& t, const std::string& message) {
  std::string text =
      message + ", for a texture of " + std::to_string(t.width) + " x " + std::to_string(t.height);
  if (t.layers > 0) text += " x " + std::to_string(t.layers) + " layers";
  throw GpuMemoryError(text + " (" + textureFormatName(t.format) + ")");
}

}  // namespace

VkImageLayout restingLayoutOf(const VulkanTexture& t) {
  switch (t.restingLayout) {
    case rlColourAttachment:
      return VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    case rlDepthAttachment:
      return VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    default:
      return VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
  }
}

// Leaves out empty if anything throws, because it is reset first and filled only at the end. The
// previous contents are overwritten without being freed, so the caller must have released them.
void makeBuffer(DeviceBuffer& out, std::int64_t size, MemoryKind kind) {
  VkDevice device = dev();
  out = DeviceBuffer{};
  VkBufferCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
  info.size = static_cast<VkDeviceSize>(size);
  info.usage = kBufferUsage;
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  VkBuffer buffer = VK_NULL_HANDLE;
  check(vkf().vkCreateBuffer(device, &info, nullptr, &buffer), "make a buffer");
  VkMemoryRequirements req{};
  vkf().vkGetBufferMemoryRequirements(device, buffer, &req);
  MemoryAllocation allocation;
  try {
    allocation = allocate(req, kind);
    check(vkf().vkBindBufferMemory(device, buffer, allocation.memory, allocation.offset),
          "give a buffer its memory");
  } catch (...) {
    // Nothing has used the buffer yet: it and its memory go back at once.
    vkf().vkDestroyBuffer(device, buffer, nullptr);
    freeAllocation(allocation);
    throw;
  }
  out.buffer = buffer;
  out.allocation = allocation;
  out.size = size;
  static std::int64_t madeBuffers = 0;
  // Ids start at 1 and are not reused, unlike VkBuffer handles, which Vulkan may hand out again
  // after a destroy.
  out.id = ++madeBuffers;
}

DeviceBuffer stagingBuffer(std::int64_t length) {
  if (length > kOwnStagingAbove) {
    DeviceBuffer b;
    makeBuffer(b, length, mkUpload);
    // The entry stays until forgetOwnStaging is called with the same handle, which keeps
    // ownBuffersLive right while destruction is deferred.
    gOwnStaging.insert(reinterpret_cast<std::uint64_t>(b.buffer));
    return b;
  }
  return pooledStagingBuffer(length);
}

DeviceBuffer pooledStagingBuffer(std::int64_t length) {
  // Rounds up to a power of two so buffers fit later requests: 5000 bytes take an 8192 buffer, and
  // anything up to 4096 takes the smallest.
  std::int64_t size = 4096;
  while (size < length) size *= 2;
  auto it = gStagingPool.find(size);
  if (it != gStagingPool.end() && !it->second.empty()) {
    DeviceBuffer b = it->second.back();
    it->second.pop_back();
    gStagingPooledBytes -= size;
    // The old serial is dropped, so the caller must set a new one before release; with 0 the
    // buffer would count as finished at once.
    b.lastUseSerial = 0;
    return b;
  }
  DeviceBuffer b;
  makeBuffer(b, size, mkUpload);
  return b;
}

// Takes the buffer over and empties the caller's copy. Set lastUseSerial first, since
// retireStaging judges a pooled buffer by the value copied here.
void releaseStaging(DeviceBuffer& b) {
  if (!b.buffer) return;
  if (b.size > kOwnStagingAbove) {
    deferDestroy(dkBuffer, reinterpret_cast<std::uint64_t>(b.buffer), b.allocation);
  } else {
    gStagingInFlight.push_back(b);
  }
  b = DeviceBuffer{};
}

void forgetOwnStaging(std::uint64_t buffer) { gOwnStaging.erase(buffer); }

// Sorts the released buffers into three: still in use and kept waiting, finished and pooled, or
// finished with the pool full and destroyed. Immediate destruction is allowed because the
// completed serial has reached the last use.
void retireStaging() {
  std::int64_t completed = submissions().completedSerial;
  std::vector<DeviceBuffer> waiting;
  for (DeviceBuffer& b : gStagingInFlight) {
    if (b.lastUseSerial > completed) {
      waiting.push_back(b);
    } else if (gStagingPooledBytes + b.size <= kStagingPoolLimit) {
      gStagingPool[b.size].push_back(b);
      gStagingPooledBytes += b.size;
    } else {
      destroyBufferNow(b);
    }
  }
  gStagingInFlight.swap(waiting);
}

// Touches idle buffers only; those in flight stay listed and can fill the pool again when they
// retire.
void dropPooledStaging() {
  for (auto& [size, list] : gStagingPool)
    for (DeviceBuffer& b : list) destroyBufferNow(b);
  gStagingPool.clear();
  gStagingPooledBytes = 0;
}

RingSpace uploadRing(std::int64_t length, std::uint64_t alignment) {
  // Rounds up to the next multiple of alignment, which must not be 0: with 100 bytes used and an
  // alignment of 16, (100 + 15) / 16 * 16 gives 112.
  std::uint64_t offset = (gRingUsed + alignment - 1) / alignment * alignment;
  std::int64_t serial = submissions().nextSerial;
  if (gRing.buffer &&
      offset + static_cast<std::uint64_t>(length) <= static_cast<std::uint64_t>(gRing.size)) {
    // Each piece moves the serial of the whole ring forward, so the buffer retires only after its
    // latest piece has been read.
    gRing.lastUseSerial = serial;
    gRingUsed = offset + static_cast<std::uint64_t>(length);
    return {gRing.buffer, offset, gRing.allocation.mapped + offset, gRing.id};
  }
  // A full ring is not rewound, as earlier pieces may still be waiting for the GPU. It is released
  // like other staging memory and a new buffer takes its place.
  releaseStaging(gRing);
  std::int64_t size = std::max(length, kRingSize);
  gRing = size > kOwnStagingAbove ? stagingBuffer(size) : pooledStagingBuffer(size);
  gRing.lastUseSerial = serial;
  gRingUsed = static_cast<std::uint64_t>(length);
  return {gRing.buffer, 0, gRing.allocation.mapped, gRing.id};
}

void releaseUploadRing() {
  // The next uploadRing finds no buffer and starts a new ring at offset 0.
  releaseStaging(gRing);
  gRingUsed = 0;
}

// The last* fields describe the most recent operation, while the totals are read at the time of
// the call.
StagingCounters stagingCounters() {
  StagingCounters c = gCounters;
  c.pooledBytes = gStagingPooledBytes;
  c.inFlight = static_cast<std::int64_t>(gStagingInFlight.size());
  c.ownBuffersLive = static_cast<std::int64_t>(gOwnStaging.size());
  return c;
}

VkFormat vulkanFormatOf(const VulkanTexture& t) {
  // An override wins over the table, and isDepthFormat then treats the texture as colour whatever
  // its format says.
  if (t.formatOverride != VK_FORMAT_UNDEFINED) return t.formatOverride;
  return t.format < kTextureFormatCount ? kFormats[t.format] : VK_FORMAT_UNDEFINED;
}

bool isDepthFormat(const VulkanTexture& t) {
  return t.formatOverride == VK_FORMAT_UNDEFINED &&
         (t.format == tfDepth32F || t.format == tfDepth24Stencil8);
}

// Creates the image, its memory and a view of the whole, then records the move to the resting
// layout. The contents are undefined until an upload, clear or pass writes them. An image already
// held by t is overwritten and not freed, so t must come in empty.
void make(VulkanTexture& t, bool mipmaps) {
  VkDevice device = dev();
  const VkPhysicalDeviceLimits& limits = context().properties.limits;
  std::int64_t width = std::max<std::int64_t>(t.width, 1);
  std::int64_t height = std::max<std::int64_t>(t.height, 1);
  std::int64_t layers = std::max<std::int64_t>(t.layers, 1);
  // Past the device's limits vkCreateImage is not even valid to call.
  if (width > limits.maxImageDimension2D || height > limits.maxImageDimension2D ||
      layers > limits.maxImageArrayLayers)
    textureMemoryFail(t, "The GPU is out of memory");
  t.mipLevels = 1;
  if (mipmaps)
    for (std::int64_t side = std::max(width, height); side > 1; side /= 2) ++t.mipLevels;
  VkImageUsageFlags usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
                            VK_IMAGE_USAGE_SAMPLED_BIT;
  VkFormat format = vulkanFormatOf(t);
  if (isDepthFormat(t))
    usage |= VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
  else if (formatSupports(format, VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT))
    usage |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
  VkImageCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
  info.imageType = VK_IMAGE_TYPE_2D;
  info.format = format;
  info.extent = {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 1};
  info.mipLevels = static_cast<std::uint32_t>(t.mipLevels);
  info.arrayLayers = static_cast<std::uint32_t>(layers);
  info.samples = static_cast<VkSampleCountFlagBits>(std::max(t.samples, 1));
  info.tiling = VK_IMAGE_TILING_OPTIMAL;
  info.usage = usage;
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  VkImage image = VK_NULL_HANDLE;
  if (vkf().vkCreateImage(device, &info, nullptr, &image) != VK_SUCCESS)
    throw ValueError("No texture of " + std::to_string(t.width) + " x " + std::to_string(t.height) +
                     " could be made");
  VkMemoryRequirements req{};
  vkf().vkGetImageMemoryRequirements(device, image, &req);
  MemoryAllocation allocation;
  try {
    allocation = allocate(req, mkDevice);
  } catch (const GpuMemoryError& e) {
    // The image is destroyed before the error is rethrown with the texture's size added, so the
    // message tells which request did not fit.
    vkf().vkDestroyImage(device, image, nullptr);
    textureMemoryFail(t, e.what());
  } catch (...) {
    vkf().vkDestroyImage(device, image, nullptr);
    throw;
  }
  try {
    check(vkf().vkBindImageMemory(device, image, allocation.memory, allocation.offset),
          "give a texture its memory");
    // textureView reads the image from t, so it has to be stored before the view is made; the
    // catch block takes it out again on failure.
    t.image = image;
    t.allocation = allocation;
    t.view = textureView(t, 0, 0, true);
  } catch (...) {
    // No command refers to the image yet.
    vkf().vkDestroyImage(device, image, nullptr);
    freeAllocation(allocation);
    t.image = VK_NULL_HANDLE;
    t.allocation = MemoryAllocation{};
    throw;
  }
  // Cached layer views belong to an earlier image and must not be handed out for this one.
  t.layerViews.clear();
  // The new id makes framebuffers built on an earlier image of this texture fail their key
  // comparison and be rebuilt.
  t.id = ++gTextureIds;
  t.lastDrawSerial = 0;
  try {
    // Starting from the undefined layout tells Vulkan that nothing has to be kept; the two -1
    // values cover all layers and levels.
    transitionImage(transferCommandBuffer(), t, VK_IMAGE_LAYOUT_UNDEFINED, kResting, -1, -1);
  } catch (...) {
    // From here commands may already name the image, so it goes back through deferred destruction
    // and not at once as above.
    freeTextureObjects(t);
    throw;
  }
}

// With all set, the view spans every level and layer and is meant to start at 0, 0; otherwise it
// shows one layer of one level as a plain 2D image. A texture with layers > 0 gets an array view
// even for a single layer.
VkImageView textureView(const VulkanTexture& t, int layer, int mip, bool all) {
  VkImageViewCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
  info.image = t.image;
  info.format = vulkanFormatOf(t);
  info.subresourceRange.aspectMask = aspectOf(t);
  info.subresourceRange.baseMipLevel = static_cast<std::uint32_t>(mip);
  info.subresourceRange.baseArrayLayer = static_cast<std::uint32_t>(layer);
  if (all) {
    info.viewType = t.layers > 0 ? VK_IMAGE_VIEW_TYPE_2D_ARRAY : VK_IMAGE_VIEW_TYPE_2D;
    info.subresourceRange.levelCount = static_cast<std::uint32_t>(t.mipLevels);
    info.subresourceRange.layerCount =
        static_cast<std::uint32_t>(std::max<std::int64_t>(t.layers, 1));
  } else {
    info.viewType = VK_IMAGE_VIEW_TYPE_2D;
    info.subresourceRange.levelCount = 1;
    info.subresourceRange.layerCount = 1;
  }
  VkImageView view = VK_NULL_HANDLE;
  check(vkf().vkCreateImageView(context().device, &info, nullptr, &view),
        "make a view of a texture");
  return view;
}

VkImageView layerView(VulkanTexture& t, int layer) {
  // A framebuffer attachment must show exactly one mip level, so the main view will do only for a
  // texture without layers or further levels. Other textures get a view per layer, made on first
  // use and kept.
  if (t.layers == 0 && t.mipLevels == 1) return t.view;
  auto at = static_cast<std::size_t>(layer);
  if (t.layerViews.size() <= at) t.layerViews.resize(at + 1, VK_NULL_HANDLE);
  if (!t.layerViews[at]) t.layerViews[at] = textureView(t, layer, 0, false);
  return t.layerViews[at];
}

// Stages and access flags come from the table rows of the two layouts. A negative layer or mip
// means all of them, and a nonzero sourceStage replaces the stage of the old layout. The from
// layout must be the one the image is really in, or its contents may be lost.
void transitionImage(VkCommandBuffer commands, const VulkanTexture& t, std::int32_t from,
                     std::int32_t to, int layer, int mip, VkPipelineStageFlags sourceStage) {
  VkImageLayout oldLayout = layoutOf(t, from), newLayout = layoutOf(t, to);
  LayoutRow oldRow = layoutRow(oldLayout), newRow = layoutRow(newLayout);
  VkImageMemoryBarrier barrier{};
  barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
  barrier.srcAccessMask = oldRow.leaving;
  barrier.dstAccessMask = newRow.entering;
  barrier.oldLayout = oldLayout;
  barrier.newLayout = newLayout;
  barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.image = t.image;
  barrier.subresourceRange.aspectMask = aspectOf(t);
  barrier.subresourceRange.baseMipLevel = mip < 0 ? 0 : static_cast<std::uint32_t>(mip);
  barrier.subresourceRange.levelCount = mip < 0 ? VK_REMAINING_MIP_LEVELS : 1;
  barrier.subresourceRange.baseArrayLayer = layer < 0 ? 0 : static_cast<std::uint32_t>(layer);
  barrier.subresourceRange.layerCount = layer < 0 ? VK_REMAINING_ARRAY_LAYERS : 1;
  vkf().vkCmdPipelineBarrier(commands, sourceStage ? sourceStage : oldRow.stage, newRow.stage, 0, 0,
                             nullptr, 0, nullptr, 1, &barrier);
}

// Copies the rows into staging memory and records a copy into level 0 of one layer. rowLength is
// the source stride in pixels, with 0 for tightly packed rows. The pixels are read before this
// returns, so the caller may free them afterwards.
void uploadTexturePixels(VulkanTexture& t, int layer, std::int64_t x, std::int64_t y,
                         std::int64_t w, std::int64_t h, const std::byte* pixels,
                         std::int64_t rowLength) {
  if (w <= 0 || h <= 0 || !pixels || !t.image) return;
  // A rectangle outside the image writes nothing, as glTexSubImage2D does.
  std::int64_t width = std::max<std::int64_t>(t.width, 1);
  std::int64_t height = std::max<std::int64_t>(t.height, 1);
  // Comparing x with width - w avoids the overflow that x + w could have for a very large x.
  if (x < 0 || y < 0 || x > width - w || y > height - h || layer < 0 ||
      layer >= std::max<std::int64_t>(t.layers, 1) || (rowLength != 0 && rowLength < w))
    return;
  const std::int64_t bpp = bytesPerPixel(t.format);
  const std::int64_t rowBytes = bpp * (rowLength != 0 ? rowLength : w);
  const std::int64_t staged = rowBytes * h;
  // The last row is read only as far as its pixels go, since the caller's memory may end there. At
  // 4 bytes per pixel, w 100, rowLength 128 and h 10, staging takes 5120 bytes but only 512 * 9 +
  // 400 = 5008 are copied.
  const std::int64_t copied = rowBytes * (h - 1) + w * bpp;
  VkBuffer source = VK_NULL_HANDLE;
  std::uint64_t offset = 0;
  DeviceBuffer own;
  // Up to 1 MiB goes through the ring. Above that, 3 MiB would take a 4 MiB pool buffer and 8 MiB
  // a buffer of its own.
  if (staged <= kRingUploadLimit) {
    // Vulkan wants the buffer offset to be a multiple of the pixel size; 16 covers the largest
    // formats in the table, four 32-bit channels.
    RingSpace space = uploadRing(staged, 16);
    std::memcpy(space.address, pixels, static_cast<std::size_t>(copied));
    source = space.buffer;
    offset = space.offset;
    gCounters.lastSource = ssRing;
    gCounters.lastOffset = offset;
    gCounters.lastBufferSize = gRing.size;
  } else {
    own = stagingBuffer(staged);
    std::memcpy(own.allocation.mapped, pixels, static_cast<std::size_t>(copied));
    source = own.buffer;
    gCounters.lastSource = own.size > kOwnStagingAbove ? ssOwn : ssPool;
    gCounters.lastOffset = 0;
    gCounters.lastBufferSize = own.size;
  }
  gCounters.lastBytes = copied;
  gCounters.lastRowLength = rowBytes / bpp;
  VkCommandBuffer commands = commandsFor(t);
  transitionImage(commands, t, kResting, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, layer, 0);
  VkBufferImageCopy region{};
  region.bufferOffset = offset;
  // Counted in pixels, not bytes, so the stride is divided back.
  region.bufferRowLength = static_cast<std::uint32_t>(rowBytes / bpp);
  region.imageSubresource.aspectMask = aspectOf(t);
  region.imageSubresource.baseArrayLayer = static_cast<std::uint32_t>(layer);
  region.imageSubresource.layerCount = 1;
  region.imageOffset = {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), 0};
  region.imageExtent = {static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), 1};
  vkf().vkCmdCopyBufferToImage(commands, source, t.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                               &region);
  transitionImage(commands, t, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, kResting, layer, 0);
  if (own.buffer) {
    // The copy runs in the submission being recorded, so the buffer must stay untouched until that
    // serial completes.
    own.lastUseSerial = submissions().nextSerial;
    releaseStaging(own);
  }
}

// Clears every mip level of one layer, depth to 1.0 and colour to zero. The transitions use the
// same range as the clear, so other layers are left as they are.
void clearTexture(VulkanTexture& t, int layer) {
  if (!t.image) return;
  VkCommandBuffer commands = commandsFor(t);
  transitionImage(commands, t, kResting, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, layer, -1);
  VkImageSubresourceRange range{};
  range.aspectMask = aspectOf(t);
  range.baseArrayLayer = static_cast<std::uint32_t>(layer);
  range.layerCount = 1;
  range.levelCount = VK_REMAINING_MIP_LEVELS;
  if (isDepthFormat(t)) {
    VkClearDepthStencilValue value{1.0f, 0};
    vkf().vkCmdClearDepthStencilImage(commands, t.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                      &value, 1, &range);
  } else {
    // All-zero bits mean zero for float, normalised and integer formats alike, so one value serves
    // them all.
    VkClearColorValue value{};
    vkf().vkCmdClearColorImage(commands, t.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &value, 1,
                               &range);
  }
  transitionImage(commands, t, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, kResting, layer, -1);
}

// Without pixels the texture is cleared, so a new one does not show whatever its memory held
// before.
VulkanTextureRef newVulkanTexture(std::int64_t width, std::int64_t height, TextureFormat format,
                                  const std::byte* pixels, bool linear, bool clamp) {
  auto t = std::make_shared<VulkanTexture>();
  t->width = width;
  t->height = height;
  t->format = format;
  t->linear = linear;
  t->repeat = !clamp;
  make(*t, false);
  try {
    if (pixels) {
      if (width >= 1 && height >= 1) uploadTexturePixels(*t, 0, 0, 0, width, height, pixels, 0);
    } else {
      clearTexture(*t, 0);
    }
  } catch (...) {
    // Whatever failed, the image and its memory go back (after the commands recorded so far).
    freeTextureObjects(*t);
    throw;
  }
  return t;
}

// Hands views, image and memory to deferred destruction, as recorded or running commands may still
// use them. A borrowed texture is left alone, and a second call does nothing because the handles
// are cleared below.
void freeTextureObjects(VulkanTexture& t) {
  if (t.borrowed || (!t.image && !t.allocation.memory)) return;
  for (VkImageView v : t.layerViews)
    if (v) deferDestroy(dkImageView, reinterpret_cast<std::uint64_t>(v), MemoryAllocation{});
  if (t.view)
    deferDestroy(dkImageView, reinterpret_cast<std::uint64_t>(t.view), MemoryAllocation{});
  // The memory travels with the image so that both are given back together, after the views queued
  // above.
  deferDestroy(dkImage, reinterpret_cast<std::uint64_t>(t.image), t.allocation);
  t.image = VK_NULL_HANDLE;
  t.allocation = MemoryAllocation{};
  t.view = VK_NULL_HANDLE;
  t.layerViews.clear();
}

}  // namespace torlen::vk
