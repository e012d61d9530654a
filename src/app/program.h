#pragma once

// The program's main procedure: start-up in its fixed order, the main loop, and the release at
// the end.

#include <string>
#include <vector>

#include "platform/platform.h"
#include "state/app_state.h"

namespace torlen {

// Runs the program with its command line (without the program's name) and gives the exit code:
// 0 after a normal shutdown or when another running copy took the files, 1 when the window or
// the application state could not be made. An error that escapes the main loop passes on, after
// the open project was kept for recovery and the machine stopped.
int runProgram(const std::vector<std::string>& arguments);

// Builds the application state behind the splash screen, in this order: the renderer and the
// UI fonts, the UI context, the settings with the theme applied, the tools, materials and
// posts, the machines, the dock layout, the recovery offer, the device-loss hook and the
// lock check. Passes on what fails; errors of the graphics objects come as GpuStartError.
AppStateRef startApp(const OsWindowRef& window);

// The state's GPU objects freed and the state dropped, the window and the graphics back end left
// open; nothing for nil.
void releaseApp(AppStateRef& app);

// The device-loss hook's call: the open project kept for recovery, at most once a run; from an
// error exit only when the project has unsaved changes.
std::string keepProjectForRecovery(AppState& app, bool onlyWhenChanged);

}  // namespace torlen
