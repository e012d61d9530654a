/*
 * Takes files given to the program and brings each into the open job by its type. openPaths sorts
 * out a list of paths and queues the importable ones; runImportQueue hands them to importFile in
 * order, as long as no other work is pending. importFile picks the reader from the lower-cased
 * extension. Failures found here are reported in the status line, with names passed through
 * shownText so that they stay on one line.
 */
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <utility>

#include "base/errors.h"
#include "base/file_io.h"
#include "base/utf8.h"
#include "commands/calc/calc.h"
#include "commands/files/files.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "state/dock/dock.h"

namespace torlen {

namespace {

constexpr std::int64_t kComponentsPanel = 1;

std::string openLowerAscii(std::string text) {
  // Only A to Z change. Bytes of multi-byte UTF-8 characters pass through as they are, so names
  // outside ASCII stay valid.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  return text;
}

// The lower-cased part of the file name from its last dot; none for a name whose only dot is
// its first character.
std::string openExtension(const std::string& path) {
  return openLowerAscii(std::filesystem::path(path).extension().string());
}

bool extensionIn(const std::string& ext, std::initializer_list<const char*> list) {
  return std::any_of(list.begin(), list.end(), [&](const char* e) { return ext == e; });
}

bool isImportImageExtension(const std::string& ext) {
  return extensionIn(ext, {".png", ".jpg", ".jpeg", ".gif", ".tif", ".tiff", ".webp", ".bmp"});
}

// Wiring the program installs once at start-up, not application state.
ClipImportHook& clipImportHook() {
  static ClipImportHook hook;
  return hook;
}

}  // namespace

// Replaces each control character, and the Unicode line and paragraph separators, with one space,
// so "a", a newline and "b" come out as "a b". nextCodePoint moves the position on, which is what
// ends the loop.
std::string shownText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const char32_t c = nextCodePoint(text, at);
    const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
    appendUtf8(out, control ? U' ' : c);
  }
  return out;
}

std::string statusFileName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return shownText(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

void setClipImportHook(ClipImportHook hook) { clipImportHook() = std::move(hook); }

// Covers calculations as well as pending file work, so an import does not start while a
// calculation runs.
bool isImportBusy(const AppState& app) {
  const CalcQueueState& q = app.calcQueue;
  return q.imageImportPending || q.modelImportPending || q.openPending || q.calcRunning ||
         calcPrePassPending(app);
}

bool openPaths(AppState& app, std::span<const std::string> paths, Vec2 point, bool atPoint) {
  for (const std::string& path : paths) {
    // One settings file decides the whole call: its path is left pending and the other paths are
    // not imported.
    if (openLowerAscii(path).ends_with(".torlensettings")) {
      app.files.pendingSettingsFile = path;
      return false;
    }
  }
  const std::vector<std::string> importable =
      importablePaths(std::vector<std::string>(paths.begin(), paths.end()));
  if (!importable.empty()) {
    for (const std::string& path : importable)
      app.files.importQueue.push_back({path, point, atPoint});
    runImportQueue(app);
    // True means the files were queued; an import may still be waiting or may have failed.
    return true;
  }
  if (paths.empty()) return false;
  std::string text = "Can't import " + statusFileName(paths.front());
  // Three paths starting with a.txt give "a.txt and 2 more".
  if (paths.size() > 1) text += " and " + std::to_string(paths.size() - 1) + " more";
  showStatus(app, text + ": not a file type Torlen imports");
  return false;
}

void runImportQueue(AppState& app) {
  std::vector<ImportRequest>& queue = app.files.importQueue;
  // Busy is tested again before each file, since an import can leave work pending. The rest then
  // stay queued until this is called again. A failed import does not stop the ones after it.
  while (!queue.empty() && !isImportBusy(app)) {
    // A copy, because erasing the front element would leave a reference to it pointing at the
    // wrong request.
    const ImportRequest request = queue.front();
    queue.erase(queue.begin());
    importFile(app, request.path, request.point, request.atPoint);
  }
}

bool importFile(AppState& app, const std::string& path, Vec2 point, bool atPoint) {
  const std::string ext = openExtension(path);
  const std::string name = statusFileName(path);
  std::error_code ec;
  // The error_code form does not throw; a folder or an unreadable path simply counts as not found.
  if (!std::filesystem::is_regular_file(path, ec)) {
    showStatus(app, "Import failed: " + name + " not found");
    return false;
  }
  if (ext == ".lbrn2") {
    std::string text;
    try {
      text = readWholeTextFile(path);
    } catch (const ValueError& e) {
      showStatus(app, "Import failed: " + shownText(e.what()));
      return false;
    } catch (const IOError& e) {
      showStatus(app, "Import failed: " + shownText(e.what()));
      return false;
    }
    return importLightBurnShapes(app, text, name, point, atPoint);
  }
  if (ext == ".svg" || ext == ".dxf" || isImportImageExtension(ext))
    return importVectorFile(app, path, point, atPoint);
  if (ext == ".stl" || ext == ".obj") {
    const bool started = importModelFile(app, path, point, atPoint);
    if (started) showPanel(app, kComponentsPanel);
    return started;
  }
  // Without an installed hook these types fall through to the message at the end.
  if ((ext == ".torlenclip" || ext == ".torlenclips") && clipImportHook())
    return clipImportHook()(app, path, point, atPoint);
  if (ext == ".torlen") return importProjectFile(app, path, point, atPoint);
  showStatus(app, "Can't import " + name + ": not a file type Torlen reads");
  return false;
}

}  // namespace torlen
