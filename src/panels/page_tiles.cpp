/*
 * A page draws its tool tiles between beginTileRow and endTileRow, which must be paired.
 */
#include "panels/page_tiles.h"

#include <string>

#include "state/app_state.h"
#include "ui/widgets/widgets.h"

namespace torlen {

void beginTileRow(UiContext& ui) { row(ui, toolTilePx(ui), {}); }

void endTileRow(UiContext& ui) {
  endRow(ui);
  space(ui, 4 * ui.scale);
}


}  // namespace torlen
