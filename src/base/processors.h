#pragma once

namespace torlen {

// The processors this process may run on (its CPU affinity, so that `taskset -c 0,1` gives 2);
// at least 1.
int processorCount();

}  // namespace torlen
