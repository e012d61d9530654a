/*
 * Sends recorded commands to the queue and shows finished pictures in X11 windows. Drawing goes to
 * a window's own target; presentWindowSurface submits it, acquires a swapchain image, blits the
 * target into it, submits that copy and queues the image for display. Semaphores order acquire,
 * copy and present on the GPU, while serials from the shared SubmissionState tell the CPU when a
 * semaphore or a frame is free again. The swapchain is built on the first present and rebuilt when
 * its size no longer matches the target or the driver calls it outdated.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "base/errors.h"
#include "gpu/gpu_errors.h"
#include "gpu/vulkan/vulkan_steps.h"

// Last: Xlib's macros (None, Success, Always) must not reach the headers above.
#include <X11/Xlib.h>
#include <vulkan/vulkan_xlib.h>

namespace torlen::vk {

namespace {

// Twenty seconds in nanoseconds, the least time between automatic saves of the pipeline cache.
constexpr std::int64_t kAutosaveNanoseconds = 20'000'000'000;

#if defined(TORLEN_TEST_SEAMS)
// Has the exact signature of vkQueueSubmit so that it can take its place in the function table; it
// leaves the fence and the commands untouched.
VKAPI_ATTR VkResult VKAPI_CALL lostQueueSubmit(VkQueue, std::uint32_t, const VkSubmitInfo*,
                                               VkFence) {
  return VK_ERROR_DEVICE_LOST;
}

// TORLEN_VK_LOSE_DEVICE names a file: once it exists, the queue refuses every submission with
// VK_ERROR_DEVICE_LOST, as a driver that stopped does.
void loseDeviceWhenAsked() {
  // The environment is read once, on the first call, while the file is looked for on every call.
  static const char* path = std::getenv("TORLEN_VK_LOSE_DEVICE");
  if (!path || !*path) return;
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) vkf().vkQueueSubmit = &lostQueueSubmit;
}
#endif

// Waits until the serial has finished, submitting first when it is the one being recorded.
void waitUntilDone(std::int64_t serial) {
  SubmissionState& s = submissions();
  // With completedSerial 4 and nextSerial 7, serial 4 returns at once, 6 waits for its fence, and
  // 7 is submitted first and then waited for.
  if (s.completedSerial >= serial) return;
  if (serial >= s.nextSerial)
    submitCommands(true);
  else
    waitForSerial(serial);
}

VkImageAspectFlags blitAspect(const VulkanTexture& t) {
  return isDepthFormat(t) ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
}

}  // namespace

// Sends what has been recorded as one batch under nextSerial, then retires whatever has finished.
// With nothing recorded no serial is used up and both semaphores are ignored, so a caller that
// passes them must have recorded something first.
void submitCommands(bool wait, VkSemaphore waitOn, VkSemaphore signal) {
  SubmissionState& s = submissions();
  VulkanContext& c = context();
  endRenderPass();
  if (s.transferCommands || s.drawCommands) {
    // Only drawing is timed: a submission of uploads alone neither resets nor writes its two
    // queries, and its retirement stores no time. The reset goes at the end of the transfer
    // commands, which run before the drawing that writes the queries.
    if (c.timestampsOn && s.drawCommands) {
      auto first = static_cast<std::uint32_t>((s.nextSerial % 256) * 2);
      vkf().vkCmdResetQueryPool(s.transferCommands, c.timestampPool, first, 2);
      vkf().vkCmdWriteTimestamp(s.drawCommands, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT,
                                c.timestampPool, first + 1);
    }
    std::vector<VkCommandBuffer> buffers;
    // The order of this list is the order of execution: uploads come before the drawing that reads
    // them.
    for (VkCommandBuffer b : {s.transferCommands, s.drawCommands}) {
      if (!b) continue;
      if (vkf().vkEndCommandBuffer(b) == VK_ERROR_DEVICE_LOST)
        gpuLost("Vulkan: the GPU was lost while Torlen wrote its commands");
      buffers.push_back(b);
    }
    VkFence fence = VK_NULL_HANDLE;
    if (!s.freeFences.empty()) {
      // Fences in this list can be submitted as they are: retireSubmissions resets them before
      // putting them there, and a refused one was never signalled.
      fence = s.freeFences.back();
      s.freeFences.pop_back();
    } else {
      VkFenceCreateInfo info{};
      info.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
      check(vkf().vkCreateFence(c.device, &info, nullptr, &fence), "make a fence");
    }
    // Only transfer work waits for waitOn, which suits presentWindowSurface, where the acquired
    // image is filled by a blit. Earlier stages need not stall.
    VkPipelineStageFlags stage = VK_PIPELINE_STAGE_TRANSFER_BIT;
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = static_cast<std::uint32_t>(buffers.size());
    submit.pCommandBuffers = buffers.data();
    if (waitOn) {
      submit.waitSemaphoreCount = 1;
      submit.pWaitSemaphores = &waitOn;
      submit.pWaitDstStageMask = &stage;
    }
    if (signal) {
      submit.signalSemaphoreCount = 1;
      submit.pSignalSemaphores = &signal;
    }
    VkResult result = vkf().vkQueueSubmit(c.queue, 1, &submit, fence);
    if (result == VK_ERROR_DEVICE_LOST)
      gpuLost("Vulkan: the GPU was lost, it no longer takes Torlen's commands");
    // Built before the result is looked at, because both outcomes need the descriptor pools that
    // are moved into it here.
    InFlightSubmission entry{fence, s.transferCommands, s.drawCommands, s.nextSerial,
                             std::move(s.currentDescriptorPools)};
    if (result != VK_SUCCESS) {
      std::fprintf(stderr, "Vulkan: the commands could not be sent (%d)\n",
                   static_cast<int>(result));
      // The queue took nothing, so nothing will signal the fence: it and the buffers are free
      // again now. The entry stays as a marker, so that what this submission released is
      // destroyed only after the submissions before it have finished.
      s.failedSerials.insert(s.nextSerial);
      s.freeFences.push_back(fence);
      for (VkCommandBuffer b : buffers) s.freeCommandBuffers.push_back(b);
      for (VkDescriptorPool pool : entry.descriptorPools) {
        vkf().vkResetDescriptorPool(c.device, pool, 0);
        s.freeDescriptorPools.push_back(pool);
      }
      entry = InFlightSubmission{VK_NULL_HANDLE, VK_NULL_HANDLE, VK_NULL_HANDLE, s.nextSerial, {}};
    }
    s.inFlight.push_back(std::move(entry));
    s.transferCommands = VK_NULL_HANDLE;
    s.drawCommands = VK_NULL_HANDLE;
    // Brings the moved-from vector back to a known empty state for the next recording.
    s.currentDescriptorPools.clear();
    // Moves on after a refusal too. If serial 7 is refused, it is listed in failedSerials, its
    // marker retires after 6, and recording goes on as 8.
    ++s.nextSerial;
    s.passesSinceSubmit = 0;
  }
  // Waits for the newest entry even if this call sent nothing, so wait means that all earlier work
  // is finished as well.
  if (wait && !s.inFlight.empty()) waitForSerial(s.inFlight.back().serial);
  retireSubmissions();
}

WindowSurface newWin32Surface(void* display, unsigned long window, int width, int height,
                              bool vsync) {
  dev();
  auto create = reinterpret_cast<PFN_vkCreateXlibSurfaceKHR>(vkf().vkCreateXlibSurfaceKHR);
  VkSurfaceKHR surface = VK_NULL_HANDLE;
  VkXlibSurfaceCreateInfoKHR info{};
  info.sType = VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR;
  info.dpy = static_cast<Display*>(display);
  info.window = static_cast<Window>(window);
  // The entry point is null if the Xlib surface extension was not loaded, so that is tested before
  // the call.
  if (!create || create(context().instance, &info, nullptr, &surface) != VK_SUCCESS)
    throw OSError("Vulkan here cannot draw into a window");
  return newWindowSurface(surface, width, height, vsync);
}

// Takes over the surface handle: each failure after the null test destroys it before throwing, and
// on success freeWindowSurface does so later. No swapchain is made here, as acquireSwapchainImage
// builds it when the first picture is presented.
WindowSurface newWindowSurface(VkSurfaceKHR surface, int width, int height, bool vsync) {
  VulkanContext& c = context();
  const char* failure = "Vulkan's GPU here cannot show its pictures in a window";
  if (!surface) throw OSError(failure);
  VkBool32 supported = VK_FALSE;
  if (!c.hasSwapchain ||
      vkf().vkGetPhysicalDeviceSurfaceSupportKHR(c.physicalDevice, c.queueFamily, surface,
                                                 &supported) != VK_SUCCESS ||
      !supported) {
    vkf().vkDestroySurfaceKHR(c.instance, surface, nullptr);
    throw OSError(failure);
  }
  auto s = std::make_shared<WindowSurfaceObject>();
  s->surface = surface;
  const char* unpaced = std::getenv("TORLEN_UNPACED");
  // Pacing needs vsync and can be switched off from outside by setting TORLEN_UNPACED to exactly
  // 1.
  s->paced = vsync && !(unpaced && std::string_view(unpaced) == "1");
  try {
    resizeWindowTarget(s, width, height);
  } catch (...) {
    vkf().vkDestroySurfaceKHR(c.instance, surface, nullptr);
    throw;
  }
  // The first window becomes the current target by itself; later ones need setCurrentSurface.
  if (!currentWindowTarget()) setWindowTarget(s->target);
  return s;
}

void setCurrentSurface(const WindowSurface& surface) {
  if (!surface || surface->target == currentWindowTarget()) return;
  setWindowTarget(surface->target);
}

// Returns false when the window cannot show a picture now, and callers then skip the frame. The
// early returns leave the old swapchain in place, but once creation has been tried the old one is
// gone, and a failure leaves s.swapchain null so that the next acquire tries again.
bool recreateSwapchain(WindowSurfaceObject& s, int width, int height) {
  VulkanContext& c = context();
  VulkanFunctions& f = vkf();
  VkSurfaceCapabilitiesKHR caps{};
  if (f.vkGetPhysicalDeviceSurfaceCapabilitiesKHR(c.physicalDevice, s.surface, &caps) != VK_SUCCESS)
    return false;
  VkExtent2D extent = caps.currentExtent;
  // This value means that the surface has no size of its own and takes that of the swapchain, so
  // the target's size is used, at least 1 by 1.
  if (extent.width == 0xFFFFFFFFu) {
    extent.width = static_cast<std::uint32_t>(std::max(1, width));
    extent.height = static_cast<std::uint32_t>(std::max(1, height));
  }
  // std::clamp requires its lower bound not to exceed the upper one; the inner max guarantees that
  // even if the driver reports a maximum below the minimum.
  extent.width = std::clamp(extent.width, caps.minImageExtent.width,
                            std::max(caps.minImageExtent.width, caps.maxImageExtent.width));
  extent.height = std::clamp(extent.height, caps.minImageExtent.height,
                             std::max(caps.minImageExtent.height, caps.maxImageExtent.height));
  // A surface may report a size of zero, for instance when minimised, and a swapchain cannot be
  // made with it.
  if (extent.width == 0 || extent.height == 0) return false;
  std::uint32_t formatCount = 0;
  f.vkGetPhysicalDeviceSurfaceFormatsKHR(c.physicalDevice, s.surface, &formatCount, nullptr);
  std::vector<VkSurfaceFormatKHR> formats(formatCount);
  if (formatCount)
    f.vkGetPhysicalDeviceSurfaceFormatsKHR(c.physicalDevice, s.surface, &formatCount,
                                           formats.data());
  // The second call may return fewer formats than the first announced, so the list is cut to what
  // was written.
  formats.resize(formatCount);
  if (formats.empty()) return false;
  // The first listed format is the fallback. The two UNORM formats are preferred because a blit
  // into an sRGB format would convert the colours.
  VkSurfaceFormatKHR format = formats[0];
  for (const VkSurfaceFormatKHR& candidate : formats)
    if (candidate.format == VK_FORMAT_B8G8R8A8_UNORM ||
        candidate.format == VK_FORMAT_R8G8B8A8_UNORM) {
      format = candidate;
      break;
    }
  // Vulkan requires FIFO on every surface that can present, so it needs no query and remains the
  // choice if neither of the other modes is offered.
  VkPresentModeKHR mode = VK_PRESENT_MODE_FIFO_KHR;
  if (!s.paced) {
    std::uint32_t modeCount = 0;
    f.vkGetPhysicalDeviceSurfacePresentModesKHR(c.physicalDevice, s.surface, &modeCount, nullptr);
    std::vector<VkPresentModeKHR> modes(modeCount);
    if (modeCount)
      f.vkGetPhysicalDeviceSurfacePresentModesKHR(c.physicalDevice, s.surface, &modeCount,
                                                  modes.data());
    modes.resize(modeCount);
    for (VkPresentModeKHR wanted : {VK_PRESENT_MODE_MAILBOX_KHR, VK_PRESENT_MODE_IMMEDIATE_KHR})
      if (std::find(modes.begin(), modes.end(), wanted) != modes.end()) mode = wanted;
  }
  // One image above the minimum lets the next frame start while the others are held for display. A
  // maximum of 0 means no limit: minimum 2 with maximum 0 gives 3, with maximum 2 it gives 2.
  std::uint32_t imageCount = caps.minImageCount + 1;
  if (caps.maxImageCount != 0 && caps.maxImageCount < imageCount) imageCount = caps.maxImageCount;
  // Opaque is tried first so that alpha in the picture does not let the desktop show through.
  VkCompositeAlphaFlagBitsKHR alpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
  for (VkCompositeAlphaFlagBitsKHR candidate :
       {VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR, VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR,
        VK_COMPOSITE_ALPHA_PRE_MULTIPLIED_BIT_KHR, VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR})
    if (caps.supportedCompositeAlpha & candidate) {
      alpha = candidate;
      break;
    }
  // The copy in presentWindowSurface does not rotate, so identity is taken wherever the surface
  // supports it.
  VkSurfaceTransformFlagBitsKHR transform =
      (caps.supportedTransforms & VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR)
          ? VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR
          : caps.currentTransform;
  VkSwapchainKHR previous = s.swapchain;
  // Recorded commands may still name the old images, so they are sent and finished first. Fences
  // do not cover queued presents, hence the additional wait for the queue to be idle.
  if (previous) {
    submitCommands(true);
    f.vkQueueWaitIdle(c.queue);
  }
  VkSwapchainCreateInfoKHR info{};
  info.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
  info.surface = s.surface;
  info.minImageCount = imageCount;
  info.imageFormat = format.format;
  info.imageColorSpace = format.colorSpace;
  info.imageExtent = extent;
  info.imageArrayLayers = 1;
  // Transfer destination is what the blit in presentWindowSurface needs.
  info.imageUsage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
  info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
  info.preTransform = transform;
  info.compositeAlpha = alpha;
  info.presentMode = mode;
  info.clipped = VK_TRUE;
  info.oldSwapchain = previous;
  VkSwapchainKHR made = VK_NULL_HANDLE;
  VkResult result = f.vkCreateSwapchainKHR(c.device, &info, nullptr, &made);
  // Passing the old swapchain as oldSwapchain retires it even if creation fails, so it is
  // destroyed whatever the result. Its images die with it, which is why the list is emptied before
  // the result is tested.
  if (previous) f.vkDestroySwapchainKHR(c.device, previous, nullptr);
  s.swapchain = VK_NULL_HANDLE;
  s.images.clear();
  if (result != VK_SUCCESS) return false;
  s.swapchain = made;
  s.extentWidth = static_cast<int>(extent.width);
  s.extentHeight = static_cast<int>(extent.height);
  s.presentMode = mode;
  std::uint32_t count = 0;
  f.vkGetSwapchainImagesKHR(c.device, made, &count, nullptr);
  std::vector<VkImage> images(count);
  f.vkGetSwapchainImagesKHR(c.device, made, &count, images.data());
  images.resize(count);
  // The swapchain owns these images, so the textures around them are marked as borrowed. format is
  // tfRGBA8 whichever surface format was chosen; formatOverride carries the real one.
  for (VkImage image : images) {
    auto t = std::make_shared<VulkanTexture>();
    t->width = extent.width;
    t->height = extent.height;
    t->format = tfRGBA8;
    t->formatOverride = format.format;
    t->image = image;
    t->borrowed = true;
    s.images.push_back(t);
  }
  // Semaphores are kept if the image count is unchanged. Otherwise N images get N + 1 acquire
  // semaphores, because one must be picked before the index is known, and one renderFinished
  // semaphore each: 3 images give 4 and 3.
  if (images.size() != s.renderFinished.size()) {
    destroySurfaceSemaphores(s);
    VkSemaphoreCreateInfo semaphore{};
    semaphore.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    for (std::size_t i = 0; i <= images.size(); ++i) {
      VkSemaphore made = VK_NULL_HANDLE;
      check(f.vkCreateSemaphore(c.device, &semaphore, nullptr, &made), "make a semaphore");
      s.acquireSemaphores.push_back({made, 0});
    }
    for (std::size_t i = 0; i < images.size(); ++i) {
      VkSemaphore made = VK_NULL_HANDLE;
      check(f.vkCreateSemaphore(c.device, &semaphore, nullptr, &made), "make a semaphore");
      s.renderFinished.push_back(made);
    }
    s.nextAcquire = 0;
  }
  return true;
}

// Returns the semaphore that the copy must wait on and the image's index, or a null semaphore if
// this frame has to be skipped. The caller must pass that semaphore to its next submission,
// because its serial is recorded here in advance.
std::pair<VkSemaphore, std::uint32_t> acquireSwapchainImage(WindowSurfaceObject& s) {
  const VulkanFramebuffer& target = *s.target;
  // After an outdated or suboptimal present extentWidth is -1, which differs from any target width
  // and so forces a rebuild here.
  if (!s.swapchain || s.extentWidth != target.width || s.extentHeight != target.height)
    if (!recreateSwapchain(s, static_cast<int>(target.width), static_cast<int>(target.height)))
      return {VK_NULL_HANDLE, 0};
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Looked up again in each attempt, because recreateSwapchain may have replaced the whole list.
    AcquireSemaphore& a = s.acquireSemaphores[s.nextAcquire];
    // A semaphore may not be signalled again while a submission still has to wait on it, so the
    // last one that used it must finish first.
    waitUntilDone(a.serial);
    std::uint32_t index = 0;
    VkResult result = vkf().vkAcquireNextImageKHR(context().device, s.swapchain, UINT64_MAX,
                                                  a.semaphore, VK_NULL_HANDLE, &index);
    // A suboptimal result still hands over an image and signals the semaphore, so it is used like
    // a success; the present then asks for a rebuild.
    if (result == VK_SUCCESS || result == VK_SUBOPTIMAL_KHR) {
      VkSemaphore semaphore = a.semaphore;
      // The submission being recorded now will wait on this semaphore. If nextSerial is 12, the
      // semaphore is free for reuse once 12 has finished.
      a.serial = submissions().nextSerial;
      s.nextAcquire = (s.nextAcquire + 1) % s.acquireSemaphores.size();
      return {semaphore, index};
    }
    if (result == VK_ERROR_DEVICE_LOST)
      gpuLost("Vulkan: the GPU was lost, no picture of the window could be had");
    // An outdated swapchain is rebuilt and tried once more; a second failure, or another error,
    // gives up this frame.
    if (result != VK_ERROR_OUT_OF_DATE_KHR || attempt == 1) return {VK_NULL_HANDLE, 0};
    if (!recreateSwapchain(s, static_cast<int>(target.width), static_cast<int>(target.height)))
      return {VK_NULL_HANDLE, 0};
  }
  return {VK_NULL_HANDLE, 0};
}

// Shows the target's picture in the window, using two submissions: the frame's drawing first, then
// the copy into the swapchain image.
void presentWindowSurface(const WindowSurface& surface) {
  if (!surface || !surface->target) return;
  WindowSurfaceObject& s = *surface;
  VulkanFramebuffer& target = *s.target;
  // The target is finished here only if it is the one being drawn to, with no other target stacked
  // on top.
  if (targetStack().empty() && s.target == currentWindowTarget()) finishTarget();
#if defined(TORLEN_TEST_SEAMS)
  loseDeviceWhenAsked();
#endif
  // Sent before the acquire, which can block, so the GPU starts drawing meanwhile and only the
  // copy has to wait for the image.
  submitCommands(false);
  auto [acquired, index] = acquireSwapchainImage(s);
  // Without an image the frame is not shown, though its drawing has already been sent.
  if (!acquired) return;
  VulkanTexture* colour =
      target.colourAttachments.empty() ? nullptr : target.colourAttachments.front().texture.get();
  VulkanTexture& image = *s.images[index];
  VkCommandBuffer commands = drawCommandBuffer();
  // Starting from UNDEFINED lets the driver discard what the image held before.
  transitionImage(commands, image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                  0, 0);
  if (colour && colour->image) {
    int layer = static_cast<int>(target.colourAttachments.front().layer);
    transitionImage(commands, *colour, kResting, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, layer, 0);
    // Only the overlap is copied, so nothing is scaled. An 800x600 target on an 800x500 image
    // gives w = 800 and h = 500: source rows 600 down to 100 land on rows 0 to 500, and the
    // target's lowest 100 rows are cut off.
    auto w = static_cast<std::int32_t>(std::min<std::int64_t>(s.extentWidth, target.width));
    auto h = static_cast<std::int32_t>(std::min<std::int64_t>(s.extentHeight, target.height));
    auto bottom = static_cast<std::int32_t>(target.height);
    // Rows run bottom-up in the target: the blit turns them over.
    VkImageBlit blit{};
    blit.srcSubresource = {blitAspect(*colour), 0, static_cast<std::uint32_t>(layer), 1};
    blit.srcOffsets[0] = {0, bottom, 0};
    blit.srcOffsets[1] = {w, bottom - h, 1};
    blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    blit.dstOffsets[0] = {0, 0, 0};
    blit.dstOffsets[1] = {w, h, 1};
    vkf().vkCmdBlitImage(commands, colour->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, image.image,
                         VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, VK_FILTER_NEAREST);
    transitionImage(commands, *colour, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, kResting, layer, 0);
    // The copy reads the texture in the submission still being recorded, so its last use is
    // nextSerial.
    colour->lastDrawSerial = submissions().nextSerial;
  }
  transitionImage(commands, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                  VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, 0, 0);
  // Chosen by image rather than by frame: once an image is acquired again its earlier present no
  // longer needs the semaphore.
  VkSemaphore finished = s.renderFinished[index];
  submitCommands(false, acquired, finished);
  VkPresentInfoKHR present{};
  present.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
  present.waitSemaphoreCount = 1;
  present.pWaitSemaphores = &finished;
  present.swapchainCount = 1;
  present.pSwapchains = &s.swapchain;
  present.pImageIndices = &index;
  VkResult result = vkf().vkQueuePresentKHR(context().queue, &present);
  // No target width equals -1, so the next acquire rebuilds the swapchain.
  if (result == VK_SUBOPTIMAL_KHR || result == VK_ERROR_OUT_OF_DATE_KHR) s.extentWidth = -1;
  if (result == VK_ERROR_DEVICE_LOST)
    gpuLost("Vulkan: the GPU was lost, the window's picture could not be shown");
  // Waits for the previous frame's copy, not this one, which keeps the CPU from running further
  // ahead of the GPU. If the last present was serial 10 and this copy is 12, it waits for 10 and
  // then stores 12, which is nextSerial - 1 after the submission.
  waitUntilDone(target.lastPresentSerial);
  target.lastPresentSerial = submissions().nextSerial - 1;
  // Saves only if new pipelines were made, and counts from the later of the last save and the
  // context's creation, so start-up is not interrupted by a save.
  if (pipelinesSinceSave() > 0 &&
      monotonicNanoseconds() - std::max(lastPipelineCacheSave(), context().createdAt) >
          kAutosaveNanoseconds)
    savePipelineCache();
}

// The GPU must be done with these semaphores before the call. Emptying both lists makes the next
// recreateSwapchain see a different count and create new ones.
void destroySurfaceSemaphores(WindowSurfaceObject& s) {
  VkDevice device = context().device;
  for (const AcquireSemaphore& a : s.acquireSemaphores)
    vkf().vkDestroySemaphore(device, a.semaphore, nullptr);
  for (VkSemaphore r : s.renderFinished) vkf().vkDestroySemaphore(device, r, nullptr);
  s.acquireSemaphores.clear();
  s.renderFinished.clear();
}

// Follows the same order as a rebuild: send what is recorded, let the queue go idle, then destroy.
// The semaphores go even if no swapchain exists, since a failed rebuild can leave them behind.
void destroySwapchain(WindowSurfaceObject& s) {
  if (s.swapchain) {
    submitCommands(true);
    vkf().vkQueueWaitIdle(context().queue);
    vkf().vkDestroySwapchainKHR(context().device, s.swapchain, nullptr);
    s.swapchain = VK_NULL_HANDLE;
    s.images.clear();
  }
  destroySurfaceSemaphores(s);
}

// Clearing s.surface at the end of the Vulkan work makes a second call return at once. The
// swapchain must go before its surface, as Vulkan requires.
void freeWindowSurface(const WindowSurface& surface) {
  if (!surface || !context().device || !surface->surface) return;
  WindowSurfaceObject& s = *surface;
  destroySwapchain(s);
  // Covers a surface without a swapchain, for which destroySwapchain neither submits nor waits.
  submitCommands(true);
  savePipelineCache();
  vkf().vkDestroySurfaceKHR(context().instance, s.surface, nullptr);
  s.surface = VK_NULL_HANDLE;
  // The current target is cleared before its objects are freed, so that it does not keep pointing
  // at a dead framebuffer.
  if (s.target && s.target == currentWindowTarget()) setWindowTarget(nullptr);
  if (s.target) freeFramebufferObjects(*s.target);
  s.target.reset();
}

// Fills the table of window hooks with the functions above; it has to run before a hook is called.
// The paced argument arrives in newWindowSurface as vsync.
void installVulkanWindowSurfaces() {
  WindowSurfaceHooks& hooks = windowSurfaceHooks();
  hooks.makeSurface = [](void* display, unsigned long window, int width, int height, bool paced) {
    return newWin32Surface(display, window, width, height, paced);
  };
  hooks.resize = [](const WindowSurface& s, int width, int height) {
    resizeWindowTarget(s, width, height);
  };
  hooks.use = [](const WindowSurface& s) { setCurrentSurface(s); };
  hooks.present = [](const WindowSurface& s) { presentWindowSurface(s); };
  hooks.destroy = [](const WindowSurface& s) { freeWindowSurface(s); };
}

}  // namespace torlen::vk
