#include "app/window/own_windows.h"
#include "dialogs/inlaywizard/inlaywizard.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "app/loop/dialog_answers.h"
#include "app/loop/quit_with_job.h"
#include "app/topwindows/topwindows.h"
#include "app/window/window_steps.h"
#include "dialogs/app/app_dialogs.h"
#include "dialogs/common/common.h"
#include "dialogs/formtool/formtool.h"
#include "dialogs/gcodepreview/gcodepreview.h"
#include "dialogs/posteditor/posteditor.h"
#include "dialogs/tooldb/tooldb.h"
#include "document/document.h"
#include "help/printmanual/printmanual.h"
#include "pages/print/print.h"
#include "panels/machinewindows/machinewindows.h"
#include "panels/toolpaths/toolpaths.h"
#include "paperwork/notes/notes.h"
#include "paperwork/quotewindow/quotewindow.h"
#include "paperwork/setupsheets/sheets_window.h"
#include "platform/platform.h"
#include "settingsfile/transfer.h"
#include "state/app_state.h"
#include "ui/render/primitives.h"
#include "ui/widgets/text.h"
#include "ui/widgets/windows.h"

namespace torlen {

std::vector<LargeWindow> largeWindows(AppState& app) {
  return {
      {"Project Notes", 820, 640, app.notesWindow.window, notesWindow},
      {"G-code Preview", 620, 520, app.gcodePreview.window, gcodePreviewWindow},
      {"Tool Database", 860, 680, app.toolDbWindow.window,
       [](AppState& state) {
         if (const std::int64_t tool = toolDatabaseWindow(state); tool >= 0) {
           useChosenTool(state, tool);
           state.redrawRequest = true;
         }
       }},
      {"Print Manual", 900, 720, app.printedManual.window, printManualWindow},
      {"Machine Setup", 820, 640, app.machine.setupWindow, machineSetupWindow},
      {"Gamepad Setup", 660, 720, app.gamepad.setupWindow, gamepadSetupWindow},
      {"Inlay Wizard", 1100, 800, app.inlayWizard.window, inlayWizardWindow},
      {"Setup and Tool Sheets", 960, 720, app.setupSheets.sheetsWindow, setupSheetsWindow},
      {"Quote", 1120, 760, app.quotes.window, drawQuoteWindow},
      {"Preferences", 800, 680, app.dialogWindows.preferences, preferencesWindow},
      {"Post Processor Editor", 1180, 740, app.postEditor ? app.postEditor->window : nullptr,
       postEditorWindow},
      {formToolWindowTitle(app), 980, 660, app.dialogWindows.formToolDesigner,
       formToolDesignerWindow},
  };
}

namespace {

// A message or question over the main window, in 96-dpi units: width at least minWidth, high
// enough for its text wrapped at that width, as it sizes itself there.
std::pair<int, int> promptSize(AppState& app, std::string_view text, double minWidth) {
  if (!app.ui || !(app.ui->scale > 0)) return {static_cast<int>(minWidth), 170};
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  const std::size_t lines =
      std::max<std::size_t>(1, wrapText(ui, text, (minWidth - 32) * s, 0).size());
  const double line = std::max(1.0, textPx(ui) / s) * 1.35;
  return {static_cast<int>(std::ceil(minWidth)),
          static_cast<int>(std::ceil(std::max(170.0, 130 + static_cast<double>(lines) * line)))};
}

}  // namespace

std::vector<MainDialog> mainDialogs(AppState& app) {
  JobSetupValues& setup = app.jobSetup;
  MessageBoxState& box = app.messageBox;
  ConfirmPromptState& prompt = app.confirmPrompt;
  const auto [boxWidth, boxHeight] = promptSize(app, box.text, 420);
  double confirmWidth = 440;
  if (app.ui && app.ui->scale > 0) {
    const double s = app.ui->scale;
    confirmWidth = std::max(confirmWidth, (dialogButtonWidth(*app.ui, confirmButtonLabel(app)) +
                                           dialogButtonWidth(*app.ui, cancelButtonLabel(app))) /
                                                  s +
                                              60);
  }
  const auto [confirmW, confirmH] = promptSize(app, prompt.message, confirmWidth);
  // One prompt at a time: a question waits until the message before it has been read.
  const bool messageOpen = box.window && box.window->open;
  return {
      // Its OK is applied by the main window's frame, as it is when drawn there.
      {{setup.isNew ? "New Job - Job Setup" : "Job Setup", 860, 600, setup.window,
        [](AppState& state) {
          if (jobSetupDialog(state)) state.jobSetup.acceptedAside = true;
          state.redrawRequest = true;
        }},
       true},
      {{"About Torlen", 460, 270, app.aboutWindow.window, aboutBox}, true},
      {{"Material Database", 640, 460, app.materialDbWindow.window, materialDatabaseWindow}, false},
      {{"Import and Export Settings", 600, 620, app.dialogWindows.settingsTransfer,
        settingsTransferWindow},
       false},
      {{"Controller Settings", 680, 620, app.machine.settingsWindow, controllerSettingsWindow},
       false},
      {{"Machining time by toolpath", 520, 520, app.panelWindows.machiningTimeWindow,
        machiningTimeWindow},
       false},
      {{box.title, boxWidth, boxHeight, box.window, messageBox}, true},
      // Its answer is run by the main window's frame, as it is when drawn there.
      {{prompt.title, confirmW, confirmH, messageOpen ? nullptr : prompt.window,
        [](AppState& state) {
          if (std::string action = confirmBox(state); !action.empty())
            state.confirmPrompt.answeredAside = std::move(action);
          state.redrawRequest = true;
        }},
       true},
  };
}

std::vector<LargeWindow> questionWindows(AppState& app) {
  UnsavedPromptState& prompt = app.unsavedPrompt;
  return {
      {"A job is running", 580, 190, prompt.jobQuestion,
       [](AppState& state) { answerJobQuestion(state, jobQuitDialog(state)); }},
      {"Unsaved changes", 440, 170, prompt.question, unsavedQuestion},
  };
}

namespace {

bool isQuestion(AppState& app, const std::shared_ptr<UiWindow>& window) {
  const UnsavedPromptState& prompt = app.unsavedPrompt;
  return window && (window == prompt.question || window == prompt.jobQuestion);
}

// A window of the program's own that the window manager keeps above the main window.
bool otherWindowShown(AppState& app) {
  for (const TopWindowRef& w : app.ownWindows)
    if (w && !w->closing && !isQuestion(app, w->owner)) return true;
  return false;
}

// A question drawn in the main window would open behind the windows it owns: while one is
// shown, an open question gets an OS window of its own, above them, and the main window takes
// no input until it is answered (a click on it raises the question).
void askAboveOwnWindows(AppState& app) {
  for (const LargeWindow& row : questionWindows(app)) {
    if (!row.window || !row.window->open || row.window->inOwnWindow || !otherWindowShown(app))
      continue;
    const TopWindowRef shown =
        openOwnWindow(app, row.window, row.title, row.width, row.height, row.draw);
    if (shown && app.window) setModalChild(*app.window, shown->window);
  }
}

// A dialog of the main window drawn there would open under the windows that stand over it: while
// one is shown, an open dialog gets an OS window of its own over the main window, raised, as a
// question does; a modal one keeps the main window's input while it is open. Closed, it comes
// back to the main window the next time it opens.
void dialogsAboveOwnWindows(AppState& app) {
  for (const MainDialog& dialog : mainDialogs(app)) {
    const LargeWindow& row = dialog.row;
    if (!row.window || !row.window->open || row.window->inOwnWindow || !otherWindowShown(app))
      continue;
    const TopWindowRef shown =
        openOwnWindow(app, row.window, row.title, row.width, row.height, row.draw, app.window);
    if (!shown || !shown->window) continue;
    bringToFront(*shown->window);
    if (dialog.modal && app.window && !modalChild(*app.window))
      setModalChild(*app.window, shown->window);
  }
}

// An extra window that is shown now, not closing.
bool extraWindowShown(AppState& app, const OsWindowRef& window) {
  return window &&
         std::any_of(app.ownWindows.begin(), app.ownWindows.end(),
                     [&](const TopWindowRef& w) { return w->window == window && !w->closing; });
}

// The window an own dialog belongs over: the extra window that asked for it while it is shown;
// else, asked by the main window (or by a window closed since), the main window while windows
// of its own stand over it, as a question does; else none, and it is drawn in the main window.
OsWindowRef dialogAbove(AppState& app, const OsWindowRef& opener) {
  if (extraWindowShown(app, opener)) return opener;
  return otherWindowShown(app) ? app.window : nullptr;
}

// The Print dialog would open in the main window, under the window that asked for it or the
// windows over the main one: it gets an OS window of its own over its opener, raised.
void printAboveItsOpener(AppState& app) {
  const std::shared_ptr<UiWindow>& dialog = app.print.printDialog;
  if (!dialog || !dialog->open || dialog->inOwnWindow) return;
  const OsWindowRef above = dialogAbove(app, app.print.dialogOpener.lock());
  if (!above) return;
  const TopWindowRef window = openOwnWindow(app, dialog, printDialogTitle(app), kPrintDialogWidth,
                                            kPrintDialogHeight, printDialog, above);
  if (window && window->window) bringToFront(*window->window);
}

// The chooser in an OS window of its own: the path it confirms waits, as the desktop dialog's
// does, for the main window's frame, which runs the operation it was asked for. That reads the
// program's state only, so it runs as well when the opener has closed in the meantime.
void chooserWindow(AppState& app) {
  std::string chosen = fileChooser(app);
  if (chosen.empty()) return;
  app.fileChooser.chosenPath = std::move(chosen);
  app.redrawRequest = true;
}

// The file chooser gets an OS window of its own over the window that asked for it, raised, as
// the Print dialog does; asked by the main window, over the main window while windows of its
// own stand over it. The main window's input goes to it while it is open, as it did while the
// chooser was drawn there. Asked for again by another window, it moves over that one; with own
// windows turned off it comes back into the main window.
void chooseAboveItsOpener(AppState& app) {
  FileChooserState& chooser = app.fileChooser;
  const std::shared_ptr<UiWindow>& dialog = chooser.window;
  if (!dialog || !dialog->open) return;
  const OsWindowRef opener = chooser.opener.lock();
  const std::string title = chooserTitleFor(app);
  if (dialog->inOwnWindow) {
    const TopWindowRef shown = findTopWindow(app, dialog);
    if (!shown) return;
    // Its opener closing leaves it open: the window it stays over is held by its record.
    if (shown->parent == (opener ? opener : app.window) && app.settings.ownWindows) {
      if (shown->window) setWindowTitle(*shown->window, title);
      return;
    }
    closeTopWindow(app, shown);
    dialog->sized = false;  // placed anew where it shows next
  }
  if (!app.settings.ownWindows) return;
  const OsWindowRef above = dialogAbove(app, opener);
  if (!above) return;
  // An opener closed before the chooser showed leaves it to the main window.
  if (above != opener) chooser.opener.reset();
  const TopWindowRef window = openOwnWindow(app, dialog, title, kFileChooserWidth,
                                            kFileChooserHeight, chooserWindow, above);
  if (!window || !window->window) return;
  bringToFront(*window->window);
  if (app.window && !modalChild(*app.window)) setModalChild(*app.window, window->window);
}

}  // namespace

OwnWindowStep ownWindowStep(bool open, bool own, bool setting) {
  if (open && !own && setting) return owsOpen;
  if (own && !setting) return owsClose;
  return owsNothing;
}

void drawOwnWindows(AppState& app) {
  // An error opening or closing one window ends the pass; the rest wait for the next frame.
  for (const LargeWindow& row : largeWindows(app)) {
    if (!row.window) continue;
    switch (ownWindowStep(row.window->open, row.window->inOwnWindow, app.settings.ownWindows)) {
      case owsOpen:
        openOwnWindow(app, row.window, row.title, row.width, row.height, row.draw);
        break;
      case owsClose:
        if (const TopWindowRef shown = findTopWindow(app, row.window)) closeTopWindow(app, shown);
        break;
      case owsNothing:
        break;
    }
  }
  askAboveOwnWindows(app);
  dialogsAboveOwnWindows(app);
  printAboveItsOpener(app);
  chooseAboveItsOpener(app);
}

std::string updateWindowTitle(const AppState& app) {
  if (app.showWelcome || !app.doc) return "Torlen - Welcome";
  const Document& doc = *app.doc;
  std::string title = "Torlen - ";
  title +=
      doc.filePath.empty() ? doc.job.name : std::filesystem::path(doc.filePath).filename().string();
  if (doc.changed) title += "*";
  return title;
}

void syncDocumentWindows(AppState&) {}

void drawWaitingOverlay(AppState& app) {
  if (!app.ui || !app.ui->renderer) return;
  std::string title;
  for (const LargeWindow& row : questionWindows(app))
    if (row.window && row.window->open && row.window->inOwnWindow) title = row.title;
  // A modal dialog of the main window shown over it holds its input as a question does.
  for (const MainDialog& dialog : mainDialogs(app))
    if (title.empty() && dialog.modal && dialog.row.window && dialog.row.window->open &&
        dialog.row.window->inOwnWindow)
      title = dialog.row.title;
  if (title.empty()) return;
  UiContext& ui = *app.ui;
  Renderer2D& r = *ui.renderer;
  const double s = ui.scale;
  const int layer = currentLayer(r);
  setLayer(r, kTooltipLayer);
  const double sw = static_cast<double>(ui.windowWidth), sh = static_cast<double>(ui.windowHeight);
  fillRect(r, UiRect{0, 0, sw, sh}, Color{0, 0, 0, 0.25f});
  const double w = std::min(520 * s, sw), h = 56 * s;
  // Low in the window: the question itself opens over the middle.
  const UiRect card{std::round((sw - w) / 2), std::round((sh - h) * 0.8), w, h};
  fillRoundRect(r, card, 8 * s, ui.theme.panelFill);
  drawUiText(ui, "Waiting for your answer in the window \"" + title + "\"", card,
             ui.theme.textColor, 0.5, 0, false);
  setLayer(r, layer);
}

}  // namespace torlen
