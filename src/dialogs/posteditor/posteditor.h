#pragma once

#include <string>

namespace torlen {

struct AppState;

// The Post Processor Editor: the built-in and the user's posts as files, edited with coloured
// syntax, checked on every keystroke and previewed as the G-code they write. Its state is
// AppState's postEditor.

// Opens the editor on the application's chosen post; nothing when it is open.
void openPostEditor(AppState& app);
// Draws the window for this frame when it is open (the shell's own-windows phase).
void postEditorWindow(AppState& app);
// True, with the save question raised, when the open editor holds unsaved changes: the shell
// then keeps the OS window that hosts it.
bool editorHoldsClose(AppState& app);
// The file choosers' completions: a .pp file copied into the user's folder and selected, and
// the source text written to the path.
void importPost(AppState& app, const std::string& path);
void exportPost(AppState& app, const std::string& path);

}  // namespace torlen
