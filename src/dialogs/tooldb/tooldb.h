#pragma once

// The Tool Database: opening it to edit or to pick a tool, the folder operations and the edits
// of the library that keep the toolpath form's tools, the Advanced Search's limits, and the
// merge of an imported library with its report. All on the UI thread, the state first.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/tool.h"
#include "tools/toolsearch/toolsearch.h"
#include "ui/core/core.h"
#include "ui/render/render.h"
#include "ui/widgets/icons/icons.h"

namespace torlen {

struct AppState;

// ---- The window ----

// One frame of the window while it is open: the list, the pane of what is selected and the
// footer. The library index of a tool picked this frame ("Select", or a double-click in a pick
// mode; the window has closed itself), else -1. Once closed, the edited tool is saved and the
// import, drag and rename are dropped. While it is open, changes are saved 2 s after the last
// one unless a text field is being typed into.
std::int64_t toolDatabaseWindow(AppState& app);
// The picked tool becomes the form's tool (mode 1, its rates filled anew) or its clearance tool
// (mode 2); an index outside the library is ignored.
void useChosenTool(AppState& app, std::int64_t index);
// Closes the window as its "Close" does.
void closeToolDatabase(AppState& app);
// Notes an edit that has not reached tools.json yet.
void markToolDbChanged(AppState& app);
// By "Show sizes in": mm, inches, or else the tool's own units.
bool toolDbDisplayInches(const AppState& app, const Tool& tool);
// By "Show sizes in": mm or inch units of the tool's per-minute or per-second kind.
FeedUnits toolDbFeedUnits(const AppState& app, const Tool& tool);
// Opens the Material Database window at its default size on a material that exists.
void openMaterialDatabase(AppState& app);

// ---- The tool editor ----

// A dimmed paragraph whose text is reported as a label, for the help lookup.
void toolDbParagraph(UiContext& ctx, std::string_view text);
// The same with the warning icon.
void toolDbWarning(UiContext& ctx, std::string_view text);

// The editor's rows for the library tool, in the current layout area: identity, geometry with
// the cutter picture beside (wide) or below the rows, cutting data and shop data. True when a
// value changed.
bool toolEditor(AppState& app, const ToolPtr& tool, bool wide);
// "Cutting Parameters": the tool defaults or a material's own rate, then the shop data.
bool toolRatesSection(AppState& app, const ToolPtr& tool, bool wide);
// A feed-rate row for a rate kept in the tool's feed units, shown in toolDbFeedUnits.
bool feedRateRow(AppState& app, std::string_view label, double& rate, const Tool& tool,
                 double labelWidth, bool disabled);

struct DiagramColours {
  Color body, ink;
};
// The cutter's body and ink on a dark or a light background.
DiagramColours diagramColours(bool dark);
// The dimensioned side view of the tool, centred in rect; nothing for a tool with no outline.
void cutterPicture(AppState& app, const Tool& tool, const UiRect& rect);

// The selected folder's page: its name, where it lies, its tools and the folder operations.
void toolFolderPage(AppState& app);

// ---- Opening ----

// Opens the window: mode 0 to edit, 1 to pick the form's tool, 2 its clearance tool. The
// form's tool is selected when it is in the library and, in a pick mode, brought into view.
void openToolDatabase(AppState& app, std::int64_t mode);
// Clears a search that hides the tool, opens its folder and every parent, and asks the list to
// scroll to the selection.
void revealLibraryTool(AppState& app, const ToolPtr& tool);
// The Advanced Search with the search field's words: the list's filter.
ToolFilter effectiveToolSearch(const AppState& app);
// Kinds, units and every limit off, the From / To texts emptied; the words stay.
void clearAdvancedSearch(AppState& app);
// Removes the path and every folder holding it from the folded folders; saves nothing.
void expandToolFolder(AppState& app, std::string_view path);

// ---- Library edits ----

// Inserts at the index (clamped to the library) and moves the form's tool, its clearance tool
// and the selection along, so they name the same tools.
void insertLibraryTool(AppState& app, std::int64_t index, ToolPtr tool);
// Removes the tools for which which(i) holds, keeping the order of the rest. The form's tools
// and the selection follow their tools; a removed clearance tool becomes none, a removed form
// tool takes the tool the selection lands on, and the status line says so.
void removeLibraryTools(AppState& app, const std::vector<bool>& which);
// Deleting one tool asks first ("Delete Tool"), as deleting a folder does: the answer's action
// is kDeleteToolAction followed by the tool's id, ":" and its name. Nothing is asked for a
// library of one tool or an index outside it.
inline constexpr std::string_view kDeleteToolAction = "tooldb-delete-tool:";
void askDeleteLibraryTool(AppState& app, std::int64_t index);
std::string deleteToolQuestion(const Tool& tool);
// The answer: deletes the first tool of that id and name while the library holds another,
// saves the tools and selects the tool that took its place; nothing when it is gone by then.
void deleteLibraryToolAnswered(AppState& app, std::string_view key);

// ---- Folders ----

enum class FolderRenameResult : std::uint8_t {
  renamed,
  emptyName,
  unchanged,
  exists,
  intoItself,
};

// Appends a path not yet kept to the settings' folders and saves the settings.
void addToolFolder(AppState& app, std::string_view path);
// "New Folder", "New Folder 2" ... inside the parent, kept, opened and selected.
std::string newToolFolder(AppState& app, std::string_view parent);
void selectToolFolder(AppState& app, std::string_view path);
// Ignored for an index outside the library.
void selectLibraryTool(AppState& app, std::int64_t index);
// A typed name with "/" is a path from the top; else the name within the old parent.
FolderRenameResult renameToolFolder(AppState& app, std::string_view oldPath,
                                    std::string_view typedName);
// The message for a refused rename; empty for renamed and unchanged.
std::string folderRenameMessage(FolderRenameResult result, std::string_view cleanedName);
// Every tool folder, kept folder, folded folder and the selected folder under oldPath moves to
// newPath. Saves nothing.
void rerootToolFolders(AppState& app, std::string_view oldPath, std::string_view newPath);
void moveToolToFolder(AppState& app, const ToolPtr& tool, std::string_view folder);
// deleteTools removes the folder's tools unless that would empty the library; otherwise the
// folder's tools and subfolders move up one level.
void removeToolFolder(AppState& app, std::string_view folder, bool deleteTools);
// "New Tool", an End Mill of 6 mm, or 6.35 mm in inch units with the inch settings.
ToolPtr newLibraryTool(const AppState& app);
// A copy named "<name> (copy)" with a fresh id, below the tool and selected.
void copyLibraryTool(AppState& app, std::int64_t index);
void beginToolDbRename(AppState& app, std::string_view folder, ToolPtr tool);
Icon toolKindIcon(ToolKind kind);

// ---- The list and its menu ----

// The library as a folder tree in rect, narrowed by the search; selects, folds, renames in
// place, drags tools onto folders and opens the context menu. The index of a tool picked by a
// double-click in a pick mode (the window then closes), else -1.
std::int64_t toolDbList(AppState& app, const UiRect& rect);
// Draws the list's context menu while it is open.
void toolDbContextMenu(AppState& app);
// The question asked before a folder is deleted with its tools.
std::string deleteFolderQuestion(std::string_view folder, std::int64_t tools);

// ---- Advanced Search ----

// Trimmed text; NaN when blank or unreadable. Lengths come back in mm: a bare number is read
// in inches when inches is set, a typed unit holds.
double parseSearchNumber(std::string_view text, bool inches, bool isLength);
// The pane in the current layout area; its limits take effect in the same frame.
void advancedSearchPane(AppState& app);
// The limits from the From / To texts.
void updateSearchRanges(AppState& app);
// "Not a number: diameter, tool number." for the limits with unreadable text; else empty.
std::string searchNumberWarning(const AppState& app);
// "1 tool matches." or "<n> tools match." for the library tools passing the list's filter.
std::string searchMatchText(const AppState& app);

// ---- Import ----

// The folder a tool of the file gets inside the target, not nesting the target's own name
// twice; cut to the import folders' bounds.
std::string importedToolFolder(std::string_view fileFolder, std::string_view target);
// Merges the tools into the library: the same tool again is dropped, a name taken by a
// different tool gets " (imported)", folders are kept or put under the target. Writes the
// message and the report.
void importTools(AppState& app, std::vector<ToolPtr> tools, std::string_view importFolderText,
                 bool keepFolders, std::string_view fileName);
// The Import Tools pane over the pending import: the folder it goes into, "Import", "Cancel".
void importToolsPane(AppState& app);
// The Import Finished pane: the report, the duplicates, the notices and "Done".
void importFinishedPane(AppState& app);
// Moves the duplicates still in the library into the offered folder.
void moveDuplicatesIntoFolder(AppState& app);
// Duplicates still in the library outside the offered folder.
std::int64_t duplicatesToMove(const AppState& app);

// ---- Report texts ----

// The first max names, each after two spaces, then "  … and <n> more" when there are more.
std::vector<std::string> nameListLines(std::span<const std::string> names, std::size_t max);
// The left-out paragraph and its names; empty without left-out tools.
std::vector<std::string> leftOutNoticeLines(const AppState& app);
// The shank paragraph and the names of the tools still marked; empty when none is left.
std::vector<std::string> shankNoticeLines(const AppState& app);
// The duplicates paragraph and its list; empty without duplicates.
std::vector<std::string> duplicateReportLines(const AppState& app);

}  // namespace torlen
