/*
 * Keeps freed blocks in per-thread stacks, one for each power of two, so that a request pops the
 * block of its size freed last. A thread's first take builds its cache; a give before that, or
 * after the cache is destroyed, frees the block directly. Blocks come from operator new, so one
 * may be given back on another thread.
 */
#include "base/scratch_vector.h"

#include <array>

namespace torlen {

namespace {

// Freed blocks by size class (log2 of their size), a few of each.
struct BlockCache {
  static constexpr std::size_t kPerClass = 8;
  std::array<std::array<void*, kPerClass>, 64> blocks{};
  std::array<std::size_t, 64> count{};
  std::size_t bytes = 0;
};

enum class CacheState : unsigned char { unborn, alive, gone };

// Plain thread-local values, still readable while the thread's other
// thread-local objects are destroyed after the cache.
thread_local CacheState tState = CacheState::unborn;
thread_local BlockCache* tCache = nullptr;

struct CacheOwner {
  BlockCache cache;
  CacheOwner() {
    tCache = &cache;
    tState = CacheState::alive;
  }
  ~CacheOwner() {
    // Marked gone before the blocks are freed, so that vectors destroyed later in the thread's
    // exit bypass the cache.
    tCache = nullptr;
    tState = CacheState::gone;
    for (std::size_t k = 0; k < cache.blocks.size(); ++k)
      for (std::size_t i = 0; i < cache.count[k]; ++i) ::operator delete(cache.blocks[k][i]);
  }
};

BlockCache* liveCache() {
  if (tState == CacheState::unborn) {
    thread_local CacheOwner owner;
  }
  return tState == CacheState::alive ? tCache : nullptr;
}

}  // namespace

void* takeScratchBlock(std::size_t bytes) {
  if (BlockCache* c = liveCache()) {
    // For a power of two the trailing zeros are its log2: 4096 goes to class 12.
    const auto k = static_cast<std::size_t>(std::countr_zero(bytes));
    if (c->count[k] > 0) {
      c->bytes -= bytes;
      return c->blocks[k][--c->count[k]];
    }
  }
  return ::operator new(bytes);
}

void giveScratchBlock(void* block, std::size_t bytes) {
  BlockCache* c = tState == CacheState::alive ? tCache : nullptr;
  const auto k = static_cast<std::size_t>(std::countr_zero(bytes));
  if (c && c->bytes + bytes <= kScratchCacheBytes && c->count[k] < BlockCache::kPerClass) {
    c->blocks[k][c->count[k]++] = block;
    c->bytes += bytes;
    return;
  }
  ::operator delete(block);
}

}  // namespace torlen
