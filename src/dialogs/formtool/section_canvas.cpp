#include "dialogs/formtool/formtool_ui.h"
#include "state/app_state.h"
#include "ui/widgets/widgets.h"

namespace torlen {

// Stands in for the canvas until it is built: its frame and a label.
void sectionCanvas(AppState& app, FormDesigner&, const UiRect& rect) {
  UiContext& ui = *app.ui;
  fillRoundRect(*ui.renderer, rect, cornerRadius(ui), ui.theme.buttonFill);
  strokeRoundRect(*ui.renderer, rect, cornerRadius(ui), 1, ui.theme.borderColor);
  drawUiText(ui, "The section canvas is not available yet", rect, ui.theme.dimTextColor, 0.5,
             smallTextPx(ui), false);
}

}  // namespace torlen
