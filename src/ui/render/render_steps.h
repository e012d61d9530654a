#pragma once

// Steps of the 2D primitives that tests call on their own.

#include <cstddef>
#include <vector>

#include "geometry/core/vec.h"

namespace torlen {

// The triangles that fill a simple polygon by ear clipping, three points each, in the order they
// are clipped; a self-intersecting outline ends in a fan over what is left.
std::vector<Vec2> earClipTriangles(const Vec2* points, std::size_t count);

}  // namespace torlen
