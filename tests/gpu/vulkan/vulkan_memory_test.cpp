// Oracles: lavapipe's memory, with the validation layer; the device-local heap's size as
// vulkaninfo prints it.

#include <random>

#include "vulkan_fixture.h"

namespace torlen::test {
namespace {

using namespace vk;

constexpr std::uint64_t kMiB = 1 << 20;

VkMemoryRequirements requirements(std::uint64_t size, std::uint64_t alignment = 256) {
  return VkMemoryRequirements{size, alignment, ~0u};
}

struct Live {
  MemoryAllocation allocation;
  MemoryKind kind;
  std::uint64_t alignment;
};

void expectBlocksSound(const std::vector<Live>& live) {
  const std::vector<MemoryBlock>& blocks = memoryBlocks();
  std::vector<std::uint64_t> used(blocks.size(), 0);
  std::vector<std::vector<std::pair<std::uint64_t, std::uint64_t>>> ranges(blocks.size());
  for (const Live& l : live) {
    const MemoryAllocation& a = l.allocation;
    ASSERT_GE(a.block, 0);
    const MemoryBlock& b = blocks[static_cast<std::size_t>(a.block)];
    ASSERT_EQ(b.memory, a.memory);
    EXPECT_EQ(b.kind, l.kind) << "kinds share a block";
    EXPECT_EQ(a.offset % l.alignment, 0u);
    EXPECT_LE(a.offset + a.size, b.size);
    used[static_cast<std::size_t>(a.block)] += a.size;
    ranges[static_cast<std::size_t>(a.block)].emplace_back(a.offset, a.size);
  }
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const MemoryBlock& b = blocks[i];
    if (!b.memory) continue;
    std::uint64_t free = 0;
    for (std::size_t r = 0; r < b.freeRanges.size(); ++r) {
      free += b.freeRanges[r].size;
      if (r > 0) {  // sorted and merged: a gap between neighbours
        EXPECT_LT(b.freeRanges[r - 1].offset + b.freeRanges[r - 1].size, b.freeRanges[r].offset);
      }
      ranges[i].emplace_back(b.freeRanges[r].offset, b.freeRanges[r].size);
    }
    // Alignment padding is neither free nor used only inside a used range's front gap; the
    // allocator gives the gap back to the free list, so the two add up exactly.
    EXPECT_EQ(free + used[i], b.size) << "block " << i;
    std::sort(ranges[i].begin(), ranges[i].end());
    for (std::size_t r = 1; r < ranges[i].size(); ++r)
      ASSERT_LE(ranges[i][r - 1].first + ranges[i][r - 1].second, ranges[i][r].first)
          << "ranges overlap in block " << i;
  }
}

TEST_F(VulkanTest, AllocatorKeepsItsBlocksSound) {
  std::mt19937 random(160);
  std::vector<Live> live;
  const MemoryKind kinds[] = {mkDevice, mkUpload, mkReadback};
  for (int step = 0; step < 10000; ++step) {
    bool add = live.empty() || (live.size() < 400 && random() % 100 < 55);
    if (add) {
      MemoryKind kind = kinds[random() % 3];
      std::uint64_t size = 4096u << (random() % 11);  // 4 KiB to 4 MiB
      size += random() % 4096;
      std::uint64_t alignment = 1ull << (random() % 13);
      live.push_back({allocate(requirements(size, alignment), kind), kind, alignment});
    } else {
      std::size_t at = random() % live.size();
      freeAllocation(live[at].allocation);
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
    }
    expectBlocksSound(live);
    if (HasFatalFailure() || HasFailure()) FAIL() << "at step " << step;
  }
  for (const Live& l : live) freeAllocation(l.allocation);
  reclaimMemory();
}

TEST_F(VulkanTest, FreeingJoinsNeighbours) {
  MemoryAllocation a = allocate(requirements(kMiB), mkDevice);
  MemoryAllocation b = allocate(requirements(kMiB), mkDevice);
  MemoryAllocation c = allocate(requirements(kMiB), mkDevice);
  ASSERT_EQ(a.block, c.block);
  std::size_t before = memoryBlocks()[static_cast<std::size_t>(a.block)].freeRanges.size();
  freeAllocation(b);
  freeAllocation(a);
  freeAllocation(c);
  const MemoryBlock& block = memoryBlocks()[static_cast<std::size_t>(a.block)];
  EXPECT_LE(block.freeRanges.size(), before);
  bool covered = false;
  for (const FreeRange& r : block.freeRanges)
    covered = covered || (r.offset <= a.offset && r.offset + r.size >= c.offset + c.size);
  EXPECT_TRUE(covered);
}

TEST_F(VulkanTest, LargeRequestsGetBlocksOfTheirOwn) {
  struct Case {
    MemoryKind kind;
    std::uint64_t size;
    bool dedicated;
  };
  for (const Case& c : {Case{mkDevice, 16 * kMiB, false}, Case{mkDevice, 16 * kMiB + 1, true},
                        Case{mkUpload, 4 * kMiB, false}, Case{mkUpload, 4 * kMiB + 1, true}}) {
    MemoryAllocation a = allocate(requirements(c.size), c.kind);
    const MemoryBlock& b = memoryBlocks()[static_cast<std::size_t>(a.block)];
    EXPECT_EQ(b.dedicated, c.dedicated) << c.size;
    EXPECT_EQ(b.size, c.dedicated ? c.size : blockSizeOf(c.kind)) << c.size;
    EXPECT_EQ(a.mapped != nullptr, c.kind != mkDevice);
    freeAllocation(a);
  }
}

// Everything this process holds goes back, so a budget counts from nothing.
void holdNothing() {
  submitCommands(true);
  releaseUploadRing();
  submitCommands(true);
  reclaimMemory();
  ASSERT_EQ(memoryInfo().held, 0u) << "memory held by an earlier case";
}

// Under a budget a shared block is at most a quarter of it and at most what is left: a small
// texture is placed while room is left, and the refusal says what was held.
TEST_F(VulkanTest, BudgetRefusesThenReclaims) {
  ScopedEnv budget("TORLEN_VK_MEMORY_MB", "64");
  forgetMemoryBudget();
  holdNothing();
  std::uint64_t heap = vulkaninfoNumber("grep -A1 'memoryHeaps\\[0\\]:' | tail -1") / kMiB;
  ASSERT_GT(heap, 0u);
  std::vector<MemoryAllocation> quarters;
  for (int i = 0; i < 4; ++i) {
    quarters.push_back(allocate(requirements(16 * kMiB), mkDevice));
    const MemoryBlock& b = memoryBlocks()[static_cast<std::size_t>(quarters.back().block)];
    EXPECT_FALSE(b.dedicated);
    EXPECT_EQ(b.size, 16 * kMiB);
  }
  try {
    allocate(requirements(3 * kMiB), mkDevice);
    ADD_FAILURE() << "the budget let a fifth block through";
  } catch (const GpuMemoryError& e) {
    EXPECT_EQ(std::string(e.what()),
              "The GPU is out of memory (3 MB more were wanted; 64 MB held of 64 MB allowed, "
              "heap " +
                  std::to_string(heap) + " MB)");
  }
  EXPECT_EQ(gpuMemoryText(), "64 MB held of 64 MB allowed, heap " + std::to_string(heap) + " MB");
  for (const MemoryAllocation& q : quarters) freeAllocation(q);
  // The empty blocks stay until an allocation fails; then they go back and the retry fits.
  EXPECT_EQ(memoryInfo().held, 64 * kMiB);
  MemoryAllocation whole = allocate(requirements(32 * kMiB), mkDevice);
  EXPECT_EQ(memoryInfo().held, 32 * kMiB);
  freeAllocation(whole);
  forgetMemoryBudget();
}

// A budget of 128 MB with 80 MB held in blocks: a 6 MB texture gets a block of a quarter of the
// budget (32 MB) where one of the full 64 MB would not fit; the next ones go into that block's
// room; once it is full, a block of exactly what is left (16 MB); then only what fits in room
// already held.
TEST_F(VulkanTest, NewBlocksFitWhatIsLeftOfTheBudget) {
  ScopedEnv budget("TORLEN_VK_MEMORY_MB", "128");
  forgetMemoryBudget();
  holdNothing();
  std::vector<MemoryAllocation> held;
  held.push_back(allocate(requirements(40 * kMiB), mkDevice));  // dedicated
  held.push_back(allocate(requirements(24 * kMiB), mkDevice));  // dedicated
  held.push_back(allocate(requirements(kMiB), mkUpload));
  ASSERT_EQ(memoryInfo().held, 80 * kMiB);
  const auto blockOf = [](const MemoryAllocation& a) -> const MemoryBlock& {
    return memoryBlocks()[static_cast<std::size_t>(a.block)];
  };
  held.push_back(allocate(requirements(6 * kMiB), mkDevice));
  const int shared = held.back().block;
  EXPECT_EQ(blockOf(held.back()).size, 32 * kMiB);
  for (std::uint64_t size : {3 * kMiB, 16 * kMiB}) {
    held.push_back(allocate(requirements(size), mkDevice));
    EXPECT_EQ(held.back().block, shared) << "a new block while the last one had room";
  }
  held.push_back(allocate(requirements(8 * kMiB), mkDevice));
  EXPECT_NE(held.back().block, shared);
  EXPECT_EQ(blockOf(held.back()).size, 16 * kMiB);
  EXPECT_FALSE(blockOf(held.back()).dedicated);
  EXPECT_EQ(memoryInfo().held, 128 * kMiB);
  // With the budget spent, a small read-back buffer goes into the room of the upload block,
  // mapped memory of the same type (lavapipe has one type); a texture has nowhere to go.
  held.push_back(allocate(requirements(kMiB), mkReadback));
  ASSERT_EQ(blockOf(held.back()).memoryType, blockOf(held[2]).memoryType);
  EXPECT_EQ(held.back().block, held[2].block);
  EXPECT_NE(held.back().mapped, nullptr);
  EXPECT_THROW(allocate(requirements(9 * kMiB), mkDevice), GpuMemoryError);  // 7 and 8 MB free
  for (const MemoryAllocation& a : held) freeAllocation(a);
  reclaimMemory();
  forgetMemoryBudget();
}

TEST(VulkanMemoryBudget, ParsesTheVariable) {
  struct Case {
    const char* text;
    std::int64_t bytes;
  };
  for (const Case& c : {Case{"64", 64 << 20}, Case{nullptr, 0}, Case{"", 0}, Case{"0", 0},
                        Case{"-5", 0}, Case{"12x", 0}, Case{"99999999999999999999", 0},
                        Case{"17592186044416", 0},  // 2^44 MiB: the bytes pass 64 bits
                        Case{"8796093022207", 8796093022207ll << 20}})
    EXPECT_EQ(parseMemoryBudget(c.text), c.bytes) << (c.text ? c.text : "unset");
}

std::int64_t gMemoryFreed = 0;
PFN_vkFreeMemory gRealFreeMemory = nullptr;
VKAPI_ATTR void VKAPI_CALL countFreeMemory(VkDevice device, VkDeviceMemory memory,
                                           const VkAllocationCallbacks* allocator) {
  ++gMemoryFreed;
  gRealFreeMemory(device, memory, allocator);
}
VKAPI_ATTR VkResult VKAPI_CALL refuseMap(VkDevice, VkDeviceMemory, VkDeviceSize, VkDeviceSize,
                                         VkMemoryMapFlags, void**) {
  return VK_ERROR_MEMORY_MAP_FAILED;
}

TEST_F(VulkanTest, BlockWhoseMappingFailsIsGivenBack) {
  gRealFreeMemory = vkf().vkFreeMemory;
  SlotSwap free(vkf().vkFreeMemory, &countFreeMemory);
  SlotSwap map(vkf().vkMapMemory, &refuseMap);
  gMemoryFreed = 0;
  std::uint64_t held = memoryInfo().held;
  try {
    allocate(requirements(4 * kMiB + 1), mkUpload);
    ADD_FAILURE() << "no error";
  } catch (const OSError& e) {
    EXPECT_STREQ(e.what(), "Vulkan could not share its memory (-5)");
  }
  EXPECT_EQ(gMemoryFreed, 1);
  EXPECT_EQ(memoryInfo().held, held);
}

}  // namespace
}  // namespace torlen::test
