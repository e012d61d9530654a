#pragma once

#include <exception>

namespace torlen {

struct AppState;

// Decides an error that escaped a frame: a lost graphics device ends the program (false); a GPU
// out of memory lowers the simulation's resolution quietly, or else makes the 3D view's targets
// a step smaller; any other error is reported and the loop goes on, unless it is the third
// within 20 s (false). An error of the same type and words as the last one, within 20 s of its
// last sighting, is not reported or counted again. When the loop goes on, what the
// failed frame left half built is dropped: the UI's input, held widget, layout, id and window
// stacks, the renderer's queued vertices, layers and clips, and the GPU's frame state.
bool recoverFromFrameError(AppState& app, const std::exception_ptr& error);

}  // namespace torlen
