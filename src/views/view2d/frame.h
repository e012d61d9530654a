#pragma once

// The 2D design view's frame: everything drawn in its fixed order of layers, then the guide
// lines' and the view's input, then the mouse cursor. The shell calls drawView2D once per frame
// while the 2D view is shown, after writing the view's rectangle into view2D.

#include <cstdint>

#include "commands/end_tool.h"

namespace torlen {

struct AppState;

// The keyboard-focus id the on-canvas text editor claims: "TorlenTX", most significant byte
// first.
inline constexpr std::uint64_t kTextEditorFocusId = kCanvasTextFocusId;

// Draws and runs the 2D view for one frame. An error of a step ends the frame with the clip of
// the view popped and drawTime2D updated, and goes on to the caller.
void drawView2D(AppState& app);

// Start-up of the 2D view's module.
void initView2DModule();

}  // namespace torlen
