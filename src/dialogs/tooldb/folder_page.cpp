/*
 * Lays out the page of the selected tool folder and carries out what its rows ask for.
 * toolFolderPage reads the folder afresh on each call, draws the rows from top to bottom and acts
 * as soon as one reports a press. Creating or removing something changes the selection, so those
 * actions return at once instead of drawing the rest for a folder that is no longer selected.
 */
#include <algorithm>

#include "dialogs/common/common.h"
#include "dialogs/tooldb/tooldb.h"
#include "state/app_state.h"
#include "ui/widgets/forms/forms.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// Widens the separators for display: "a/b" becomes "a / b".
std::string spacedFolderPath(std::string_view path) {
  std::string out;
  for (const char c : path) {
    if (c == '/')
      out += " / ";
    else
      out += c;
  }
  return out;
}

std::string toolCountText(std::int64_t n) {
  return std::to_string(n) + (n == 1 ? " tool" : " tools");
}

// One row of the page: the button in its 190 px column, then a note or an empty cell.
bool folderPageButton(UiContext& ctx, std::string_view text, Icon icon, ButtonKind kind,
                      bool disabled, std::string_view note = {}) {
  row(ctx, rowPx(ctx), {190 * ctx.scale, -1});
  const bool pressed = button(ctx, text, kind, icon, 0, disabled);
  if (note.empty())
    skipCell(ctx);
  else
    label(ctx, note, 0, 0, true, false, {});
  endRow(ctx);
  return pressed;
}

}  // namespace

void toolFolderPage(AppState& app) {
  UiContext& ctx = *app.ui;
  ToolDbWindowState& db = app.toolDbWindow;
  const double s = ctx.scale;
  // A copy, because renaming rewrites db.selectedFolder and selecting a tool clears it while the
  // path is still needed below.
  const std::string folder = db.selectedFolder;
  const std::int64_t n = countToolsInFolder(app.tools, folder);
  const std::string parent = parentFolder(folder);
  const std::string leaf = folderName(folder);
  const auto size = static_cast<std::int64_t>(app.tools.size());

  heading(ctx, "Folder");
  if (!parent.empty()) toolDbParagraph(ctx, "Inside " + spacedFolderPath(parent));
  std::string typed = leaf;
  if (labelledTextRow(ctx, "Folder name", "tooldbfoldername", typed, "", 120)) {
    const std::string name = normalizeFolderPath(typed);
    if (name != leaf) {
      // The text goes in as typed, not cleaned: a slash in it means a whole new path rather than a
      // new last part.
      const FolderRenameResult done = renameToolFolder(app, folder, typed);
      const std::string message = folderRenameMessage(done, name);
      if (!message.empty()) db.message = message;
    }
  }
  toolDbParagraph(ctx,
                  n > 0 ? toolCountText(n) + " in this folder."
                        : "No tools in this folder yet. Drag tools onto it, or pick it as a tool's "
                          "Folder.");
  space(ctx, 6 * s);

  if (folderPageButton(ctx, "New Tool Here", icPlus, bkNormal, false)) {
    ToolPtr tool = newLibraryTool(app);
    tool->id = nextToolId(app);
    tool->folder = folder;
    // size was counted before the insertion, so it appends the tool and is then the tool's own
    // index. Selecting must come after, as an index outside the library is ignored.
    insertLibraryTool(app, size, tool);
    expandToolFolder(app, folder);
    selectLibraryTool(app, size);
    markToolDbChanged(app);
    return;
  }
  if (folderPageButton(ctx, "New Folder Inside", icFolder, bkNormal, false)) {
    const std::string made = newToolFolder(app, folder);
    // Without a tool the rename applies to the folder.
    beginToolDbRename(app, made, nullptr);
    return;
  }
  if (folderPageButton(ctx, "Export Folder...", icExport, bkNormal, n == 0)) {
    db.exportFolder = folder;
    const std::vector<std::string> types{".torlentools"};
    chooseSaveFile(app, foExportTools, types, leaf + ".torlentools", "");
  }
  separator(ctx);
  const std::string where = parent.empty()
                                ? "What is in it stays, out of the folder."
                                : "What is in it moves up into " + folderName(parent) + ".";
  if (folderPageButton(ctx, "Remove Folder", icNone, bkNormal, false, where)) {
    // false keeps the tools and moves them to the parent folder.
    removeToolFolder(app, folder, false);
    return;
  }
  // Disabled with no tools inside, and also when the folder holds the whole library, since
  // deleting would then leave no tool at all.
  if (folderPageButton(ctx, "Delete Folder and Tools", icNone, bkDanger, n == 0 || n >= size))
    askConfirm(app, "Delete Folder", deleteFolderQuestion(folder, n),
               "tooldb-delete-folder:" + folder, "Delete", "Cancel", "");
}

}  // namespace torlen
