#pragma once

// Taking back the newest undo step of an edit that did not finish: a cancelled drag or a command
// that failed part way.

namespace torlen {

struct AppState;

// Applies the newest undo step of the document (with the 3D model step joined to it, and the
// start-point shifts recorded under it) and forgets it: Redo offers nothing new, and the shifts
// of that step leave the list.
void takeBackLastStep(AppState& app);

}  // namespace torlen
