#pragma once

// Drags of the selection's box handles.

#include "geometry/core/core.h"

namespace torlen {

struct AppState;

// point: the pointer in world mm; freeCorner: Shift held; fromCentre: Ctrl held.
void scaleSelectionByHandle(AppState& app, Vec2 point, bool freeCorner, bool fromCentre);

}  // namespace torlen
