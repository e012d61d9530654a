// Oracles: lavapipe with the Khronos validation layer; pipeline-cache files written by Python's
// struct module. Device lists and failing calls come from the entry table's slots.

#include <filesystem>

#include "support/test_support.h"
#include "vulkan_fixture.h"

namespace torlen::test {
namespace {

using namespace vk;
namespace fs = std::filesystem;

// Checks the opening of the Vulkan back end: turning result codes into errors, choosing a physical
// device, dropping a half-made instance, and judging pipeline cache files and sample counts.
// SlotSwap puts a fake function into a slot of the entry table, so a case can script a device list
// or a failure. The fakes are plain functions, so they talk to the tests through globals that a
// test sets before it calls buildContext. Failing attempts build into a local VulkanContext, which
// leaves the shared one from context() usable for later cases.
TEST(VulkanCheck, RaisesOnEveryResultButSuccess) {
  EXPECT_NO_THROW(check(VK_SUCCESS, "start"));
  struct Case {
    VkResult result;
    const char* step;
    const char* message;
  };
  for (const Case& c :
       {Case{VK_ERROR_INITIALIZATION_FAILED, "open the GPU", "Vulkan could not open the GPU (-3)"},
        Case{VK_INCOMPLETE, "start", "Vulkan could not start (5)"}}) {
    try {
      check(c.result, c.step);
      ADD_FAILURE() << c.message;
    } catch (const OSError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

// Three devices listed by the table: a discrete GPU, an integrated one and a CPU.
VkPhysicalDevice fakeDevice(int i) {
  // The handle is only a number that carries the index, such as 0x1002 for device 2. It points at
  // nothing, so it may only reach functions that are faked too.
  return reinterpret_cast<VkPhysicalDevice>(static_cast<std::uintptr_t>(0x1000 + i));
}

VKAPI_ATTR VkResult VKAPI_CALL listThree(VkInstance, std::uint32_t* count,
                                         VkPhysicalDevice* devices) {
  // Vulkan callers ask twice: first with a null array to learn the count, then with room for that
  // many. The fill stops at the caller's count, so a short array is not overrun.
  if (devices)
    for (int i = 0; i < 3 && i < static_cast<int>(*count); ++i) devices[i] = fakeDevice(i);
  *count = 3;
  return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL propertiesOfThree(VkPhysicalDevice device,
                                             VkPhysicalDeviceProperties* properties) {
  *properties = VkPhysicalDeviceProperties{};
  // Undoes fakeDevice: 0x1002 gives index 2. Any other handle would index outside the two arrays
  // below.
  int i = static_cast<int>(reinterpret_cast<std::uintptr_t>(device) - 0x1000);
  const char* names[] = {"NVIDIA GeForce RTX 3060", "Intel(R) UHD Graphics 770",
                         "llvmpipe (LLVM 15.0.6, 256 bits)"};
  VkPhysicalDeviceType types[] = {VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU,
                                  VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU,
                                  VK_PHYSICAL_DEVICE_TYPE_CPU};
  properties->deviceType = types[i];
  std::strcpy(properties->deviceName, names[i]);
}

// Unset or empty takes the first device here, a number is an index, and other text is looked for
// inside the names without regard to case. A miss ("radeon") or an index past the end ("9") falls
// back to device 0. The letter "i" occurs in all three names, so the first one listed wins.
TEST_F(VulkanTest, DeviceChosenByTypeIndexOrName) {
  // Both slots must be swapped together: the real properties call could not take the made-up
  // handles.
  SlotSwap list(vkf().vkEnumeratePhysicalDevices, &listThree);
  SlotSwap properties(vkf().vkGetPhysicalDeviceProperties, &propertiesOfThree);
  struct Case {
    const char* variable;
    int chosen;
  };
  for (const Case& c :
       {Case{nullptr, 0}, Case{"", 0}, Case{"1", 1}, Case{"2", 2}, Case{"geforce", 0},
        Case{"UHD", 1}, Case{"LLVMpipe", 2}, Case{"radeon", 0}, Case{"9", 0}, Case{"i", 0}}) {
    ScopedEnv env("TORLEN_VK_DEVICE", envValue(c.variable));
    VkPhysicalDeviceProperties chosen{};
    EXPECT_EQ(choosePhysicalDevice(context().instance, chosen), fakeDevice(c.chosen))
        << (c.variable ? c.variable : "unset");
  }
}

// vkCreateInstance that records the layers asked for and fails with the scripted result.
std::uint32_t gLayersAsked = 0;
// Keeps its value from one test to the next, so each test sets it before building a context.
VkResult gInstanceResult = VK_ERROR_INCOMPATIBLE_DRIVER;
VKAPI_ATTR VkResult VKAPI_CALL refuseInstance(const VkInstanceCreateInfo* info,
                                              const VkAllocationCallbacks*, VkInstance*) {
  // Noted before the refusal, so the test can see what was asked for although no instance is made.
  gLayersAsked = info->enabledLayerCount;
  return gInstanceResult;
}

// Only "1" asks for the layer; "true", "yes" and an empty value do not. A missing driver has a
// message of its own, while other failures show the step and the number. The first case needs the
// layer to be installed.
TEST_F(VulkanTest, InstanceFailuresAndValidationSwitch) {
  SlotSwap create(vkf().vkCreateInstance, &refuseInstance);
  struct Case {
    const char* validate;
    VkResult result;
    std::uint32_t layers;
    const char* message;
  };
  for (const Case& c :
       {Case{"1", VK_ERROR_INCOMPATIBLE_DRIVER, 1, "This computer has no Vulkan driver"},
        Case{"true", VK_ERROR_INITIALIZATION_FAILED, 0, "Vulkan could not start (-3)"},
        Case{"yes", VK_ERROR_INITIALIZATION_FAILED, 0, "Vulkan could not start (-3)"},
        Case{"", VK_ERROR_INCOMPATIBLE_DRIVER, 0, "This computer has no Vulkan driver"}}) {
    ScopedEnv env("TORLEN_VK_VALIDATE", envValue(c.validate));
    gInstanceResult = c.result;
    VulkanContext other;
    try {
      buildContext(other);
      ADD_FAILURE() << "no error";
    } catch (const OSError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(gLayersAsked, c.layers) << c.validate;
    // A failed build must not leave a handle behind that later code would take for a live
    // instance.
    EXPECT_EQ(other.instance, VK_NULL_HANDLE);
  }
}

TEST_F(VulkanTest, MissingValidationLayerIsWrittenAndSkipped) {
  // The process id keeps test runs that go on at the same time out of each other's folder.
  fs::path empty = fs::temp_directory_path() / ("torlen-vk-layers-" + std::to_string(::getpid()));
  fs::create_directories(empty);
  // The loader looks for explicit layers in this folder, and an empty one makes the installed
  // layer disappear.
  ScopedEnv path("VK_LAYER_PATH", envValue(empty.c_str()));
  ScopedEnv validate("TORLEN_VK_VALIDATE", "1");
  SlotSwap create(vkf().vkCreateInstance, &refuseInstance);
  gInstanceResult = VK_ERROR_INCOMPATIBLE_DRIVER;
  testing::internal::CaptureStderr();
  VulkanContext other;
  EXPECT_THROW(buildContext(other), OSError);
  std::string written = testing::internal::GetCapturedStderr();
  EXPECT_NE(written.find("Vulkan: the validation layer is not installed\n"), std::string::npos)
      << written;
  // The missing layer is only reported: the build went on to vkCreateInstance without it, and the
  // error came from there.
  EXPECT_EQ(gLayersAsked, 0u);
  fs::remove_all(empty);
}

// A device that cannot be opened, after a real instance was made: the instance goes again.
std::int64_t gInstancesDestroyed = 0;
PFN_vkDestroyInstance gRealDestroyInstance = nullptr;
VKAPI_ATTR void VKAPI_CALL countDestroyInstance(VkInstance instance,
                                                const VkAllocationCallbacks* allocator) {
  ++gInstancesDestroyed;
  gRealDestroyInstance(instance, allocator);
}
VKAPI_ATTR VkResult VKAPI_CALL refuseDevice(VkPhysicalDevice, const VkDeviceCreateInfo*,
                                            const VkAllocationCallbacks*, VkDevice*) {
  return VK_ERROR_INITIALIZATION_FAILED;
}

TEST_F(VulkanTest, FailedAttemptDestroysItsInstance) {
  // Must be read before the swap. Afterwards the slot holds countDestroyInstance, which would then
  // call itself without end.
  gRealDestroyInstance = vkf().vkDestroyInstance;
  SlotSwap destroy(vkf().vkDestroyInstance, &countDestroyInstance);
  SlotSwap device(vkf().vkCreateDevice, &refuseDevice);
  gInstancesDestroyed = 0;
  VulkanContext other;
  try {
    buildContext(other);
    ADD_FAILURE() << "no error";
  } catch (const OSError& e) {
    EXPECT_STREQ(e.what(), "Vulkan could not open the GPU (-3)");
  }
  EXPECT_EQ(gInstancesDestroyed, 1);
  EXPECT_EQ(other.instance, VK_NULL_HANDLE);
  // The process's device goes on working.
  GpuTexture t = newGpuTexture(4, 4, tfRGBA8, {}, false, true);
  EXPECT_TRUE(gpuTextureAlive(t));
  freeGpuTexture(t);
}

TEST_F(VulkanTest, PipelineCacheFilesOfOthersAreIgnored) {
  const VkPhysicalDeviceProperties& p = context().properties;
  std::string uuid;
  // Gives text such as "18,52,"; Python accepts the trailing comma inside the list.
  for (std::uint8_t b : p.pipelineCacheUUID) uuid += std::to_string(b) + ",";
  fs::path folder = fs::temp_directory_path() / ("torlen-vk-cache-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  // Each file: header size, version, vendor, device, then the UUID and a payload.
  std::string script =
      "import struct,sys\n"
      "d='" +
      folder.string() +
      "/'\n"
      "v=" +
      std::to_string(p.vendorID) + "; dev=" + std::to_string(p.deviceID) +
      "\n"
      "u=bytes([" +
      uuid +
      "])\n"
      "def w(n,b): open(d+n,'wb').write(b)\n"
      "w('good', struct.pack('<4I',32,1,v,dev)+u+b'x'*8)\n"
      "w('vendor', struct.pack('<4I',32,1,v+1,dev)+u)\n"
      "w('device', struct.pack('<4I',32,1,v,dev+1)+u)\n"
      "w('uuid', struct.pack('<4I',32,1,v,dev)+bytes(x^1 for x in u))\n"
      "w('short', b'\\x20\\x00\\x00\\x00\\x01')\n"
      "w('header', struct.pack('<4I',40,1,v,dev)+u+b'y'*4)\n"
      "w('huge', struct.pack('<4I',32,1,v,dev)+u+bytes(65*1024*1024-32))\n";
  fs::path scriptFile = folder / "write.py";
  std::ofstream(scriptFile) << script;
  // If the script did not run, the files would be missing and the checks for empty results would
  // pass for the wrong reason.
  ASSERT_EQ(std::system(("python3 " + scriptFile.string()).c_str()), 0);
  // 32 bytes of header and 8 of payload.
  EXPECT_EQ(pipelineCacheData((folder / "good").string(), p).size(), 40u);
  // Each file departs from the good one in its own way: a changed id or UUID, a cut-off header, a
  // header size of 40, or 65 MiB in all. "missing" was never written.
  for (const char* name : {"vendor", "device", "uuid", "short", "header", "huge", "missing"})
    EXPECT_TRUE(pipelineCacheData((folder / name).string(), p).empty()) << name;
  fs::remove_all(folder);
}

TEST_F(VulkanTest, SampleCountsTheImagesCanHave) {
  // lavapipe: 1 and 4 samples for attachments and sampled images alike.
  EXPECT_EQ(sampleCountFor(8), 4);
  // An unsupported count goes down, not up: 8 becomes 4, and 2 becomes 1.
  EXPECT_EQ(sampleCountFor(4), 4);
  EXPECT_EQ(sampleCountFor(2), 1);
  EXPECT_EQ(sampleCountFor(1), 1);
  // A reference into the shared context, so the change below reaches sampleCountFor and must be
  // undone for later tests.
  VkPhysicalDeviceLimits& limits = context().properties.limits;
  VkSampleCountFlags saved = limits.sampledImageDepthSampleCounts;
  // Taking 4 samples away from sampled depth images alone is enough to bring 8 down to 1.
  limits.sampledImageDepthSampleCounts = VK_SAMPLE_COUNT_1_BIT;
  EXPECT_EQ(sampleCountFor(8), 1);
  limits.sampledImageDepthSampleCounts = saved;
}

}  // namespace
}  // namespace torlen::test
