#pragma once

// Overlay lines of the views.

#include "geometry/core/core.h"
#include "ui/render/color.h"

namespace torlen {

struct Renderer2D;

// Dashes of 5 px every 9 px, 1 px wide.
void drawDashedScreenLine(Vec2 from, Vec2 to, Renderer2D& renderer, Color colour);

}  // namespace torlen
