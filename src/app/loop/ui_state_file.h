#pragma once

#include <string>

namespace torlen {

struct AppState;
struct MainLoop;

// The test build's look into the interface for the end-to-end roads: with TORLEN_TEST_UI_STATE
// naming a file, the loop writes there, whenever it changes, what a road would otherwise guess
// from pixels: the menu bar's titles, the open menu's items with their places and enabled
// states, the floating windows drawn in the main window and in the program's own OS windows,
// the main window's buttons and dock areas, the action trail's newest entries and whether the
// loop has gone idle. Elsewhere the calls do nothing.

// The path from the environment (the test build only; empty otherwise).
std::string uiStateFilePath();
// The state as one JSON object: "menus", "menu" (null while none is open), "frame" (the main
// window's frames so far), "size" (its "w" and "h" in pixels as its last frame was drawn),
// "windows", "ownWindows" (each with its title, frames, size and windows),
// "buttons" (each button the main window drew last with its "label", "rect", whether the label
// was "cut" short and whether it is "enabled"), "docks" (each dock area's "side" and "content"
// rectangle), "trailCount", "trail", "status", "welcome", "title", "idle".
std::string uiStateText(const AppState& app, bool idle);
// Writes the state to loop.uiStatePath atomically when it differs from what was last written.
void writeUiState(const AppState& app, MainLoop& loop, bool idle);

}  // namespace torlen
