#pragma once

#include <cstdint>
#include <span>

#include "geometry/path/path.h"
#include "geometry/raster/raster_grid.h"

namespace torlen {

// Sets to value the cells whose sample points lie inside the set (even-odd or
// non-zero rule); other cells keep their contents. A sample point on a left or
// right boundary is inside; on a bottom edge inside, on a top edge outside.
// Edges with a non-finite coordinate are skipped.
void fillPolygonsInGrid(std::span<const Polyline> set, ByteGrid& grid, std::uint8_t value,
                        bool evenOdd);

}  // namespace torlen
