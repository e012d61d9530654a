#pragma once

// The 3D view: its frame and picture, its render targets and scene cache, the material block
// and work axes, the passes of its scene, the simulation's playback, the debug overlay; and its
// camera as the shell, the menus and the toolbar call it.

#include <string_view>

#include "views/view3d/debug_overlay.h"
#include "views/view3d/frame.h"
#include "views/view3d/material_block.h"
#include "views/view3d/playback.h"
#include "views/view3d/scene_cache.h"
#include "views/view3d/scene_passes.h"

namespace torlen {

struct AppState;

// Frames the material block (the stock, 5 mm above its top) in the 3D camera.
void zoomExtents3D(AppState& app);
// Turns the 3D camera to "top", "iso", "front" or "right" (also "back", "left" and "bottom");
// a 2D main view becomes the 3D view, the machine view stays.
void setView3D(AppState& app, std::string_view name);
// The 3D camera's distance times factor, kept within 1..100000.
void zoomCamera3D(AppState& app, double factor);
// Turns the 3D camera about the vertical axis through its target.
void turnCamera3D(AppState& app, double radians);

}  // namespace torlen
