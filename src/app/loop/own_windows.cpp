#include "app/loop/own_windows.h"

#include <filesystem>

#include "document/document.h"
#include "state/app_state.h"

namespace torlen {

void drawOwnWindows(AppState&) {}

std::string updateWindowTitle(const AppState& app) {
  if (app.showWelcome || !app.doc) return "Torlen - Welcome";
  const Document& doc = *app.doc;
  std::string title = "Torlen - ";
  title += doc.filePath.empty() ? doc.job.name
                                : std::filesystem::path(doc.filePath).filename().string();
  if (doc.changed) title += "*";
  return title;
}

void syncDocumentWindows(AppState&) {}

void drawWaitingOverlay(AppState&) {}

}  // namespace torlen
