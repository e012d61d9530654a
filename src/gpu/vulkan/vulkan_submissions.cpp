/*
 * Keeps the books for work handed to the GPU: command buffers are recorded, sent under rising
 * serial numbers, and recycled once their fences signal. All of it shares one SubmissionState.
 * transferCommandBuffer and drawCommandBuffer open buffers for the serial in nextSerial, and
 * retireSubmissions later walks inFlight from the oldest entry, taking back fences, buffers and
 * descriptor pools and moving completedSerial forward. Objects passed to deferDestroy wait in the
 * same state until completedSerial reaches the serial they were tagged with.
 */
#include <cmath>
#include <cstdio>

#include "gpu/gpu_errors.h"
#include "gpu/vulkan/vulkan_steps.h"

namespace torlen::vk {

namespace {

SubmissionState gSubmissions;

// At most this many submissions stay unfinished when a new command buffer starts.
constexpr std::size_t kThrottle = 24;

// Waits for the newest submission at or before position index whose fence the queue took; a
// refused one has no fence to wait for.
void waitAtOrBefore(std::size_t index) {
  // Counting down from index + 1 lets the unsigned loop end after entry 0. One fence is enough,
  // because a fence on a queue also covers what was submitted to that queue earlier.
  for (std::size_t i = index + 1; i-- > 0;)
    if (gSubmissions.inFlight[i].fence) {
      waitFence(gSubmissions.inFlight[i].fence);
      return;
    }
}

void recordGpuTime(std::int64_t serial) {
  VulkanContext& c = context();
  std::uint64_t stamps[2] = {0, 0};
  // Each serial owns two neighbouring queries in a ring of 256 pairs: serial 300 gives 300 % 256 =
  // 44, so queries 88 and 89.
  auto first = static_cast<std::uint32_t>((serial % 256) * 2);
  if (vkf().vkGetQueryPoolResults(c.device, c.timestampPool, first, 2, sizeof stamps, stamps, 8,
                                  VK_QUERY_RESULT_64_BIT) != VK_SUCCESS)
    return;
  // The signed cast turns an end stamp below the start into a negative number, which becomes 0
  // below. timestampPeriod is nanoseconds per tick, so 2,000,000 ticks at 1.0 give 2 ms.
  double ms = (static_cast<double>(static_cast<std::int64_t>(stamps[1] - stamps[0]))) *
              static_cast<double>(c.properties.limits.timestampPeriod) / 1'000'000.0;
  if (!(ms > 0)) ms = 0;
  // The serial is stored beside the time because a slot is reused after 256 submissions.
  gSubmissions.gpuTimes[static_cast<std::size_t>(serial % 256)] = GpuTime{serial, ms};
}

}  // namespace

SubmissionState& submissions() { return gSubmissions; }

VkCommandBuffer beginCommandBuffer() {
  VkDevice device = dev();
  SubmissionState& s = gSubmissions;
  // With 24 entries this waits at index 0, with 26 at index 2; retiring then leaves 23 in both
  // cases.
  if (s.inFlight.size() >= kThrottle) {
    waitAtOrBefore(s.inFlight.size() - kThrottle);
    retireSubmissions();
  }
  VkCommandBuffer commands = VK_NULL_HANDLE;
  if (!s.freeCommandBuffers.empty()) {
    commands = s.freeCommandBuffers.back();
    s.freeCommandBuffers.pop_back();
  } else {
    VkCommandBufferAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    info.commandPool = context().commandPool;
    info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    info.commandBufferCount = 1;
    check(vkf().vkAllocateCommandBuffers(device, &info, &commands), "make a buffer of commands");
  }
  VkCommandBufferBeginInfo begin{};
  begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
  begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  // Beginning a recycled buffer also resets it, which relies on the command pool allowing buffers
  // to be reset one by one.
  VkResult result = vkf().vkBeginCommandBuffer(commands, &begin);
  if (result != VK_SUCCESS) {
    // Handed back before check reports the error, so the buffer is not lost.
    s.freeCommandBuffers.push_back(commands);
    check(result, "begin its commands");
  }
  return commands;
}

VkCommandBuffer transferCommandBuffer() {
  SubmissionState& s = gSubmissions;
  if (!s.transferCommands) s.transferCommands = beginCommandBuffer();
  return s.transferCommands;
}

VkCommandBuffer drawCommandBuffer() {
  SubmissionState& s = gSubmissions;
  if (!s.drawCommands) {
    // The transfer buffer must exist whenever the draw buffer does, since submitCommands records
    // the reset of this serial's timestamp queries in it.
    transferCommandBuffer();
    s.drawCommands = beginCommandBuffer();
    VulkanContext& c = context();
    if (c.timestampsOn)
      vkf().vkCmdWriteTimestamp(s.drawCommands, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, c.timestampPool,
                                static_cast<std::uint32_t>((s.nextSerial % 256) * 2));
  }
  return s.drawCommands;
}

void endRenderPass() {
  SubmissionState& s = gSubmissions;
  if (!s.renderPassOpen) return;
  vkf().vkCmdEndRenderPass(s.drawCommands);
  s.renderPassOpen = false;
  // The bound state is forgotten so that the next pass binds everything afresh; -1 cannot equal a
  // real offset.
  s.boundPipeline = VK_NULL_HANDLE;
  s.boundLayout = VK_NULL_HANDLE;
  s.boundUniformSet = VK_NULL_HANDLE;
  s.boundUniformOffset = -1;
  s.boundTextureSet = VK_NULL_HANDLE;
}

void waitFence(VkFence fence) {
  if (!fence) return;
  VkResult result = vkf().vkWaitForFences(context().device, 1, &fence, VK_TRUE, UINT64_MAX);
  if (result == VK_ERROR_DEVICE_LOST)
    gpuLost("Vulkan: the GPU was lost while Torlen waited for it");
}

void retireSubmissions() {
  SubmissionState& s = gSubmissions;
  VulkanContext& c = context();
  while (!s.inFlight.empty()) {
    InFlightSubmission& oldest = s.inFlight.front();
    if (oldest.fence) {
      VkResult status = vkf().vkGetFenceStatus(c.device, oldest.fence);
      if (status == VK_NOT_READY) {
        // Serials finish in order here, so everything before the first unfinished entry is done:
        // if 7 is not ready, completedSerial is 6.
        s.completedSerial = oldest.serial - 1;
        break;
      }
      if (status == VK_ERROR_DEVICE_LOST)
        gpuLost("Vulkan: the GPU was lost while it ran Torlen's commands");
      if (status != VK_SUCCESS) {
        s.failedSerials.insert(oldest.serial);
        std::fprintf(stderr, "Vulkan: the GPU did not run its commands (%d)\n",
                     static_cast<int>(status));
      } else if (c.timestampsOn && oldest.drawCommands) {
        recordGpuTime(oldest.serial);
      }
      vkf().vkResetFences(c.device, 1, &oldest.fence);
      s.freeFences.push_back(oldest.fence);
    }
    // A refused submission gave its fence and buffers back when it was refused; it is only
    // the marker that lets what it released wait for the submissions before it.
    if (oldest.transferCommands) s.freeCommandBuffers.push_back(oldest.transferCommands);
    if (oldest.drawCommands) s.freeCommandBuffers.push_back(oldest.drawCommands);
    for (VkDescriptorPool pool : oldest.descriptorPools) {
      vkf().vkResetDescriptorPool(c.device, pool, 0);
      s.freeDescriptorPools.push_back(pool);
    }
    s.completedSerial = oldest.serial;
    s.inFlight.pop_front();
  }
  // With nothing in flight, every serial handed out so far is finished.
  if (s.inFlight.empty()) s.completedSerial = s.nextSerial - 1;
  retireStaging();
  std::vector<DeferredDestroy> later;
  std::vector<DeferredDestroy> now;
  for (DeferredDestroy& d : s.deferredDestroys)
    (d.serial <= s.completedSerial ? now : later).push_back(d);
  // The list is swapped before anything is destroyed, so it no longer holds these entries while
  // destroyDeferred runs.
  s.deferredDestroys.swap(later);
  for (const DeferredDestroy& d : now) destroyDeferred(d);
}

void waitForSerial(std::int64_t serial) {
  SubmissionState& s = gSubmissions;
  std::size_t found = s.inFlight.size();
  // Finds the newest entry not above serial. With 5, 6 and 7 in flight, asking for 6 stops at
  // index 1; if none qualifies, nothing is waited for and finished work is just retired.
  for (std::size_t i = 0; i < s.inFlight.size(); ++i)
    if (s.inFlight[i].serial <= serial) found = i;
  if (found < s.inFlight.size()) waitAtOrBefore(found);
  retireSubmissions();
}

// Tags the object with the serial being recorded, since those commands may still use it. With
// nextSerial at 7 it survives until completedSerial reaches 7, even if the GPU is idle now.
void deferDestroy(DeferredKind kind, std::uint64_t handle, const MemoryAllocation& allocation) {
  if (!handle && !allocation.memory) return;
  gSubmissions.deferredDestroys.push_back(
      DeferredDestroy{gSubmissions.nextSerial, kind, handle, allocation});
}

void destroyDeferred(const DeferredDestroy& d) {
  VkDevice device = context().device;
  if (d.handle) switch (d.kind) {
      case dkBuffer:
        vkf().vkDestroyBuffer(device, reinterpret_cast<VkBuffer>(d.handle), nullptr);
        // Records keyed by this buffer go with it, because the driver may give the same handle
        // value to a later buffer.
        forgetOwnStaging(d.handle);
        forgetUniformSets(reinterpret_cast<VkBuffer>(d.handle));
        break;
      case dkImage:
        vkf().vkDestroyImage(device, reinterpret_cast<VkImage>(d.handle), nullptr);
        break;
      case dkImageView:
        vkf().vkDestroyImageView(device, reinterpret_cast<VkImageView>(d.handle), nullptr);
        break;
      case dkFramebuffer:
        vkf().vkDestroyFramebuffer(device, reinterpret_cast<VkFramebuffer>(d.handle), nullptr);
        break;
    }
  // Memory is freed after the object bound to it is gone.
  if (d.allocation.memory) freeAllocation(d.allocation);
}

}  // namespace torlen::vk
