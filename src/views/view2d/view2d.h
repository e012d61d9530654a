#pragma once

// The 2D design view: its state, transforms and fits, the grid, the pictures of components
// and bitmaps, the rulers and guide lines, the input and the frame.

#include "ui/core/theme.h"
#include "views/view2d/frame.h"
#include "views/view2d/grid.h"
#include "views/view2d/input.h"
#include "views/view2d/pictures.h"
#include "views/view2d/rulers.h"
#include "views/view2d/state.h"

namespace torlen {

// The views' names for the theme's colours.
inline const Color& viewBackground(const Theme& theme) { return theme.disabledFill; }
inline const Color& viewSurface(const Theme& theme) { return theme.panelFill; }
inline const Color& viewBorder(const Theme& theme) { return theme.lineColor; }
inline const Color& viewCanvas(const Theme& theme) { return theme.buttonFill; }

}  // namespace torlen
