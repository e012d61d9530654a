#pragma once

#include <span>

#include "geometry/path/path.h"

namespace torlen {

// The area swept by a disc of the radius along the open polyline: a clean
// polygon set (outer rings anticlockwise), with holes where the stroke
// encloses area without covering it. Empty for no points or a radius <= 0.
PolygonSet strokeOutline(std::span<const Vec2> polyline, double radius, double tolerance);

}  // namespace torlen
