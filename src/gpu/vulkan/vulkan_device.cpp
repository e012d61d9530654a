/*
 * Fills the Vulkan function table at run time and builds the one shared context that drawing uses.
 * The first call to dev() loads the loader library, then buildContext creates an instance, picks a
 * GPU and a graphics queue family, opens the device and makes its pools and pipeline cache. The
 * order matters because the instance handle is needed to look up instance functions, and the
 * device handle to look up device functions. A non-null device in the context marks it as ready,
 * so dev() tries again after a failed build. Replacement functions registered through SlotSwap are
 * put back after each loading stage, since a stage overwrites the slots it fills.
 */
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "base/errors.h"
#include "base/system_library.h"
#include "gpu/vulkan/vulkan_steps.h"

namespace torlen::vk {

namespace {

VulkanContext gContext;
// Counts warnings and errors from the debug callback. It lives outside the context, so rebuilding
// the context does not reset it.
std::int64_t gValidationMessages = 0;
// Read by makePipelineCache while the context is built, so a path set afterwards does not change
// what that context's cache started with.
std::string gPipelineCachePath;

struct ActiveSwap {
  void** slot;
  void* replacement;
};
// A function-local static is constructed on first use, so a SlotSwap can register itself whatever
// the order of static initialization.
std::vector<ActiveSwap>& activeSwaps() {
  static std::vector<ActiveSwap> swaps;
  return swaps;
}

// Runs oldest to newest, so when two swaps cover the same slot the newer replacement ends up in
// it.
void reapplySwaps() {
  for (const ActiveSwap& s : activeSwaps()) *s.slot = s.replacement;
}

// 1 GiB. A host-visible window of 256 MiB into video memory falls below it and does not count as
// large.
constexpr std::uint64_t kLargeHeap = 1ull << 30;
constexpr std::uintmax_t kPipelineCacheFileLimit = 64ull << 20;
// Four 4-byte fields take 16 bytes and the 16-byte UUID follows them, which makes 32.
constexpr std::size_t kPipelineCacheHeader = 32;

// The length is bounded by the array size, so a driver name that fills its whole array without a
// terminator is not read past its end.
std::string nameOf(const char* text, std::size_t limit) {
  return std::string(text, strnlen(text, limit));
}

std::vector<std::string> instanceExtensions() {
  std::uint32_t count = 0;
  if (vkf().vkEnumerateInstanceExtensionProperties(nullptr, &count, nullptr) != VK_SUCCESS)
    return {};
  std::vector<VkExtensionProperties> list(count);
  // Only negative results are errors here. VK_INCOMPLETE is positive and means the list grew
  // between the two calls; the entries that did fit are still used.
  if (vkf().vkEnumerateInstanceExtensionProperties(nullptr, &count, list.data()) < 0) return {};
  std::vector<std::string> names;
  // The second call rewrites count, so the loop is bounded both by what was written and by what
  // was allocated.
  for (std::uint32_t i = 0; i < count && i < list.size(); ++i)
    names.push_back(nameOf(list[i].extensionName, VK_MAX_EXTENSION_NAME_SIZE));
  return names;
}

bool instanceLayerListed(const char* wanted) {
  std::uint32_t count = 0;
  if (vkf().vkEnumerateInstanceLayerProperties(&count, nullptr) != VK_SUCCESS) return false;
  std::vector<VkLayerProperties> list(count);
  if (vkf().vkEnumerateInstanceLayerProperties(&count, list.data()) < 0) return false;
  for (std::uint32_t i = 0; i < count && i < list.size(); ++i)
    if (nameOf(list[i].layerName, VK_MAX_EXTENSION_NAME_SIZE) == wanted) return true;
  return false;
}

bool listed(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Changes A to Z only and ignores the locale, so bytes of UTF-8 sequences pass through unchanged.
std::string lowerAscii(std::string text) {
  for (char& ch : text)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return text;
}

// Ranks devices for chooseDeviceIndex. An unknown type scores 0, which still beats the starting
// score of -1 there, so a lone device of an unknown type gets chosen.
int typeScore(VkPhysicalDeviceType type) {
  switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU:
      return 4;
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU:
      return 3;
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU:
      return 2;
    case VK_PHYSICAL_DEVICE_TYPE_CPU:
      return 1;
    default:
      return 0;
  }
}

// Tries with the saved data first, then with an empty cache. It does not throw on a Vulkan
// failure, because pipelines can be created with a null cache handle, just without reuse.
void makePipelineCache(VulkanContext& c) {
  std::vector<std::byte> data;
  if (!gPipelineCachePath.empty()) data = pipelineCacheData(gPipelineCachePath, c.properties);
  VkPipelineCacheCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO;
  info.initialDataSize = data.size();
  info.pInitialData = data.empty() ? nullptr : data.data();
  if (vkf().vkCreatePipelineCache(c.device, &info, nullptr, &c.pipelineCache) == VK_SUCCESS) return;
  // The driver may reject saved data whose header matched, so the second attempt drops the data
  // instead of giving up on a cache.
  c.pipelineCache = VK_NULL_HANDLE;
  info.initialDataSize = 0;
  info.pInitialData = nullptr;
  if (vkf().vkCreatePipelineCache(c.device, &info, nullptr, &c.pipelineCache) != VK_SUCCESS)
    c.pipelineCache = VK_NULL_HANDLE;
}

}  // namespace

VulkanFunctions& vkf() {
  static VulkanFunctions table;
  return table;
}

// Lists name, slot address and stage for the loading functions to walk. The addresses stay valid
// because the table is a static that never moves; buildContext restores it by assigning values
// into the same slots.
std::span<const VulkanEntryPoint> vulkanEntryPoints() {
  static const std::vector<VulkanEntryPoint> entries = [] {
    VulkanFunctions& f = vkf();
    std::vector<VulkanEntryPoint> e;
    // Added by hand because it is not in the global macro list: it comes from the library's
    // exported symbol, not from a lookup by name.
    e.push_back({"vkGetInstanceProcAddr", reinterpret_cast<void**>(&f.vkGetInstanceProcAddr), 0});
#define TORLEN_VK_ENTRY(name, stage) e.push_back({#name, reinterpret_cast<void**>(&f.name), stage});
#define TORLEN_VK_ENTRY0(name) TORLEN_VK_ENTRY(name, 0)
#define TORLEN_VK_ENTRY1(name) TORLEN_VK_ENTRY(name, 1)
#define TORLEN_VK_ENTRY2(name) TORLEN_VK_ENTRY(name, 2)
    TORLEN_VK_GLOBAL(TORLEN_VK_ENTRY0)
    TORLEN_VK_INSTANCE(TORLEN_VK_ENTRY1)
    e.push_back({"vkCreateXlibSurfaceKHR", reinterpret_cast<void**>(&f.vkCreateXlibSurfaceKHR), 1});
    TORLEN_VK_DEVICE(TORLEN_VK_ENTRY2)
#undef TORLEN_VK_ENTRY
#undef TORLEN_VK_ENTRY0
#undef TORLEN_VK_ENTRY1
#undef TORLEN_VK_ENTRY2
    return e;
  }();
  return entries;
}

// The member initializer saves the old pointer before the body overwrites the slot. Recording the
// swap is what lets it survive a later loading stage.
SlotSwap::SlotSwap(void** slot, void* replacement) : slot_(slot), previous_(*slot) {
  *slot = replacement;
  activeSwaps().push_back({slot, replacement});
}

SlotSwap::~SlotSwap() {
  *slot_ = previous_;
  auto& swaps = activeSwaps();
  // Searches from the newest entry backwards, so with nested swaps on one slot the inner one
  // removes its own record and leaves the outer one in place.
  for (auto it = swaps.end(); it != swaps.begin();) {
    --it;
    if (it->slot == slot_) {
      swaps.erase(it);
      break;
    }
  }
}

// The library is opened once, but the loader-stage slots are looked up anew on each call. A failed
// open is not remembered, so a later call tries again.
bool loadVulkanLoader() {
  VulkanFunctions& f = vkf();
  static bool loaded = false;
  if (!loaded) {
    void* address = nullptr;
    LibrarySpec library{"libvulkan.so.1", {{"vkGetInstanceProcAddr", &address}}};
    if (!loadOptionalLibrary(library)) return false;
    f.vkGetInstanceProcAddr = reinterpret_cast<PFN_vkGetInstanceProcAddr>(address);
    loaded = true;
  }
  // The loader-stage functions are the ones that can be looked up with a null instance. The slot
  // of vkGetInstanceProcAddr is left out because it was set from the library symbol.
  for (const VulkanEntryPoint& e : vulkanEntryPoints())
    if (e.stage == 0 && e.slot != reinterpret_cast<void**>(&f.vkGetInstanceProcAddr))
      *e.slot = reinterpret_cast<void*>(f.vkGetInstanceProcAddr(VK_NULL_HANDLE, e.name));
  reapplySwaps();
  return f.vkGetInstanceProcAddr && f.vkCreateInstance;
}

// Fills stages 1 and 2. Device functions found this way go through the loader's dispatch and work
// until loadDeviceFunctions replaces them with direct ones.
void loadInstanceFunctions(VkInstance instance) {
  for (const VulkanEntryPoint& e : vulkanEntryPoints())
    if (e.stage != 0)
      *e.slot = reinterpret_cast<void*>(vkf().vkGetInstanceProcAddr(instance, e.name));
  reapplySwaps();
}

void loadDeviceFunctions(VkDevice device) {
  for (const VulkanEntryPoint& e : vulkanEntryPoints()) {
    if (e.stage != 2) continue;
    PFN_vkVoidFunction fn = vkf().vkGetDeviceProcAddr(device, e.name);
    // A null result keeps the pointer from the instance stage instead of erasing it.
    if (fn) *e.slot = reinterpret_cast<void*>(fn);
  }
  reapplySwaps();
}

VulkanContext& context() { return gContext; }

// Accepts VK_SUCCESS alone, so positive status codes such as VK_INCOMPLETE throw as well. The step
// completes the sentence: "open the GPU" with result -3 gives "Vulkan could not open the GPU
// (-3)".
void check(VkResult result, std::string_view step) {
  if (result == VK_SUCCESS) return;
  throw OSError("Vulkan could not " + std::string(step) + " (" +
                std::to_string(static_cast<std::int32_t>(result)) + ")");
}

std::int64_t monotonicNanoseconds() {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  // Widened to 64 bits before multiplying, so the seconds do not overflow where time_t is
  // narrower.
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Builds the context on first use and throws OSError when there is no loader or the build fails.
// Later calls return the stored handle.
VkDevice dev() {
  if (gContext.device) return gContext.device;
  if (!loadVulkanLoader()) throw OSError("This computer has no Vulkan to draw with");
  buildContext(gContext);
  return gContext.device;
}

// Returns the index of the best-scoring device, or -1 for an empty list. TORLEN_VK_DEVICE may hold
// an index or part of a name, in any ASCII case; if it matches nothing, the ranking by type
// decides.
int chooseDeviceIndex(std::span<const VkPhysicalDeviceProperties> devices) {
  const char* variable = std::getenv("TORLEN_VK_DEVICE");
  std::string wanted = variable ? lowerAscii(variable) : "";
  int best = -1, chosen = -1;
  for (std::size_t i = 0; i < devices.size(); ++i) {
    int score = typeScore(devices[i].deviceType);
    if (!wanted.empty()) {
      std::string name =
          lowerAscii(nameOf(devices[i].deviceName, VK_MAX_PHYSICAL_DEVICE_NAME_SIZE));
      // 10 is above every type score, so a match beats any device that does not match. The value
      // "1" matches index 1 and also a name containing a 1.
      if (wanted == std::to_string(i) || name.find(wanted) != std::string::npos) score = 10;
    }
    // The strict comparison keeps the first of equals: types integrated, discrete, discrete score
    // 3, 4, 4 and give index 1.
    if (score > best) {
      best = score;
      chosen = static_cast<int>(i);
    }
  }
  return chosen;
}

VkPhysicalDevice choosePhysicalDevice(VkInstance instance, VkPhysicalDeviceProperties& chosen) {
  VulkanFunctions& f = vkf();
  std::uint32_t count = 0;
  if (f.vkEnumeratePhysicalDevices(instance, &count, nullptr) < 0 || count == 0)
    throw OSError("Vulkan finds no GPU on this computer");
  std::vector<VkPhysicalDevice> devices(count);
  if (f.vkEnumeratePhysicalDevices(instance, &count, devices.data()) < 0 || count == 0)
    throw OSError("Vulkan finds no GPU on this computer");
  // The second call may report fewer devices than the first, and the unused handles at the end
  // must not be queried.
  devices.resize(std::min<std::size_t>(count, devices.size()));
  std::vector<VkPhysicalDeviceProperties> properties(devices.size());
  for (std::size_t i = 0; i < devices.size(); ++i)
    f.vkGetPhysicalDeviceProperties(devices[i], &properties[i]);
  // The list is not empty here, so the index cannot be -1 and the cast is sound.
  auto index = static_cast<std::size_t>(chooseDeviceIndex(properties));
  chosen = properties[index];
  return devices[index];
}

namespace {

// The instance with the window-system extensions this computer has, and the validation layer
// when TORLEN_VK_VALIDATE is 1; true when its debug messages can be asked for.
bool createContextInstance(VulkanContext& c) {
  VulkanFunctions& f = vkf();
  std::vector<std::string> available = instanceExtensions();
  std::vector<const char*> extensions, layers;
  // Asks only for extensions the loader listed, since vkCreateInstance fails outright when one of
  // the requested names is missing.
  for (const char* name :
       {"VK_KHR_surface", "VK_KHR_xlib_surface", "VK_KHR_wayland_surface", "VK_KHR_win32_surface",
        "VK_KHR_android_surface", "VK_KHR_get_physical_device_properties2"})
    if (listed(available, name)) extensions.push_back(name);
  const char* validate = std::getenv("TORLEN_VK_VALIDATE");
  bool debugUtils = false;
  if (validate && std::string_view(validate) == "1") {
    if (instanceLayerListed("VK_LAYER_KHRONOS_validation")) {
      layers.push_back("VK_LAYER_KHRONOS_validation");
      if (listed(available, "VK_EXT_debug_utils")) {
        extensions.push_back("VK_EXT_debug_utils");
        // Stays false unless both the layer and the extension are present, so buildContext does
        // not set up a messenger on an instance that lacks the extension.
        debugUtils = true;
      }
    } else {
      std::fprintf(stderr, "Vulkan: the validation layer is not installed\n");
    }
  }
  VkApplicationInfo app{};
  app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
  app.pApplicationName = "Torlen";
  app.apiVersion = VK_API_VERSION_1_0;
  VkInstanceCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
  info.pApplicationInfo = &app;
  info.enabledLayerCount = static_cast<std::uint32_t>(layers.size());
  info.ppEnabledLayerNames = layers.data();
  info.enabledExtensionCount = static_cast<std::uint32_t>(extensions.size());
  info.ppEnabledExtensionNames = extensions.data();
  VkResult made = f.vkCreateInstance(&info, nullptr, &c.instance);
  // A null handle tells the cleanup in buildContext that there is no instance to destroy.
  if (made != VK_SUCCESS) c.instance = VK_NULL_HANDLE;
  if (made == VK_ERROR_INCOMPATIBLE_DRIVER) throw OSError("This computer has no Vulkan driver");
  check(made, "start");
  // Must follow creation directly: the GPU queries that come next in buildContext call through
  // slots filled here.
  loadInstanceFunctions(c.instance);
  return debugUtils;
}

// Failure is not fatal: the context works without a messenger, and the null handle keeps the
// cleanup from destroying one.
void startContextDebugMessenger(VulkanContext& c) {
  VulkanFunctions& f = vkf();
  VkDebugUtilsMessengerCreateInfoEXT messenger{};
  messenger.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
  messenger.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT |
                              VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
  messenger.messageType =
      VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT;
  messenger.pfnUserCallback = debugMessageCallback;
  if (f.vkCreateDebugUtilsMessengerEXT(c.instance, &messenger, nullptr, &c.debugMessenger) !=
      VK_SUCCESS)
    c.debugMessenger = VK_NULL_HANDLE;
}

// The GPU to draw with, its features and memory.
void readContextPhysicalDevice(VulkanContext& c) {
  VulkanFunctions& f = vkf();
  c.physicalDevice = choosePhysicalDevice(c.instance, c.properties);
  f.vkGetPhysicalDeviceFeatures(c.physicalDevice, &c.features);
  f.vkGetPhysicalDeviceMemoryProperties(c.physicalDevice, &c.memoryProperties);
  const VkMemoryPropertyFlags large = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT |
                                      VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT |
                                      VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
  for (std::uint32_t i = 0; i < c.memoryProperties.memoryTypeCount; ++i) {
    const VkMemoryType& type = c.memoryProperties.memoryTypes[i];
    // One memory type must have all three flags at once and sit on a heap of at least 1 GiB.
    // Separate types that share the flags between them do not count.
    if ((type.propertyFlags & large) == large &&
        c.memoryProperties.memoryHeaps[type.heapIndex].size >= kLargeHeap)
      c.largeHostVisibleVram = true;
  }
}

// The first queue family that draws.
void findContextGraphicsQueue(VulkanContext& c) {
  VulkanFunctions& f = vkf();
  std::uint32_t families = 0;
  f.vkGetPhysicalDeviceQueueFamilyProperties(c.physicalDevice, &families, nullptr);
  std::vector<VkQueueFamilyProperties> familyList(families);
  f.vkGetPhysicalDeviceQueueFamilyProperties(c.physicalDevice, &families, familyList.data());
  bool found = false;
  for (std::uint32_t i = 0; i < families && i < familyList.size(); ++i)
    if (familyList[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) {
      c.queueFamily = i;
      found = true;
      // Zero valid bits means queues of this family cannot write timestamps, so
      // makeContextCommandPools then skips the query pool.
      if (familyList[i].timestampValidBits == 0) c.timestampsOn = false;
      break;
    }
  if (!found) throw OSError("Vulkan's GPU here does not draw");
}

// The device extensions used where the GPU offers them: the swapchain, the memory budget and
// the last vertex as the provoking one.
std::vector<const char*> contextDeviceExtensions(VulkanContext& c) {
  VulkanFunctions& f = vkf();
  std::vector<const char*> deviceExtensions;
  std::uint32_t extensionCount = 0;
  if (f.vkEnumerateDeviceExtensionProperties(c.physicalDevice, nullptr, &extensionCount, nullptr) ==
      VK_SUCCESS) {
    std::vector<VkExtensionProperties> list(extensionCount);
    f.vkEnumerateDeviceExtensionProperties(c.physicalDevice, nullptr, &extensionCount, list.data());
    for (std::uint32_t i = 0; i < extensionCount && i < list.size(); ++i) {
      std::string name = nameOf(list[i].extensionName, VK_MAX_EXTENSION_NAME_SIZE);
      if (name == "VK_KHR_swapchain" && !c.hasSwapchain) {
        deviceExtensions.push_back("VK_KHR_swapchain");
        c.hasSwapchain = true;
      } else if (name == "VK_EXT_memory_budget" && !c.hasMemoryBudget &&
                 f.vkGetPhysicalDeviceMemoryProperties2KHR) {
        deviceExtensions.push_back("VK_EXT_memory_budget");
        c.hasMemoryBudget = true;
      } else if (name == "VK_EXT_provoking_vertex" && !c.provokingLast &&
                 f.vkGetPhysicalDeviceFeatures2KHR) {
        // Being listed is not enough: the feature itself must be reported, so it is queried
        // through the pNext chain before the extension is requested.
        VkPhysicalDeviceProvokingVertexFeaturesEXT provoking{};
        provoking.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROVOKING_VERTEX_FEATURES_EXT;
        VkPhysicalDeviceFeatures2 all{};
        all.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
        all.pNext = &provoking;
        f.vkGetPhysicalDeviceFeatures2KHR(c.physicalDevice, &all);
        if (provoking.provokingVertexLast) {
          deviceExtensions.push_back("VK_EXT_provoking_vertex");
          c.provokingLast = true;
        }
      }
    }
  }
  return deviceExtensions;
}

VkDevice createContextDevice(const VulkanContext& c,
                             const std::vector<const char*>& deviceExtensions) {
  VulkanFunctions& f = vkf();
  VkPhysicalDeviceFeatures enabled{};
  // Copies just these two features from what the GPU reports, because requesting an unsupported
  // one makes vkCreateDevice fail.
  enabled.independentBlend = c.features.independentBlend;
  enabled.wideLines = c.features.wideLines;
  float priority = 1.0f;
  VkDeviceQueueCreateInfo queue{};
  queue.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
  queue.queueFamilyIndex = c.queueFamily;
  queue.queueCount = 1;
  queue.pQueuePriorities = &priority;
  VkDeviceCreateInfo deviceInfo{};
  deviceInfo.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
  deviceInfo.queueCreateInfoCount = 1;
  deviceInfo.pQueueCreateInfos = &queue;
  deviceInfo.enabledExtensionCount = static_cast<std::uint32_t>(deviceExtensions.size());
  deviceInfo.ppEnabledExtensionNames = deviceExtensions.data();
  deviceInfo.pEnabledFeatures = &enabled;
  VkPhysicalDeviceProvokingVertexFeaturesEXT provokingOn{};
  provokingOn.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROVOKING_VERTEX_FEATURES_EXT;
  provokingOn.provokingVertexLast = VK_TRUE;
  // Chained only when contextDeviceExtensions requested the extension, because this structure may
  // not be passed without it.
  if (c.provokingLast) deviceInfo.pNext = &provokingOn;
  VkDevice device = VK_NULL_HANDLE;
  check(f.vkCreateDevice(c.physicalDevice, &deviceInfo, nullptr, &device), "open the GPU");
  return device;
}

// The command pool, and the timestamp queries when the queue keeps time.
void makeContextCommandPools(VulkanContext& c, VkDevice device) {
  VulkanFunctions& f = vkf();
  VkCommandPoolCreateInfo pool{};
  pool.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
  // Lets command buffers from this pool be reset one at a time instead of only with the whole
  // pool.
  pool.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
  pool.queueFamilyIndex = c.queueFamily;
  check(f.vkCreateCommandPool(device, &pool, nullptr, &c.commandPool),
        "make room for its commands");
  if (c.timestampsOn) {
    VkQueryPoolCreateInfo queries{};
    queries.sType = VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO;
    queries.queryType = VK_QUERY_TYPE_TIMESTAMP;
    queries.queryCount = 512;
    // Timing is optional, so a failure here turns it off instead of failing the whole context.
    if (f.vkCreateQueryPool(device, &queries, nullptr, &c.timestampPool) != VK_SUCCESS) {
      c.timestampPool = VK_NULL_HANDLE;
      c.timestampsOn = false;
    }
  }
}

}  // namespace

// Starts from an empty context. On any exception it empties the context again, restores the
// function table and rethrows, so callers see either a ready context or none.
void buildContext(VulkanContext& c) {
  VulkanFunctions& f = vkf();
  // A failed attempt leaves the table as it found it.
  const VulkanFunctions before = f;
  c = VulkanContext{};
  try {
    if (createContextInstance(c) && f.vkCreateDebugUtilsMessengerEXT) startContextDebugMessenger(c);
    readContextPhysicalDevice(c);
    findContextGraphicsQueue(c);
    // contextDeviceExtensions sets provokingLast before createContextDevice runs and reads it,
    // since arguments are evaluated before the call.
    VkDevice device = createContextDevice(c, contextDeviceExtensions(c));
    // Held apart until the context is whole: device set means ready.
    struct DeviceGuard {
      VkDevice device;
      ~DeviceGuard() {
        if (device) vkf().vkDestroyDevice(device, nullptr);
      }
    } guard{device};
    loadDeviceFunctions(device);
    f.vkGetDeviceQueue(device, c.queueFamily, 0, &c.queue);
    makeContextCommandPools(c, device);
    c.device = device;
    makePipelineCache(c);
    // Disarmed only after makePipelineCache, which can still throw when memory runs out. On an
    // exception the guard runs before the handler, so the device is destroyed ahead of its
    // instance.
    guard.device = VK_NULL_HANDLE;
    c.createdAt = monotonicNanoseconds();
  } catch (...) {
    // What the failed attempt made goes with it: a later attempt starts from nothing.
    if (c.debugMessenger && f.vkDestroyDebugUtilsMessengerEXT)
      f.vkDestroyDebugUtilsMessengerEXT(c.instance, c.debugMessenger, nullptr);
    if (c.instance && f.vkDestroyInstance) f.vkDestroyInstance(c.instance, nullptr);
    c = VulkanContext{};
    // Comes after the destroy calls above, which still need the slots that this attempt filled.
    f = before;
    throw;
  }
}

// Returns the largest supported power of two not above the wanted count, or 1. Each sample-count
// bit has the value of its count, so m serves as both: wanted 6 with support for 1, 2, 4 and 8
// skips 8 and gives 4.
int sampleCountFor(int wanted) {
  const VkPhysicalDeviceLimits& limits = gContext.properties.limits;
  // Every image is also sampled, so the sampled-image counts bound it as well.
  VkSampleCountFlags mask =
      limits.framebufferColorSampleCounts & limits.framebufferDepthSampleCounts &
      limits.sampledImageColorSampleCounts & limits.sampledImageDepthSampleCounts;
  for (int m = 64; m >= 2; m /= 2)
    if (m <= wanted && (mask & static_cast<VkSampleCountFlags>(m))) return m;
  return 1;
}

// The driver is asked once per format and the answer is kept in the context, so replacing the
// context also drops the answers. Only optimal tiling is considered.
bool formatSupports(VkFormat format, std::uint32_t features) {
  auto it = gContext.formatFeatures.find(format);
  if (it == gContext.formatFeatures.end()) {
    VkFormatProperties properties{};
    vkf().vkGetPhysicalDeviceFormatProperties(gContext.physicalDevice, format, &properties);
    it = gContext.formatFeatures.emplace(format, properties.optimalTilingFeatures).first;
  }
  return (it->second & features) != 0;
}

// Returns the file's bytes, or nothing if it is unreadable, shorter than a header, over 64 MiB or
// written for another GPU or driver. An empty result simply means starting with an empty cache.
std::vector<std::byte> pipelineCacheData(const std::string& path,
                                         const VkPhysicalDeviceProperties& device) {
  std::error_code error;
  std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error || size > kPipelineCacheFileLimit || size < kPipelineCacheHeader) return {};
  std::ifstream in(path, std::ios::binary);
  std::vector<std::byte> data(static_cast<std::size_t>(size));
  if (!in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(size))) return {};
  // The header every driver writes first (version one): size, version, vendor, device, UUID.
  std::uint32_t headerSize = 0, version = 0, vendor = 0, deviceId = 0;
  // Copied out with memcpy because a byte buffer should not be read through an integer pointer.
  std::memcpy(&headerSize, data.data(), 4);
  std::memcpy(&version, data.data() + 4, 4);
  std::memcpy(&vendor, data.data() + 8, 4);
  std::memcpy(&deviceId, data.data() + 12, 4);
  if (headerSize < kPipelineCacheHeader || headerSize > data.size() ||
      version != VK_PIPELINE_CACHE_HEADER_VERSION_ONE || vendor != device.vendorID ||
      deviceId != device.deviceID ||
      std::memcmp(data.data() + 16, device.pipelineCacheUUID, VK_UUID_SIZE) != 0)
    return {};
  return data;
}

VKAPI_ATTR VkBool32 VKAPI_CALL debugMessageCallback(
    VkDebugUtilsMessageSeverityFlagBitsEXT severity, VkDebugUtilsMessageTypeFlagsEXT,
    const VkDebugUtilsMessengerCallbackDataEXT* data, void*) {
  if (severity < VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT) return VK_FALSE;
  ++gValidationMessages;
  std::fprintf(stderr, "Vulkan: %s\n", data && data->pMessage ? data->pMessage : "");
  // VK_FALSE lets the Vulkan call that triggered the message carry on; VK_TRUE would ask for it to
  // be aborted.
  return VK_FALSE;
}

std::int64_t validationMessageCount() { return gValidationMessages; }

void setVulkanPipelineCachePath(std::string path) { gPipelineCachePath = std::move(path); }
const std::string& vulkanPipelineCachePathSet() { return gPipelineCachePath; }

}  // namespace torlen::vk
