#include "app/window/own_windows.h"
#include "dialogs/inlaywizard/inlaywizard.h"

#include <filesystem>

#include "app/stand_ins.h"
#include "app/topwindows/topwindows.h"
#include "app/window/window_steps.h"
#include "dialogs/app/app_dialogs.h"
#include "dialogs/formtool/formtool.h"
#include "dialogs/gcodepreview/gcodepreview.h"
#include "dialogs/posteditor/posteditor.h"
#include "dialogs/tooldb/tooldb.h"
#include "document/document.h"
#include "state/app_state.h"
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
      {"Setup and Tool Sheets", 960, 720, app.setupSheets.window, sheetsWindow},
      {"Quote", 1120, 760, app.quotes.window, quotesWindow},
      {"Preferences", 800, 680, app.dialogWindows.preferences, preferencesWindow},
      {"Post Processor Editor", 1180, 740, app.postEditor ? app.postEditor->window : nullptr,
       postEditorWindow},
      {formToolWindowTitle(app), 980, 660, app.dialogWindows.formToolDesigner,
       formToolDesignerWindow},
  };
}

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

void drawWaitingOverlay(AppState&) {}

}  // namespace torlen
