#pragma once

// The drawing tools' forms in the side panel.

namespace torlen {

struct AppState;

// Draws the form of the active feature when it has one and returns true; else draws nothing
// and returns false.
bool drawDrawingForm(AppState& app);
// The form of one of the vector-tool features (polyline, move, scale ... avoid area).
void drawVectorToolForm(AppState& app);

}  // namespace torlen
