#pragma once

// The move, scale and rotate drags of the 3D view: each frame the pointer is taken onto the
// drag's horizontal plane and handed to the editing operation, from the state of the press.
// Nothing changes before the pointer has left the press by more than 2 px, nor in a frame whose
// pointer ray runs level or meets the plane behind the eye; the undo step is recorded at the
// first frame that really moves.

#include <cstdint>
#include <string>

#include "geometry/core/core.h"

namespace torlen {

struct AppState;
struct PointerPick3D;

// The angle in degrees from the direction centre->anchor to centre->point, in (-180, 180];
// Shift rounds it to 15 degrees, else Ctrl to 5.
double rotationAngle(Vec2 centre, Vec2 anchor, Vec2 point, bool shift, bool ctrl);
// "Rotate 15°   (Shift: 15° steps, Ctrl: 5°)", the angle with at most one decimal.
std::string rotationText(double angle);

// The start of a handle, node, move or component drag (viewDrag already set): the anchor, the
// plane, the undo-pending flag and the copies the drag works from.
void beginEditDrag3D(AppState& app, std::uint8_t drag, const PointerPick3D& pick,
                     std::int64_t handle);
// The drag's step in every frame until its left button is released, with the release.
void editDragStep3D(AppState& app, std::uint8_t drag);

}  // namespace torlen
