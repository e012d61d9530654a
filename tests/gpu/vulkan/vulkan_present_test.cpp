// Oracles: the platform's real X11 windows on a private Xvfb, lavapipe's swapchains, ImageMagick's
// `import -window` screenshots; the surface capabilities as the driver reports them.

#include "platform/x11/x11.h"
#include "platform/x11/x11_steps.h"
#include "support/test_support.h"
#include "support/x_server.h"
#include "vulkan_fixture.h"

namespace torlen::test {
namespace {

using namespace vk;

// This initialiser runs before main, so GoogleTest has the X server up before the first test and
// takes it down after the last. GoogleTest owns the environment object; nothing here may delete
// it.
const auto* kXServer = testing::AddGlobalTestEnvironment(new XServerEnvironment);

// Windows made through open() are recorded in windows_ and destroyed by TearDown. A test that
// destroys a window itself has to clear the list, or TearDown would destroy that window a second
// time.
class VulkanPresent : public VulkanTest {
 protected:
  // The hooks go in before a test opens its first window, because a window gets its Vulkan surface
  // while it is being created.
  void SetUp() override {
    VulkanTest::SetUp();
    installVulkanWindowSurfaces();
  }
  void TearDown() override {
    // Windows go first, while the surface hooks and the base fixture's Vulkan state are still
    // there to release what they hold.
    for (X11WindowRef& w : windows_) destroyNativeWindow(*w);
    windowSurfaceHooks() = WindowSurfaceHooks{};
    VulkanTest::TearDown();
  }
  X11WindowRef open(int width, int height) {
    // When creation throws, push_back is never reached and the list stays as it was; the refusal
    // test relies on that.
    windows_.push_back(createNativeWindow("Vulkan", width, height, false));
    return windows_.back();
  }
  std::vector<X11WindowRef> windows_;
};

// Bottom-up rows of a pattern no two rows or columns share.
std::vector<std::uint8_t> gradient(std::int64_t width, std::int64_t height) {
  std::vector<std::uint8_t> p(static_cast<std::size_t>(width * height * 4));
  for (std::int64_t y = 0; y < height; ++y)
    for (std::int64_t x = 0; x < width; ++x) {
      std::uint8_t* at = &p[static_cast<std::size_t>((y * width + x) * 4)];
      at[0] = static_cast<std::uint8_t>(x);
      at[1] = static_cast<std::uint8_t>(y);
      // Red and green repeat every 256 pixels, so blue carries the higher bits. Pixel (1023, 767)
      // gets 3 * 16 + 2 * 64 + 8 = 184. Up to 1024 x 1024 the sum stays at or below 248 and fits
      // the byte.
      at[2] = static_cast<std::uint8_t>((x >> 8) * 16 + (y >> 8) * 64 + 8);
      at[3] = 255;
    }
  return p;
}

std::vector<std::uint8_t> screenshot(unsigned long window) {
  // The rgb: format is bare bytes without a header, three to a pixel, top row first, which is the
  // layout upright() builds.
  CommandResult r = runCommand("import -window " + std::to_string(window) + " -depth 8 rgb:-");
  return std::vector<std::uint8_t>(r.output.begin(), r.output.end());
}

// The target's rows turned over, as RGB: what the window should show.
std::vector<std::uint8_t> upright(const std::vector<std::uint8_t>& rgba, std::int64_t width,
                                  std::int64_t height) {
  std::vector<std::uint8_t> rgb;
  // Starts with the last stored row: for 800 x 600 the first pixel comes from byte 599 * 800 * 4 =
  // 1916800. Alpha is dropped, as the screenshot has none.
  for (std::int64_t y = height - 1; y >= 0; --y)
    for (std::int64_t x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c)
        rgb.push_back(rgba[static_cast<std::size_t>((y * width + x) * 4 + c)]);
  return rgb;
}

// Fills the window target with the gradient, presents and waits until the server shows it.
void showGradient(X11Window& w) {
  // The size is taken from the target on each call, so the same helper serves before and after a
  // resize.
  VulkanFramebuffer& target = *w.surface->target;
  std::vector<std::uint8_t> pixels = gradient(target.width, target.height);
  uploadTexturePixels(static_cast<VulkanTexture&>(*target.colorTexture), 0, 0, 0, target.width,
                      target.height, reinterpret_cast<const std::byte*>(pixels.data()), 0);
  swapNativeWindow(w);
  submitCommands(true);
  std::vector<std::uint8_t> wanted = upright(pixels, target.width, target.height);
  std::vector<std::uint8_t> shown;
  // The X server shows a picture some time after the present, hence the polling. The whole vectors
  // are compared, so a window of the wrong size fails as well as a wrong pixel.
  EXPECT_TRUE(waitUntil([&] {
    shown = screenshot(w.native);
    return shown == wanted;
  })) << "the window shows "
      << shown.size() << " bytes, not the upright target";
}

TEST_F(VulkanPresent, TargetShowsUprightAlsoAfterAResize) {
  X11WindowRef w = open(800, 600);
  ASSERT_TRUE(w->surface);
  EXPECT_EQ(w->surface->target->width, w->width);
  showGradient(*w);
  EXPECT_EQ(w->surface->extentWidth, w->width);
  // The resize comes from another X client, as a window manager's would. The window learns of it
  // only by handling its events, so the wait below pumps them until the target has followed.
  runOrFail("xdotool windowsize " + std::to_string(w->native) + " 1024 768");
  ASSERT_TRUE(waitUntil([&] {
    pumpNativeWindow(*w);
    return w->surface->target->width == 1024 && w->surface->target->height == 768;
  }));
  // The extents are checked after a present, since it is the swapchain, not just the target, that
  // must have taken the new size.
  showGradient(*w);
  EXPECT_EQ(w->surface->extentWidth, 1024);
  EXPECT_EQ(w->surface->extentHeight, 768);
}

TEST_F(VulkanPresent, PresentModesAndImageCounts) {
  struct Case {
    const char* unpaced;
    bool paced;  // by the setting alone
  };
  // A window is paced only where the display has a refresh to wait for; Xvfb's screen has none.
  const bool refreshes = displayRefreshes();
  // Just "1" turns pacing off; "10" counts as paced, which catches a test of the first character
  // alone.
  for (const Case& c : {Case{"1", false}, Case{"10", true}, Case{nullptr, true}}) {
    ScopedEnv env("TORLEN_UNPACED", envValue(c.unpaced));
    X11WindowRef w = open(320, 240);
    // Presented once before looking, so that the swapchain, its mode and its images exist.
    swapNativeWindow(*w);
    WindowSurfaceObject& s = *w->surface;
    EXPECT_EQ(s.presentMode,
              c.paced && refreshes ? VK_PRESENT_MODE_FIFO_KHR : VK_PRESENT_MODE_IMMEDIATE_KHR)
        << (c.unpaced ? c.unpaced : "unset");
    VkSurfaceCapabilitiesKHR caps{};
    ASSERT_EQ(
        vkf().vkGetPhysicalDeviceSurfaceCapabilitiesKHR(context().physicalDevice, s.surface, &caps),
        VK_SUCCESS);
    // One image above the driver's minimum, capped by its maximum, where 0 means no limit: a
    // minimum of 3 with a maximum of 0 gives 4, with a maximum of 3 it gives 3.
    std::uint32_t count = caps.minImageCount + 1;
    if (caps.maxImageCount != 0) count = std::min(count, caps.maxImageCount);
    EXPECT_EQ(s.images.size(), count);
    // A semaphore must be handed to the acquire before the image index is known, so one more than
    // there are images keeps a spare.
    EXPECT_EQ(s.acquireSemaphores.size(), count + 1);
    if (!c.unpaced) {
      // An extra window is never paced.
      windows_.push_back(createChildWindow(w, "extra", 200, 150));
      swapNativeWindow(*windows_.back());
      EXPECT_NE(windows_.back()->surface->presentMode, VK_PRESENT_MODE_FIFO_KHR);
    }
  }
}

TEST_F(VulkanPresent, WindowClosedWithFramesInFlight) {
  X11WindowRef w = open(400, 300);
  for (int frame = 0; frame < 3; ++frame) {
    pendingWindowClear() = clearOp(0.1 * frame, 0.5, 0.5, 1, true);
    swapNativeWindow(*w);
  }
  // Keeps a handle to the surface object, so its emptied fields can be looked at after the window
  // is gone.
  WindowSurface surface = w->surface;
  destroyNativeWindow(*w);
  windows_.clear();
  EXPECT_FALSE(surface->surface);
  EXPECT_FALSE(surface->target);
  EXPECT_FALSE(currentWindowTarget());
}

int gAcquires = 0;
VKAPI_ATTR VkResult VKAPI_CALL outOfDate(VkDevice, VkSwapchainKHR, std::uint64_t, VkSemaphore,
                                         VkFence, std::uint32_t*) {
  ++gAcquires;
  return VK_ERROR_OUT_OF_DATE_KHR;
}

TEST_F(VulkanPresent, FrameDroppedAfterTwoOutOfDateReports) {
  X11WindowRef w = open(320, 240);
  swapNativeWindow(*w);
  // Reset after the first present, which went through the driver's own function and made the
  // swapchain.
  gAcquires = 0;
  {
    // The inner scope puts the real function back before showGradient presents again.
    SlotSwap acquire(vkf().vkAcquireNextImageKHR, &outOfDate);
    EXPECT_NO_THROW(swapNativeWindow(*w));
  }
  // One try and one more after the first report; then the frame is given up without an exception.
  EXPECT_EQ(gAcquires, 2);
  // The next present tries again, with a swapchain made anew.
  showGradient(*w);
}

VKAPI_ATTR VkResult VKAPI_CALL lostAtAcquire(VkDevice, VkSwapchainKHR, std::uint64_t, VkSemaphore,
                                             VkFence, std::uint32_t*) {
  return VK_ERROR_DEVICE_LOST;
}
VKAPI_ATTR VkResult VKAPI_CALL lostAtPresent(VkQueue, const VkPresentInfoKHR*) {
  return VK_ERROR_DEVICE_LOST;
}

TEST_F(VulkanPresent, DeviceLossWhilePresenting) {
  X11WindowRef w = open(320, 240);
  swapNativeWindow(*w);
  struct Case {
    bool atAcquire;
    const char* message;
  };
  for (const Case& c :
       {Case{true,
             "The graphics driver stopped working (Vulkan: the GPU was lost, no picture of the "
             "window could be had)"},
        Case{false,
             "The graphics driver stopped working (Vulkan: the GPU was lost, the window's "
             "picture could not be shown)"}}) {
    // Both slots are swapped in both cases, but the one not under test gets the value it already
    // had, so only one call reports the loss.
    SlotSwap acquire(vkf().vkAcquireNextImageKHR,
                     c.atAcquire ? &lostAtAcquire : vkf().vkAcquireNextImageKHR);
    SlotSwap present(vkf().vkQueuePresentKHR,
                     c.atAcquire ? vkf().vkQueuePresentKHR : &lostAtPresent);
    try {
      swapNativeWindow(*w);
      ADD_FAILURE() << "no loss raised";
    } catch (const GpuLostError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

std::int64_t gSurfacesDestroyed = 0;
PFN_vkDestroySurfaceKHR gRealDestroySurface = nullptr;
VKAPI_ATTR void VKAPI_CALL countDestroySurface(VkInstance instance, VkSurfaceKHR surface,
                                               const VkAllocationCallbacks* allocator) {
  ++gSurfacesDestroyed;
  gRealDestroySurface(instance, surface, allocator);
}
VKAPI_ATTR VkResult VKAPI_CALL cannotPresent(VkPhysicalDevice, std::uint32_t, VkSurfaceKHR,
                                             VkBool32* supported) {
  *supported = VK_FALSE;
  return VK_SUCCESS;
}

TEST_F(VulkanPresent, WindowsThatCannotShowVulkanAreRefused) {
  // Saved before the swap: read afterwards, it would be the counting function, which would then
  // call itself without end.
  gRealDestroySurface = vkf().vkDestroySurfaceKHR;
  SlotSwap destroy(vkf().vkDestroySurfaceKHR, &countDestroySurface);
  enum Trouble { noSwapchain, queueCannotPresent, noXlibSurface };
  struct Case {
    Trouble trouble;
    const char* message;
    std::int64_t surfacesDestroyed;
  };
  for (const Case& c :
       {Case{noSwapchain, "Vulkan's GPU here cannot show its pictures in a window", 1},
        Case{queueCannotPresent, "Vulkan's GPU here cannot show its pictures in a window", 1},
        Case{noXlibSurface, "Vulkan here cannot draw into a window", 0}}) {
    gSurfacesDestroyed = 0;
    // This flag belongs to the shared context, so it is set true again at the end of each round.
    context().hasSwapchain = c.trouble != noSwapchain;
    SlotSwap support(vkf().vkGetPhysicalDeviceSurfaceSupportKHR,
                     c.trouble == queueCannotPresent ? &cannotPresent
                                                     : vkf().vkGetPhysicalDeviceSurfaceSupportKHR);
    // A null slot stands for a driver without the function. The slot is viewed as a plain pointer
    // to let both arms of the choice have one type.
    SlotSwap xlib(&reinterpret_cast<void*&>(vkf().vkCreateXlibSurfaceKHR),
                  c.trouble == noXlibSurface
                      ? nullptr
                      : reinterpret_cast<void*>(vkf().vkCreateXlibSurfaceKHR));
    try {
      open(200, 200);
      ADD_FAILURE() << "no error";
    } catch (const GpuStartError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    // In the first two cases the surface exists by the time the window is refused and must be
    // destroyed once; in the third none was ever made.
    EXPECT_EQ(gSurfacesDestroyed, c.surfacesDestroyed) << c.message;
    context().hasSwapchain = true;
  }
  windows_.clear();
}

}  // namespace
}  // namespace torlen::test
