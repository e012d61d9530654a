#pragma once

// The drawing tools' work in progress over the 3D view, on the stock-top plane: the shape being
// dragged out, the freehand stroke, the Bezier pen path with its handles, the placed points and
// the rubber band to the pointer, the text caret and selection, the snap marker and the Shift
// angle guides. Drawn in the frame's overlay phase onto the UI's renderer; the tool state is read,
// never changed. UI thread only.

#include "geometry/core/core.h"

namespace torlen {

struct AppState;

// The four 45-degree guide lines through the guide's anchor while it is shown; the line the
// pointer follows at alpha 0.95, the others at 0.3. view in window pixels.
void drawAngleGuides(AppState& app, const UiRect& view);
// The active drawing tool's overlays; x, y the pointer relative to the view's top-left corner.
void drawToolOverlays3D(AppState& app, const UiRect& view, bool pointerOver, double x, double y);

}  // namespace torlen
