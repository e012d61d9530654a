#pragma once

// Updates: the check with the update service (by the user from the Help menu, or once at
// start when 20 hours have passed), the download of the package the signed manifest names, its
// check and installation in the way that fits this copy, the "Check for Updates" window, and
// the restart of the new version when the program quits. The network exchange runs on one
// worker thread; everything else runs on the UI thread inside the frame.

#include <cstdint>
#include <string>

#include "service/update/update_record.h"

namespace torlen {

struct AppState;

// What Check for Updates says in a build without an update service, which sends nothing.
inline constexpr const char* kNoUpdateService =
    "This copy of Torlen was built without an update service. Update it the way you installed "
    "it (for a build from source: git pull, then make run).";

// At start: nothing without an update service, when "checkUpdates" is off, TORLEN_NO_UPDATE_CHECK
// is set to any non-empty text, or the last check was less than 72000 s ago; else a silent check.
void autoCheckForUpdates(AppState& app);
// Queues a check; a manual one opens the window. While a request runs, a manual call only
// opens the window. Without an update service nothing is queued: a manual call opens the
// window on kNoUpdateService, an automatic one does nothing.
void checkForUpdates(AppState& app, bool automatic);
void openUpdateWindow(AppState& app);
// Every frame: takes the worker's result and moves the update's phase on.
void updateFrame(AppState& app);

// The window's "Install Update": downloads the chosen package, then checks and installs it.
void startUpdateDownload(AppState& app);
// At quit, after "Restart Now": starts the installed program, detached.
void restartIfRequested(AppState& app);
// At start: removes the program file's ".old" companion that an earlier update left.
void removeOldProgramFile();

// The window, every frame: "quit" once an installer was started, "restart" after "Restart
// Now", else empty.
std::string updateWindow(AppState& app);
void openDownloadPage(AppState& app);
// "1.5 MB" from 1048576 bytes up, else whole KB rounded, at least "1 KB".
std::string formatDownloadSize(std::int64_t bytes);

}  // namespace torlen
