/*
 * Brings clipboard content into the document as vector shapes or as an image import, and keeps the
 * flag that tells whether there is anything to import. The paste functions return false when
 * nothing was started, and unreadable vector text is reported in the status line instead of
 * throwing.
 */
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "commands/calc/calc.h"
#include "commands/edit/edit.h"
#include "commands/files/files.h"
#include "platform/platform.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "vectorio/lightburn/lightburn.h"
#include "vectorio/paste_text.h"

namespace torlen {

bool pasteVectorText(AppState& app, const std::string& extension, std::string_view text,
                     const std::string& name, Vec2 point, bool atPoint) {
  std::vector<DocObjectPtr> objects;
  try {
    objects = readVectorText(extension, text, extension == ".svg" ? "SVG" : "DXF");
  } catch (const ValueError& e) {
    showStatus(app, "Import failed: " + shownText(e.what()));
    return false;
  }
  return addImportedShapes(app, objects, name, point, atPoint);
}

bool pasteClipboardImage(AppState& app, Vec2 point, bool atPoint) {
  if (!app.window) return false;
  std::vector<std::uint8_t> bytes = clipboardImage(*app.window);
  if (bytes.empty()) return false;
  ImageJob job;
  job.bytes = std::move(bytes);
  return startImageImport(app, std::move(job), "Pasted image", point, atPoint);
}

bool hasImportableText(std::string_view text) {
  if (text.empty()) return false;
  if (looksLikeSvg(text) || looksLikeDxf(text) || looksLikeLbrn2(text)) return true;
  // Text can also be a list of file paths. Only absolute paths to existing regular files count,
  // and the error_code overload makes a failed lookup a plain "no" instead of an exception.
  for (const std::string& path : importablePaths(pathsFromUriList(text))) {
    std::error_code ec;
    if (path.starts_with('/') && std::filesystem::is_regular_file(path, ec)) return true;
  }
  return false;
}

void updateClipboardImportable(AppState& app) {
  bool importable = false;
  if (app.window) {
    OsWindow& w = *app.window;
    // The checks stop at the first hit, so the clipboard text is fetched and examined only when
    // there are no files, image or SVG.
    importable = clipboardHasFiles(w) || clipboardHasImage(w) || clipboardHasSvg(w) ||
                 hasImportableText(getClipboardText(w));
  }
  app.command.clipboardImportable = importable;
}

bool programClipboardHasContent() { return false; }

void pasteProgramClipboard(AppState& app, Vec2, bool) {
  showStatus(app, "Pasting copied objects is not available yet");
}

}  // namespace torlen
