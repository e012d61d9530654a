/*
 * Changes the tool library and its folder tree while keeping everything that refers to them in
 * step. Tools are referred to by index from the toolpath form, the window's selection and the
 * program's tool picks, so insertion and removal go through insertLibraryTool and
 * removeLibraryTools, which renumber these. Folders are plain paths held by the tools and by two
 * lists in the settings, so a rename or removal rewrites paths in all of them. The low-level
 * functions leave saving to their callers.
 */
#include <algorithm>

#include "dialogs/tooldb/tooldb.h"
#include "state/app_state.h"

namespace torlen {

namespace {

std::int64_t libraryCount(const AppState& app) {
  return static_cast<std::int64_t>(app.tools.size());
}

// The index after the removal of the tools marked before it; -1 when the tool itself goes.
std::int64_t indexAfterRemoval(const std::vector<bool>& which, std::int64_t index) {
  // An index that names no tool passes through unchanged, so -1 for "none" stays -1.
  if (index < 0 || index >= static_cast<std::int64_t>(which.size())) return index;
  if (which[static_cast<std::size_t>(index)]) return -1;
  // Moves down by the number of marks before it: with tools 1 and 3 removed, index 4 becomes 2.
  return index - std::count(which.begin(), which.begin() + index, true);
}

// inside also drops the entries below the folder; otherwise just the exact path goes.
void eraseFolderEntries(std::vector<std::string>& list, std::string_view folder, bool inside) {
  std::erase_if(list, [&](const std::string& entry) {
    return inside ? folderContains(entry, folder) : entry == folder;
  });
}

}  // namespace

// Puts the tool at index, held within the library's range, and moves every reference at or after
// it up by one. Inserting at 2 turns toolIdx 2 into 3, and a clearance value of 3, which means
// index 2, into 4.
void insertLibraryTool(AppState& app, std::int64_t index, ToolPtr tool) {
  index = std::clamp<std::int64_t>(index, 0, libraryCount(app));
  app.tools.insert(app.tools.begin() + index, std::move(tool));
  ToolpathParams& form = app.toolpathForm;
  if (form.toolIdx >= index) ++form.toolIdx;
  if (form.clearanceToolIdx > 0 && form.clearanceToolIdx - 1 >= index) ++form.clearanceToolIdx;
  if (app.toolDbWindow.selected >= index) ++app.toolDbWindow.selected;
  // The program's tool picks name library indexes, so they follow their tools too.
  for (auto& assignment : app.machine.toolAssignments)
    if (assignment.second >= index) ++assignment.second;
}

namespace {

// Identifies the tool across the confirm question by id and name rather than by index, which may
// shift before the answer. A tool renamed meanwhile no longer matches, and nothing is deleted.
std::string deleteToolKey(const Tool& tool) { return std::to_string(tool.id) + ":" + tool.name; }

}  // namespace

std::string deleteToolQuestion(const Tool& tool) {
  return "Delete the tool " + tool.name +
         " from the Tool Database? Toolpaths already calculated keep their own copy of their "
         "tool.";
}

void askDeleteLibraryTool(AppState& app, std::int64_t index) {
  // The last tool cannot be deleted.
  if (app.tools.size() < 2 || index < 0 || index >= static_cast<std::int64_t>(app.tools.size()))
    return;
  const ToolPtr& tool = app.tools[static_cast<std::size_t>(index)];
  if (!tool) return;
  askConfirm(app, "Delete Tool", deleteToolQuestion(*tool),
             std::string(kDeleteToolAction) + deleteToolKey(*tool), "Delete", "Cancel", "");
}

void deleteLibraryToolAnswered(AppState& app, std::string_view key) {
  // Checked again, since the library may have shrunk while the question was open.
  if (app.tools.size() < 2) return;
  const auto found = std::find_if(app.tools.begin(), app.tools.end(), [&](const ToolPtr& tool) {
    return tool && deleteToolKey(*tool) == key;
  });
  if (found == app.tools.end()) return;
  const auto index = static_cast<std::int64_t>(found - app.tools.begin());
  std::vector<bool> which(app.tools.size(), false);
  which[static_cast<std::size_t>(index)] = true;
  // Selects the tool first, so that the removal settles on its neighbour, which the toolpath form
  // also takes over if it was using this tool.
  app.toolDbWindow.selected = index;
  removeLibraryTools(app, which);
  saveTools(app);
  // The next tool has slid into the same index. Deleting index 4 of 5 leaves indexes 0 to 3, so 3
  // is selected.
  selectLibraryTool(app,
                    std::min<std::int64_t>(index, static_cast<std::int64_t>(app.tools.size()) - 1));
}

// Removes the marked tools and renumbers all references to the rest. The steps share marks, which
// describes the old order, so old indexes have to be translated exactly once. Does not save.
void removeLibraryTools(AppState& app, const std::vector<bool>& which) {
  const std::int64_t before = libraryCount(app);
  std::vector<bool> marks = which;
  // A shorter list leaves the remaining tools unmarked, and surplus entries are cut off.
  marks.resize(static_cast<std::size_t>(before), false);
  ToolpathParams& form = app.toolpathForm;
  ToolDbWindowState& db = app.toolDbWindow;
  const std::int64_t oldFormTool = form.toolIdx;
  // Held on to so that the status message can still name the tool after it has left the library.
  const ToolPtr formTool = oldFormTool >= 0 && oldFormTool < before
                               ? app.tools[static_cast<std::size_t>(oldFormTool)]
                               : nullptr;
  std::vector<ToolPtr> kept;
  kept.reserve(app.tools.size());
  for (std::size_t i = 0; i < app.tools.size(); ++i)
    if (!marks[i]) kept.push_back(app.tools[i]);
  app.tools = std::move(kept);
  const std::int64_t after = libraryCount(app);

  std::int64_t selected = indexAfterRemoval(marks, db.selected);
  if (selected < 0) {
    // The first tool at or after the removed one, else the last.
    selected = db.selected - std::count(marks.begin(), marks.begin() + db.selected, true);
  }
  // With tools 1 and 2 removed and 2 selected, this gives 1, the old tool 3. The clamp covers the
  // case where nothing followed.
  db.selected = after > 0 ? std::clamp<std::int64_t>(selected, 0, after - 1) : 0;

  // Stored one higher with 0 for none, so a removed clearance tool becomes none and is not
  // replaced by another.
  if (form.clearanceToolIdx > 0) {
    const std::int64_t moved = indexAfterRemoval(marks, form.clearanceToolIdx - 1);
    form.clearanceToolIdx = moved < 0 ? 0 : moved + 1;
  }
  // A pick whose tool is gone is dropped, so its program tool waits for a pick again.
  auto& picks = app.machine.toolAssignments;
  for (auto& assignment : picks)
    if (assignment.second >= 0) assignment.second = indexAfterRemoval(marks, assignment.second);
  MachineJob& job = app.machine.machineJob;
  // Has to run before the erase below, which discards the numbers of the lost picks.
  for (const auto& [number, index] : picks) {
    if (index >= 0) continue;
    // Negative program tool numbers all count as -1, so a -3 matches the pick kept under -1. Both
    // lengths are tested because the two lists run in parallel.
    for (std::size_t i = 0; i < job.programToolKnown.size() && i < job.programTools.size(); ++i)
      if ((job.programTools[i] < 0 ? -1 : job.programTools[i]) == number)
        job.programToolKnown[i] = false;
  }
  std::erase_if(picks, [](const auto& assignment) { return assignment.second < 0; });
  const std::int64_t movedTool = indexAfterRemoval(marks, oldFormTool);
  if (movedTool >= 0) {
    form.toolIdx = movedTool;
  } else {
    // Relies on db.selected having been renumbered above. Without an earlier form tool the switch
    // happens silently.
    form.toolIdx = db.selected;
    if (formTool && after > 0)
      showStatus(app, "Deleted " + formTool->name +
                          ", the toolpath form's tool: the form now uses " +
                          app.tools[static_cast<std::size_t>(form.toolIdx)]->name);
  }
}

// Ignores the empty path and folders already listed, so settings are saved only for a real
// addition.
void addToolFolder(AppState& app, std::string_view path) {
  if (path.empty()) return;
  auto& folders = app.settings.toolFolders;
  if (std::find(folders.begin(), folders.end(), path) != folders.end()) return;
  folders.emplace_back(path);
  saveSettings(app);
}

std::string newToolFolder(AppState& app, std::string_view parent) {
  const std::vector<std::string> all = toolFolderPaths(app);
  std::string candidate = joinFolder(parent, "New Folder");
  // Counts up from 2 until a path is free: "New Folder", then "New Folder 2", then "New Folder 3".
  for (std::int64_t n = 2; std::find(all.begin(), all.end(), candidate) != all.end(); ++n)
    candidate = joinFolder(parent, "New Folder " + std::to_string(n));
  addToolFolder(app, candidate);
  expandToolFolder(app, parent);
  selectToolFolder(app, candidate);
  return candidate;
}

void selectToolFolder(AppState& app, std::string_view path) {
  ToolDbWindowState& db = app.toolDbWindow;
  db.selectedFolder = path;
  db.importReportOpen = false;
  db.advancedOpen = false;
  // Edits to the open tool are saved before the editor lets go of it.
  if (db.editTool) {
    saveTools(app);
    db.editTool = nullptr;
  }
}

// Clears the folder selection, so a tool and a folder are not shown as selected together. An index
// outside the library changes nothing.
void selectLibraryTool(AppState& app, std::int64_t index) {
  if (index < 0 || index >= libraryCount(app)) return;
  ToolDbWindowState& db = app.toolDbWindow;
  db.selected = index;
  db.editTool = app.tools[static_cast<std::size_t>(index)];
  db.selectedFolder.clear();
  db.importReportOpen = false;
  db.advancedOpen = false;
}

void rerootToolFolders(AppState& app, std::string_view oldPath, std::string_view newPath) {
  // Copies, because the views may point into one of the strings rewritten below, such as
  // selectedFolder.
  const std::string from(oldPath), to(newPath);
  for (const ToolPtr& tool : app.tools)
    if (tool) tool->folder = moveFolderPath(tool->folder, from, to);
  for (std::string& entry : app.settings.toolFolders) entry = moveFolderPath(entry, from, to);
  for (std::string& entry : app.settings.toolFoldersClosed) entry = moveFolderPath(entry, from, to);
  app.toolDbWindow.selectedFolder = moveFolderPath(app.toolDbWindow.selectedFolder, from, to);
}

// Renames a folder, or moves it when a slash was typed: for "a/b", typing "c" gives "a/c" while
// "x/c" gives "x/c". Nothing is touched until all checks have passed, and the result tells which
// one failed.
FolderRenameResult renameToolFolder(AppState& app, std::string_view oldPath,
                                    std::string_view typedName) {
  const std::string name = normalizeFolderPath(typedName);
  if (name.empty()) return FolderRenameResult::emptyName;
  const std::string newPath = typedName.find('/') != std::string_view::npos
                                  ? name
                                  : joinFolder(parentFolder(oldPath), name);
  // Tested before the checks below, where the folder's own path could count as already taken.
  if (newPath == oldPath) return FolderRenameResult::unchanged;
  if (folderContains(newPath, oldPath)) return FolderRenameResult::intoItself;
  const std::vector<std::string> all = toolFolderPaths(app);
  if (std::find(all.begin(), all.end(), newPath) != all.end()) return FolderRenameResult::exists;
  rerootToolFolders(app, oldPath, newPath);
  saveTools(app);
  saveSettings(app);
  return FolderRenameResult::renamed;
}

// Empty text means there is nothing to report, as after a successful rename.
std::string folderRenameMessage(FolderRenameResult result, std::string_view cleanedName) {
  switch (result) {
    case FolderRenameResult::emptyName:
      return "A folder needs a name";
    case FolderRenameResult::exists:
      return "There is already a folder called " + std::string(cleanedName);
    case FolderRenameResult::intoItself:
      return "A folder cannot go inside itself";
    case FolderRenameResult::renamed:
    case FolderRenameResult::unchanged:
      break;
  }
  return {};
}

void moveToolToFolder(AppState& app, const ToolPtr& tool, std::string_view folder) {
  const std::string f = normalizeFolderPath(folder);
  if (!tool || tool->folder == f) return;
  tool->folder = f;
  addToolFolder(app, f);
  expandToolFolder(app, f);
  saveTools(app);
  // addToolFolder saves only when the folder is new, and before the folders are expanded, so the
  // settings are saved again here.
  saveSettings(app);
}

// Removes a folder with its tools, or dissolves it into its parent. If deleting would empty the
// library, the tools are kept and moved up even with deleteTools set.
void removeToolFolder(AppState& app, std::string_view folder, bool deleteTools) {
  // A copy, since folder may refer to a string that the steps below change or erase.
  const std::string path(folder);
  auto& kept = app.settings.toolFolders;
  auto& closed = app.settings.toolFoldersClosed;
  if (deleteTools && countToolsInFolder(app.tools, path) < libraryCount(app)) {
    std::vector<bool> which(app.tools.size(), false);
    for (std::size_t i = 0; i < app.tools.size(); ++i)
      which[i] = app.tools[i] && folderContains(app.tools[i]->folder, path);
    removeLibraryTools(app, which);
    eraseFolderEntries(kept, path, true);
    eraseFolderEntries(closed, path, true);
  } else {
    // The folder's own entry goes first, or rerooting would turn it into a second entry for the
    // parent. Removing "a/b" then turns "a/b/c" into "a/c".
    eraseFolderEntries(kept, path, false);
    eraseFolderEntries(closed, path, false);
    rerootToolFolders(app, path, parentFolder(path));
    // An empty path means no folder, so it must not stay in the lists as an entry.
    eraseFolderEntries(kept, "", false);
    eraseFolderEntries(closed, "", false);
  }
  saveTools(app);
  saveSettings(app);
  const std::int64_t size = libraryCount(app);
  selectLibraryTool(
      app, size > 0 ? std::clamp<std::int64_t>(app.toolDbWindow.selected, 0, size - 1) : 0);
}

ToolPtr newLibraryTool(const AppState& app) {
  const bool inches = app.settings.inches;
  // The size is given in mm in both cases: 6.35 is a quarter inch, 0.25 x 25.4.
  ToolPtr tool = newTool("New Tool", tkEndMill, inches ? 6.35 : 6.0);
  if (inches) setInchUnits(*tool, true);
  return tool;
}

void copyLibraryTool(AppState& app, std::int64_t index) {
  if (index < 0 || index >= libraryCount(app)) return;
  ToolPtr copy = cloneTool(*app.tools[static_cast<std::size_t>(index)]);
  copy->name += " (copy)";
  copy->id = nextToolId(app);
  // The copy must not share the original's uid, just as it gets an id of its own.
  copy->uid.clear();
  insertLibraryTool(app, index + 1, std::move(copy));
  selectLibraryTool(app, index + 1);
  saveTools(app);
}

void beginToolDbRename(AppState& app, std::string_view folder, ToolPtr tool) {
  ToolDbWindowState& db = app.toolDbWindow;
  db.renaming = true;
  db.renameFocus = true;
  db.renameFolder = folder;
  db.renameTool = std::move(tool);
  // Reads db.renameTool because tool has just been moved from. Without a tool the text starts as
  // the folder's last part, not its whole path.
  db.renameText = db.renameTool ? db.renameTool->name : folderName(folder);
  db.renameFocused = false;
  if (!db.renameTool) expandToolFolder(app, folder);
}

Icon toolKindIcon(ToolKind kind) {
  switch (kind) {
    case tkBallNose:
      return icCircle;
    case tkVBit:
    case tkEngraving:
      return icVCarve;
    case tkDrill:
      return icDrill;
    case tkThreadMill:
      return icThreadMill;
    case tkFormTool:
      return icEdgeForm;
    case tkLaser:
      return icLaser;
    default:
      return icTool;
  }
}

}  // namespace torlen
