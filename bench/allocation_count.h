#pragma once

// Counts heap allocations through a replaced global operator new, for the benchmarks that check
// that a steady frame or a query allocates nothing. Include it in one file of a benchmark program.

#include <atomic>
#include <cstdlib>
#include <new>

inline std::atomic<long> heapAllocations{0};
// The calling thread's own count: a check of what our code allocates on the UI thread is not
// disturbed by the GL driver's threads (llvmpipe compiles shader variants with LLVM, which
// allocates, while the next frame is being built).
inline thread_local long threadHeapAllocations = 0;

// The replacement pairs malloc with free on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  heapAllocations.fetch_add(1, std::memory_order_relaxed);
  ++threadHeapAllocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
