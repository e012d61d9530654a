/*
 * Opens the tool database window with a fitting tool selected and makes sure that tool can be
 * seen. openToolDatabase chooses the tool from the pick mode, and revealLibraryTool then clears a
 * search or opens closed folders that would hide it.
 */
#include <algorithm>

#include "dialogs/tooldb/tooldb.h"
#include "state/app_state.h"
#include "ui/widgets/widgets.h"

namespace torlen {

// The typed text is kept apart from the advanced filter, so the two are joined in a copy here.
ToolFilter effectiveToolSearch(const AppState& app) {
  ToolFilter filter = app.toolDbWindow.search;
  filter.search = app.toolDbWindow.searchText;
  return filter;
}

// Leaves searchText alone; a caller that wants no search at all must clear it too.
void clearAdvancedSearch(AppState& app) {
  ToolDbWindowState& db = app.toolDbWindow;
  db.search = ToolFilter{};
  for (auto& pair : db.rangeTexts) pair = {};
}

// Drops the closed entries that path lies in: for "a/b" a closed "a" goes, while a closed "a/b/c"
// stays. Saving is left to the caller.
void expandToolFolder(AppState& app, std::string_view path) {
  std::erase_if(app.settings.toolFoldersClosed,
                [&](const std::string& closed) { return folderContains(path, closed); });
}

void revealLibraryTool(AppState& app, const ToolPtr& tool) {
  ToolDbWindowState& db = app.toolDbWindow;
  if (!tool) return;
  const ToolFilter filter = effectiveToolSearch(app);
  if (filterIsActive(filter) && !matchesFilter(*tool, filter)) {
    db.searchText.clear();
    clearAdvancedSearch(app);
  }
  if (!tool->folder.empty()) {
    const std::size_t before = app.settings.toolFoldersClosed.size();
    expandToolFolder(app, tool->folder);
    // Settings are written only if a folder was really opened.
    if (app.settings.toolFoldersClosed.size() != before) saveSettings(app);
    std::erase_if(db.searchClosed,
                  [&](const std::string& closed) { return folderContains(tool->folder, closed); });
  }
  db.revealSelection = true;
}

void openToolDatabase(AppState& app, std::int64_t mode) {
  ToolDbWindowState& db = app.toolDbWindow;
  if (db.window) {
    db.window->open = true;
    db.window->sized = false;
  }
  db.pickMode = mode;
  db.showPane = false;
  const auto size = static_cast<std::int64_t>(app.tools.size());
  std::int64_t candidate = -1;
  if (mode == 1) candidate = app.toolpathForm.toolIdx;
  // The clearance tool is stored one higher, with 0 for none: 3 means index 2, and none gives -1,
  // which keeps the current selection below.
  if (mode == 2) candidate = app.toolpathForm.clearanceToolIdx - 1;
  if ((mode == 1 || mode == 2) && candidate >= 0 && candidate < size)
    db.selected = candidate;
  else if (db.selected >= size || db.selected < 0)
    db.selected = 0;
  db.selectedFolder.clear();
  // An empty library leaves selected at 0, so the size is tested before indexing.
  db.editTool = size > 0 ? app.tools[static_cast<std::size_t>(db.selected)] : nullptr;
  if (mode > 0 && db.editTool)
    revealLibraryTool(app, db.editTool);
  else
    db.revealSelection = true;
}

}  // namespace torlen
