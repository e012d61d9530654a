#pragma once

#include <cstdint>

#include "geometry/raster/raster_grid.h"

namespace torlen {

// Per cell the Euclidean distance, in drawing units, from its sample point to
// the nearest sample point whose byte differs from value; 0 for those cells
// themselves. With no such cell at all every cell gets about 1e10 cell sizes.
// Its one-dimensional pass is in distance_transform_steps.h.
FloatGrid distanceTransform(const ByteGrid& grid, std::uint8_t value);

}  // namespace torlen
