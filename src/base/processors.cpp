/*
 * Counts the processors in the affinity mask, or else takes the hardware count, or 1 if that is
 * unknown.
 */
#include "base/processors.h"

#include <sched.h>

#include <thread>

namespace torlen {

int processorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? static_cast<int>(hardware) : 1;
}

}  // namespace torlen
