#pragma once

// The point of the live relief under the 3D view's pointer.

#include "geometry/core/core.h"

namespace torlen {

struct AppState;

struct ReliefPointerHit {
  bool hit = false;
  Vec3 point;  // work mm
};

// x, y relative to the 3D view's top-left corner; no hit without a relief or its surface.
ReliefPointerHit reliefPointUnderPointer(AppState& app, double x, double y);

}  // namespace torlen
