#pragma once

// Camera framing and pointer navigation of the 3D view: the depth pick under the pointer, the
// pivot to zoom or turn about, and the smooth wheel zoom and rotate gesture of each frame.

#include "geometry/core/core.h"

namespace torlen {

struct AppState;

// A point of drawn geometry under the pointer; no hit over the background.
struct DepthPick {
  bool hit = false;
  Vec3 point;
};

// x and y are pointer pixels from the top-left corner of the 3D view.
DepthPick depthPick3D(AppState& app, double x, double y);
// The world point to zoom or turn about.
Vec3 pointerPivot3D(AppState& app, double x, double y);
// Once per frame, with whether the pointer is over the view and its position in the view.
void wheelZoom3D(AppState& app, bool hovering, double x, double y);
void rotateGesture3D(AppState& app, bool hovering, double x, double y);

}  // namespace torlen
