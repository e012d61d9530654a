#pragma once

// What the tests read of the adaptive cache.

#include <cstdint>

namespace torlen {

// Engine runs adaptiveClearCached has made on the calling thread.
std::int64_t adaptiveRunsOnThisThread();

}  // namespace torlen
