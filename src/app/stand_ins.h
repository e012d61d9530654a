#pragma once

// Calls of the shell into parts of the program that do not exist yet, each with its owner's
// signature. A stand-in does nothing, answers "none" or "not running", draws a labelled
// placeholder (for a large window, a floating window saying "<title> is not available yet"), or
// says "<label> is not available yet" in the status line; it never makes up a result. Where the
// shell cannot work without a call (quitting, holding and stopping a machine job), the stand-in
// does the least its owner must: those are marked "least".
//
// The part that lands an owner deletes its stand-ins here in the same change, and the shell
// then calls the real one. A test keeps this list in step with the declarations below.
//
// Remaining stand-ins:
//   setupCrashReports writeCrashReport checkForUpdatesWhenDue startPendingInstaller
//   takeUpdateResult takeExampleDownloads takeCrashUploadResults updateCrashReportContext
//   crashReportsWaiting offerCrashReports crashReportDialog updateWindow
//   exampleDownloadWindow projectNoticeWindow reportCaughtError
//   drawHelpCard
//   clampQuoteSelection sheetsWindow quotesWindow
//   takeClipPackResults clipEditorWindow settingsTransferWindow
//   pendingFontNotice
//   resetFormPicks pruneComponentRefs
//   takeComponentResults takeComponentEdits takeReliefResults takeToolpathResults
//   refreshDocumentPreviews checkToolpathsStale prepareSimulationData
//   takeZoomAllRequest
//   zoomToSheet
//   runStringCommands
//   pollControllerScan pollGamepads gamepadSetupWindow
//   controllerSettingsWindow localNetworkWindow
//   openQuoteWindow

#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/core/core.h"

namespace torlen {

struct AppState;
struct Path;
struct Image;

// ---- Updates, crash reports and example projects ----

void setupCrashReports(const std::string& settingsDir, std::string_view version);
void writeCrashReport(const std::exception& error);
void checkForUpdatesWhenDue(AppState& app);
void startPendingInstaller(AppState& app);
void takeUpdateResult(AppState& app);
void takeExampleDownloads(AppState& app);
void takeCrashUploadResults(AppState& app);
void updateCrashReportContext(AppState& app);
bool crashReportsWaiting(AppState& app);
void offerCrashReports(AppState& app);
void crashReportDialog(AppState& app);
// "quit" or "restart" when the user chose to install now; empty otherwise.
std::string updateWindow(AppState& app);
void exampleDownloadWindow(AppState& app);
void projectNoticeWindow(AppState& app);
// Least: keeps the times of caught errors of the last 20 s on the shell's clock; the third
// within 20 s gives false; otherwise the error's message goes to standard error and the status
// line ("Something went wrong: ... Torlen kept running.") and the answer is true.
bool reportCaughtError(AppState& app, const std::exception& error);

// ---- Manual, printing and help ----

void drawHelpCard(AppState& app);

// ---- Setup sheets, notes and quotes; clip art; settings transfer ----

void clampQuoteSelection(AppState& app);
void sheetsWindow(AppState& app);
void quotesWindow(AppState& app);
void takeClipPackResults(AppState& app);
void clipEditorWindow(AppState& app);
void settingsTransferWindow(AppState& app);

// ---- Fonts ----

// The text-outline service's message for the status line; the frame shows and empties it.
std::string& pendingFontNotice();

// ---- Editing, components and panel actions ----

void resetFormPicks(AppState& app);
void pruneComponentRefs(AppState& app);
void takeComponentResults(AppState& app);
void takeComponentEdits(AppState& app);
void takeReliefResults(AppState& app);
void takeToolpathResults(AppState& app);
// The live previews of the Smooth, Reduce height and Fade/Tilt tools: put back or updated by
// which tool is active, then a waiting component preview refreshed.
void refreshDocumentPreviews(AppState& app);
void checkToolpathsStale(AppState& app);
void prepareSimulationData(AppState& app);

// ---- Interactive tools and views ----

// True once when both views are asked to zoom to everything.
bool takeZoomAllRequest(AppState& app);
void zoomToSheet(AppState& app);

// ---- Dialogs ----

void runStringCommands(AppState& app);

// ---- Machine jobs and the machine panel ----

void pollControllerScan(AppState& app);
// True when a gamepad gave input.
bool pollGamepads(AppState& app);
void gamepadSetupWindow(AppState& app);
void controllerSettingsWindow(AppState& app);
void localNetworkWindow(AppState& app);

// ---- The main window's neighbours ----

// Least: the document's undo and redo lists.
void openQuoteWindow(AppState& app);

}  // namespace torlen
