/*
 * Draws the common top and bottom of the side panel's forms. The header looks up a help topic for
 * the title and makes room for a help button if there is one, wrapping a long title beside it. The
 * footer changes nothing itself: it returns the clicks, and the form that called it acts on them.
 */
#include "panels/form_frame.h"

#include <string>
#include <vector>

#include "state/app_state.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// The help topic of the title under the current help scope; negative for none.
int titleTopic(const AppState& app, const UiContext& ui, std::string_view title) {
  // Both callbacks must be set. The header calls showHelpTopic without another test, relying on a
  // topic of 0 or more to mean that it exists.
  if (!ui.helpHook || !app.helpViewer.showHelpTopic) return -1;
  return ui.helpHook(ui.labelContext, title);
}

}  // namespace

void formHeader(AppState& app, std::string_view title, std::string_view description) {
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  const int topic = titleTopic(app, ui, title);
  if (topic < 0) {
    heading(ui, title);
  } else {
    const double size = titleTextPx(ui);
    // The width left for the title once the 26-unit help cell and the gap are taken off.
    const double limit = availableWidth(ui) - 26 * s - gapPx(ui);
    // Stays empty when the title fits, so a size below 2 covers both an unwrapped title and a wrap
    // that gave one line.
    std::vector<std::string> lines;
    if (textWidth(ui, title, size, true) > limit)
      lines = wrapText(ui, title, 0.9 * limit, size, true);
    const double lineH = fontLineHeight(*ui.regularAtlas, size);
    // Two lines of 20 px at scale 1 need 2 * 20 + 4 = 44; a single line takes the box height plus
    // the same 4.
    const double height =
        lines.size() < 2 ? boxPx(ui) + 4 * s : static_cast<double>(lines.size()) * lineH + 4 * s;
    row(ui, height, {-1, 26 * s});
    if (lines.size() < 2) {
      heading(ui, title);
    } else {
      const UiRect cell = nextRect(ui, height, 0);
      for (std::size_t i = 0; i < lines.size(); ++i)
        drawUiText(ui, lines[i],
                   UiRect{cell.x, cell.y + 2 * s + static_cast<double>(i) * lineH, cell.w, lineH},
                   ui.theme.textColor, 0, size, true);
      // The pieces are drawn separately, so the full title is reported once for the whole cell.
      reportLabel(ui, title, cell);
    }
    if (iconButton(ui, icHelp, "Help on this form (F1 over any option)", 24 * s))
      app.helpViewer.showHelpTopic(app, topic);
    endRow(ui);
  }
  if (!description.empty()) paragraph(ui, description, true, smallTextPx(ui) + 1, {});
  separator(ui);
}

FormFooter formFooter(AppState& app, std::string_view actionLabel, bool hasAction,
                      bool actionDisabled) {
  UiContext& ui = *app.ui;
  FormFooter result;
  space(ui, 6 * ui.scale);
  row(ui, rowPx(ui), {-1, -1});
  // Without an action an empty label fills the left half, which keeps Close in the right half. The
  // click is also masked by actionDisabled, so callers need not test it again.
  if (hasAction)
    result.actionClicked =
        button(ui, actionLabel, bkPrimary, icNone, 0, actionDisabled) && !actionDisabled;
  else
    label(ui, "", 0, 0, false, false, {});
  result.closeClicked = button(ui, "Close");
  endRow(ui);
  return result;
}

}  // namespace torlen
