/*
 * Merges a batch of tools into the library and draws the pane that starts the merge. The pane
 * hands over the pending tools, and importTools sorts them into additions and duplicates, then
 * saves the library and settings and fills the report fields of the window state. Those fields
 * keep pointers to the library's tools, so the two functions for moving duplicates can run later
 * and must first check that a tool is still there.
 */
#include <algorithm>
#include <limits>
#include <unordered_map>

#include "dialogs/common/common_steps.h"
#include "dialogs/tooldb/tooldb.h"
#include "state/app_state.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

bool sameAsciiFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Only ASCII letters fold, so "MILLS" equals "mills" while bytes outside A to Z must match
  // exactly.
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool toolStillInLibrary(const AppState& app, const ToolPtr& tool) {
  return std::find(app.tools.begin(), app.tools.end(), tool) != app.tools.end();
}

// Library positions by exact name, kept up to date as the merge appends.
using ImportNameIndex = std::unordered_map<std::string, std::vector<std::size_t>>;

// The first library tool of that name with the same values as the tool, or none; named is set
// when some tool has the name.
ToolPtr sameNamedTool(const AppState& app, const ImportNameIndex& index, const std::string& name,
                      const Tool& tool, bool& named) {
  const auto found = index.find(name);
  named = found != index.end() && !found->second.empty();
  if (!named) return nullptr;
  // The positions are dereferenced unchecked: the index takes in non-null tools only, and it stays
  // valid because the merge appends to the library and neither removes nor reorders.
  for (const std::size_t i : found->second)
    if (sameToolData(*app.tools[i], tool)) return app.tools[i];
  return nullptr;
}

}  // namespace

std::string importedToolFolder(std::string_view fileFolder, std::string_view target) {
  const std::string s = normalizeFolderPath(fileFolder);
  std::string joined;
  if (target.empty()) {
    joined = s;
  } else if (s.empty()) {
    joined = std::string(target);
  } else {
    // Without a slash find gives npos, and the whole path counts as the first part. With the
    // target "Shop/Mills", the file folder "Mills/Ball" is joined to the parent "Shop" and gives
    // "Shop/Mills/Ball"; the file folder "Ball" is joined to the target and gives the same path.
    const std::string first = s.substr(0, s.find('/'));
    joined = sameAsciiFolded(first, folderName(target)) ? joinFolder(parentFolder(target), s)
                                                        : joinFolder(target, s);
  }
  return boundedImportFolder(joined);
}

