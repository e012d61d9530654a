#pragma once

// The Setup and Tool Sheets window: what goes into the sheets, the pages as they will print,
// and printing them or saving them as a PDF.

namespace torlen {

struct AppState;

// Draws the window for one frame while it is open and carries out what the user did in it. A
// build that fails is not tried again until a choice changes, "Rebuild" is pressed or the
// window is opened anew; its reason shows where the pages would be.
void setupSheetsWindow(AppState& app);

}  // namespace torlen
