// Oracles: lavapipe's render passes and clears, read back through buffer copies, with the
// validation layer.

#include "vulkan_fixture.h"

namespace torlen::test {
namespace {

using namespace vk;

// Exercises render targets end to end: they are created, pushed on targetStack(), cleared or drawn
// through render passes, and read back with readTexture. Most tests follow one path: make a
// framebuffer, push it with a clear, run finishTarget or beginRenderPass, empty the stack, then
// compare bytes. The framebuffer counter works by replacing vkCreateFramebuffer in the table vkf()
// returns, and it shares its state through globals that the test resets before use. The stack is
// shared too, so a test that pushes a target empties it before freeing that target.
VulkanFramebufferRef asVulkan(const GpuFramebuffer& f) {
  return std::static_pointer_cast<VulkanFramebuffer>(f);
}

// The shape text leaves the size out: 800 x 600 and 1920 x 1080 both give "37,D". Asking for depth
// as a texture turns the "D" into "d".
TEST_F(VulkanTest, VulkanTargetShapesAndSharedPasses) {
  struct Case {
    std::int64_t width, height;
    bool depth;
    std::int64_t samples;
    bool depthAsTexture;
    const char* shape;
    // The count the target ends up with, which may be lower than the one asked for: 8 samples give
    // 4 here, and 0 stays 0.
    int msSamples;
  };
  const Case cases[] = {{800, 600, true, 0, false, "37,D", 0},
                        {1920, 1080, true, 0, false, "37,D", 0},
                        {64, 64, true, 0, true, "37,d", 0},
                        {64, 64, true, 8, false, "m4:37d", 4},
                        {64, 64, false, 0, false, "37,", 0}};
  std::vector<GpuFramebuffer> made;
  for (const Case& c : cases) {
    made.push_back(
        newGpuFramebuffer(c.width, c.height, c.depth, c.samples, tfRGBA8, c.depthAsTexture));
    VulkanFramebuffer& f = *asVulkan(made.back());
    EXPECT_EQ(shapeText(f), c.shape);
    EXPECT_EQ(f.passLayoutId, passLayoutId(c.shape));
    EXPECT_EQ(f.msSamples, c.msSamples);
    // A multisampled target has no colour texture, so framebufferTexture must return null for it
    // as well.
    EXPECT_EQ(f.colorTexture == nullptr, c.msSamples > 1);
    EXPECT_EQ(framebufferTexture(made.back()), f.colorTexture);
    EXPECT_EQ(framebufferDepthTexture(made.back()) != nullptr, c.depthAsTexture);
    if (c.depthAsTexture) {
      EXPECT_EQ(f.depthAttachment->restingLayout, rlShaderRead);
    }
  }
  // The two sizes of one shape: one render pass per clear choice.
  VulkanFramebuffer& small = *asVulkan(made[0]);
  VulkanFramebuffer& large = *asVulkan(made[1]);
  EXPECT_EQ(small.passLayoutId, large.passLayoutId);
  // The two bits of choice run through the four flag pairs: 2 sets the first flag and 1 the
  // second, so choice 2 asks for (true, false).
  for (int choice = 0; choice < 4; ++choice) {
    std::int64_t before = renderPassesMade();
    VkRenderPass a = renderPassFor(small, choice & 2, choice & 1);
    VkRenderPass b = renderPassFor(large, choice & 2, choice & 1);
    EXPECT_EQ(a, b);
    // At most one, not exactly one: the first call may find a pass that already exists, while the
    // second must reuse what the first got.
    EXPECT_LE(renderPassesMade() - before, 1);
  }
  for (const GpuFramebuffer& f : made) freeGpuFramebuffer(f);
}

// Nothing is drawn between the push and finishTarget, so the colours read back can come only from
// the clear that was still waiting.
TEST_F(VulkanTest, VulkanTargetPendingClearIsCarriedOut) {
  GpuFramebuffer target = newGpuFramebuffer(6, 4, true, 0, tfRGBA8, true);
  VulkanFramebuffer& f = *asVulkan(target);
  // Dividing by 255 makes each channel land on a whole byte: 51 / 255.0 is 0.2, which an 8-bit
  // channel stores as 51 again.
  targetStack().push_back(
      {asVulkan(target), clearOp(51 / 255.0, 102 / 255.0, 153 / 255.0, 1, true)});
  finishTarget();
  targetStack().clear();
  std::vector<std::uint8_t> expected;
  for (int i = 0; i < 6 * 4; ++i) expected.insert(expected.end(), {51, 102, 153, 255});
  EXPECT_EQ(readTexture(static_cast<VulkanTexture&>(*f.colorTexture)), expected);
  std::vector<std::uint8_t> depth = readTexture(*f.depthAttachment);
  // The depth is compared as raw bytes with 24 floats of 1.0, the far end of the depth range.
  std::vector<float> far(6 * 4, 1.0f);
  EXPECT_EQ(std::memcmp(depth.data(), far.data(), depth.size()), 0);
  freeGpuFramebuffer(target);
}

TEST_F(VulkanTest, VulkanTargetUnsignedColourClearsToZero) {
  GpuFramebuffer target = newGpuFramebuffer(4, 4, false, 0, tfRGBA32UI, false);
  auto& colour = static_cast<VulkanTexture&>(*asVulkan(target)->colorTexture);
  // Filling the texture with 0xFF first proves that the zeros come from the clear and not from the
  // texture's creation. Each texel takes 16 bytes, four 32-bit channels.
  std::vector<std::uint8_t> ones(4 * 4 * 16, 0xFF);
  uploadTexturePixels(colour, 0, 0, 0, 4, 4, reinterpret_cast<const std::byte*>(ones.data()), 0);
  // The clear asks for ones, yet an unsigned integer target must come back as zeros.
  targetStack().push_back({asVulkan(target), clearOp(1, 1, 1, 1, false)});
  finishTarget();
  targetStack().clear();
  EXPECT_EQ(readTexture(colour), std::vector<std::uint8_t>(4 * 4 * 16, 0));
  freeGpuFramebuffer(target);
}

std::int64_t gFramebuffersMade = 0;
VkResult gFramebufferResult = VK_SUCCESS;
PFN_vkCreateFramebuffer gRealCreateFramebuffer = nullptr;
// A forced failure returns before the count goes up, so gFramebuffersMade holds only the calls
// passed on to the real function.
VKAPI_ATTR VkResult VKAPI_CALL countFramebuffer(VkDevice d, const VkFramebufferCreateInfo* i,
                                                const VkAllocationCallbacks* a,
                                                VkFramebuffer* out) {
  if (gFramebufferResult != VK_SUCCESS) return gFramebufferResult;
  ++gFramebuffersMade;
  return gRealCreateFramebuffer(d, i, a, out);
}

TEST_F(VulkanTest, VulkanTargetNewLayerNewFramebuffer) {
  // The real pointer has to be saved before the swap, or countFramebuffer would end up calling
  // itself.
  gRealCreateFramebuffer = vkf().vkCreateFramebuffer;
  SlotSwap create(vkf().vkCreateFramebuffer, &countFramebuffer);
  gFramebuffersMade = 0;
  gFramebufferResult = VK_SUCCESS;
  auto layers = std::make_shared<VulkanTexture>();
  layers->width = layers->height = 8;
  layers->layers = 3;
  layers->format = tfRGBA8;
  make(*layers, false);
  auto f = std::make_shared<VulkanFramebuffer>();
  f->width = f->height = 8;
  f->colourAttachments.push_back({layers, 0});
  updatePassLayoutId(*f);
  targetStack().push_back({f, ClearOp{}});
  // Layer 0 makes a framebuffer, the second 0 reuses it, 1 makes another, and going back to 0
  // makes a third: a framebuffer is not kept for a layer that has been left.
  for (int layer : {0, 0, 1, 0}) {
    f->colourAttachments[0].layer = layer;
    ASSERT_TRUE(beginRenderPass());
    endRenderPass();
  }
  EXPECT_EQ(gFramebuffersMade, 3);
  // A framebuffer that cannot be made draws nothing and says so once.
  gFramebufferResult = VK_ERROR_OUT_OF_HOST_MEMORY;
  // Layer 2 has not been used yet, so a framebuffer must be made and the forced error is reached.
  // The -1 in the message is the value of VK_ERROR_OUT_OF_HOST_MEMORY.
  f->colourAttachments[0].layer = 2;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(beginRenderPass());
  EXPECT_FALSE(beginRenderPass());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Vulkan: no framebuffer for a target (-1)\n");
  targetStack().clear();
  freeFramebufferObjects(*f);
  freeTextureObjects(*layers);
}

TEST_F(VulkanTest, VulkanTargetWindowResize) {
  auto surface = std::make_shared<WindowSurfaceObject>();
  resizeWindowTarget(surface, 800, 600);
  // This extra reference keeps the old target alive after it is replaced, so that its released
  // image can be checked below.
  VulkanFramebufferRef first = surface->target;
  ASSERT_TRUE(first);
  resizeWindowTarget(surface, 800, 600);
  EXPECT_EQ(surface->target, first);
  // A window of 0 x 0 still gets a target of 1 x 1, since Vulkan allows no image with a zero side.
  resizeWindowTarget(surface, 0, 0);
  EXPECT_EQ(surface->target->width, 1);
  EXPECT_EQ(surface->target->height, 1);
  EXPECT_FALSE(first->colorTexture && static_cast<VulkanTexture&>(*first->colorTexture).image);
  freeFramebufferObjects(*surface->target);
}

}  // namespace
}  // namespace torlen::test
