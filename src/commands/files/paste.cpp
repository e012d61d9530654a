#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "commands/edit/edit.h"
#include "commands/files/files.h"
#include "platform/platform.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "vectorio/lightburn/lightburn.h"
#include "vectorio/paste_text.h"

namespace torlen {

namespace {

// Only paths absolute here are looked up, so a drive-letter or share path never resolves
// against the current folder.
bool namesExistingFile(const std::string& path) {
  std::error_code ec;
  return path.starts_with('/') && std::filesystem::is_regular_file(path, ec);
}

bool pasteHereOrNot(AppState& app, Vec2 point, bool atPoint) {
  const bool pasted = pasteClipboardText(app, point, atPoint);
  updateClipboardImportable(app);
  return pasted;
}

}  // namespace

bool pasteText(AppState& app, std::string_view text, Vec2 point, bool atPoint) {
  // A drawing is taken even when its reader refuses it: the reason stays in the status line
  // and the program's own clipboard is not pasted in its place.
  if (looksLikeSvg(text)) {
    pasteVectorText(app, ".svg", text, "pasted SVG", point, atPoint);
    return true;
  }
  if (looksLikeDxf(text)) {
    pasteVectorText(app, ".dxf", text, "pasted DXF", point, atPoint);
    return true;
  }
  if (looksLikeLbrn2(text)) {
    importLightBurnShapes(app, text, "pasted LightBurn shapes", point, atPoint);
    return true;
  }
  std::vector<std::string> existing;
  for (std::string& path : pathsFromUriList(text)) {
    if (namesExistingFile(path)) existing.push_back(std::move(path));
  }
  if (importablePaths(existing).empty()) return false;
  return openPaths(app, existing, point, atPoint);
}

bool pasteClipboardText(AppState& app, Vec2 point, bool atPoint) {
  if (!app.window) return false;
  OsWindow& w = *app.window;
  const std::vector<std::string> files = clipboardFiles(w);
  if (!files.empty()) {
    openPaths(app, files, point, atPoint);
    return true;
  }
  if (pasteClipboardImage(app, point, atPoint)) return true;
  const std::string svg = clipboardSvg(w);
  if (!svg.empty() && looksLikeSvg(svg)) {
    pasteVectorText(app, ".svg", svg, "pasted SVG", point, atPoint);
    return true;
  }
  return pasteText(app, getClipboardText(w), point, atPoint);
}

void pasteFromClipboard(AppState& app) {
  if (pasteHereOrNot(app, {0, 0}, false)) return;
  if (programClipboardHasContent(app))
    pasteProgramClipboard(app, {0, 0}, false);
  else
    showStatus(app, "Nothing to paste");
}

void pasteHere(AppState& app, Vec2 point) {
  if (pasteHereOrNot(app, point, true)) return;
  if (programClipboardHasContent(app)) pasteProgramClipboard(app, point, true);
}

}  // namespace torlen
