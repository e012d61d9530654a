/*
 * Rounds a buffer inward to whole 2 MiB pages and advises those alone.
 */
#include "base/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace torlen {

void adviseHugePages(const void* data, std::size_t bytes) {
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  // 4 MiB starting at address 3 MiB gives first = 4 MiB and last = 6 MiB: one page.
  const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kHugePage - 1);
  // Smaller buffers hold no whole huge page.
  if (first < last) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace torlen
