#pragma once

namespace torlen {

struct AppState;

// One frame of the user interface, dt seconds after the last: every per-frame duty of the
// program in its fixed order, each group closing a section of the frame's phase timer, then the
// UI rendered and the window titled. An error from a duty ends the frame at once and passes on.
void runFrame(AppState& app, double dt);

}  // namespace torlen
