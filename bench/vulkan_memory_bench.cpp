// The Vulkan back end's memory, uploads and presents on lavapipe, each against the plain Vulkan
// calls doing the same work through the same loader. Goals: allocate/freeAllocation at least 10
// times faster per call than one vkAllocateMemory/vkFreeMemory per object; uploadTexturePixels
// at least 0.9 times the MB/s of a raw staging copy (memcpy, vkCmdCopyBufferToImage, submit,
// wait); presentWindowSurface of an empty frame, unpaced, at least 0.8 times the frame rate of a
// raw acquire, blit and present loop. Also reports the longest free-list walk with 10,000 live
// ranges in one block. The present case needs an X server (make bench runs it on Xvfb).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <random>
#include <vector>

#include "gpu/gpu.h"
#include "gpu/vulkan/vulkan_steps.h"
#include "platform/x11/x11.h"
#include "side_by_side.h"

namespace {

using namespace torlen;
using namespace torlen::vk;

// The static initialiser runs once, so the first call selects the Vulkan API, has dev() open the
// device and settles the answer for the whole process. A failure is remembered too: later
// benchmarks skip at once instead of trying again.
bool openDevice() {
  static bool ok = [] {
    setGraphicsApi(gaVulkan);
    try {
      dev();
      return true;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "no Vulkan device: %s\n", e.what());
      return false;
    }
  }();
  return ok;
}

// One fixed mixed sequence: 4 KiB to 4 MiB, at most 64 live, alternately allocate and free.
struct Step {
  bool allocate;
  std::uint64_t size;
  std::size_t slot;
};
// Builds the sequence that both arms replay. The seed is fixed, and a step's kind follows from its
// slot: an empty slot is allocated, a live one is freed. Replayed in order from empty slots, the
// steps never allocate over a live range and never free an empty slot.
std::vector<Step> allocationSteps(int calls) {
  std::mt19937 random(7);
  std::vector<Step> steps;
  std::vector<bool> live(64, false);
  std::size_t liveCount = 0;
  while (static_cast<int>(steps.size()) < calls) {
    std::size_t slot = random() % live.size();
    bool add = !live[slot];
    // Caps the live slots at 48 of the 64. At the cap a draw that hits an empty slot is dropped
    // without a step, and only a draw of one of the 48 live slots, which adds a free, moves the
    // loop on.
    if (add && liveCount >= 48) continue;
    // The shift gives eleven powers of two from 4096 to 4 MiB and the remainder adds 0 to 4095
    // bytes: a shift of 3 with 100 added asks for 32,868 bytes. A free step carries a size as
    // well, which neither arm reads.
    steps.push_back({add, (4096ull << (random() % 11)) + random() % 4096, slot});
    live[slot] = add;
    liveCount += add ? 1 : -1;
  }
  return steps;
}

