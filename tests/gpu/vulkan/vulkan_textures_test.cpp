// Oracles: lavapipe's copies between buffers and images, read back bit for bit, with the
// validation layer; the limits vulkaninfo prints. Failing calls come from the table's slots.

#include "vulkan_fixture.h"

namespace torlen::test {
namespace {

using namespace vk;

// Checks that texture contents survive the trip to the GPU and back, and that uploads, refusals
// and failures keep their bookkeeping right. Test data starts as typed values, is turned into
// bytes, goes up through newGpuTexture or uploadTexturePixels, and is compared with what
// readTexture returns. Other tests put counting or failing functions into the table from vkf();
// these reach the real entry points through saved global pointers and share the counters gCopies,
// gCalls and gLive. Those pointers must be saved before a slot is swapped, and the counters reset
// before each measured stretch.
template <class T>
std::vector<std::uint8_t> elementBytes(std::initializer_list<T> values) {
  std::vector<std::uint8_t> out(values.size() * sizeof(T));
  std::memcpy(out.data(), std::data(values), out.size());
  return out;
}

// Copies the bits instead of converting the number, so floatOf(1) is the smallest subnormal and
// not 1.0.
float floatOf(std::uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// For each format, element values worth seeing come back: zero, the largest, a middle one,
// negative zero, subnormals, half-float patterns, packed 10-10-10-2 words.
struct FormatCase {
  TextureFormat format;
  // The size of one stored value, not of a texel: tfRGBA8 cycles single bytes, while tfRGB10A2
  // needs whole 4-byte words because its channels share one.
  std::size_t elementSize;
  std::vector<std::uint8_t> elements;
};

// Both depth formats list plain floats, tfDepth24Stencil8 included, because its texels also travel
// as 32-bit floats.
std::vector<FormatCase> formatCases() {
  return {
      {tfR8, 1, elementBytes<std::uint8_t>({0, 255, 128, 1, 254})},
      {tfRGBA8, 1, elementBytes<std::uint8_t>({0, 255, 128, 7, 200, 64})},
      // r | g << 10 | b << 20 | a << 30, as OpenGL's 2_10_10_10_REV packs it
      {tfRGB10A2, 4,
       elementBytes<std::uint32_t>({0u, 0xFFFFFFFFu, 1023u | (512u << 20) | (3u << 30),
                                    (1u << 10) | (1u << 30), 0x2AAAAAAAu})},
      {tfRGBA16, 2, elementBytes<std::uint16_t>({0, 65535, 32768, 1, 4660})},
      {tfR32F, 4,
       elementBytes<float>({0.0f, -0.0f, floatOf(1), floatOf(0x007FFFFF), 3.4028235e38f, 0.5f})},
      {tfRG32F, 4, elementBytes<float>({-0.0f, floatOf(0x80000001), 1.0f, -2.5f, 0.0f})},
      {tfRGBA16F, 2,
       elementBytes<std::uint16_t>({0x0000, 0x8000, 0x0001, 0x03FF, 0x7BFF, 0x3C00, 0xC000})},
      {tfRGBA32F, 4, elementBytes<float>({0.0f, -0.0f, floatOf(2), 1e30f, -1e-30f})},
      {tfRGBA32UI, 4, elementBytes<std::uint32_t>({0u, 0xFFFFFFFFu, 0x80000000u, 12345u})},
      {tfDepth32F, 4, elementBytes<float>({0.0f, 1.0f, 0.5f, floatOf(1), 0.25f})},
      {tfDepth24Stencil8, 4, elementBytes<float>({1.0f, 0.0f, 0.75f, floatOf(3)})},
  };
}

// count bytes made by cycling through the case's elements, starting at element start.
std::vector<std::uint8_t> texels(const FormatCase& c, std::size_t count, std::size_t start) {
  std::size_t n = c.elements.size() / c.elementSize;
  std::vector<std::uint8_t> out(count);
  // count must be a multiple of the element size, since each step writes a whole element. With the
  // six tfRGBA8 values and start 3, the bytes run 7, 200, 64, 0, 255, 128, 7 and so on.
  for (std::size_t at = 0; at < count; at += c.elementSize) {
    std::size_t e = (at / c.elementSize + start) % n;
    std::memcpy(out.data() + at, c.elements.data() + e * c.elementSize, c.elementSize);
  }
  return out;
}

// Returns a view, not a copy, so the vector has to outlive every use of the span.
std::span<const std::byte> asBytes(const std::vector<std::uint8_t>& v) {
  return std::as_bytes(std::span<const std::uint8_t>(v));
}

// Each format is written twice, first whole and then in part, so the second read also shows that
// texels outside the rectangle keep their old bits.
TEST_F(VulkanTest, VulkanTextureFormatsComeBackBitForBit) {
  constexpr std::int64_t w = 5, h = 3;
  for (const FormatCase& c : formatCases()) {
    SCOPED_TRACE(textureFormatName(c.format));
    const auto bpp = static_cast<std::size_t>(bytesPerPixel(c.format));
    std::vector<std::uint8_t> whole = texels(c, w * h * bpp, 0);
    GpuTexture texture = newGpuTexture(w, h, c.format, asBytes(whole), false, true);
    auto& t = static_cast<VulkanTexture&>(*texture);
    EXPECT_EQ(t.format, c.format);
    EXPECT_EQ(readTexture(t), whole);
    // A 2 x 2 rectangle at (2, 1) from rows of 4 pixels.
    std::vector<std::uint8_t> source = texels(c, 4 * 2 * bpp, 3);
    uploadTexturePixels(t, 0, 2, 1, 2, 2, reinterpret_cast<const std::byte*>(source.data()), 4);
    std::vector<std::uint8_t> expected = whole;
    // Only the first 2 of each 4 source pixels count. Row 0 lands at texel 1 * 5 + 2 = 7 and row 1
    // at texel 12, taken from source texels 0 and 4.
    for (int row = 0; row < 2; ++row)
      std::memcpy(&expected[((1 + row) * w + 2) * bpp], &source[row * 4 * bpp], 2 * bpp);
    EXPECT_EQ(readTexture(t), expected);
    freeGpuTexture(texture);
    // The test still holds its reference here, so being alive has to follow the explicit free and
    // not the reference count.
    EXPECT_FALSE(gpuTextureAlive(texture));
  }
}

// With no pixels given, a new texture must not show whatever its memory held before: colours start
// at zero and depth at 1.0.
TEST_F(VulkanTest, VulkanTextureClearsGiveZeroAndFarDepth) {
  for (const FormatCase& c : formatCases()) {
    SCOPED_TRACE(textureFormatName(c.format));
    GpuTexture texture = newGpuTexture(3, 2, c.format, {}, false, true);
    auto& t = static_cast<VulkanTexture&>(*texture);
    std::vector<std::uint8_t> expected(3 * 2 * static_cast<std::size_t>(bytesPerPixel(c.format)));
    if (isDepthFormat(t))
      expected = texels({c.format, 4, elementBytes<float>({1.0f})}, expected.size(), 0);
    // Pins the formats from tfDepth32F upwards to VK_FORMAT_D32_SFLOAT, which relies on the depth
    // formats coming last in the enum.
    EXPECT_EQ(vulkanFormatOf(t), c.format >= tfDepth32F ? VK_FORMAT_D32_SFLOAT : vulkanFormatOf(t));
    EXPECT_EQ(readTexture(t), expected);
    freeGpuTexture(texture);
  }
}

// The cases sit on the edges between the staging sources. 512 x 512 x 4 is exactly 1 << 20 bytes
// and still goes through the ring. 600 x 600 x 4 is 1,440,000 bytes and gets a pooled buffer of 2
// << 20. 2048 x 1024 x 4 is exactly 8 << 20 and gets a buffer of its own.
TEST_F(VulkanTest, VulkanTextureStagingBySize) {
  struct Case {
    std::int64_t width, height;
    StagingSource source;
    std::int64_t bufferSize;
  };
  for (const Case& c : {Case{100, 100, ssRing, 1 << 20}, Case{512, 512, ssRing, 1 << 20},
                        Case{600, 600, ssPool, 2 << 20}, Case{2048, 1024, ssOwn, 8 << 20}}) {
    SCOPED_TRACE(c.width);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(c.width * c.height * 4), 0x5A);
    GpuTexture texture = newGpuTexture(c.width, c.height, tfRGBA8, asBytes(pixels), false, true);
    // The counters describe the latest upload, so they are read before anything else can stage
    // data.
    StagingCounters s = stagingCounters();
    EXPECT_EQ(s.lastSource, c.source);
    EXPECT_EQ(s.lastBytes, c.width * c.height * 4);
    EXPECT_EQ(s.lastBufferSize, c.bufferSize);
    if (c.source == ssRing) {
      // Vulkan wants the buffer offset of a colour copy to be a multiple of the texel size, and 16
      // covers the largest texel used here, four 32-bit channels.
      EXPECT_EQ(s.lastOffset % 16, 0u);
    }
    if (c.source == ssOwn) {
      EXPECT_EQ(s.ownBuffersLive, 1);
      // The copy reads the own buffer when the GPU runs it, so the buffer has to stay until the
      // commands are submitted and may go only then.
      submitCommands(true);
      EXPECT_EQ(stagingCounters().ownBuffersLive, 0) << "the own buffer outlived its submission";
    }
    freeGpuTexture(texture);
  }
}

TEST_F(VulkanTest, VulkanTextureRowLengthIsToldToVulkan) {
  VulkanTextureRef t = newVulkanTexture(100, 4, tfR8, nullptr, false, true);
  std::vector<std::uint8_t> rows(300 * 4, 9);
  uploadTexturePixels(*t, 0, 0, 0, 100, 4, reinterpret_cast<const std::byte*>(rows.data()), 300);
  // The last row is staged without its padding: three full rows of 300 bytes and one of 100 make
  // 1000 bytes, not 1200. A caller's data may end right after the last pixel.
  EXPECT_EQ(stagingCounters().lastBytes, 300 * 3 + 100);
  EXPECT_EQ(stagingCounters().lastRowLength, 300);
  EXPECT_EQ(readTexture(*t), std::vector<std::uint8_t>(400, 9));
  freeTextureObjects(*t);
}

std::int64_t gCopies = 0;
PFN_vkCmdCopyBufferToImage gRealCopy = nullptr;
// Counts calls, not regions, and passes each one on, so valid uploads still reach the image.
VKAPI_ATTR void VKAPI_CALL countCopy(VkCommandBuffer commands, VkBuffer buffer, VkImage image,
                                     VkImageLayout layout, std::uint32_t count,
                                     const VkBufferImageCopy* regions) {
  ++gCopies;
  gRealCopy(commands, buffer, image, layout, count, regions);
}

TEST_F(VulkanTest, VulkanTextureRectanglesOutsideWriteNothing) {
  gRealCopy = vkf().vkCmdCopyBufferToImage;
  SlotSwap copy(vkf().vkCmdCopyBufferToImage, &countCopy);
  VulkanTextureRef t = newVulkanTexture(8, 8, tfRGBA8, nullptr, false, true);
  std::vector<std::uint8_t> pixels(8 * 8 * 4, 77);
  auto* p = reinterpret_cast<const std::byte*>(pixels.data());
  gCopies = 0;
  struct Case {
    std::int64_t x, y, w, h;
    int layer;
  };
  // In turn: 6 + 4 passes the right edge at 8, 7 + 2 passes the bottom, x is negative, 9 is wider
  // than the texture, and layer 1 does not exist in a texture of one layer. In the last case x + w
  // would overflow a signed 64-bit integer, so the range check has to avoid that sum.
  for (const Case& c : {Case{6, 0, 4, 1, 0}, Case{0, 7, 1, 2, 0}, Case{-1, 0, 2, 2, 0},
                        Case{0, 0, 9, 1, 0}, Case{0, 0, 1, 1, 1}, Case{INT64_MAX - 1, 0, 4, 1, 0}})
    uploadTexturePixels(*t, c.layer, c.x, c.y, c.w, c.h, p, 0);
  EXPECT_EQ(gCopies, 0);
  EXPECT_EQ(readTexture(*t), std::vector<std::uint8_t>(8 * 8 * 4, 0));
  // The corner pixel at (7, 7) is the last valid one. Its single copy shows that the counter works
  // and that the check is not one pixel too strict.
  uploadTexturePixels(*t, 0, 7, 7, 1, 1, p, 0);
  EXPECT_EQ(gCopies, 1);
  freeTextureObjects(*t);
}

// Both refusals must come as a GpuMemoryError that names the size and the format.
TEST_F(VulkanTest, VulkanTextureBeyondTheLimitsIsRefused) {
  // The device's limits, not the surface's, which vulkaninfo may print first.
  const std::string limits = "sed -n '/VkPhysicalDeviceLimits/,$p' | grep -m1 -E ";
  std::uint64_t side = vulkaninfoNumber(limits + "'^\\s*maxImageDimension2D\\s*='");
  std::uint64_t layers = vulkaninfoNumber(limits + "'^\\s*maxImageArrayLayers\\s*='");
  // The printed limits must match the ones the context holds; otherwise side + 1 would not be just
  // past the limit.
  ASSERT_EQ(side, context().properties.limits.maxImageDimension2D);
  ASSERT_EQ(layers, context().properties.limits.maxImageArrayLayers);
  auto wide = static_cast<std::int64_t>(side + 1);
  try {
    newGpuTexture(wide, 1, tfRGBA8, {}, false, true);
    ADD_FAILURE() << "no error";
  } catch (const GpuMemoryError& e) {
    EXPECT_EQ(std::string(e.what()), "The GPU is out of memory, for a texture of " +
                                         std::to_string(wide) + " x 1 (tfRGBA8)");
  }
  // Filled in by hand and passed to make directly, because newGpuTexture takes no layer count.
  VulkanTexture deep;
  deep.width = deep.height = 2;
  deep.layers = static_cast<std::int64_t>(layers + 1);
  deep.format = tfR8;
  try {
    make(deep, false);
    ADD_FAILURE() << "no error";
  } catch (const GpuMemoryError& e) {
    EXPECT_EQ(std::string(e.what()), "The GPU is out of memory, for a texture of 2 x 2 x " +
                                         std::to_string(layers + 1) + " layers (tfR8)");
  }
  // The refused object must not be left holding an image handle.
  EXPECT_FALSE(deep.image);
}

// Entry points that fail at a chosen step; the live images, buffers and views are counted.
std::int64_t gLive = 0;
int gFailAt = 0;  // the call of the failing slot that fails, counted from 1
// One counter serves every failing function, which works because each case puts just one of them
// into the table.
int gCalls = 0;
PFN_vkCreateImage gRealCreateImage = nullptr;
PFN_vkDestroyImage gRealImageDestroy = nullptr;
PFN_vkCreateBuffer gRealCreateBuffer = nullptr;
PFN_vkDestroyBuffer gRealDestroyBuffer = nullptr;
PFN_vkCreateImageView gRealCreateView = nullptr;
PFN_vkDestroyImageView gRealDestroyView = nullptr;
PFN_vkBindImageMemory gRealBindImage = nullptr;
PFN_vkBindBufferMemory gRealBindBuffer = nullptr;
// Adds one before comparing, so gFailAt 1 fails the first call, and gFailAt 2 lets one call
// through and fails the next.
bool failsNow() { return ++gCalls == gFailAt; }

// Only a successful creation counts, because a failed one leaves no handle to destroy.
VKAPI_ATTR VkResult VKAPI_CALL createImage(VkDevice d, const VkImageCreateInfo* i,
                                           const VkAllocationCallbacks* a, VkImage* out) {
  VkResult r = gRealCreateImage(d, i, a, out);
  if (r == VK_SUCCESS) ++gLive;
  return r;
}
// Fails before the real call, so no image exists and gLive stays as it was.
VKAPI_ATTR VkResult VKAPI_CALL failingCreateImage(VkDevice d, const VkImageCreateInfo* i,
                                                  const VkAllocationCallbacks* a, VkImage* out) {
  if (failsNow()) return VK_ERROR_OUT_OF_DEVICE_MEMORY;
  return createImage(d, i, a, out);
}
// gLive returns to zero only when there is one destroy call for each successful creation; a handle
// destroyed twice would push it below zero.
VKAPI_ATTR void VKAPI_CALL destroyImage(VkDevice d, VkImage i, const VkAllocationCallbacks* a) {
  --gLive;
  gRealImageDestroy(d, i, a);
}
// Adds to the same gLive as images and views, so one total of zero covers all three kinds of
// handle.
VKAPI_ATTR VkResult VKAPI_CALL createBuffer(VkDevice d, const VkBufferCreateInfo* i,
                                            const VkAllocationCallbacks* a, VkBuffer* out) {
  VkResult r = gRealCreateBuffer(d, i, a, out);
  if (r == VK_SUCCESS) ++gLive;
  return r;
}
VKAPI_ATTR VkResult VKAPI_CALL failingCreateBuffer(VkDevice d, const VkBufferCreateInfo* i,
                                                   const VkAllocationCallbacks* a, VkBuffer* out) {
  if (failsNow()) return VK_ERROR_OUT_OF_HOST_MEMORY;
  return createBuffer(d, i, a, out);
}
VKAPI_ATTR void VKAPI_CALL destroyBuffer(VkDevice d, VkBuffer b, const VkAllocationCallbacks* a) {
  --gLive;
  gRealDestroyBuffer(d, b, a);
}
VKAPI_ATTR VkResult VKAPI_CALL createView(VkDevice d, const VkImageViewCreateInfo* i,
                                          const VkAllocationCallbacks* a, VkImageView* out) {
  VkResult r = gRealCreateView(d, i, a, out);
  if (r == VK_SUCCESS) ++gLive;
  return r;
}
// When a view fails, its image already exists and has memory bound, so the caller has both to give
// back.
VKAPI_ATTR VkResult VKAPI_CALL failingCreateView(VkDevice d, const VkImageViewCreateInfo* i,
                                                 const VkAllocationCallbacks* a, VkImageView* out) {
  if (failsNow()) return VK_ERROR_OUT_OF_HOST_MEMORY;
  return createView(d, i, a, out);
}
VKAPI_ATTR void VKAPI_CALL destroyView(VkDevice d, VkImageView v, const VkAllocationCallbacks* a) {
  --gLive;
  gRealDestroyView(d, v, a);
}
// Fails after the image was created, so this case leaves a live image without bound memory for the
// caller to clean up.
VKAPI_ATTR VkResult VKAPI_CALL failingBindImage(VkDevice d, VkImage i, VkDeviceMemory m,
                                                VkDeviceSize o) {
  if (failsNow()) return VK_ERROR_OUT_OF_DEVICE_MEMORY;
  return gRealBindImage(d, i, m, o);
}
// The same for buffers: the buffer handle exists by now and has to be destroyed by whoever made
// it.
VKAPI_ATTR VkResult VKAPI_CALL failingBindBuffer(VkDevice d, VkBuffer b, VkDeviceMemory m,
                                                 VkDeviceSize o) {
  if (failsNow()) return VK_ERROR_OUT_OF_DEVICE_MEMORY;
  return gRealBindBuffer(d, b, m, o);
}

// Each case breaks one step of making a texture or a multisampled framebuffer, then checks the
// error text and that the handle count and the memory in use are back where they started.
TEST_F(VulkanTest, VulkanTextureFailuresGiveEverythingBack) {
  VulkanFunctions& f = vkf();
  gRealCreateImage = f.vkCreateImage;
  gRealImageDestroy = f.vkDestroyImage;
  gRealCreateBuffer = f.vkCreateBuffer;
  gRealDestroyBuffer = f.vkDestroyBuffer;
  gRealCreateView = f.vkCreateImageView;
  gRealDestroyView = f.vkDestroyImageView;
  gRealBindImage = f.vkBindImageMemory;
  gRealBindBuffer = f.vkBindBufferMemory;
  // These stay swapped for the whole test, because handles may be destroyed after the inner block,
  // during the submissions and the pool drop.
  SlotSwap destroyImages(f.vkDestroyImage, &destroyImage);
  SlotSwap destroyBuffers(f.vkDestroyBuffer, &destroyBuffer);
  SlotSwap destroyViews(f.vkDestroyImageView, &destroyView);
  // A 1024 x 1024 upload is staged in a pooled buffer of its own, made for the texture.
  std::vector<std::uint8_t> pixels(1024 * 1024 * 4, 3);
  struct Case {
    const char* what;
    int failAt;
    bool multisampled;
    // The number at the end of a message is the VkResult: -1 for VK_ERROR_OUT_OF_HOST_MEMORY and
    // -2 for VK_ERROR_OUT_OF_DEVICE_MEMORY.
    const char* message;
  };
  // The last case fails on the second image of a multisampled framebuffer, when the first is
  // already live and has to be undone too.
  const Case cases[] = {
      {"image", 1, false, "No texture of 1024 x 1024 could be made"},
      {"bind image", 1, false, "Vulkan could not give a texture its memory (-2)"},
      {"view", 1, false, "Vulkan could not make a view of a texture (-1)"},
      {"buffer", 1, false, "Vulkan could not make a buffer (-1)"},
      {"bind buffer", 1, false, "Vulkan could not give a buffer its memory (-2)"},
      {"image", 2, true, "No texture of 1024 x 1024 could be made"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.failAt));
    // Emptying the queue and the pool first does two things: no older buffer is destroyed while
    // gLive is counting, and the upload has to create a buffer, so the "buffer" and "bind buffer"
    // failures are reached.
    submitCommands(true);
    dropPooledStaging();
    gLive = 0;
    gCalls = 0;
    gFailAt = c.failAt;
    std::uint64_t used = bytesInUse();
    {
      std::string what = c.what;
      // The slots that do not fail still get the counting versions; with the plain ones, a
      // destroyed handle would be subtracted without ever having been added.
      SlotSwap images(f.vkCreateImage, what == "image" ? &failingCreateImage : &createImage);
      SlotSwap buffers(f.vkCreateBuffer, what == "buffer" ? &failingCreateBuffer : &createBuffer);
      SlotSwap views(f.vkCreateImageView, what == "view" ? &failingCreateView : &createView);
      SlotSwap bindImage(f.vkBindImageMemory,
                         what == "bind image" ? &failingBindImage : gRealBindImage);
      SlotSwap bindBuffer(f.vkBindBufferMemory,
                          what == "bind buffer" ? &failingBindBuffer : gRealBindBuffer);
      try {
        if (c.multisampled)
          newGpuFramebuffer(1024, 1024, true, 4, tfRGBA8, false);
        else
          newGpuTexture(1024, 1024, tfRGBA8, asBytes(pixels), false, true);
        ADD_FAILURE() << "no error";
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), c.message);
      }
    }
    // Buffers used by recorded commands are held until submission and pooled ones until the pool
    // is dropped, so a count taken earlier would include them.
    submitCommands(true);
    submitCommands(true);
    dropPooledStaging();
    EXPECT_EQ(gLive, 0) << "handles left behind";
    EXPECT_EQ(bytesInUse(), used) << "memory left behind";
  }
}

