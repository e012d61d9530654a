#pragma once
// Clips going into the open job: added at a point or the stock's centre, and dragged from a
// tile onto a view.
#include "clipart/clips/clips.h"
#include "geometry/core/vec.h"

namespace torlen {

struct AppState;

// Adds a vector clip to the job under one undo step, hands an image to the image import, and
// opens Import 3D Model for a component or a model. Without atPoint the clip goes to the centre
// of the stock. False, with the reason in the status line, when nothing happened.
bool addClipToJob(AppState& app, const ClipItemRef& item, Vec2 point, bool atPoint);
// Carries the armed clip drag in each frame: the picture by the pointer, and at the release a
// drop on the view under it. viewRect is the design view area in window pixels.
void dragClip(AppState& app, const UiRect& viewRect);
// The import of a .torlenclip file named by the user (File > Import, a drop, the command line).
bool importClipFile(AppState& app, const std::string& path, Vec2 point, bool atPoint);

}  // namespace torlen
