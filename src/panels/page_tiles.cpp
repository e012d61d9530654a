#include "panels/page_tiles.h"

#include <algorithm>
#include <string>

#include "state/app_state.h"
#include "ui/widgets/widgets.h"

namespace torlen {

void beginTileRow(UiContext& ui) { row(ui, toolTilePx(ui), {}); }

void endTileRow(UiContext& ui) {
  endRow(ui);
  space(ui, 4 * ui.scale);
}

void notAvailableYet(AppState& app, std::string_view label) {
  std::string text(label);
  std::replace(text.begin(), text.end(), '\n', ' ');
  showStatus(app, text + " is not available yet");
}

}  // namespace torlen
