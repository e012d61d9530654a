#pragma once

// The orientation cube in the corner of the 3D view.

#include "geometry/core/core.h"

namespace torlen {

struct AppState;

// side is the job side (0 top, 1 bottom) whose material the view shows.
void drawViewCube(AppState& app, const UiRect& view, bool hoverAllowed, int side);

}  // namespace torlen