void BM_Allocation(benchmark::State& state) {
  if (!openDevice()) return state.SkipWithError("no Vulkan device");
  constexpr int kCalls = 100000;
  const std::vector<Step> steps = allocationSteps(kCalls);
  VkDevice device = context().device;
  std::vector<MemoryAllocation> ours(64);
  std::vector<VkDeviceMemory> raw(64, VK_NULL_HANDLE);
  // The raw arm has to name a memory type index itself, so one is looked up with the device-local
  // flag before timing starts. Our arm passes mkDevice with each request instead.
  int type = chooseMemoryType(~0u, 0, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
  auto runOurs = [&] {
    for (const Step& s : steps) {
      if (s.allocate)
        ours[s.slot] = allocate(VkMemoryRequirements{s.size, 256, ~0u}, mkDevice);
      else
        freeAllocation(ours[s.slot]);
    }
    for (std::size_t i = 0; i < ours.size(); ++i)
      if (ours[i].memory) freeAllocation(std::exchange(ours[i], MemoryAllocation{}));
  };
  auto runRaw = [&] {
    for (const Step& s : steps) {
      if (s.allocate) {
        VkMemoryAllocateInfo info{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO, nullptr, s.size,
                                  static_cast<std::uint32_t>(type)};
        vkf().vkAllocateMemory(device, &info, nullptr, &raw[s.slot]);
      } else {
        // The exchange nulls the slot as its memory is freed, so the closing loop below frees just
        // the slots that are still live and no handle twice.
        vkf().vkFreeMemory(device, std::exchange(raw[s.slot], VK_NULL_HANDLE), nullptr);
      }
    }
    for (VkDeviceMemory& m : raw)
      if (m) vkf().vkFreeMemory(device, std::exchange(m, VK_NULL_HANDLE), nullptr);
  };
  // Both arms hand out memory for every request before anything is timed.
  for (const Step& s : steps)
    if (s.allocate) {
      // All slots start empty, so the first step is an allocation. This tries that one request,
      // gives it back and leaves the loop.
      ours[s.slot] = allocate(VkMemoryRequirements{s.size, 256, ~0u}, mkDevice);
      if (!ours[s.slot].memory) return state.SkipWithError("an allocation came back empty");
      freeAllocation(std::exchange(ours[s.slot], MemoryAllocation{}));
      break;
    }
  const auto times = bench::timeArmsInTurns(state, runOurs, runRaw);
  // Milliseconds times 1e6 are nanoseconds, shared among the steps: a best run of 5 ms over
  // 100,000 steps is 50 ns per call. The times come back in the order the arms were passed, ours
  // first.
  state.counters["torlen_ns_per_call"] = times[0].bestMs * 1e6 / kCalls;
  state.counters["vulkan_ns_per_call"] = times[1].bestMs * 1e6 / kCalls;
  state.counters["speedup_x"] = times[1].bestMs / times[0].bestMs;
}
BENCHMARK(BM_Allocation)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_FreeListWalk(benchmark::State& state) {
  if (!openDevice()) return state.SkipWithError("no Vulkan device");
  // 10,000 live 4 KiB ranges in one 64 MiB block, every other one freed again: an 8 KiB
  // request walks the whole list of 4 KiB holes before it takes the block's tail.
  std::vector<MemoryAllocation> ranges;
  // 20,000 requests of 2048 bytes add up to 40,960,000 bytes. Freeing the even indexes leaves
  // 10,000 ranges held, and where ranges lie side by side the held odd ones keep neighbouring
  // holes from joining, so such a hole is a quarter of the 8192 bytes requested below.
  for (int i = 0; i < 20000; ++i)
    ranges.push_back(allocate(VkMemoryRequirements{2048, 2048, ~0u}, mkDevice));
  for (std::size_t i = 0; i < ranges.size(); i += 2) freeAllocation(ranges[i]);
  std::int64_t longest = 0;
  for (auto _ : state) {
    // The range is given back within the same iteration, so the next request meets the same holes
    // again.
    MemoryAllocation a = allocate(VkMemoryRequirements{8192, 4096, ~0u}, mkDevice);
    freeAllocation(a);
    longest = longestFreeListWalk();
  }
  state.counters["longest_walk"] = static_cast<double>(longest);
  // The odd indexes are the ones still held; the even ones were freed before the loop and must not
  // be freed again.
  for (std::size_t i = 1; i < ranges.size(); i += 2) freeAllocation(ranges[i]);
  reclaimMemory();
}
BENCHMARK(BM_FreeListWalk)->Unit(benchmark::kMicrosecond);

void BM_Upload(benchmark::State& state) {
  if (!openDevice()) return state.SkipWithError("no Vulkan device");
  const auto side = static_cast<std::int64_t>(state.range(0));
  const std::int64_t bytes = side * side * 4;
  std::vector<std::byte> pixels(static_cast<std::size_t>(bytes));
  // The bytes count up by 7 modulo 256, so neighbouring texels differ: texel 0 is 0, 7, 14, 21 and
  // texel 1 is 28, 35, 42, 49.
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::byte>(i * 7);
  VulkanTextureRef t = newVulkanTexture(side, side, tfRGBA8, nullptr, false, true);
  submitCommands(true);
  VkDevice device = context().device;
  DeviceBuffer staging;
  makeBuffer(staging, bytes, mkUpload);
  DeviceBuffer readback;
  makeBuffer(readback, 16, mkReadback);
  VkCommandBuffer commands = VK_NULL_HANDLE;
  VkCommandBufferAllocateInfo info{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO, nullptr,
                                   context().commandPool, VK_COMMAND_BUFFER_LEVEL_PRIMARY, 1};
  vkf().vkAllocateCommandBuffers(device, &info, &commands);
  VkFence fence = VK_NULL_HANDLE;
  VkFenceCreateInfo fenceInfo{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO, nullptr, 0};
  vkf().vkCreateFence(device, &fenceInfo, nullptr, &fence);
  // The raw staging copy, or (upload false) only a copy of texel 1 of row 0 to read it back.
  auto runRaw = [&](bool upload) {
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO, nullptr,
                                   VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT, nullptr};
    vkf().vkBeginCommandBuffer(commands, &begin);
    if (upload) {
      // The copy reads the staging buffer only once the queue executes it, so filling the buffer
      // while recording is early enough. It also puts the memcpy inside the timed run.
      std::memcpy(staging.allocation.mapped, pixels.data(), pixels.size());
      transitionImage(commands, *t, kResting, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0, 0);
      // The zeroed row length and image height tell Vulkan that the rows are tightly packed, which
      // matches the side * 4 bytes per row in pixels.
      VkBufferImageCopy region{};
      region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
      region.imageExtent = {static_cast<std::uint32_t>(side), static_cast<std::uint32_t>(side), 1};
      vkf().vkCmdCopyBufferToImage(commands, staging.buffer, t->image,
                                   VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
      // The texture goes back to kResting because the next raw run names that as its old layout.
      transitionImage(commands, *t, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, kResting, 0, 0);
    } else {
      transitionImage(commands, *t, kResting, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, 0, 0);
      VkBufferImageCopy texel{};
      texel.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
      // Skips texel 0, so the four bytes that land in readback belong to bytes 4 to 7 of pixels.
      texel.imageOffset = {1, 0, 0};
      texel.imageExtent = {1, 1, 1};
      vkf().vkCmdCopyImageToBuffer(commands, t->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                                   readback.buffer, 1, &texel);
      transitionImage(commands, *t, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, kResting, 0, 0);
    }
    vkf().vkEndCommandBuffer(commands);
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &commands;
    vkf().vkQueueSubmit(context().queue, 1, &submit, fence);
    vkf().vkWaitForFences(device, 1, &fence, VK_TRUE, UINT64_MAX);
    // A fence must be unsignalled when it is handed to vkQueueSubmit, so it is reset here for the
    // next run.
    vkf().vkResetFences(device, 1, &fence);
  };
  auto runOurs = [&] {
    uploadTexturePixels(*t, 0, 0, 0, side, side, pixels.data(), 0);
    // Submitting inside the arm counts the submission in our time, as the raw arm counts its own.
    submitCommands(true);
  };
  // Our upload leaves the texels in the texture.
  runOurs();
  runRaw(false);
  if (std::memcmp(readback.allocation.mapped, pixels.data() + 4, 4) != 0)
    return state.SkipWithError("the uploaded texels differ");
  const auto times = bench::timeArmsInTurns(state, runOurs, [&] { runRaw(true); });
  // Bytes / 1e6 over seconds: a side of 1024 is 4,194,304 bytes, so a best run of 2 ms gives about
  // 2097 MB/s. Both arms move the same bytes, so raw time over our time equals our rate over the
  // raw rate, and a ratio above 1 means ours is faster.
  state.counters["torlen_MBps"] = bytes / 1e6 / (times[0].bestMs / 1e3);
  state.counters["raw_MBps"] = bytes / 1e6 / (times[1].bestMs / 1e3);
  state.counters["ratio"] = times[1].bestMs / times[0].bestMs;
  vkf().vkDestroyFence(device, fence, nullptr);
  // The command buffer came from the shared pool, so it joins the list of free ones there instead
  // of being freed. The raw runs waited on their fence, so the queue no longer uses it.
  submissions().freeCommandBuffers.push_back(commands);
  deferDestroy(dkBuffer, reinterpret_cast<std::uint64_t>(staging.buffer), staging.allocation);
  deferDestroy(dkBuffer, reinterpret_cast<std::uint64_t>(readback.buffer), readback.allocation);
  freeTextureObjects(*t);
  submitCommands(true);
  reclaimMemory();
}
BENCHMARK(BM_Upload)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);

