#pragma once

// The background grid of the 2D view, drawn right after the stock is filled.

namespace torlen {

struct AppState;

// Whole-pixel lines at least 28 px apart on a niceStep, every fifth (every second with
// mantissa 5) counted from the world origin in the major colour, the others in the minor one;
// nothing when the setting showGrid is off. A view whose edges are not finite, whose first line
// index lies beyond 2^53 or that would need more lines than it has pixels across draws no
// lines in that direction.
void drawGrid2D(AppState& app);

}  // namespace torlen
