#pragma once

// The 2D view's pointer and keyboard input: hover, wheel zoom, panning, selection by click and
// by box, moving the selection, the context menu of a right click and the arrow-key nudge. It
// runs last in the view's frame, so what it changes shows from the next frame on.

#include "geometry/core/core.h"

namespace torlen {

struct AppState;

void handleView2DInput(AppState& app);
// Multiplies the zoom by factor, kept within 0.01 .. 5000 px per mm, about the screen point.
void zoomView2DAt(AppState& app, Vec2 point, double factor);

}  // namespace torlen
