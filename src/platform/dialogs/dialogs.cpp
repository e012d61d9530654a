/*
 * Picks a file through the desktop portal or zenity and settles the file name around the dialog.
 * dialogBackend probes once and caches the choice; chooseFileNative builds the request, runs the
 * chosen backend and, when saving, may run it again after adding the default extension. The
 * helpers for labels, patterns and name length do plain string work and keep no state.
 */
#include "platform/dialogs/dialogs.h"

#include <cstdio>
#include <filesystem>

#include "base/utf8.h"
#include "platform/child_process.h"
#include "platform/dbus_session.h"
#include "platform/dialogs/dialogs_steps.h"
#include "platform/x11/x11.h"

namespace torlen {

namespace {

std::optional<DialogBackend> gBackend;
bool gToldNoDialogs = false;

// A final path part with a dot that is neither its first nor its last character.
bool hasExtension(std::string_view path) {
  // The folder part is dropped first, so the dot in "/a.b/report" does not count. ".profile" and
  // "report." have no extension either.
  std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  return dot != std::string_view::npos && dot > 0 && dot + 1 < name.size();
}

}  // namespace

DialogBackend dialogBackend() {
  if (!gBackend) {
    // The portal is asked first; PATH is searched for zenity only when it does not answer.
    if (portalFileChooserAvailable())
      gBackend = dbPortal;
    else if (programOnPath("zenity"))
      gBackend = dbZenity;
    else
      gBackend = dbNone;
  }
  return *gBackend;
}

void forgetDialogBackend() {
  gBackend.reset();
  forgetZenityVersion();
  closeSessionBus();
}

bool hasNativeFileDialogs() { return dialogBackend() != dbNone; }
bool useOwnFileChooser() { return !hasNativeFileDialogs(); }
void ownFileChooserOpened(OsWindow&) {}

std::string filterLabel(const FileFilter& filter) {
  return filter.first + " (" + filter.second + ")";
}

std::vector<std::string> filterPatterns(std::string_view pattern) {
  std::vector<std::string> patterns;
  std::size_t at = 0;
  // "*.png;;*.jpg" gives "*.png" from 0 to 5, skips the empty part at 6, and gives "*.jpg" from 7
  // to 12; at then becomes 13 and the loop ends.
  while (at <= pattern.size()) {
    std::size_t end = pattern.find(';', at);
    if (end == std::string_view::npos) end = pattern.size();
    if (end > at) patterns.emplace_back(pattern.substr(at, end - at));
    at = end + 1;
  }
  return patterns;
}

std::string cutFileName(std::string_view name) {
  constexpr std::size_t kMaxUnits = 32767;
  std::size_t units = 0, at = 0;
  while (at < name.size()) {
    // The start of the character, kept because nextCodePoint moves at past it and a cut must fall
    // before it.
    std::size_t start = at;
    char32_t c = nextCodePoint(name, at);
    // Characters from 0x10000 up take a surrogate pair in UTF-16. After 32766 letters such a
    // character would make 32768 units, so it is left out whole.
    units += c >= 0x10000 ? 2 : 1;
    if (units > kMaxUnits) return std::string(name.substr(0, start));
  }
  return std::string(name);
}

SaveAnswer applyDefaultExtension(std::string_view answer, std::string_view extension) {
  // An empty answer is a cancelled dialog and must stay empty, not become ".txt".
  if (answer.empty() || extension.empty() || hasExtension(answer)) return {std::string(answer)};
  std::string path = std::string(answer) + "." + std::string(extension);
  std::error_code error;
  // The error_code form does not throw; a path that cannot be examined counts as not existing.
  return {path, std::filesystem::exists(path, error)};
}

std::string chooseFileNative(OsWindow& w, bool save, std::string_view title,
                             const std::vector<FileFilter>& filters,
                             std::string_view defaultExtension, std::string_view fileName,
                             std::string_view initialFolder) {
  DialogRequest request;
  request.save = save;
  request.title = title;
  request.filters = filters;
  request.fileName = cutFileName(fileName);
  request.initialFolder = initialFolder;
  request.parentWindow = w.native ? w.native->native : 0;
  DialogBackend backend = dialogBackend();
  if (backend == dbNone) {
    // Said once per process, however often a dialog is requested.
    if (!gToldNoDialogs)
      std::fprintf(stderr, "Torlen: file dialogs: no desktop portal or zenity was found\n");
    gToldNoDialogs = true;
    return "";
  }
  auto serve = [] { serveWindowsWhileBlocked(); };
  // If "report" becomes "report.txt" and that file exists, the dialog opens again with
  // "report.txt". That name has an extension, so accepting it returns it unchanged; cancelling
  // returns the empty path.
  for (;;) {
    std::string answer =
        backend == dbPortal ? runPortalFileChooser(request, serve) : runZenity(request, serve);
    if (!save) return answer;
    SaveAnswer result = applyDefaultExtension(answer, defaultExtension);
    if (!result.askAgain) return result.path;
    // The name with its extension is a file the user was not asked about: ask on it.
    std::filesystem::path chosen(result.path);
    request.fileName = chosen.filename().string();
    request.initialFolder = chosen.parent_path().string();
  }
}

}  // namespace torlen
