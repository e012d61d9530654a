#pragma once

// Help's window of its own: the viewer drawn over the whole of an extra top-level window.

namespace torlen {

struct AppState;

// Gives the help viewer the calls that open, find and close its window, and starts it.
void installHelpWindow(AppState& app);

}  // namespace torlen
