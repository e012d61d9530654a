#pragma once

// The relief model's pieces of the 3D view's frame: the banner that warns when the model sticks
// out of the material (with its "Fit the model..." button), and the Sculpt tool's brush drawn on
// the relief under the pointer and dragged to sculpt. UI thread only.

#include <string>

#include "geometry/core/core.h"

namespace torlen {

struct AppState;
struct View3DFrame;

// "The model reaches 0.5 mm below the bottom of the material.": the parts above the top and
// below the bottom (mm) that exceed 0.02 mm, in the document's units; empty when neither does.
std::string overhangMessage(const AppState& app, double above, double below);
// The banner's message for the live relief; empty when the model fits.
std::string modelFitBannerText(AppState& app);

// Where the banner with this message and its button lie over the view (window pixels).
struct FitBannerLayout {
  UiRect banner, button;
  double baseline = 0, textSize = 0;
};
FitBannerLayout modelFitBannerLayout(AppState& app, const UiRect& view, const std::string& message);

// The banner over the view, in a frame whose relief surface was drawn; a left press inside it is
// consumed (over the button the fit starts) and the pointer then counts as off the view for the
// rest of the frame. True when it took the press.
bool modelFitBanner3D(AppState& app, View3DFrame& frame, bool reliefDrawn);

// The Sculpt tool's brush: follows the relief under the pointer and draws its ring there; sets
// the frame's brush flags.
void sculptBrush3D(AppState& app, View3DFrame& frame);
// The press of dkSculpt: the stroke starts at the brush centre.
void beginSculpt3D(AppState& app);
// Each frame of dkSculpt: the stroke follows the relief under the pointer; the release ends the
// drag and the stroke.
void sculptDragStep3D(AppState& app, const View3DFrame& frame);

}  // namespace torlen
