#pragma once

// The cell lists of a segment grid, for the tests.

#include <cstdint>
#include <span>

#include "geometry/polygon/segment_grid.h"

namespace torlen {

// The edge indices listed in cell (ix, iy); raises IndexError outside.
std::span<const std::int32_t> gridCellEdges(const SegmentGrid& grid, std::int64_t ix,
                                            std::int64_t iy);

}  // namespace torlen
