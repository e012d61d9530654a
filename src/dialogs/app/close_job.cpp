/*
 * Takes a request ("close", "new", "quit", or "open:" with a path) from the moment it is made to
 * the moment it runs, asking first when something could be lost. closeJobAsking either runs the
 * request at once or parks it in unsavedPrompt.closeAction behind one of two questions; a machine
 * job under way is asked about before unsaved changes. unsavedChangesDialog draws the second
 * question and returns the answer, after which performCloseAction takes the parked request out and
 * hands it to runJobRequest.
 */
#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>

#include "dialogs/app/app_dialogs.h"
#include "dialogs/app/app_dialogs_steps.h"
#include "dialogs/common/common.h"
#include "dialogs/common/common_steps.h"
#include "document/document.h"
#include "machine/controllerlink/controllerlink.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// A job that is stopping still counts as under way, so an unforced request keeps asking until the
// controller reports another state.
bool closingMachineJobUnderWay() {
  const JobState job = controllerSnapshot().job;
  return job == jsRunning || job == jsPaused || job == jsStopping;
}

// The name the title bar shows: the file's name, else the job's.
std::string unsavedProjectName(const AppState& app) {
  if (!app.doc) return "Untitled";
  const Document& doc = *app.doc;
  if (!doc.filePath.empty()) return std::filesystem::path(doc.filePath).filename().string();
  return doc.job.name.empty() ? std::string("Untitled") : doc.job.name;
}

std::string unsavedRequestWords(std::string_view request) {
  if (request == "close") return "closing the job";
  if (request == "new") return "starting a new job";
  // jobRequestDescription gives "Opening sign.txt"; substr(8) drops the eight characters of
  // "Opening " so the sentence continues in lower case. A change to that prefix must be matched
  // here.
  if (request.starts_with("open:")) return "opening " + jobRequestDescription(request).substr(8);
  return "closing Torlen";
}

// Wiring the program installs once at start-up, not application state.
JobClosedHook& jobClosedHook() {
  static JobClosedHook hook;
  return hook;
}

void closeOpenJob(AppState& app) {
  DocumentPtr doc = newDocument();
  doc->job = defaultJobSetup(app.settings);
  doc->changed = false;
  app.doc = std::move(doc);
  app.showWelcome = true;
  // The hook runs last, so it sees the new document already in place.
  if (const JobClosedHook& hook = jobClosedHook()) hook(app);
}

}  // namespace

std::string unsavedChangesText(const AppState& app, std::string_view request) {
  return "Save the changes to " + unsavedProjectName(app) + " before " +
         unsavedRequestWords(request) + "?";
}

void closeJobAsking(AppState& app, std::string_view request, bool force) {
  UnsavedPromptState& prompt = app.unsavedPrompt;
  // The request may be the waiting one itself.
  const std::string wanted(request);
  // force skips the machine job question but not the one about unsaved changes. While the job
  // question is open a further request is dropped, so the answer applies to the request the user
  // was asked about.
  if (!force && closingMachineJobUnderWay()) {
    if (prompt.jobQuestion && prompt.jobQuestion->open) return;
    prompt.closeAction = wanted;
    openDialogWindow(prompt.jobQuestion);
  } else if (app.doc && app.doc->changed) {
    prompt.closeAction = wanted;
    openDialogWindow(prompt.question);
  } else {
    prompt.closeAction.clear();
    runJobRequest(app, wanted);
  }
}

// Opening and quitting are just noted in the state, as a path or a flag. A request that matches no
// branch does nothing.
void runJobRequest(AppState& app, std::string_view request) {
  if (request == "new")
    openJobSetup(app, true);
  else if (request.starts_with("open:"))
    app.unsavedPrompt.openPath = request.substr(5);
  else if (request == "close")
    closeOpenJob(app);
  else if (request == "quit")
    app.quitRequested = true;
}

void setJobClosedHook(JobClosedHook hook) { jobClosedHook() = std::move(hook); }

void performCloseAction(AppState& app) {
  // Taken out before the run, so a request parked while this one runs is not wiped afterwards.
  const std::string request = std::move(app.unsavedPrompt.closeAction);
  app.unsavedPrompt.closeAction.clear();
  runJobRequest(app, request);
}

// Returns "save" or "discard" in the frame of the click, else an empty string. After either answer
// closeAction stays filled, because performCloseAction still needs it.
std::string unsavedChangesDialog(AppState& app) {
  UnsavedPromptState& prompt = app.unsavedPrompt;
  if (!app.ui || !prompt.question || !prompt.question->open) return "";
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  const double saveW = dialogButtonWidth(ui, "Save"),
               discardW = dialogButtonWidth(ui, "Don't save");
  const double cancelW = dialogButtonWidth(ui, "Cancel");
  const double width = std::max(440 * s, saveW + discardW + cancelW + 60 * s);
  if (!beginWindow(ui, "unsaved", "Unsaved changes", prompt.question, width, 170 * s, true, true,
                   false, true))
    return "";
  paragraph(ui, unsavedChangesText(app, prompt.closeAction), false, 0, {});
  windowFooter(ui);
  row(ui, rowPx(ui), {-1, saveW, discardW, cancelW});
  label(ui, "", 0, 0, false, false, {});
  const bool save = button(ui, "Save", bkPrimary);
  const bool discard = button(ui, "Don't save");
  const bool cancel = button(ui, "Cancel");
  endRow(ui);
  endWindow(ui);
  std::string answer;
  if (save)
    answer = "save";
  else if (discard)
    answer = "discard";
  if (save || discard || cancel) prompt.question->open = false;
  // Cancel, Escape and the close button forget the request.
  if (!prompt.question->open && answer.empty()) prompt.closeAction.clear();
  return answer;
}

}  // namespace torlen
