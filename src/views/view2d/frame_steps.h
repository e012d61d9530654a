#pragma once

// Steps of the 2D view's frame that tests reach.

#include <functional>

#include "ui/render/color.h"

namespace torlen {

struct AppState;
struct Theme;

// Called by the frame as it asks the document for its objects; a test sets it to raise there.
std::function<void()>& view2DDocumentQueryHook();

// The colour a layer's colour draws in: a colour with all three components below 0.2 is
// #DDDDDD on the dark theme.
Color layerDrawColour(const AppState& app, float r, float g, float b);

}  // namespace torlen
