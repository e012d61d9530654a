// Oracles: lavapipe's fences and queue, with the validation layer. Fence states, device loss
// and a refused submit are scripted through the entry table's slots.

#include "vulkan_fixture.h"

namespace torlen::test {
namespace {

using namespace vk;

// Fence status as scripted: while gHoldFences is on, every fence reads as not ready.
bool gHoldFences = false;
VkResult gFenceStatus = VK_SUCCESS;  // used when not holding and not VK_SUCCESS
PFN_vkGetFenceStatus gRealFenceStatus = nullptr;
// Holding wins over gFenceStatus, and a scripted error wins over the real fence. The driver is
// asked only when neither is set.
VKAPI_ATTR VkResult VKAPI_CALL scriptedFenceStatus(VkDevice device, VkFence fence) {
  if (gHoldFences) return VK_NOT_READY;
  if (gFenceStatus != VK_SUCCESS) return gFenceStatus;
  return gRealFenceStatus(device, fence);
}

// Counts every image destroyed while the slot is swapped, not just a particular texture's, so a
// test that expects 1 must release only one image.
std::int64_t gImagesDestroyed = 0;
PFN_vkDestroyImage gRealDestroyImage = nullptr;
VKAPI_ATTR void VKAPI_CALL countDestroyImage(VkDevice device, VkImage image,
                                             const VkAllocationCallbacks* allocator) {
  ++gImagesDestroyed;
  gRealDestroyImage(device, image, allocator);
}

VkFence gLastWaited = VK_NULL_HANDLE;
VkResult gWaitResult = VK_SUCCESS;
PFN_vkWaitForFences gRealWait = nullptr;
// Notes the first fence before choosing a result, so the wait is recorded even when a scripted
// error keeps it from the driver.
VKAPI_ATTR VkResult VKAPI_CALL recordWait(VkDevice device, std::uint32_t count,
                                          const VkFence* fences, VkBool32 all,
                                          std::uint64_t timeout) {
  gLastWaited = fences[0];
  if (gWaitResult != VK_SUCCESS) return gWaitResult;
  return gRealWait(device, count, fences, all, timeout);
}

class VulkanSubmissions : public VulkanTest {
 protected:
  void SetUp() override {
    VulkanTest::SetUp();
    // The real entry points are read before a test swaps the slots. Read afterwards, the scripted
    // functions would forward to themselves without end.
    gRealFenceStatus = context().device ? vkf().vkGetFenceStatus : nullptr;
    gRealDestroyImage = vkf().vkDestroyImage;
    gRealWait = vkf().vkWaitForFences;
    // These are globals and outlive a fixture, so what one test leaves behind must be cleared for
    // the next.
    gHoldFences = false;
    gFenceStatus = VK_SUCCESS;
    gWaitResult = VK_SUCCESS;
    gImagesDestroyed = 0;
    submitCommands(true);
  }
  // Records one small piece of work, so that a submission has commands.
  void recordSomething() { clearTexture(*scratch_, 0); }
  void TearDown() override {
    // The device loss test's hook refers to a local variable, so it must not outlive that test,
    // even if the test ends early.
    gpuLostHook = nullptr;
    freeTextureObjects(*scratch_);
    VulkanTest::TearDown();
  }
  VulkanTextureRef scratch_ = newVulkanTexture(4, 4, tfRGBA8, nullptr, false, true);
};

TEST_F(VulkanSubmissions, ObjectsGoOnlyAfterTheirSubmission) {
  SlotSwap status(vkf().vkGetFenceStatus, &scriptedFenceStatus);
  SlotSwap destroy(vkf().vkDestroyImage, &countDestroyImage);
  VulkanTextureRef t = newVulkanTexture(8, 8, tfR8, nullptr, false, true);
  submitCommands(false);
  // Released while the next serial records, then that serial is submitted but unfinished.
  freeTextureObjects(*t);
  // The serial that the coming submit will take, and the one the release above is tied to. It must
  // be read before submitting.
  std::int64_t serial = submissions().nextSerial;
  recordSomething();
  // Held before the submit, because lavapipe may finish such small work before retireSubmissions
  // looks at the fence.
  gHoldFences = true;
  submitCommands(false);
  retireSubmissions();
  EXPECT_EQ(gImagesDestroyed, 0);
  EXPECT_LT(submissions().completedSerial, serial);
  gHoldFences = false;
  waitForSerial(serial);
  EXPECT_EQ(gImagesDestroyed, 1);
  EXPECT_GE(submissions().completedSerial, serial);
}

TEST_F(VulkanSubmissions, ThrottleWaitsForTheSeventhOldest) {
  SlotSwap status(vkf().vkGetFenceStatus, &scriptedFenceStatus);
  SlotSwap wait(vkf().vkWaitForFences, &recordWait);
  gHoldFences = true;
  // The list can grow to 30 only because held fences keep finished work from being retired.
  while (submissions().inFlight.size() < 30) {
    recordSomething();
    submitCommands(false);
  }
  // Index 6 is the seventh oldest. The fence is copied now because the next recording may change
  // the list.
  VkFence seventh = submissions().inFlight[6].fence;
  // Cleared so that a wait made while filling the list cannot pass for the one tested. The real
  // wait still returns, since only the status query is held.
  gLastWaited = VK_NULL_HANDLE;
  recordSomething();
  EXPECT_EQ(gLastWaited, seventh);
  gHoldFences = false;
}

std::uint64_t gStamps[2] = {0, 0};
VKAPI_ATTR VkResult VKAPI_CALL scriptedStamps(VkDevice, VkQueryPool, std::uint32_t, std::uint32_t,
                                              std::size_t, void* data, VkDeviceSize,
                                              VkQueryResultFlags) {
  // Writes both 64-bit stamps, 16 bytes, whatever query range was asked for.
  std::memcpy(data, gStamps, sizeof gStamps);
  return VK_SUCCESS;
}

TEST_F(VulkanSubmissions, GpuTimeOfASubmission) {
  ASSERT_TRUE(context().timestampsOn);
  SlotSwap stamps(vkf().vkGetQueryPoolResults, &scriptedStamps);
  struct Case {
    std::uint64_t first, second;
    double ms;
  };
  double period = context().properties.limits.timestampPeriod;
  // The first case is 3,000,000 ticks, which is 3 ms at a period of 1 ns. In the second the end
  // lies before the start; an unsigned difference would wrap to a huge time, so 0 is expected.
  for (const Case& c : {Case{1000, 3'001'000, 3e6 * period / 1e6}, Case{5000, 4000, 0}}) {
    gStamps[0] = c.first;
    gStamps[1] = c.second;
    std::int64_t serial = submissions().nextSerial;
    recordSomething();
    drawCommandBuffer();  // drawing is what a submission's time measures
    submitCommands(true);
    // Times sit in a ring of 256 slots, so serial 300 lands in slot 44. Checking the stored serial
    // shows that the slot belongs to this submission and not to one 256 earlier.
    const GpuTime& time = submissions().gpuTimes[static_cast<std::size_t>(serial % 256)];
    EXPECT_EQ(time.serial, serial);
    EXPECT_DOUBLE_EQ(time.milliseconds, c.ms);
  }
}

TEST_F(VulkanSubmissions, DeviceLossIsReportedOnce) {
  struct Case {
    bool atWait;
    const char* message;
  };
  for (const Case& c :
       {Case{false,
             "The graphics driver stopped working (Vulkan: the GPU was lost while it ran "
             "Torlen's commands). Your work was saved."},
        Case{true,
             "The graphics driver stopped working (Vulkan: the GPU was lost while Torlen "
             "waited for it). Your work was saved."}}) {
    int hookCalls = 0;
    // The text the hook returns becomes the end of the exception's message, after the cause.
    gpuLostHook = [&] {
      ++hookCalls;
      return std::string("Your work was saved.");
    };
    {
      SlotSwap status(vkf().vkGetFenceStatus, &scriptedFenceStatus);
      SlotSwap wait(vkf().vkWaitForFences, &recordWait);
      recordSomething();
      // Keeps the submission in flight until the loss is scripted, so that the loss is met by the
      // call under test and not inside submitCommands.
      gHoldFences = true;
      submitCommands(false);
      gHoldFences = false;
      (c.atWait ? gWaitResult : gFenceStatus) = VK_ERROR_DEVICE_LOST;
      // The wait path targets nextSerial - 1, the submission just made. The other path only polls
      // fence status.
      try {
        if (c.atWait)
          waitForSerial(submissions().nextSerial - 1);
        else
          retireSubmissions();
        // Does not stop the test, so the scripted results below are still reset.
        ADD_FAILURE() << "no loss raised";
      } catch (const GpuLostError& e) {
        EXPECT_STREQ(e.what(), c.message);
      }
      gWaitResult = VK_SUCCESS;
      gFenceStatus = VK_SUCCESS;
    }
    EXPECT_EQ(hookCalls, 1);
    gpuLostHook = nullptr;
    // Runs after the swaps' scope has closed, with the scripted results cleared, so the next case
    // starts from ordinary submissions.
    submitCommands(true);
  }
}

// Leaves the fence untouched, so it never signals and a wait on it would not end. The result's
// value is -1, the number expected in the message.
VKAPI_ATTR VkResult VKAPI_CALL refuseSubmit(VkQueue, std::uint32_t, const VkSubmitInfo*, VkFence) {
  return VK_ERROR_OUT_OF_HOST_MEMORY;
}

TEST_F(VulkanSubmissions, RefusedSubmitDoesNotHang) {
  SlotSwap destroy(vkf().vkDestroyImage, &countDestroyImage);
  std::size_t fences = submissions().freeFences.size();
  VulkanTextureRef t = newVulkanTexture(8, 8, tfRGBA8, nullptr, false, true);
  // Finishes the texture's creation first, so that its release depends on the refused serial
  // alone.
  submitCommands(true);
  freeTextureObjects(*t);
  recordSomething();
  std::int64_t refused = submissions().nextSerial;
  testing::internal::CaptureStderr();
  {
    SlotSwap submit(vkf().vkQueueSubmit, &refuseSubmit);
    submitCommands(false);
  }
  std::string written = testing::internal::GetCapturedStderr();
  EXPECT_NE(written.find("Vulkan: the commands could not be sent (-1)\n"), std::string::npos)
      << written;
  EXPECT_TRUE(submissions().failedSerials.count(refused));
  // The refused submit must give its fence back. With 3 free before there are 3 again; with none,
  // the one created for these submissions stays in the list, hence the minimum of 1.
  EXPECT_EQ(submissions().freeFences.size(), std::max<std::size_t>(fences, 1));
  // The next wait returns, and what the refused submission released is gone after it.
  recordSomething();
  submitCommands(true);
  EXPECT_TRUE(submissions().inFlight.empty());
  // The completed serial must move past the refused one although its fence never signalled;
  // otherwise the texture released with it would never be destroyed.
  EXPECT_GE(submissions().completedSerial, refused);
  EXPECT_EQ(gImagesDestroyed, 1);
}

}  // namespace
}  // namespace torlen::test
