#include "app/stand_ins.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/shell_clock.h"
#include "commands/edit/edit.h"
#include "document/document.h"
#include "document/undo.h"
#include "machine/controllerlink/controllerlink.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "state/app_state.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

void notAvailable(AppState& app, std::string_view label) {
  showStatus(app, std::string(label) + " is not available yet");
}

// A large window not built yet: a floating window with its title, its size and the words
// "<title> is not available yet".
void placeholderWindow(AppState& app, std::string_view name, const std::string& title,
                       const UiWindowRef& window, double width, double height) {
  if (!app.ui || !window) return;
  UiContext& ui = *app.ui;
  if (!beginWindow(ui, name, title, window, width * ui.scale, height * ui.scale, false, true, true,
                   false))
    return;
  label(ui, title + " is not available yet", 0, 0, true, false, {});
  endWindow(ui);
}

}  // namespace

// ---- Updates, crash reports and example projects ----

void setupCrashReports(const std::string&, std::string_view) {}
void writeCrashReport(const std::exception&) {}
void checkForUpdatesWhenDue(AppState&) {}
void startPendingInstaller(AppState&) {}
void takeUpdateResult(AppState&) {}
void takeExampleDownloads(AppState&) {}
void takeCrashUploadResults(AppState&) {}
void updateCrashReportContext(AppState&) {}
bool crashReportsWaiting(AppState&) { return false; }
void offerCrashReports(AppState&) {}
void crashReportDialog(AppState&) {}
std::string updateWindow(AppState&) { return ""; }
void exampleDownloadWindow(AppState&) {}
void projectNoticeWindow(AppState&) {}

bool reportCaughtError(AppState& app, const std::exception& error) {
  std::vector<double>& times = app.crashReport.caughtErrorTimes;
  const double now = shellNow();
  std::erase_if(times, [&](double t) { return !(now - t < 20); });
  times.push_back(now);
  if (times.size() >= 3) {
    times.clear();
    return false;
  }
  if (times.size() == 2) app.view.drawTool = dtSelect;
  std::fprintf(stderr, "Torlen: caught error: %s\n", error.what());
  std::fflush(stderr);
  showStatus(app, std::string("Something went wrong: ") + error.what() + ". Torlen kept running.");
  return true;
}

// ---- Manual, printing and help ----

void drawHelpCard(AppState&) {}

// ---- Setup sheets, notes and quotes; clip art; settings transfer ----

void clampQuoteSelection(AppState&) {}
void sheetsWindow(AppState& app) {
  placeholderWindow(app, "sheets", "Setup and Tool Sheets", app.setupSheets.window, 960, 720);
}
void quotesWindow(AppState& app) {
  placeholderWindow(app, "quote", "Quote", app.quotes.window, 1120, 760);
}
void takeClipPackResults(AppState&) {}
void clipEditorWindow(AppState&) {}
void settingsTransferWindow(AppState&) {}

// ---- Fonts ----

std::string& pendingFontNotice() {
  static std::string none;
  return none;
}

// ---- Editing, components and panel actions ----

void resetFormPicks(AppState&) {}
void pruneComponentRefs(AppState&) {}
void takeComponentResults(AppState&) {}
void takeComponentEdits(AppState&) {}
void takeReliefResults(AppState&) {}
void takeToolpathResults(AppState&) {}
void refreshDocumentPreviews(AppState&) {}
void checkToolpathsStale(AppState&) {}
void prepareSimulationData(AppState&) {}

// ---- Interactive tools and views ----

bool takeZoomAllRequest(AppState&) { return false; }
void zoomToSheet(AppState&) {}

// ---- Laser, 3D and special toolpaths; posts ----

// ---- Dialogs ----

void runStringCommands(AppState&) {}

// ---- Machine jobs and the machine panel ----

void pollControllerScan(AppState&) {}
bool pollGamepads(AppState&) { return false; }
void gamepadSetupWindow(AppState& app) {
  placeholderWindow(app, "gamepadsetup", "Gamepad Setup", app.gamepad.setupWindow, 660, 720);
}
void controllerSettingsWindow(AppState&) {}
void localNetworkWindow(AppState&) {}

// ---- The main window's neighbours ----

void openQuoteWindow(AppState& app) { notAvailable(app, "Job quote"); }

}  // namespace torlen
