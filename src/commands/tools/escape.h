#pragma once

// The Escape key of the design views and the main window: each press steps back out of one
// level of what is going on (a drag, a curve being drawn, the points of a tool, the tool, a pick
// mode, a form, Node Edit, the selection).

#include <cstdint>

namespace torlen {

struct AppState;

// Called each frame by both views and the main window's frame; the first call that handles a
// press consumes every Escape press of the frame.
void handleEscapeKey(AppState& app);
// Cancels the running drag of either view. A drag whose first change recorded its undo step
// (the press sets undoPending and that change clears it; a Smart Cut stroke records at the
// press) is taken back by that step, which then leaves both undo lists; any other drag just
// ends. The shape preview, the freehand stroke, the drag's copies and the constraint guide are
// cleared. False when no drag runs.
bool cancelDrag(AppState& app);

// Enter and Backspace of the Polyline and Bezier tools, as the 3D view passes them on.
void pathToolKeys(AppState& app);
// The editing tools' shortcuts the 3D view passes on while the vectors are shown: the node
// editor's keys on the picked node, then C, D and P at the pointer's point (mouseWorld within
// pickRadiusWorld, while mouseOverView).
void editingShortcuts(AppState& app);

}  // namespace torlen
