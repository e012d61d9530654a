#pragma once

#include "geometry/core/vec.h"

namespace torlen {

struct SnappedVector {
  Vec2 w;
  double angle = 0;  // radians, a multiple of pi/4
};

// v turned to the nearest multiple of 45 degrees, keeping its projection on
// that direction; a vector shorter than 1e-12 is kept with angle 0.
SnappedVector snapTo45(Vec2 v);

}  // namespace torlen