void importTools(AppState& app, std::vector<ToolPtr> tools, std::string_view importFolderText,
                 bool keepFolders, std::string_view fileName) {
  ToolDbWindowState& db = app.toolDbWindow;
  const std::string target = boundedImportFolder(importFolderText);
  std::vector<ToolPtr> added, duplicates;
  std::vector<std::string> newFolders;
  std::int64_t clashes = 0;

  // A name maps to several positions because library names need not be unique.
  ImportNameIndex index;
  for (std::size_t i = 0; i < app.tools.size(); ++i)
    if (app.tools[i]) index[app.tools[i]->name].push_back(i);
  std::int64_t id = nextToolId(app);

  for (ToolPtr& t : tools) {
    if (!t) continue;
    bool named = false;
    ToolPtr same = sameNamedTool(app, index, t->name, *t, named);
    if (!same && named) {
      // A clash brought in before is the same tool again under its changed name.
      Tool renamed = *t;
      // Looked up with a copy, so that the incoming tool keeps its own name until it is certain to
      // be added. If "Ball 6" clashed last time and came in as "Ball 6 (imported)", importing the
      // same file again finds that tool here and adds nothing.
      renamed.name += " (imported)";
      bool renamedNamed = false;
      same = sameNamedTool(app, index, renamed.name, renamed, renamedNamed);
    }
    if (same) {
      // What is listed is the library's tool, not the incoming one, and it is listed once however
      // often the file repeats it. It can also be a tool added earlier in this loop, since the
      // index grows with each addition.
      if (std::find(duplicates.begin(), duplicates.end(), same) == duplicates.end())
        duplicates.push_back(same);
      continue;
    }
    if (named) {
      t->name += " (imported)";
      ++clashes;
    }
    // Set only after the duplicate checks, so a tool that is already in the library keeps its
    // folder there.
    t->folder = keepFolders ? importedToolFolder(t->folder, target) : target;
    if (!t->folder.empty() &&
        std::find(newFolders.begin(), newFolders.end(), t->folder) == newFolders.end())
      newFolders.push_back(t->folder);
    // The counter runs on without asking nextToolId for each tool. At zero or below, or at the
    // int64 maximum, where id++ would overflow, it is asked afresh.
    if (id <= 0 || id == std::numeric_limits<std::int64_t>::max()) id = nextToolId(app);
    t->id = id++;
    // Must come before the push_back: the size at this point is the position the tool is about to
    // take.
    index[t->name].push_back(app.tools.size());
    app.tools.push_back(t);
    added.push_back(t);
  }

  auto& kept = app.settings.toolFolders;
  // Needs the separate paths, so it runs before newFolders may be cut down to the target for the
  // report.
  for (const std::string& path : newFolders) {
    if (std::find(kept.begin(), kept.end(), path) == kept.end()) kept.push_back(path);
    expandToolFolder(app, path);
  }
  // From here on newFolders serves only the report texts and the folder offered for the
  // duplicates, so several subfolders can be summed up as the one target.
  if (!target.empty() && !newFolders.empty() &&
      std::all_of(newFolders.begin(), newFolders.end(),
                  [&](const std::string& path) { return folderContains(path, target); }))
    newFolders = {target};
  // Folders are collected only from added tools, so with nothing added there is nothing to save
  // and the selection stays.
  if (!added.empty()) {
    saveTools(app);
    saveSettings(app);
    selectLibraryTool(app, static_cast<std::int64_t>(app.tools.size()) - 1);
  }

  std::string into;
  if (newFolders.size() == 1) into = " into " + newFolders.front();
  if (newFolders.size() > 1) into = " into " + std::to_string(newFolders.size()) + " folders";
  db.message =
      "Imported " + std::to_string(added.size()) + " tool(s) from " + std::string(fileName) + into;
  if (!duplicates.empty())
    db.message += " (" + std::to_string(duplicates.size()) + " already in the database)";

  db.importReportLines.clear();
  if (added.empty()) {
    db.importReportLines.emplace_back("No tools were added.");
  } else {
    std::string line =
        std::to_string(added.size()) + (added.size() == 1 ? " tool was" : " tools were") + " added";
    if (newFolders.size() == 1) {
      line += " to the folder " + newFolders.front();
    } else if (newFolders.size() > 1) {
      line += " to the folders ";
      for (std::size_t i = 0; i < newFolders.size(); ++i) line += (i ? ", " : "") + newFolders[i];
    } else {
      line += ", in no folder";
    }
    db.importReportLines.push_back(line + ".");
    if (clashes > 0)
      db.importReportLines.push_back(std::to_string(clashes) +
                                     " of them had the name of a different tool you have and came "
                                     "in as \"name (imported)\".");
  }
  db.importDuplicates = std::move(duplicates);
  db.shankGuessedTools.clear();
  for (const ToolPtr& t : added)
    if (t->shankGuessed) db.shankGuessedTools.push_back(t);
  // With one folder the duplicates can be moved there. With none, as when every tool was a
  // duplicate, the target is offered. With several no single folder fits, and the empty string
  // makes moveDuplicatesIntoFolder return at once.
  db.importMoveFolder = newFolders.size() == 1 ? newFolders.front()
                        : newFolders.empty()   ? target
                                               : std::string();
  db.importReportOpen = true;
}

