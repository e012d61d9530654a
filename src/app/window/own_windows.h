#pragma once

#include <string>

namespace torlen {

struct AppState;

// Keeps the large windows (Preferences, the Tool Database ...) in OS windows of their own while
// the ownWindows setting is on, and brings them back into the main window when it is off. While
// any window of the program's own is shown, an open question of closing the job is asked in an
// OS window of its own too, above the others.
void drawOwnWindows(AppState& app);
// "Torlen - Welcome" on the welcome page, else "Torlen - " and the project's file name (or its
// job's name when it has no file), with "*" while it has unsaved changes.
std::string updateWindowTitle(const AppState& app);
// Keeps the extra windows that show parts of the document in step with it; none does yet.
void syncDocumentWindows(AppState& app);
// The notice over the main window while a question, or a modal dialog of the main window such as
// Job Setup, waits for its answer in a window of its own.
void drawWaitingOverlay(AppState& app);

}  // namespace torlen
