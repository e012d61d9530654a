/*
 * Hands out pieces of Vulkan memory: small requests are carved from shared blocks and large ones
 * get a block of their own. allocate picks a memory type, tries the free ranges of the blocks it
 * has, then makes a new block within the optional budget, calling reclaimMemory once if that
 * fails. freeAllocation gives a range back and merges it with its neighbours, but keeps an emptied
 * shared block until reclaimMemory returns it to the driver. Allocations carry their block's index
 * in gBlocks, so a freed block leaves an empty slot for reuse and the other indices stay valid.
 */
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "base/errors.h"
#include "gpu/vulkan/vulkan_steps.h"

namespace torlen::vk {

namespace {

constexpr std::uint64_t kMiB = 1ull << 20;
std::vector<MemoryBlock> gBlocks;
// In bytes: -1 means the environment has not been read yet, 0 means no budget.
std::int64_t gBudget = -1;
std::int64_t gLongestWalk = 0;

// Divides instead of masking, so any alignment but 0 works: alignUp(100, 64) is 163 / 64 * 64 =
// 128. The sum can wrap near the top of 64 bits, which subAllocate tests for.
std::uint64_t alignUp(std::uint64_t value, std::uint64_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

int memoryTypeFor(std::uint32_t typeBits, MemoryKind kind) {
  constexpr VkMemoryPropertyFlags host =
      VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
  switch (kind) {
    case mkDevice:
      return chooseMemoryType(typeBits, 0, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    case mkUpload:
      return chooseMemoryType(
          typeBits, host, context().largeHostVisibleVram ? VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT : 0);
    case mkReadback:
      return chooseMemoryType(typeBits, host, VK_MEMORY_PROPERTY_HOST_CACHED_BIT);
  }
  return -1;
}

// First fit: takes the lowest free range that holds the aligned request and leaves block and out
// alone when none does. With a free range at 100 of 1000 bytes, alignment 64 and size 200, the
// piece is 128 to 328, and {100, 28} and {328, 772} stay free.
bool subAllocate(MemoryBlock& block, int index, const VkMemoryRequirements& req,
                 std::uint64_t alignment, MemoryAllocation& out) {
  std::int64_t walked = 0;
  for (std::size_t i = 0; i < block.freeRanges.size(); ++i) {
    ++walked;
    FreeRange range = block.freeRanges[i];
    std::uint64_t a = alignUp(range.offset, alignment);
    std::uint64_t end = a + req.size;
    // The first two tests catch a and end wrapping round 64 bits.
    if (a < range.offset || end < a || range.offset + range.size < end) continue;
    block.freeRanges.erase(block.freeRanges.begin() + static_cast<std::ptrdiff_t>(i));
    auto at = block.freeRanges.begin() + static_cast<std::ptrdiff_t>(i);
    // The tail goes in first and the head then before it, which keeps the list sorted by offset;
    // freeAllocation needs that order to merge.
    if (range.offset + range.size > end)
      at = block.freeRanges.insert(at, FreeRange{end, range.offset + range.size - end});
    if (a > range.offset) block.freeRanges.insert(at, FreeRange{range.offset, a - range.offset});
    out = MemoryAllocation{block.memory, a, req.size, index,
                           block.mapped ? block.mapped + a : nullptr};
    if (walked > gLongestWalk) gLongestWalk = walked;
    return true;
  }
  if (walked > gLongestWalk) gLongestWalk = walked;
  return false;
}

// Counts whole blocks, their unused parts included, since that is what the driver has given out.
std::uint64_t blocksHeld() {
  std::uint64_t held = 0;
  for (const MemoryBlock& b : gBlocks)
    if (b.memory) held += b.size;
  return held;
}

std::int64_t readBudget() {
  if (gBudget < 0) gBudget = parseMemoryBudget(std::getenv("TORLEN_VK_MEMORY_MB"));
  return gBudget;
}

// A new shared block is of the kind's size, but under a budget no larger than a quarter of it
// for textures and an eighth for buffers (so that one kind cannot hold what another needs) nor
// than what is left of it; never smaller than the request, in whole MiB.
std::uint64_t sharedBlockSize(MemoryKind kind, std::uint64_t wanted) {
  std::uint64_t size = blockSizeOf(kind);
  const std::int64_t budget = readBudget();
  if (budget <= 0) return size;
  const auto limit = static_cast<std::uint64_t>(budget);
  // With a budget of 100 MiB a device block is 25 MiB instead of 64; once 90 MiB are held, only 10
  // MiB.
  const std::uint64_t share = limit / (kind == mkDevice ? 4 : 8);
  size = std::min(size, std::max(kMiB, share / kMiB * kMiB));
  const std::uint64_t held = blocksHeld();
  const std::uint64_t left = held < limit ? (limit - held) / kMiB * kMiB : 0;
  size = std::min(size, left);
  // This can exceed what is left, as the request has to fit; tryAllocateMemory then refuses it.
  return std::max(size, alignUp(wanted, kMiB));
}

}  // namespace

std::vector<MemoryBlock>& memoryBlocks() { return gBlocks; }

std::uint64_t blockSizeOf(MemoryKind kind) { return kind == mkDevice ? 64 * kMiB : 16 * kMiB; }

// The first pass wants the preferred flags too, the second only the required ones, so a preference
// never makes the search fail. The lowest matching index wins; -1 means no type fits.
int chooseMemoryType(std::uint32_t typeBits, VkMemoryPropertyFlags required,
                     VkMemoryPropertyFlags preferred) {
  const VkPhysicalDeviceMemoryProperties& m = context().memoryProperties;
  for (int pass = 0; pass < 2; ++pass) {
    VkMemoryPropertyFlags wanted = pass == 0 ? required | preferred : required;
    for (std::uint32_t i = 0; i < m.memoryTypeCount; ++i)
      if ((typeBits & (1u << i)) && (m.memoryTypes[i].propertyFlags & wanted) == wanted)
        return static_cast<int>(i);
  }
  return -1;
}

// Accepts only a whole positive number: "512" gives 536870912 bytes, while "512MB", "-1" and an
// empty text give 0, no budget.
std::int64_t parseMemoryBudget(const char* text) {
  if (!text || !*text) return 0;
  char* end = nullptr;
  // strtoll reports overflow through errno but does not clear it, so an old error would spoil a
  // good number.
  errno = 0;
  long long mb = std::strtoll(text, &end, 10);
  if (errno || *end || mb <= 0) return 0;
  // A count of MiB whose bytes do not fit 64 bits means no budget.
  if (static_cast<unsigned long long>(mb) > static_cast<unsigned long long>(INT64_MAX) / kMiB)
    return 0;
  return static_cast<std::int64_t>(mb) * static_cast<std::int64_t>(kMiB);
}

void forgetMemoryBudget() { gBudget = -1; }

// Gives false both when the budget would be passed and when the driver fails, so that allocate
// treats them alike. Reaching the budget exactly is allowed.
bool tryAllocateMemory(const VkMemoryAllocateInfo& info, VkDeviceMemory& memory) {
  readBudget();
  if (gBudget > 0 && blocksHeld() + info.allocationSize > static_cast<std::uint64_t>(gBudget))
    return false;
  memory = VK_NULL_HANDLE;
  if (vkf().vkAllocateMemory(context().device, &info, nullptr, &memory) == VK_SUCCESS) return true;
  memory = VK_NULL_HANDLE;
  return false;
}

MemoryAllocation allocate(const VkMemoryRequirements& req, MemoryKind kind) {
  int type = memoryTypeFor(req.memoryTypeBits, kind);
  if (type < 0) throw OSError("Vulkan has no memory of the kind wanted");
  const std::uint64_t alignment = req.alignment == 0 ? 1 : req.alignment;
  const std::uint64_t blockSize = blockSizeOf(kind);
  // Up to 16 MiB of device memory or 4 MiB of mapped memory is shared; anything larger gets a
  // block of exactly its size.
  const bool shared = req.size <= blockSize / 4;
  MemoryAllocation out;
  if (shared)
    for (std::size_t i = 0; i < gBlocks.size(); ++i) {
      MemoryBlock& b = gBlocks[i];
      if (b.memory && b.kind == kind && b.memoryType == static_cast<std::uint32_t>(type) &&
          !b.dedicated && subAllocate(b, static_cast<int>(i), req, alignment, out))
        return out;
    }
  MemoryBlock block;
  block.size = shared ? sharedBlockSize(kind, req.size) : req.size;
  block.memoryType = static_cast<std::uint32_t>(type);
  block.kind = kind;
  block.dedicated = !shared;
  VkMemoryAllocateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
  info.allocationSize = block.size;
  info.memoryTypeIndex = block.memoryType;
  if (!tryAllocateMemory(info, block.memory)) {
    // This can empty slots in gBlocks, so the new block's slot is chosen only further down.
    reclaimMemory();
    // What was given back may leave room for a larger block.
    if (shared) info.allocationSize = block.size = sharedBlockSize(kind, req.size);
    if (!tryAllocateMemory(info, block.memory)) {
      // Out of room, a small buffer may go where the other mapped kind has room in memory of
      // the same type: a read-back buffer in an upload block, or the other way round.
      if (shared && kind != mkDevice)
        for (std::size_t i = 0; i < gBlocks.size(); ++i) {
          MemoryBlock& b = gBlocks[i];
          if (b.memory && b.kind != kind && b.kind != mkDevice && b.mapped &&
              b.memoryType == static_cast<std::uint32_t>(type) && !b.dedicated &&
              subAllocate(b, static_cast<int>(i), req, alignment, out))
            return out;
        }
      throw GpuMemoryError("The GPU is out of memory (" + std::to_string(block.size / kMiB) +
                           " MB more were wanted; " + memoryText() + ")");
    }
  }
  // Vulkan does not allow memory to be mapped twice at once, so the whole block is mapped here and
  // subAllocate adds offsets to the one pointer.
  if (kind != mkDevice) {
    void* mapped = nullptr;
    VkResult result =
        vkf().vkMapMemory(context().device, block.memory, 0, VK_WHOLE_SIZE, 0, &mapped);
    if (result != VK_SUCCESS) {
      // The memory goes back: a block that cannot be shared is of no use.
      vkf().vkFreeMemory(context().device, block.memory, nullptr);
      check(result, "share its memory");
    }
    block.mapped = static_cast<std::byte*>(mapped);
  }
  block.freeRanges = {FreeRange{0, block.size}};
  int index = -1;
  for (int i = static_cast<int>(gBlocks.size()) - 1; i >= 0 && index < 0; --i)
    if (!gBlocks[static_cast<std::size_t>(i)].memory) index = i;
  if (index < 0) {
    index = static_cast<int>(gBlocks.size());
    gBlocks.push_back(std::move(block));
  } else {
    gBlocks[static_cast<std::size_t>(index)] = std::move(block);
  }
  // This cannot fail: the new block's only range starts at 0, which suits any alignment, and is at
  // least req.size long.
  subAllocate(gBlocks[static_cast<std::size_t>(index)], index, req, alignment, out);
  return out;
}

// The range can be handed out again at once, so the GPU must be done with it.
void freeAllocation(const MemoryAllocation& a) {
  if (!a.memory || a.block < 0 || static_cast<std::size_t>(a.block) >= gBlocks.size()) return;
  MemoryBlock& b = gBlocks[static_cast<std::size_t>(a.block)];
  // The slot may have been emptied or reused since; an allocation from the old block is then
  // ignored.
  if (b.memory != a.memory) return;
  if (b.dedicated) {
    vkf().vkFreeMemory(context().device, b.memory, nullptr);
    b = MemoryBlock{};
    return;
  }
  auto& ranges = b.freeRanges;
  auto it = ranges.begin();
  while (it != ranges.end() && it->offset < a.offset) ++it;
  // With {0, 100} and {300, 100} free, giving back {100, 200} first merges with the next range to
  // {100, 300}, then with the previous one to {0, 400}.
  it = ranges.insert(it, FreeRange{a.offset, a.size});
  auto next = it + 1;
  if (next != ranges.end() && it->offset + it->size >= next->offset) {
    it->size = next->offset + next->size - it->offset;
    it = ranges.erase(next) - 1;
  }
  if (it != ranges.begin()) {
    auto previous = it - 1;
    if (previous->offset + previous->size >= it->offset) {
      previous->size = it->offset + it->size - previous->offset;
      ranges.erase(it);
    }
  }
}

// Blocks until submitted work is done, so it is a last resort. The blocks come last because the
// steps before may free the ranges that make them empty.
void reclaimMemory() {
  SubmissionState& s = submissions();
  if (!s.inFlight.empty()) {
    waitForSerial(s.inFlight.back().serial);
  } else {
    retireSubmissions();
  }
  // Commands still being recorded may use the objects waiting for destruction, so these stay until
  // there are none.
  if (s.inFlight.empty() && !s.transferCommands && !s.drawCommands) {
    std::vector<DeferredDestroy> all;
    all.swap(s.deferredDestroys);
    for (const DeferredDestroy& d : all) destroyDeferred(d);
  }
  dropPooledStaging();
  // As freeAllocation merges neighbours, an unused block has exactly one range covering all of it.
  for (MemoryBlock& b : gBlocks)
    if (b.memory && !b.dedicated && b.freeRanges.size() == 1 && b.freeRanges[0].offset == 0 &&
        b.freeRanges[0].size == b.size) {
      vkf().vkFreeMemory(context().device, b.memory, nullptr);
      b = MemoryBlock{};
    }
}

MemoryInfo memoryInfo() {
  const VulkanContext& c = context();
  MemoryInfo info;
  info.held = blocksHeld();
  const VkPhysicalDeviceMemoryProperties& m = c.memoryProperties;
  std::uint32_t heap = 0;
  // Heap 0 is reported unless it is not device-local and a later heap is.
  if (m.memoryHeapCount > 1 && !(m.memoryHeaps[0].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT))
    for (std::uint32_t i = 1; i < m.memoryHeapCount; ++i)
      if (m.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT) {
        heap = i;
        break;
      }
  info.heapSize = m.memoryHeapCount > 0 ? m.memoryHeaps[heap].size : 0;
  if (c.hasMemoryBudget) {
    VkPhysicalDeviceMemoryBudgetPropertiesEXT budget{};
    budget.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MEMORY_BUDGET_PROPERTIES_EXT;
    VkPhysicalDeviceMemoryProperties2 properties{};
    properties.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MEMORY_PROPERTIES_2;
    properties.pNext = &budget;
    vkf().vkGetPhysicalDeviceMemoryProperties2KHR(c.physicalDevice, &properties);
    info.budget = budget.heapBudget[heap];
    info.budgetKnown = info.budget != 0;
  }
  // The budget from the environment replaces the driver's figure.
  if (gBudget > 0) {
    info.budget = static_cast<std::uint64_t>(gBudget);
    info.budgetKnown = true;
  }
  return info;
}

std::string memoryText() {
  MemoryInfo info = memoryInfo();
  std::string text = std::to_string(info.held / kMiB) + " MB held";
  if (info.budgetKnown) text += " of " + std::to_string(info.budget / kMiB) + " MB allowed";
  if (info.heapSize != 0) text += ", heap " + std::to_string(info.heapSize / kMiB) + " MB";
  return text;
}

std::int64_t longestFreeListWalk() { return gLongestWalk; }

}  // namespace torlen::vk
