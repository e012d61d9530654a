#pragma once

// Where the pointer lands: snapping to the stock's corners and centre, the origin, vector
// points, segment middles, crossings, guide lines and the grid, and the Shift lock of a drawn
// line or a move to 0, 45 and 90 degrees with its guide.

#include "geometry/core/core.h"

namespace torlen {

struct AppState;

struct SnapResult {
  Vec2 point;
  bool snapped = false;
};

// radius in world mm; skipSelected leaves the selected objects out. A point that is not finite
// comes back unsnapped; candidates and guides that are not finite, and a grid spacing that is
// not a finite size above 0, take no part.
SnapResult snapPoint(AppState& app, Vec2 p, double radius, bool skipSelected);
// The fixed point the Shift lock of the current drawing tool measures from.
struct DrawingAnchor {
  bool found = false;
  Vec2 point;
};
DrawingAnchor drawingAnchor(const AppState& app);
// The point a drawing tool uses: with an anchor and Shift, raw (or the snapped feature, slid
// onto the line) on the nearest 45-degree line from the anchor, with the guide shown.
Vec2 constrainDrawPoint(AppState& app, Vec2 raw, Vec2 snapped, bool didSnap, bool shift);
// The displacement of a move drag: Shift locks it to 45-degree steps with the guide at origin
// and z; otherwise, when gridAllowed, Ctrl toggles grid steps.
Vec2 constrainMove(AppState& app, Vec2 delta, bool shift, bool ctrl, Vec2 origin, double z,
                   bool gridAllowed);
// False only for the Measure tool once it has both of its points.
bool drawingAwaitsPoint(const AppState& app);

}  // namespace torlen
