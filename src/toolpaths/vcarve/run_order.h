#pragma once

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "geometry/core/core.h"

namespace torlen {

struct RunPick {
  std::size_t index = 0;
  bool reversed = false;  // entered at its last point
};

// The order in which to cut runs with the given (first, last) points, starting from `from`:
// each time the not yet cut run with the nearest end (squared distance; the first point before
// the last, the earlier run on ties), entered there, the search going on from its other end.
std::vector<RunPick> runOrder(std::span<const std::pair<Vec2, Vec2>> ends, Vec2 from);

}  // namespace torlen
