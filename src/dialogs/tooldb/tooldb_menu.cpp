/*
 * Builds the context menu of the tool list. The list's right click leaves its target in menuTool
 * and menuFolder, and toolDbContextMenu picks from them the entries for a tool, a folder or the
 * blank area. Most entries act at once on the library, while deleting a folder with its tools
 * first asks. A new tool or folder goes straight into a rename, so the user can name it in its
 * row.
 */
#include <algorithm>

#include "dialogs/common/common.h"
#include "dialogs/tooldb/tooldb.h"
#include "state/app_state.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// Caps the "Move to" entries, so the menu does not grow with the number of folders.
constexpr std::size_t kMoveEntries = 12;

// Compares the pointers themselves, not names or ids; -1 when the tool is no longer in the
// library.
std::int64_t libraryIndexOf(const AppState& app, const ToolPtr& tool) {
  const auto at = std::find(app.tools.begin(), app.tools.end(), tool);
  return at == app.tools.end() ? -1 : at - app.tools.begin();
}

// The tool must be in app.tools before it is selected: with 5 tools before, it lands at index 5,
// which is the new size less one. Its folder is opened first, so the row with the rename field can
// show.
void appendNewTool(AppState& app, std::string_view folder) {
  ToolPtr tool = newLibraryTool(app);
  tool->id = nextToolId(app);
  tool->folder = folder;
  app.tools.push_back(tool);
  if (!folder.empty()) expandToolFolder(app, folder);
  selectLibraryTool(app, static_cast<std::int64_t>(app.tools.size()) - 1);
  beginToolDbRename(app, "", tool);
}

void blankAreaMenu(AppState& app, UiContext& ctx) {
  if (menuItem(ctx, "New Tool", {}, true, false, icPlus)) appendNewTool(app, "");
  if (menuItem(ctx, "New Folder", {}, true, false, icFolder))
    beginToolDbRename(app, newToolFolder(app, ""), nullptr);
}

void folderMenu(AppState& app, UiContext& ctx) {
  const std::string folder = app.toolDbWindow.menuFolder;
  const std::int64_t n = countToolsInFolder(app.tools, folder);
  const auto size = static_cast<std::int64_t>(app.tools.size());
  if (menuItem(ctx, "Rename")) beginToolDbRename(app, folder, nullptr);
  if (menuItem(ctx, "New Tool Here", {}, true, false, icPlus)) appendNewTool(app, folder);
  if (menuItem(ctx, "New Folder Inside", {}, true, false, icFolder))
    beginToolDbRename(app, newToolFolder(app, folder), nullptr);
  if (menuItem(ctx, "Export Folder...", {}, n > 0, false, icExport)) {
    app.toolDbWindow.exportFolder = folder;
    const std::vector<std::string> types{".torlentools"};
    chooseSaveFile(app, foExportTools, types, folderName(folder) + ".torlentools", "");
  }
  menuSeparator(ctx);
  if (menuItem(ctx, "Remove Folder")) removeToolFolder(app, folder, false);
  // Offered only when at least one tool would remain: of 5 tools in the library, a folder may hold
  // 1 to 4.
  if (menuItem(ctx, "Delete Folder and Tools...", {}, n >= 1 && n < size, false, icDelete))
    askConfirm(app, "Delete Folder", deleteFolderQuestion(folder, n),
               "tooldb-delete-folder:" + folder, "Delete", "Cancel", "");
}

void toolMenu(AppState& app, UiContext& ctx, const ToolPtr& tool, std::int64_t index) {
  if (menuItem(ctx, "Rename")) beginToolDbRename(app, "", tool);
  if (menuItem(ctx, "Copy", {}, true, false, icCopy)) copyLibraryTool(app, index);
  menuSeparator(ctx);
  std::size_t moves = 0;
  for (const std::string& folder : toolFolderPaths(app)) {
    if (folder == tool->folder) continue;
    // Compared before it is raised, so entries 0 to 11 are shown and the thirteenth candidate ends
    // the loop. The tool's own folder was skipped above and uses up no entry.
    if (moves++ == kMoveEntries) break;
    if (menuItem(ctx, "Move to: " + folder, {}, true, false, icFolder))
      moveToolToFolder(app, tool, folder);
  }
  if (!tool->folder.empty() && menuItem(ctx, "Move out of Folder")) moveToolToFolder(app, tool, "");
  if (menuItem(ctx, "New Folder with This Tool", {}, true, false, icPlus)) {
    const std::string folder = newToolFolder(app, "");
    moveToolToFolder(app, tool, folder);
    // The index is looked up again after the move, not taken from the parameter.
    selectLibraryTool(app, libraryIndexOf(app, tool));
    beginToolDbRename(app, folder, nullptr);
  }
  menuSeparator(ctx);
  if (menuItem(ctx, "Delete", {}, app.tools.size() > 1, false, icDelete))
    askDeleteLibraryTool(app, index);
}

}  // namespace

std::string deleteFolderQuestion(std::string_view folder, std::int64_t tools) {
  return "Delete the folder " + std::string(folder) + " and its " + std::to_string(tools) +
         (tools == 1 ? " tool" : " tools") +
         " from the Tool Database? Toolpaths already calculated keep their own copy of their "
         "tool.";
}

void toolDbContextMenu(AppState& app) {
  UiContext& ctx = *app.ui;
  const std::string previous = ctx.menuLabelPrefix;
  ctx.menuLabelPrefix = "tooldb-menu";
  if (beginContextMenu(ctx, "tooldblist", 230 * ctx.scale, false)) {
    const ToolPtr tool = app.toolDbWindow.menuTool;
    const std::int64_t index = tool ? libraryIndexOf(app, tool) : -1;
    // A tool that has left the library since the right click gives -1 and falls through to the
    // menu of the folder it was in, or the blank one.
    if (index >= 0)
      toolMenu(app, ctx, tool, index);
    else if (app.toolDbWindow.menuFolder.empty())
      blankAreaMenu(app, ctx);
    else
      folderMenu(app, ctx);
    endMenu(ctx);
  }
  ctx.menuLabelPrefix = previous;
}

}  // namespace torlen
