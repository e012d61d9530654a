#pragma once

// What lies under the pointer of the 2D view before a press is taken: handles, marker modes and
// objects.

#include <cstdint>

#include "geometry/core/core.h"

namespace torlen {

struct AppState;

std::int64_t pickSelectionHandle(AppState& app, Vec2 pointer);
std::int64_t pickComponentHandle(AppState& app, Vec2 pointer);
bool pointerOnHandleOrMarker(AppState& app, Vec2 pointer);
bool anythingUnderPointer(AppState& app, Vec2 pointer);

}  // namespace torlen
