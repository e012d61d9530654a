/*
 * Draws the small modal message and question dialogs, brings up the preferences and supplies row,
 * rename and text measuring helpers to other dialogs. Whether a dialog shows is held by the open
 * flag of its window in AppState: openDialogWindow sets it, and the drawing functions return at
 * once while it is clear. They run once per frame, and an answer is returned only in the frame in
 * which its button is pressed.
 */
#include <algorithm>
#include <cmath>

#include "base/constants.h"
#include "base/fixed_decimal.h"
#include "dialogs/common/common.h"
#include "dialogs/common/common_steps.h"
#include "platform/platform.h"
#include "state/app_state.h"
#include "tools/tool.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// Every dialog of this family: modal, closable, not resizable, the rest of the screen dimmed.
bool beginDialog(UiContext& ui, std::string_view id, std::string_view title,
                 const std::shared_ptr<UiWindow>& window, double width, double height) {
  return beginWindow(ui, id, title, window, width * ui.scale, height * ui.scale, true, true, false,
                     true);
}

}  // namespace

// An existing window object is reused, so pointers compared with it, such as the owner in
// openPreferences, still match.
void openDialogWindow(std::shared_ptr<UiWindow>& window) {
  if (!window) window = newUiWindow();
  window->open = true;
  window->sized = false;
  window->userMoved = false;
}

void messageBox(AppState& app) {
  MessageBoxState& box = app.messageBox;
  // Closed by its close button or Escape as well as by OK: the next message follows.
  if (box.window && !box.window->open && !box.waiting.empty()) closeMessageBox(app);
  // Tested after the call above, which may have changed whether the window is open.
  if (!app.ui || !box.window || !box.window->open) return;
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  if (!beginDialog(ui, "msg", box.title, box.window, 420, 170)) return;
  paragraph(ui, box.text, false, 0, {});
  windowFooter(ui);
  row(ui, rowPx(ui), {-1, 90 * s});
  // The empty label takes up the stretching column and so pushes the button to the right edge.
  label(ui, "", 0, 0, false, false, {});
  if (button(ui, "OK", bkPrimary)) closeMessageBox(app);
  endRow(ui);
  endWindow(ui);
}

std::string confirmBox(AppState& app) {
  ConfirmPromptState& prompt = app.confirmPrompt;
  if (!app.ui || !prompt.window || !prompt.window->open) return "";
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  const std::string yes(confirmButtonLabel(app)), no(cancelButtonLabel(app));
  const double yesW = dialogButtonWidth(ui, yes), noW = dialogButtonWidth(ui, no);
  // Already in pixels, which is why beginWindow is called directly: beginDialog would apply the
  // scale a second time. At scale 1, buttons of 200 and 220 need 480, more than the minimum of
  // 440.
  const double width = std::max(440 * s, yesW + noW + 60 * s);
  if (!beginWindow(ui, "confirm", prompt.title, prompt.window, width, 170 * s, true, true, false,
                   true))
    return "";
  paragraph(ui, prompt.message, false, 0, {});
  windowFooter(ui);
  row(ui, rowPx(ui), {-1, yesW, noW});
  label(ui, "", 0, 0, false, false, {});
  std::string result;
  bool answered = false;
  if (button(ui, yes, bkPrimary)) {
    result = answerConfirm(app, true);
    answered = true;
  }
  // The button stands before the test so that it is drawn even when the first one was pressed; the
  // flag keeps the prompt from being answered twice.
  if (button(ui, no, bkNormal) && !answered) result = answerConfirm(app, false);
  endRow(ui);
  endWindow(ui);
  return result;
}

void openPreferences(AppState& app, bool setupSheetsPage, std::int64_t page) {
  DialogWindowsState& windows = app.dialogWindows;
  openDialogWindow(windows.preferences);
  // The setup sheets request wins over page. A page outside 0 to 8 keeps the one shown last.
  if (setupSheetsPage)
    windows.preferencesPage = 6;
  else if (page >= 0 && page <= 8)
    windows.preferencesPage = static_cast<std::uint8_t>(page);
  // When the preferences already live in a system window of their own, setting the open flag would
  // not uncover it, so that window is restored and raised.
  for (const OwnWindowRef& own : app.ownWindows) {
    if (!own || own->closing || own->owner != windows.preferences || !own->window) continue;
    restoreWindow(*own->window);
    bringToFront(*own->window);
    own->redraw = true;
    // Asks for at least three frames without shortening a longer run already pending.
    own->framesToDraw = std::max<std::int64_t>(own->framesToDraw, 3);
  }
}

bool labelledTextRow(UiContext& ctx, std::string_view text, std::string_view id, std::string& value,
                     std::string_view placeholder, double labelWidth) {
  row(ctx, rowPx(ctx), {labelWidth * ctx.scale, -1});
  label(ctx, text, 0, 0, false, false, {});
  const TextFieldResult result = textInput(ctx, id, value, placeholder);
  endRow(ctx);
  // Enter counts as a change too, so a caller can apply the value in either case.
  return result == tfChanged || result == tfEnter;
}

int inlineRenameField(AppState& app, double indent, std::string& text) {
  UiContext& ui = *app.ui;
  const WidgetId id = widgetId(ui, "tooldbrename");
  const UiRect line = nextRect(ui, boxPx(ui), 0);
  const UiRect rect{line.x + indent, line.y, std::max(0.0, line.w - indent), line.h};
  // Focus is requested once, before the field is drawn. Repeating it every frame would take the
  // focus back and the field could never be left.
  if (app.toolDbWindow.renameFocus) {
    setFocus(ui, id);
    app.toolDbWindow.renameFocus = false;
  }
  const TextFieldResult result = textField(ui, id, text, rect);
  // 3 tells the caller that the field has lost the focus with nothing else to report, which ends
  // the rename.
  if (result == tfNone && !hasFocus(ui, id)) return 3;
  return result;
}

double dialogButtonWidth(UiContext& ctx, std::string_view text) {
  const double s = ctx.scale;
  const double w = textWidth(ctx, text, 0, false) + 24 * s;
  // An infinite width would pass through the maximum below, so it falls back to the minimum. At
  // scale 1.5 a text of 100 gives 136, just above the minimum of 135.
  if (!std::isfinite(w)) return 90 * s;
  return std::max(90 * s, w);
}

// Has no minimum width, unlike dialogButtonWidth; an icon adds 22 scaled pixels.
double buttonWidthFor(UiContext& ctx, std::string_view text, bool hasIcon) {
  return textWidth(ctx, text, 0, false) + (hasIcon ? 46 : 24) * ctx.scale;
}

TextSize measureDiagramText(UiContext& ctx, std::string_view text) {
  return TextSize{textWidth(ctx, text, 0, false), textPx(ctx)};
}

std::string formatDiagramLength(const AppState& app, double mm, const Tool& tool) {
  const std::int64_t units = app.settings.toolDbUnits;
  // 2 forces inches and 1 forces millimetres, whatever the tool uses; any other setting follows
  // the tool.
  const bool inches = units == 2 || (units != 1 && tool.inchUnits);
  std::string text;
  if (inches) {
    appendFixedDecimal(text, mm / kMmPerInch, 4, false);
    text += " in";
  } else {
    appendFixedDecimal(text, mm, 2, false);
    text += " mm";
  }
  return text;
}

}  // namespace torlen
