#pragma once

// One running copy: the start-up hand-off, the lock's upkeep and the files later copies hand
// over.

#include <span>
#include <string>
#include <vector>

namespace torlen {

struct AppState;

// Before any window: true when another running copy has taken this copy's command-line files
// (the process then ends with exit code 0); otherwise this copy holds running.lock unless
// another does.
bool ensureSingleInstance(std::span<const std::string> arguments);
// After the main window opened: whether another running copy owns the lock (this one is then a
// second copy: no splash, no hand-offs); any other copy claims it again.
bool checkRunningLock(AppState& app);
// Takes the files handed over by later copies: for each hand-off the main window comes to the
// front, its files open and a redraw is requested.
void stampRunningLock(AppState& app);
// Opens or imports files handed to the program; the welcome page closes when they were taken.
void openHandedPaths(AppState& app, std::span<const std::string> paths);
// The arguments that name existing files (links to files count, folders do not), made
// absolute against the current folder.
std::vector<std::string> existingFileArguments(std::span<const std::string> arguments);
// Whether the path, lower-cased (ASCII), ends with ".torlen".
bool isProjectFile(std::string_view path);

}  // namespace torlen
