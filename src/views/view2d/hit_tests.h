#pragma once

// What lies under the pointer before the 2D view's input handler or the guide lines take a
// press: a selection handle, a component handle, a marker mode that owns the pointer, or any
// object. They change nothing.

#include <cstdint>
#include <span>

#include "geometry/core/core.h"
#include "views/view2d/passes.h"

namespace torlen {

struct AppState;
struct UiContext;

// The id of the nearest handle point within pickSize (9, 10) of the pointer when its world
// point lies in the box, 22 px x the UI scale outside it or without a box; a later point wins
// on equal distance; -1 none.
std::int64_t pickHandlePoint(const UiContext& ui, Vec2 pointer, std::span<const HandlePoint> points,
                             const Rect& box, Vec2 pointerWorld);
// -1 at once when nothing is selected.
std::int64_t pickSelectionHandle(AppState& app, Vec2 pointer);
std::int64_t pickComponentHandle(AppState& app, Vec2 pointer);
// A press here belongs to a handle or to a marker mode (manual tabs or leads, rope crossing or
// moulding corner picks); the guide lines leave it alone.
bool pointerOnHandleOrMarker(AppState& app, Vec2 pointer);
// A vector within 6 px or, with components shown, a component lies under the pointer.
bool anythingUnderPointer(AppState& app, Vec2 pointer);

}  // namespace torlen
