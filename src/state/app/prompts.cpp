/*
 * Runs the message box and the yes/no prompt, and turns failed file reads and writes into text for
 * them. Messages queue behind the one on screen and closing it shows the next, while the prompt
 * keeps only its latest question. Write failures are also remembered per file until a write
 * succeeds, and the question asked at quitting is built from that list.
 */
#include "state/app_state.h"

#include <algorithm>
#include <string>
#include <vector>

#include "state/app/app.h"

#include "ui/widgets/windows.h"

namespace torlen {

namespace {

// Shown from the next frame, sized and placed anew.
void openPromptWindow(UiWindowRef& window) {
  // The window is made at first use and kept afterwards, so closing it only clears its open flag.
  if (!window) window = newUiWindow();
  window->open = true;
  window->sized = false;
}

}  // namespace

void showMessageBox(AppState& app, std::string_view title, std::string_view text) {
  MessageBoxState& box = app.messageBox;
  if (box.window && box.window->open) {
    // Start-up can have several things to say (damaged settings, the graphics notice): none
    // may take the place of another before it was read.
    if (box.title == title && box.text == text) return;
    for (const auto& [t, m] : box.waiting)
      if (t == title && m == text) return;
    // Copies are queued because the views may not outlive this call.
    box.waiting.emplace_back(title, text);
    return;
  }
  box.title = title;
  box.text = text;
  openPromptWindow(box.window);
}

void closeMessageBox(AppState& app) {
  MessageBoxState& box = app.messageBox;
  // Must come before the next message is shown: with the window still open, showMessageBox would
  // put that message back in the queue.
  if (box.window) box.window->open = false;
  if (box.waiting.empty()) return;
  // Moved out before pop_front destroys the entry, since showMessageBox takes only views of the
  // strings.
  auto [title, text] = std::move(box.waiting.front());
  box.waiting.pop_front();
  showMessageBox(app, title, text);
}

void askConfirm(AppState& app, std::string_view title, std::string_view message,
                std::string_view confirmAction, std::string_view confirmLabel,
                std::string_view cancelLabel, std::string_view cancelAction) {
  // There is no queue here: a new question replaces one still unanswered, labels and actions
  // included.
  ConfirmPromptState& prompt = app.confirmPrompt;
  prompt.title = title;
  prompt.message = message;
  prompt.confirmLabel = confirmLabel;
  prompt.cancelLabel = cancelLabel;
  prompt.cancelAction = cancelAction;
  prompt.confirmAction = confirmAction;
  openPromptWindow(prompt.window);
}

std::string_view confirmButtonLabel(const AppState& app) {
  const std::string& label = app.confirmPrompt.confirmLabel;
  return label.empty() ? "Yes" : std::string_view(label);
}

std::string_view cancelButtonLabel(const AppState& app) {
  const std::string& label = app.confirmPrompt.cancelLabel;
  return label.empty() ? "No" : std::string_view(label);
}

std::string answerConfirm(AppState& app, bool confirmed) {
  ConfirmPromptState& prompt = app.confirmPrompt;
  if (prompt.window) prompt.window->open = false;
  // Returned as a copy, so a later askConfirm can't change the action the caller holds.
  return confirmed ? prompt.confirmAction : prompt.cancelAction;
}

void reportReadFailure(AppState& app, std::string_view action, std::string_view path,
                       std::string_view reason) {
  const std::size_t slash = path.find_last_of("/\\");
  // Only the file name is shown: "/jobs/sign.txt" gives "sign.txt", and a path without a separator
  // is used whole.
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::string status(action);
  status.append(": ").append(name).append(": ").append(reason);
  showStatus(app, status);
  std::string text = "Torlen can't read ";
  text.append(name).append(": ").append(reason).append(".");
  showMessageBox(app, action, text);
}

// Called with the outcome of a write; an empty failure means it succeeded. The file is then
// forgotten, so its next failure is announced again.
void reportKeptFileWrite(AppState& app, std::string_view fileName, std::string_view what,
                         std::string_view failure) {
  std::vector<KeptFileFailure>& failing = app.keptFileWrites.failing;
  const auto found = std::find_if(failing.begin(), failing.end(),
                                  [&](const KeptFileFailure& f) { return f.fileName == fileName; });
  if (failure.empty()) {
    if (found != failing.end()) failing.erase(found);
    return;
  }
  // The file's own words ("cannot write: <path>: File too large") without the verb.
  std::string_view reason = failure;
  for (std::string_view verb : {"cannot write: ", "cannot open: "})
    if (reason.starts_with(verb)) reason.remove_prefix(verb.size());
  // A file already listed was announced before; only its reason is renewed, for
  // keptChangesQuestion, and no second message appears.
  if (found != failing.end()) {
    found->reason = reason;
    return;
  }
  failing.push_back({std::string(fileName), std::string(what), std::string(reason)});
  const std::string text = "Can't save " + std::string(what) + ": " + std::string(reason) +
                           ". Your changes are kept in this session; free space and try again.";
  showStatus(app, text);
  showMessageBox(app, "Changes not saved", text);
}

// Empty when no file is failing, so there is nothing to ask.
std::string keptChangesQuestion(const AppState& app) {
  const std::vector<KeptFileFailure>& failing = app.keptFileWrites.failing;
  if (failing.empty()) return "";
  std::string text = "Torlen can't save ";
  for (std::size_t i = 0; i < failing.size(); ++i) {
    // The last item is joined with "and", the others with commas: three failures read "a, b and
    // c".
    if (i > 0) text += i + 1 == failing.size() ? " and " : ", ";
    text += failing[i].what + " (" + failing[i].reason + ")";
  }
  return text + ". Quit and lose these changes?";
}

}  // namespace torlen
