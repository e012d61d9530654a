#pragma once

#include <span>

#include "geometry/path/path_types.h"

namespace torlen {

// A path through the points whose runs of at least four points on a common
// circle (within tolerance, edges' midpoints included) become bulge arcs and
// whose other edges stay lines. Every vertex is one of the points, the first
// is the first point, and every point lies on the result within tolerance.
// Closed through closePath when closed. A tolerance <= 0 gives lines only.
Path pathFromPolyline(std::span<const Vec2> points, double tolerance, bool closed);

}  // namespace torlen
