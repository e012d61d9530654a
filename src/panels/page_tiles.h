#pragma once

// What the tab pages share: rows of tool tiles, and the status line of a command that is not
// built yet.

#include <string_view>

namespace torlen {

struct AppState;
struct UiContext;

// A row of toolTilePx in which the tiles after it flow and wrap; endTileRow closes it and
// leaves four pixels of space (x the UI scale).
void beginTileRow(UiContext& ui);
void endTileRow(UiContext& ui);

}  // namespace torlen
