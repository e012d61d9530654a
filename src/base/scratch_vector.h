#pragma once

#include <bit>
#include <cstddef>
#include <limits>
#include <new>
#include <vector>

namespace torlen {

// A std::vector whose large blocks (4 KiB and up, in powers of two) go back
// to a small per-thread cache when freed instead of to the system, so that
// operations repeated on one thread reuse memory that is already mapped.
// The cache keeps at most kScratchCacheBytes per thread.

inline constexpr std::size_t kScratchMinBytes = 4096;
inline constexpr std::size_t kScratchCacheBytes = std::size_t{8} << 20;

// A block of bytes (a power of two, at least kScratchMinBytes).
void* takeScratchBlock(std::size_t bytes);
void giveScratchBlock(void* block, std::size_t bytes);

template <typename T>
struct ScratchAllocator {
  using value_type = T;
  ScratchAllocator() = default;
  template <typename U>
  ScratchAllocator(const ScratchAllocator<U>&) {}

  T* allocate(std::size_t n) {
    if (n > std::numeric_limits<std::size_t>::max() / 2 / sizeof(T))
      throw std::bad_array_new_length();
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kScratchMinBytes) return static_cast<T*>(::operator new(bytes));
    return static_cast<T*>(takeScratchBlock(std::bit_ceil(bytes)));
  }
  void deallocate(T* p, std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kScratchMinBytes)
      ::operator delete(p);
    else
      giveScratchBlock(p, std::bit_ceil(bytes));
  }
  friend bool operator==(const ScratchAllocator&, const ScratchAllocator&) { return true; }
};

template <typename T>
using ScratchVector = std::vector<T, ScratchAllocator<T>>;

}  // namespace torlen
