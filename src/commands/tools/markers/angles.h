#pragma once

// Angle snapping of the pointer's turns: the model tab's turn handle and the rotation of the
// selection share it.

#include "geometry/core/core.h"

namespace torlen {

// Shift rounds to the nearest multiple of 15 degrees, else Ctrl to the nearest multiple of 5.
double snapAngle(double degrees, bool shift, bool ctrl);
// The angle in degrees from the direction centre -> from to centre -> to, in (-180, 180],
// snapped by snapAngle.
double dragAngle(Vec2 centre, Vec2 from, Vec2 to, bool shift, bool ctrl);

}  // namespace torlen
