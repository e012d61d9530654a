#pragma once

// The tool-form dispatcher of the side panel.

namespace torlen {

struct AppState;

// The form of the active drawing kind, drawn into the current dock panel; false for other kinds.
bool drawingToolForm(AppState& app);
// The form of the active component kind; false for other kinds.
bool componentToolForms(AppState& app);

}  // namespace torlen
