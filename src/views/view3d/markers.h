#pragma once

// The toolpaths' markers over the 3D picture: the lead and tab markers of the form that edits
// them on the stock top, and each drawn toolpath's start and end on the model surface.

#include <cstdint>

#include "commands/tools/pick/pick.h"

namespace torlen {

struct AppState;
struct Renderer2D;
struct ScenePassFrame;

// The form markers through the mapping, which carries the pointer's stock-top point.
void drawLeadMarkers(AppState& app, Renderer2D& r, const ViewMapping& m);
// A 5.5 px disc at each drawn toolpath's first cutting point (green) and last point (red); the
// toolpath of index hovered (-1 none) gets a 10 px ring around each.
void drawStartEndMarkers(AppState& app, Renderer2D& r, const ViewMapping& m, std::int64_t hovered);
// The frame's marker overlays: the lead markers on the stock top, the start and end markers on
// the surface when the relief was drawn.
void drawToolpathMarkers3D(AppState& app, const UiRect& view, const ScenePassFrame& scene);

}  // namespace torlen
