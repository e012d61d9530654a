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

void checkForUpdatesWhenDue(AppState&) {}
void startPendingInstaller(AppState&) {}
void takeUpdateResult(AppState&) {}
void takeExampleDownloads(AppState&) {}
std::string updateWindow(AppState&) { return ""; }
void exampleDownloadWindow(AppState&) {}
void projectNoticeWindow(AppState&) {}

// ---- Manual, printing and help ----

void drawHelpCard(AppState&) {}

// ---- Setup sheets, notes and quotes; clip art; settings transfer ----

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


// ---- The main window's neighbours ----


}  // namespace torlen