std::int64_t duplicatesToMove(const AppState& app) {
  const ToolDbWindowState& db = app.toolDbWindow;
  std::int64_t count = 0;
  for (const ToolPtr& tool : db.importDuplicates)
    if (tool && toolStillInLibrary(app, tool) && tool->folder != db.importMoveFolder) ++count;
  return count;
}

void moveDuplicatesIntoFolder(AppState& app) {
  ToolDbWindowState& db = app.toolDbWindow;
  // Counted before the loop, because afterwards every remaining duplicate is in the folder and the
  // count would be 0. For the same reason a second call does nothing.
  const std::int64_t count = duplicatesToMove(app);
  if (db.importMoveFolder.empty() || count == 0) return;
  for (const ToolPtr& tool : db.importDuplicates)
    if (tool && toolStillInLibrary(app, tool)) tool->folder = db.importMoveFolder;
  saveTools(app);
  db.message = "Moved " + std::to_string(count) + " tool(s) into " + db.importMoveFolder;
}

}  // namespace torlen

namespace torlen {

void importToolsPane(AppState& app) {
  UiContext& ctx = *app.ui;
  ToolDbWindowState& db = app.toolDbWindow;
  const double s = ctx.scale;
  const std::size_t n = db.pendingImport.size();
  heading(ctx, "Import Tools");
  paragraph(
      ctx,
      std::to_string(n) + (n == 1 ? " tool" : " tools") + " from " + db.pendingImportFile + ".",
      false, 0, {});
  // The distinct folders in the order the file first names them; tools without a folder add none,
  // and with no folders at all the tick box is not shown.
  std::vector<std::string> folders;
  for (const ToolPtr& tool : db.pendingImport)
    if (tool && !tool->folder.empty() &&
        std::find(folders.begin(), folders.end(), tool->folder) == folders.end())
      folders.push_back(tool->folder);
  if (!folders.empty()) {
    tickBox(ctx, "Keep the folders saved in the file", db.keepImportFolders);
    std::string text = "The file files its tools in ";
    if (folders.size() == 1) {
      text += folders.front();
    } else {
      text += std::to_string(folders.size()) + " folders: ";
      for (std::size_t i = 0; i < folders.size(); ++i) text += (i ? ", " : "") + folders[i];
    }
    text +=
        db.keepImportFolders ? ". They go inside the folder below, as folders of their own." : ".";
    paragraph(ctx, text, true, 0, {});
  }
  row(ctx, rowPx(ctx), {120 * s, -1});
  label(ctx, "Import into folder", 0, 0, false, false, {});
  textField(ctx, widgetId(ctx, "toolimportfolder"), db.importFolder, nextRect(ctx, rowPx(ctx), 0),
            "No folder");
  endRow(ctx);
  paragraph(ctx,
            "A folder keeps a set of tools together, such as one brand's. Leave it empty to add "
            "the tools without a folder.",
            true, 0, {});
  const std::vector<std::string> leftOut = leftOutNoticeLines(app);
  if (!leftOut.empty()) {
    space(ctx, 4 * s);
    for (const std::string& line : leftOut) paragraph(ctx, line, true, 0, {});
  }
  space(ctx, 6 * s);
  row(ctx, rowPx(ctx) + 4 * s, {110 * s, 90 * s});
  if (button(ctx, "Import", bkPrimary, icOpen, 110 * s)) {
    // Taken out of the window state first, then cleared, since a moved-from vector has no
    // guaranteed content. The file name is passed as a view into the window state, so importTools
    // must leave pendingImportFile alone until its message is built.
    std::vector<ToolPtr> tools = std::move(db.pendingImport);
    db.pendingImport.clear();
    importTools(app, std::move(tools), db.importFolder, db.keepImportFolders, db.pendingImportFile);
  }
  if (button(ctx, "Cancel", bkNormal, icNone, 90 * s)) {
    db.pendingImport.clear();
    db.message = "Import cancelled";
  }
  endRow(ctx);
}

}  // namespace torlen
