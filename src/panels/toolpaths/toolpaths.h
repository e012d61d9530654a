#pragma once

// The windows of the toolpaths page.

namespace torlen {

struct AppState;

// Opens "Machining time by toolpath".
void openMachiningTimeWindow(AppState& app);
// The window, each frame while it is open: the active sheet's toolpaths by side with their
// estimated times, the total of the ticked ones and the choice of what the estimate comes from.
void machiningTimeWindow(AppState& app);

}  // namespace torlen
