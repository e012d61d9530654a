#pragma once

// The application's own dialogs: Preferences, Job Setup, the Material Database, the job-running
// question and the questions asked before a job is closed, replaced or the program quits. All on
// the UI thread.

#include <functional>
#include <string>
#include <string_view>

namespace torlen {

struct AppState;

// ---- Preferences ----

// Draws Preferences while it is open (openPreferences opens it). Every control edits the live
// settings; the theme, file previews, the graphics choice, the quote pages and a chosen logo
// save them at once, and so does every way of closing the window.
void preferencesWindow(AppState& app);
// The logo chosen with "Browse..." on the Setup sheets page: stored and saved at once.
void chooseCompanyLogo(AppState& app, const std::string& path);

// ---- Material Database ----

// Draws the Material Database while it is open (openMaterialDatabase opens it). Edits act on
// the library at once; a rename carries the tools' cutting values, the job's and its sheets'
// material with it, a delete drops the tools' values for the material.
void materialDatabaseWindow(AppState& app);
// True only in the first call after the window was open and no longer is, however it closed;
// the shell then writes materials.json and tools.json.
bool materialDatabaseClosed(AppState& app);

// ---- Job Setup ----

// Opens Job Setup from the next frame. For a new job the working copy starts from the new-job
// defaults of the preferences; for the open job from its base stock, unless the window is
// already open, when the edits in progress are kept.
void openJobSetup(AppState& app, bool forNewJob);
// Draws Job Setup while it is open. True only in the frame in which OK was pressed; the window
// has then closed, and the working copy (app.jobSetup.edit) holds the answer.
bool jobSetupDialog(AppState& app);

// ---- Closing a job ----

// A request to "quit", "close" the job, start a "new" job or "open:" a project. Unless force,
// a running, paused or stopping machine job first opens the job-running question (a request
// while it is open is ignored); else unsaved changes open the "Unsaved changes" question;
// else the request is carried out at once.
void closeJobAsking(AppState& app, std::string_view request, bool force);
// Carries the request out without asking: "new" opens Job Setup for a new job, "open:" leaves
// the path in app.unsavedPrompt.openPath for the shell, "close" closes the job and shows the
// welcome page, "quit" sets the quit flag.
void runJobRequest(AppState& app, std::string_view request);
// The waiting request, carried out without asking and forgotten.
void performCloseAction(AppState& app);
// Runs each time a "close" request has replaced the job with an empty one; the shell removes
// the closed job's autosave there, which the commands above these dialogs own. An empty hook
// (the default) does nothing.
using JobClosedHook = std::function<void(AppState& app)>;
void setJobClosedHook(JobClosedHook hook);
// Draws the "Unsaved changes" question while it is open: "save" or "discard" in the frame
// its button was pressed, else "". Cancel, Escape and the close button drop the request.
std::string unsavedChangesDialog(AppState& app);
// Draws the job-running question while it is open: "stop" or "save" in the frame its button
// was pressed (the question has then closed), else "". "Keep running", Escape and the close
// button drop the request.
std::string jobQuitDialog(AppState& app);

}  // namespace torlen