// An upload made while a render pass is open must take effect after what the pass has already
// done, here its clear.
TEST_F(VulkanTest, VulkanTextureUploadIntoTheOpenPassKeepsItsPlace) {
  GpuFramebuffer target = newGpuFramebuffer(16, 16, false, 0, tfRGBA8, false);
  auto& f = static_cast<VulkanFramebuffer&>(*target);
  targetStack().push_back(
      {std::static_pointer_cast<VulkanFramebuffer>(target), clearOp(0, 0, 0, 1, false)});
  ASSERT_TRUE(beginRenderPass());
  std::vector<std::uint8_t> pixels(16 * 16 * 4, 200);
  auto& colour = static_cast<VulkanTexture&>(*f.colorTexture);
  uploadTexturePixels(colour, 0, 0, 0, 16, 16, reinterpret_cast<const std::byte*>(pixels.data()),
                      0);
  // The copy belongs with the draw commands. Recorded ahead of them, it would be wiped by the
  // clear.
  EXPECT_TRUE(stagingCounters().lastInDrawCommands);
  // Vulkan forbids copying a buffer to an image inside a render pass, so the upload has to end the
  // open one.
  EXPECT_FALSE(submissions().renderPassOpen);
  targetStack().clear();
  // The clear ran first, the upload after it.
  EXPECT_EQ(readTexture(colour), pixels);
  freeGpuFramebuffer(target);
}

}  // namespace
}  // namespace torlen::test
