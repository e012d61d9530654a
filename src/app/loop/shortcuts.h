#pragma once

namespace torlen {

struct AppState;

// The document's and the file commands' keys, each running what its menu item runs: arrows
// nudge (Shift: ten steps), Ctrl+X, C, V, D, G, Z, Y and Delete edit, F2, F3 and F7 pick the
// view, F4 is Job Setup, F6 switches the side of a double-sided job, Escape leaves the tool;
// Ctrl+N, O, I, S, Shift+S and Q are New job, Open, Import, Save, Save As and Quit, and
// Ctrl+Shift+D shows 3D Debug Info. Nothing while a text field has the keyboard focus.
void handleShortcuts(AppState& app);
// The program's keys that reach it from a window of its own, read from app.ui (the window's UI
// while it is drawn), once the window's content has had them: Ctrl+Q quits. Nothing while a text
// field has the keyboard focus.
void handleOwnWindowShortcuts(AppState& app);
// The panels' own keys; no panel has any yet.
void handlePanelShortcuts(AppState& app);

}  // namespace torlen
