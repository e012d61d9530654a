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
//   checkForUpdatesWhenDue startPendingInstaller
//   takeUpdateResult takeExampleDownloads updateWindow
//   exampleDownloadWindow projectNoticeWindow
//   stepManualPrint stepPrintJob printJobActive waitForPrinting drawHelpCard
//   printManualWindow
//   clampQuoteSelection notesWindow sheetsWindow quotesWindow
//   takeClipPackResults takeClipartResults clipEditorWindow settingsTransferWindow
//   pendingFontNotice
//   resetFormPicks pruneComponentRefs
//   takeComponentResults takeComponentEdits takeReliefResults takeToolpathResults
//   refreshDocumentPreviews checkToolpathsStale prepareSimulationData
//   takeZoomAllRequest
//   zoomToSheet
//   runStringCommands
//   pollControllerScan pollGamepads gamepadSetupWindow
//   controllerSettingsWindow localNetworkWindow
//   showForm closeForm
//   openProjectNotes openQuoteWindow
//   refreshSetupSheets
//   placeDraggedClip
//   drawHelpPanel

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

void checkForUpdatesWhenDue(AppState& app);
void startPendingInstaller(AppState& app);
void takeUpdateResult(AppState& app);
void takeExampleDownloads(AppState& app);
// "quit" or "restart" when the user chose to install now; empty otherwise.
std::string updateWindow(AppState& app);
void exampleDownloadWindow(AppState& app);
void projectNoticeWindow(AppState& app);

// ---- Manual, printing and help ----

void stepManualPrint(AppState& app);
void stepPrintJob(AppState& app);
bool printJobActive(const AppState& app);
void waitForPrinting(AppState& app, double seconds);
void drawHelpCard(AppState& app);
void printManualWindow(AppState& app);

// ---- Setup sheets, notes and quotes; clip art; settings transfer ----

void clampQuoteSelection(AppState& app);
void notesWindow(AppState& app);
void sheetsWindow(AppState& app);
void quotesWindow(AppState& app);
void takeClipPackResults(AppState& app);
void takeClipartResults(AppState& app);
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

// The side panel's form of a kind ("Profile", "Simulation", "Nesting") as the active tool, with
// the toolpath name a toolpath form starts with; closeForm leaves it.
void showForm(AppState& app, std::string_view kind, std::string_view toolpathName);
void closeForm(AppState& app);

// Least: the document's undo and redo lists.
void openProjectNotes(AppState& app);
void openQuoteWindow(AppState& app);
// Rebuilds the setup and tool sheets and opens their window.
void refreshSetupSheets(AppState& app);
// The views draw a labelled placeholder of their name.
void placeDraggedClip(AppState& app, const UiRect& viewRect);
// The help viewer in the dock's Help tab.
void drawHelpPanel(AppState& app, const UiRect& rect);

}  // namespace torlen
