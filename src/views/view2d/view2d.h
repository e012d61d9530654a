#pragma once

// The 2D design view: its state, transforms and fits, the grid, the pictures of components and
// bitmaps, the drawing passes with their handle glyphs and bitmap textures, the overlay lines
// and form overlays, the editing markers and the hit tests, the rulers and guide lines, the
// input and the frame. The 3D view draws the same markers, overlays, glyphs and bitmap textures
// through its own mapping.

#include "ui/core/theme.h"
#include "views/view2d/form_overlays.h"
#include "views/view2d/frame.h"
#include "views/view2d/grid.h"
#include "views/view2d/hit_tests.h"
#include "views/view2d/input.h"
#include "views/view2d/markers.h"
#include "views/view2d/overlay_lines.h"
#include "views/view2d/passes.h"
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
