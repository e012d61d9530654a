#pragma once

// The run with its iteration limit as a parameter, for the tests.

#include <cstdint>

#include "toolpaths/adaptive/adaptive_run.h"

namespace torlen {

// adaptiveClear ending after the given number of iterations: ValueError naming the stepover
// when material is still left then.
AdaptiveResult adaptiveClearWithin(const PolygonSet& region, const AdaptiveOptions& options,
                                   Vec2 pos, std::int64_t iterations);

}  // namespace torlen
