#include "dialogs/formtool/formtool.h"
#include "dialogs/formtool/formtool_ui.h"
#include "state/app_state.h"
#include "tools/tool_outline.h"
#include "ui/widgets/widgets.h"

namespace torlen {

void cutterPreviewColumn(AppState& app, FormDesigner& designer, double side) {
  UiContext& ui = *app.ui;
  // The turned cutter stands in as a labelled frame until its preview is built.
  const UiRect rect = nextRect(ui, side, side);
  strokeRoundRect(*ui.renderer, rect, cornerRadius(ui), 1, ui.theme.borderColor);
  drawUiText(ui, "The cutter preview is not available yet", rect, ui.theme.dimTextColor, 0.5,
             smallTextPx(ui), false);
  paragraph(ui,
            toolUndercuts(*designer.tool)
                ? "This cutter undercuts: it must enter at its running height from outside the "
                  "material (the Edge Form toolpath leads it in)."
                : "This cutter does not undercut: it can plunge and be used in any toolpath.",
            true, smallTextPx(ui), {});
}

void releaseFormToolPreview(AppState&) {}

}  // namespace torlen
