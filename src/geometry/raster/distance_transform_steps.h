#pragma once

// The one-dimensional pass of distanceTransform, for the tests.

#include <span>
#include <vector>

#include "geometry/raster/distance_transform.h"

namespace torlen {

// Per position q the minimum over p of (q - p)^2 + f[p]: the lower envelope
// of parabolas rooted at the samples.
std::vector<double> distanceTransform1D(std::span<const double> f);

}  // namespace torlen
