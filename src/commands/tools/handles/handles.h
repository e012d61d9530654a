#pragma once

// Resizing the selected vectors by the eight handles of their selection box and turning them by
// the rotate handles. Each move of the drag starts again from the copies taken at the press
// (dragStartCopies), so a drag can go back and forth without loss; the drag's one undo step is
// recorded at its first change.

#include "geometry/core/core.h"

namespace torlen {

struct AppState;

// The pointer (world mm) drags box handle pickedHandle (0..7, 0 bottom-left to 7 top-right,
// the opposite one 7 - i) about the opposite handle, or about the box centre with fromCentre;
// a corner keeps the aspect ratio unless freeCorner. A handle pulled across the anchor mirrors
// the vectors; factors of 1e-4 or less in size, and a box without extent along an axis the
// handle scales, leave the vectors as the last move left them. Undo step "Scale".
void scaleSelectionByHandle(AppState& app, Vec2 point, bool freeCorner, bool fromCentre);
// The copies turned by angle degrees (anticlockwise) about their box centre; lastRotateAngle
// takes the angle. Undo step "Rotate".
void rotateSelection(AppState& app, double angle);

}  // namespace torlen
