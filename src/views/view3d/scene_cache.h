#pragma once

// The 3D view's off-screen targets.

#include <cstdint>

namespace torlen {

// The depth (0..1) of the last frame's resolved picture at pixel (x, y), rows counted from the
// bottom; 1 outside it or when there is no resolve target with depth.
float readViewDepth3D(std::int64_t x, std::int64_t y);

}  // namespace torlen
