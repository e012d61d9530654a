#pragma once

// The 3D view's frame: the scene rendered on the GPU into the view's own off-screen target,
// that picture laid into the UI, then the view's overlays and input, the axis triad, the
// orientation cube and the simulation's percentage. UI thread only.

#include <memory>

#include "geometry/core/core.h"

namespace torlen {

struct AppState;
struct Image;
struct Renderer3DObject;

// The light path suits the renderer: TORLEN_3D_PATH "light" or "full" chooses, otherwise a
// software renderer gets it.
bool wantsLightScenePath(bool softwareRenderer);
// Puts the renderer on the light path or back on the full one; on the light path the surfaces'
// level of detail allows twice the spacing between their vertices.
void setLightScenePath(Renderer3DObject& renderer, bool light);

// Draws and handles the 3D view inside view (window pixels) for this frame. Raises
// GpuMemoryError "The GPU is out of memory" before anything is drawn when a simulation exists
// and the GPU ran out of memory; an error of a pass passes on unchanged, with the view's
// target, timer and clip unwound.
void drawView3D(AppState& app, const UiRect& view);

// The last picture of the 3D view, top row first with alpha 255; none before the first frame.
std::shared_ptr<Image> captureView3D(const AppState& app);

}  // namespace torlen
