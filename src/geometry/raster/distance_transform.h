#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "geometry/raster/raster_grid.h"

namespace torlen {

// Per cell the Euclidean distance, in drawing units, from its sample point to
// the nearest sample point whose byte differs from value; 0 for those cells
// themselves. With no such cell at all every cell gets about 1e10 cell sizes.
FloatGrid distanceTransform(const ByteGrid& grid, std::uint8_t value);

// Per position q the minimum over p of (q - p)^2 + f[p]: the lower envelope
// of parabolas rooted at the samples.
std::vector<double> distanceTransform1D(std::span<const double> f);

}  // namespace torlen