void BM_Present(benchmark::State& state) {
  if (!openDevice()) return state.SkipWithError("no Vulkan device");
  ::setenv("TORLEN_UNPACED", "1", 1);
  // The surface kind is installed before the window is created, because the code below works on
  // the surface that the window brings along.
  installVulkanWindowSurfaces();
  X11WindowRef w;
  try {
    w = createNativeWindow("Vulkan present", 800, 600, false);
  } catch (const std::exception& e) {
    return state.SkipWithError(e.what());
  }
  WindowSurfaceObject& s = *w->surface;
  // One present runs ahead of the timing, and only then is the swapchain checked. The raw loop
  // makes none of its own: it borrows this surface's swapchain, images and colour texture.
  presentWindowSurface(w->surface);
  submitCommands(true);
  if (!s.swapchain) return state.SkipWithError("no swapchain");
  VkDevice device = context().device;
  VkSemaphoreCreateInfo semaphoreInfo{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO, nullptr, 0};
  VkSemaphore acquired = VK_NULL_HANDLE, finished = VK_NULL_HANDLE;
  vkf().vkCreateSemaphore(device, &semaphoreInfo, nullptr, &acquired);
  vkf().vkCreateSemaphore(device, &semaphoreInfo, nullptr, &finished);
  VkFenceCreateInfo fenceInfo{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO, nullptr, 0};
  VkFence fence = VK_NULL_HANDLE;
  vkf().vkCreateFence(device, &fenceInfo, nullptr, &fence);
  VkCommandBuffer commands = VK_NULL_HANDLE;
  VkCommandBufferAllocateInfo info{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO, nullptr,
                                   context().commandPool, VK_COMMAND_BUFFER_LEVEL_PRIMARY, 1};
  vkf().vkAllocateCommandBuffers(device, &info, &commands);
  auto& colour = static_cast<VulkanTexture&>(*s.target->colorTexture);
  constexpr int kFrames = 30;
  auto runRaw = [&] {
    // Each frame waits for its fence before the next begins, so one acquire semaphore and one
    // command buffer are enough for all 30.
    for (int frame = 0; frame < kFrames; ++frame) {
      std::uint32_t index = 0;
      vkf().vkAcquireNextImageKHR(device, s.swapchain, UINT64_MAX, acquired, VK_NULL_HANDLE,
                                  &index);
      VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO, nullptr,
                                     VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT, nullptr};
      vkf().vkBeginCommandBuffer(commands, &begin);
      VulkanTexture& image = *s.images[index];
      // An old layout of UNDEFINED lets the driver drop the image's former content. That loses
      // nothing, since the blit covers the full extent, and it spares tracking which layout each
      // swapchain image was left in.
      transitionImage(commands, image, VK_IMAGE_LAYOUT_UNDEFINED,
                      VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0, 0);
      transitionImage(commands, colour, kResting, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, 0, 0);
      VkImageBlit blit{};
      blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
      // Only the far corners are set; the near ones stay at zero. Source and target are the same
      // size, so nothing is scaled and the nearest filter copies texel for texel.
      blit.srcOffsets[1] = {s.extentWidth, s.extentHeight, 1};
      blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
      blit.dstOffsets[1] = {s.extentWidth, s.extentHeight, 1};
      vkf().vkCmdBlitImage(commands, colour.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                           image.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit,
                           VK_FILTER_NEAREST);
      // Both the next raw frame and our own present work on this texture, so it is put back into
      // its resting layout.
      transitionImage(commands, colour, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, kResting, 0, 0);
      transitionImage(commands, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                      VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, 0, 0);
      vkf().vkEndCommandBuffer(commands);
      // The submission waits for the acquired image at the transfer stage, where the blit writes
      // to it.
      VkPipelineStageFlags stage = VK_PIPELINE_STAGE_TRANSFER_BIT;
      VkSubmitInfo submit{
          VK_STRUCTURE_TYPE_SUBMIT_INFO, nullptr, 1, &acquired, &stage, 1, &commands, 1, &finished};
      vkf().vkQueueSubmit(context().queue, 1, &submit, fence);
      VkPresentInfoKHR present{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR,
                               nullptr,
                               1,
                               &finished,
                               1,
                               &s.swapchain,
                               &index,
                               nullptr};
      vkf().vkQueuePresentKHR(context().queue, &present);
      vkf().vkWaitForFences(device, 1, &fence, VK_TRUE, UINT64_MAX);
      vkf().vkResetFences(device, 1, &fence);
    }
    // Both arms end by draining the queue, so work still queued counts towards the arm that issued
    // it and does not slow the other.
    vkf().vkQueueWaitIdle(context().queue);
  };
  auto runOurs = [&] {
    for (int frame = 0; frame < kFrames; ++frame) presentWindowSurface(w->surface);
    submitCommands(true);
    vkf().vkQueueWaitIdle(context().queue);
  };
  const auto times = bench::timeArmsInTurns(state, runOurs, runRaw);
  // 30 frames in a best run of 15 ms are 2000 frames per second. The ratio again divides raw time
  // by ours, so 0.8 means our loop reaches 80% of the raw frame rate.
  state.counters["torlen_fps"] = kFrames / (times[0].bestMs / 1e3);
  state.counters["raw_fps"] = kFrames / (times[1].bestMs / 1e3);
  state.counters["ratio"] = times[1].bestMs / times[0].bestMs;
  // Each arm left the queue idle, so the semaphores and the fence can be destroyed directly. The
  // window goes last, as s refers to its surface.
  vkf().vkDestroySemaphore(device, acquired, nullptr);
  vkf().vkDestroySemaphore(device, finished, nullptr);
  vkf().vkDestroyFence(device, fence, nullptr);
  submissions().freeCommandBuffers.push_back(commands);
  destroyNativeWindow(*w);
}
BENCHMARK(BM_Present)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return torlen::bench::runBenchmarks(argc, argv); }
