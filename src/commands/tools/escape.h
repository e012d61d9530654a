#pragma once

// The editing tools' keys that the views pass on.

namespace torlen {

struct AppState;

// Cancels the drawing step, clears pending points, leaves the tool, deselects.
void handleEscapeKey(AppState& app);
// Enter ends a Polyline or Bezier path.
void pathToolKeys(AppState& app);
void editingShortcuts(AppState& app);

}  // namespace torlen
