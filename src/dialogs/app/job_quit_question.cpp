/*
 * Asks what to do with a machine job under way when a request would end it. jobQuitDialog reads
 * the request waiting in unsavedPrompt.closeAction, words the question through jobQuitText and
 * returns the answer; it neither stops nor saves the job itself. jobRequestDescription supplies
 * the start of the sentence, and the unsaved changes question borrows it for file names.
 */
#include <string>

#include "dialogs/app/app_dialogs.h"
#include "dialogs/app/app_dialogs_steps.h"
#include "dialogs/common/common.h"
#include "machine/controllerlink/controllerlink.h"
#include "state/app_state.h"
#include "ui/widgets/widgets.h"

namespace torlen {

std::string jobRequestDescription(std::string_view request) {
  if (request == "close") return "Closing the job";
  if (request == "new") return "Starting a new job";
  if (request.starts_with("open:")) {
    // The folder is left out whichever separator the path uses.
    std::string_view path = request.substr(5);
    // "C:\jobs\sign.txt" and "/jobs/sign.txt" both give "sign.txt"; a bare name has no separator
    // and passes unchanged.
    const std::size_t slash = path.find_last_of("/\\");
    if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
    return "Opening " + std::string(path);
  }
  return "Closing Torlen";
}

std::string jobQuitText(std::string_view request) {
  return "A job is streaming to the machine. " + jobRequestDescription(request) +
         " stops the stream: the machine holds, then resets. Save to resume later holds the job "
         "and saves it, where it stands and the stock as cut so far, to a .torlenjob file first; "
         "Load saved job... in the Run tab carries on from there another day.";
}

std::string jobQuitDialog(AppState& app) {
  UnsavedPromptState& prompt = app.unsavedPrompt;
  if (!app.ui || !prompt.jobQuestion || !prompt.jobQuestion->open) return "";
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  if (!beginWindow(ui, "jobquit", "A job is running", prompt.jobQuestion, 580 * s, 190 * s, true,
                   true, false, true))
    return "";
  // Set aside and put back before endWindow, so that labels drawn later do not inherit "machine".
  // The early return above comes before the change and has nothing to restore.
  std::string context = std::move(ui.labelContext);
  ui.labelContext = "machine";
  paragraph(ui, jobQuitText(prompt.closeAction), false, 0, {});
  windowFooter(ui);
  const std::string keep = "Keep running", save = "Save to resume later...";
  const std::string stop = prompt.closeAction == "quit" ? "Stop the job and close" : "Stop the job";
  row(ui, rowPx(ui),
      {-1, buttonWidthFor(ui, keep, false), buttonWidthFor(ui, save, true),
       buttonWidthFor(ui, stop, false)});
  label(ui, "", 0, 0, false, false, {});
  const JobState job = controllerSnapshot().job;
  // Saving needs a job that is running or paused: one already stopping cannot be saved, and a
  // nonzero quitWithJob disables the button as well.
  const bool canSave = (job == jsRunning || job == jsPaused) && prompt.quitWithJob == 0;
  const bool kept = button(ui, keep);
  const bool saved = button(ui, save, bkPrimary, icSave, 0, !canSave);
  const bool stopped = button(ui, stop, bkDanger);
  endRow(ui);
  ui.labelContext = std::move(context);
  endWindow(ui);
  // After "stop" or "save" closeAction is kept, so the request can still go ahead once the job has
  // been dealt with.
  std::string answer;
  if (stopped)
    answer = "stop";
  else if (saved)
    answer = "save";
  if (kept || !answer.empty()) prompt.jobQuestion->open = false;
  // Keep running, Escape and the close button forget the request.
  if (!prompt.jobQuestion->open && answer.empty()) prompt.closeAction.clear();
  return answer;
}

}  // namespace torlen
