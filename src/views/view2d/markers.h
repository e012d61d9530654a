#pragma once

// The editing markers the side-panel forms show in the views.

#include "commands/tools/pick/pick.h"

namespace torlen {

struct AppState;
struct Renderer2D;

void drawFormMarkers(AppState& app, Renderer2D& renderer, const ViewMapping& mapping);
void drawFadeTiltMarkers(AppState& app, Renderer2D& renderer, const ViewMapping& mapping,
                         bool hoverAllowed);
void drawConstraintGuide(AppState& app, Renderer2D& renderer);

}  // namespace torlen
