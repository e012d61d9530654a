/*
 * Draws the Tool Database window and looks after its state between frames. toolDatabaseWindow lays
 * out one frame: a wide window has the list and the pane side by side, a narrow one shows either
 * of them, as showPane and the open panes decide. The list and the footer each return the index of
 * a chosen tool or -1, and that becomes the window's result. Edits only stamp unsavedChangeAt, and
 * autosaveTools writes them after a pause. Buttons close the window by clearing its open flag; the
 * saving and clean-up then happen at the end of toolDatabaseWindow.
 */
#include <algorithm>

#include "dialogs/common/common.h"
#include "dialogs/tooldb/tooldb.h"
#include "state/app_state.h"
#include "state/links/links.h"
#include "ui/widgets/combos/combos.h"
#include "ui/widgets/forms/forms.h"
#include "ui/widgets/widgets.h"
#include "ui/widgets/windows.h"

namespace torlen {

namespace {

// Unsaved edits are written once the user has left the window alone this long.
constexpr double kToolAutosaveSeconds = 2;

// A snapshot of what decides the content of the right pane. The narrow layout compares one from
// before the list is drawn with one from after it, and a difference means the user has just chosen
// something to look at.
struct ToolDbPaneState {
  ToolPtr editTool;
  std::string selectedFolder;
  bool advancedOpen = false;
  std::size_t pendingImport = 0;
  bool importReportOpen = false;
  bool operator==(const ToolDbPaneState&) const = default;
};

ToolDbPaneState toolDbPaneState(const ToolDbWindowState& db) {
  return {db.editTool, db.selectedFolder, db.advancedOpen, db.pendingImport.size(),
          db.importReportOpen};
}

// True when rightPane would have something to draw. It tests the same five conditions, so a pane
// added there belongs here and in the snapshot too.
bool toolDbHasPane(const ToolDbWindowState& db) {
  return db.editTool || !db.selectedFolder.empty() || db.advancedOpen || db.importReportOpen ||
         !db.pendingImport.empty();
}

// The remembered index counts only while it still leads to the edited tool. If selected is 4 and a
// tool before it was removed, slot 4 no longer matches and the search finds the tool at 3. Gives
// -1 when no tool is edited or it has left the library.
std::int64_t editToolIndex(const AppState& app) {
  const ToolDbWindowState& db = app.toolDbWindow;
  const auto size = static_cast<std::int64_t>(app.tools.size());
  if (db.editTool && db.selected >= 0 && db.selected < size &&
      app.tools[static_cast<std::size_t>(db.selected)] == db.editTool)
    return db.selected;
  const auto found = std::find(app.tools.begin(), app.tools.end(), db.editTool);
  return db.editTool && found != app.tools.end() ? found - app.tools.begin() : -1;
}

// Goes through the same rows as the list, so the first tool is the topmost in the tree, not the
// first in the library. Folder rows are passed over, and with no tool row the selection stays as
// it is.
void selectFirstListedTool(AppState& app) {
  ToolDbWindowState& db = app.toolDbWindow;
  const ToolFilter filter = effectiveToolSearch(app);
  for (const ToolTreeRow& row :
       buildToolTree(app.tools, app.settings.toolFolders, filter, app.settings.toolFoldersClosed,
                     db.searchClosed, &db.searchTexts))
    if (row.isTool) {
      selectLibraryTool(app, row.toolIndex);
      db.revealSelection = true;
      return;
    }
}

void newWindowTool(AppState& app) {
  ToolDbWindowState& db = app.toolDbWindow;
  ToolPtr tool = newLibraryTool(app);
  tool->id = nextToolId(app);
  // The new tool joins the folder the user is working in: that of the edited tool, or else the
  // selected folder.
  tool->folder = db.editTool ? db.editTool->folder : db.selectedFolder;
  // The size before the insertion is the new tool's index: with 7 tools it goes in at 7 and is
  // selected as 7.
  const auto size = static_cast<std::int64_t>(app.tools.size());
  insertLibraryTool(app, size, std::move(tool));
  selectLibraryTool(app, size);
  db.revealSelection = true;
  markToolDbChanged(app);
}

void deleteWindowTool(AppState& app) { askDeleteLibraryTool(app, editToolIndex(app)); }

std::int64_t listColumn(AppState& app, const UiRect& column) {
  UiContext& ctx = *app.ui;
  ToolDbWindowState& db = app.toolDbWindow;
  const double s = ctx.scale;
  const double gap = 6 * s;
  beginArea(ctx, column);
  row(ctx, rowPx(ctx), {-1, rowPx(ctx), rowPx(ctx)});
  if (textInput(ctx, "tooldbsearch", db.searchText, "Search tools") == tfEnter)
    selectFirstListedTool(app);
  // lastRect belongs to the widget drawn last, so the report has to follow its widget directly.
  reportLabel(ctx, "Search tools", ctx.lastRect);
  if (iconButton(ctx, icSearch, "Advanced search", rowPx(ctx),
                 db.advancedOpen || filterHasSettings(db.search))) {
    db.advancedOpen = !db.advancedOpen;
    // rightPane puts the import report before the advanced search, so a report left open would
    // hide the pane just asked for.
    if (db.advancedOpen) db.importReportOpen = false;
  }
  if (iconButton(ctx, icFolder, "New Folder", rowPx(ctx))) {
    const std::string made = newToolFolder(app, "");
    beginToolDbRename(app, made, nullptr);
  }
  reportLabel(ctx, "New Folder", ctx.lastRect);
  endRow(ctx);
  double listTop = cursorY(ctx) + gap;
  if (filterHasSettings(db.search)) {
    space(ctx, gap);
    row(ctx, boxPx(ctx), {-1, 56 * s});
    label(ctx, "Advanced search on", 0, 0, true, false, {});
    if (button(ctx, "Clear")) clearAdvancedSearch(app);
    endRow(ctx);
    listTop = cursorY(ctx) + 4 * s;
  }
  const double bottom = column.y + column.h;
  // Leaves room for the two button rows and the gaps above, between and below them. At scale 1
  // with rows of 30 px that is 3 * 6 + 2 * 30 = 78 px.
  const double listBottom = bottom - 3 * gap - 2 * rowPx(ctx);
  const std::int64_t picked =
      toolDbList(app, UiRect{column.x, listTop, column.w, std::max(0.0, listBottom - listTop)});

  // Set from the column's bottom and not from where the list ended, so the buttons stay in place
  // however many rows there are.
  setCursorY(ctx, listBottom + gap);
  const double third = (column.w - 2 * gapPx(ctx)) / 3;
  row(ctx, rowPx(ctx), {third, third, third});
  if (button(ctx, "New")) newWindowTool(app);
  if (button(ctx, "Copy", bkNormal, icNone, 0, !db.editTool)) {
    if (const std::int64_t index = editToolIndex(app); index >= 0) {
      copyLibraryTool(app, index);
      db.revealSelection = true;
    }
  }
  if (button(ctx, "Delete", bkDanger, icNone, 0, !db.editTool)) deleteWindowTool(app);
  endRow(ctx);
  setCursorY(ctx, listBottom + 2 * gap + rowPx(ctx));
  const double half = (column.w - gapPx(ctx)) / 2;
  row(ctx, rowPx(ctx), {half, half});
  if (button(ctx, "Import...", bkNormal, icOpen)) {
    const std::vector<std::string> types{".torlentools", ".json", ".tools",
                                         ".vtdb",        ".tdb",  ".csv"};
    chooseSaveFile(app, foImportTools, types, "", "");
  }
  if (button(ctx, "Export...", bkNormal, icExport)) {
    // The folder menu sets exportFolder for its own export; without the clearing, that folder
    // would carry over into this one.
    db.exportFolder.clear();
    const std::vector<std::string> types{".torlentools"};
    chooseSaveFile(app, foExportTools, types, "tools.torlentools", "");
  }
  endRow(ctx);
  popArea(ctx);
  return picked;
}

// Shows one pane, the first that applies: a pending import, its report, the advanced search, the
// edited tool, the selected folder. The selection is kept beneath the others and comes back once
// they are closed.
void rightPane(AppState& app, const UiRect& pane, bool wide) {
  UiContext& ctx = *app.ui;
  ToolDbWindowState& db = app.toolDbWindow;
  beginScroll(ctx, "tooleditor", pane, transparentColor, false);
  currentArea(ctx).w = std::max(0.0, currentArea(ctx).w - 12 * ctx.scale);
  if (!db.pendingImport.empty()) {
    importToolsPane(app);
  } else if (db.importReportOpen) {
    importFinishedPane(app);
  } else if (db.advancedOpen) {
    advancedSearchPane(app);
  } else if (db.editTool) {
    const ToolPtr tool = db.editTool;
    if (toolEditor(app, tool, wide)) markToolDbChanged(app);
  } else if (!db.selectedFolder.empty()) {
    toolFolderPage(app);
  }
  endScroll(ctx, "tooleditor");
}

void unitsChoice(AppState& app) {
  UiContext& ctx = *app.ui;
  static const std::vector<std::string> kUnits{"Each tool's units", "mm", "inches"};
  std::int64_t units = app.settings.toolDbUnits;
  // A stored value outside the three choices shows as the first one, just as the unit functions
  // below treat it. The setting itself changes only when the user picks.
  if (units < 0 || units > 2) units = 0;
  if (comboBox(ctx, "tooldbunits", units, kUnits, 3)) {
    app.settings.toolDbUnits = units;
    saveSettings(app);
  }
  reportLabel(ctx, "Show sizes in", ctx.lastRect);
}

// "Select" and its result: the edit tool's index, closing the window.
std::int64_t selectButton(AppState& app) {
  ToolDbWindowState& db = app.toolDbWindow;
  // Without a pick mode there is nothing to select for, but the cell is still used up, so that
  // Close keeps its place in the row.
  if (db.pickMode < 1) {
    skipCell(*app.ui);
    return -1;
  }
  if (!button(*app.ui, "Select", bkPrimary, icNone, 0, !db.editTool)) return -1;
  const std::int64_t index = editToolIndex(app);
  // An edited tool that has left the library cannot be chosen, and the window stays open.
  if (index < 0) return -1;
  db.selected = index;
  db.window->open = false;
  return index;
}

std::string footerText(const AppState& app) {
  const std::string& message = app.toolDbWindow.message;
  return message.empty() ? "Tools are saved to " + app.settingsDir : message;
}

std::int64_t wideFooter(AppState& app) {
  UiContext& ctx = *app.ui;
  const double s = ctx.scale;
  windowFooter(ctx);
  row(ctx, rowPx(ctx), {-1, 92 * s, 150 * s, 110 * s, 90 * s});
  linkLabel(app, footerText(app));
  label(ctx, "Show sizes in", 0, 1, true, false, {});
  unitsChoice(app);
  const std::int64_t picked = selectButton(app);
  if (button(ctx, "Close")) app.toolDbWindow.window->open = false;
  endRow(ctx);
  return picked;
}

std::int64_t narrowFooter(AppState& app, double width) {
  UiContext& ctx = *app.ui;
  const double s = ctx.scale;
  // Two rows, below the message's lines when there is one.
  double height = 2 * rowPx(ctx) + 3 * gapPx(ctx);
  const std::string& message = app.toolDbWindow.message;
  if (!message.empty()) {
    const double size = smallTextPx(ctx);
    // The footer's height is needed before anything in it is drawn, so the message is wrapped here
    // at the text size it is drawn with below. A message of 3 lines adds 3 line heights, 2 scaled
    // px and one gap.
    const auto lines = static_cast<double>(wrapText(ctx, message, width, size).size());
    height += lines * fontLineHeight(*ctx.regularAtlas, size) + 2 * s + gapPx(ctx);
  }
  windowFooter(ctx, height);
  if (!message.empty()) linkParagraph(app, app.toolDbWindow.message, false, smallTextPx(ctx));
  row(ctx, rowPx(ctx), {110 * s, -1});
  label(ctx, "Show sizes in", 0, 0, true, false, {});
  unitsChoice(app);
  endRow(ctx);
  const double half = (availableWidth(ctx) - gapPx(ctx)) / 2;
  row(ctx, rowPx(ctx), {half, half});
  const std::int64_t picked = selectButton(app);
  if (button(ctx, "Close")) app.toolDbWindow.window->open = false;
  endRow(ctx);
  return picked;
}

// The editor's changes reach tools.json once the user has paused for kToolAutosaveSeconds of the
// wall clock (at slow frames the UI's capped frame steps would stretch it), typing included: a
// field still being typed into hands over its text as if committed, so a crash with the caret in
// the field loses nothing.
void autosaveTools(AppState& app) {
  ToolDbWindowState& db = app.toolDbWindow;
  UiContext& ctx = *app.ui;
  // The second half of a save begun in an earlier frame. The pane has been drawn again since, so
  // the field's committed text has reached the tool.
  if (db.liveEditAsked) {
    db.liveEditAsked = false;
    saveTools(app);
    db.unsavedChangeAt = -1;
    return;
  }
  const TextFieldState* field = nullptr;
  if (const auto found = ctx.states.find(ctx.focusId);
      ctx.focusId != 0 && found != ctx.states.end())
    field = dynamic_cast<const TextFieldState*>(found->second.get());
  // Live means typed text that has not been committed: the buffer differs from what the field held
  // before. The cast above gives null when the focus is on another kind of widget.
  const bool live = field && field->editing && field->buffer != field->undoText;
  // Only a changed buffer restarts the pause, not every frame with the caret in the field. Typing
  // at 10 s and again at 11.5 s makes the save due at 13.5 s, not at 12 s.
  if (live && field->buffer != db.liveEditSeen) {
    db.liveEditSeen = field->buffer;
    db.unsavedChangeAt = app.wallClock;
  } else if (!live) {
    db.liveEditSeen.clear();
  }
  // A negative time means nothing is waiting to be saved.
  if (db.unsavedChangeAt < 0) return;
  if (app.wallClock - db.unsavedChangeAt >= kToolAutosaveSeconds) {
    if (live) {
      // The field commits in the next frame; the save follows it.
      ctx.commitEditRequested = true;
      // The time stamp stays set and control runs on to the frame request below, which brings the
      // frame that does the save.
      db.liveEditAsked = true;
    } else {
      saveTools(app);
      db.unsavedChangeAt = -1;
      return;
    }
  }
  // Frames keep coming until the save is due, in the main window or the window's own.
  ctx.needsFrame = true;
  app.redrawRequest = true;
}

}  // namespace

bool toolDbDisplayInches(const AppState& app, const Tool& tool) {
  switch (app.settings.toolDbUnits) {
    case 1:
      return false;
    case 2:
      return true;
    default:
      return tool.inchUnits;
  }
}

// The setting swaps the length unit and keeps the tool's time base: a tool in inches per second
// shows mm per second under setting 1, not mm per minute.
FeedUnits toolDbFeedUnits(const AppState& app, const Tool& tool) {
  const bool perSecond = tool.feedUnits == fuMmPerSec || tool.feedUnits == fuInchPerSec;
  switch (app.settings.toolDbUnits) {
    case 1:
      return perSecond ? fuMmPerSec : fuMmPerMin;
    case 2:
      return perSecond ? fuInchPerSec : fuInchPerMin;
    default:
      return tool.feedUnits;
  }
}

void toolDbParagraph(UiContext& ctx, std::string_view text) {
  paragraph(ctx, text, true, 0, {});
  reportLabel(ctx, text, ctx.lastRect);
}

void toolDbWarning(UiContext& ctx, std::string_view text) {
  iconParagraph(ctx, text, icWarning);
  reportLabel(ctx, text, ctx.lastRect);
}

// Saves nothing itself. Each call starts the pause of autosaveTools afresh, so a run of edits ends
// in one save.
void markToolDbChanged(AppState& app) { app.toolDbWindow.unsavedChangeAt = app.wallClock; }

void openMaterialDatabase(AppState& app) {
  MaterialDbWindowState& mdb = app.materialDbWindow;
  if (mdb.window) {
    mdb.window->open = true;
    mdb.window->sized = false;
  }
  mdb.showPane = false;
  // The list may have become shorter since: with 3 materials, a selected index of 3 or more goes
  // back to 0.
  if (mdb.selected >= static_cast<std::int64_t>(app.materials.size())) mdb.selected = 0;
}

// Returns the index of the tool chosen in this frame, by a double click or by Select, and -1 in
// all other cases.
std::int64_t toolDatabaseWindow(AppState& app) {
  ToolDbWindowState& db = app.toolDbWindow;
  if (!app.ui || !db.window) return -1;
  UiContext& ctx = *app.ui;
  const double s = ctx.scale;
  std::int64_t result = -1;
  // Only the context that draws the window (the main one, or its own OS window's) keeps the
  // clock of its edits.
  const bool drawn = beginWindow(ctx, "tooldb", "Tool Database", db.window, 860 * s, 680 * s, false,
                                 true, true, false);
  if (drawn) {
    const std::string previousContext = ctx.labelContext;
    ctx.labelContext = "tooldb";
    const UiRect c = windowContentRect(ctx);
    const ToolDbPaneState before = toolDbPaneState(db);
    // At 800 px and scale 1 the list takes 280, the gap 12 and the pane the remaining 508.
    // Clearing showPane makes a window that is narrowed later start with the list, unless another
    // pane is open.
    if (c.w >= 600 * s) {
      db.showPane = false;
      result = listColumn(app, UiRect{c.x, c.y, 280 * s, c.h});
      rightPane(app, UiRect{c.x + 292 * s, c.y, std::max(0.0, c.w - 292 * s), c.h}, true);
      // Only a real choice replaces the list's result; a plain assignment would lose a double
      // click to the footer's -1.
      if (const std::int64_t picked = wideFooter(app); picked >= 0) result = picked;
    } else if (db.showPane || db.advancedOpen || db.importReportOpen || !db.pendingImport.empty()) {
      beginArea(ctx, UiRect{c.x, c.y, c.w, rowPx(ctx)});
      if (backButton(ctx, "Tools")) {
        // All three are cleared because each of them alone would lead back into this branch in the
        // next frame.
        db.importReportOpen = false;
        db.advancedOpen = false;
        db.showPane = false;
      }
      popArea(ctx);
      const double top = rowPx(ctx) + 6 * s;
      rightPane(app, UiRect{c.x, c.y + top, c.w, std::max(0.0, c.h - top)}, false);
      if (const std::int64_t picked = narrowFooter(app, c.w); picked >= 0) result = picked;
    } else {
      result = listColumn(app, c);
      // A click on the row already selected changes no state, so listClicked stands in for it. The
      // pane is drawn only in the next frame, which is why one is requested.
      if ((toolDbPaneState(db) != before || db.listClicked) && toolDbHasPane(db)) {
        db.showPane = true;
        ctx.needsFrame = true;
        app.redrawRequest = true;
      }
      if (const std::int64_t picked = narrowFooter(app, c.w); picked >= 0) result = picked;
    }
    ctx.labelContext = previousContext;
    endWindow(ctx);
  }
  // Reached in the same frame in which a button or a double click cleared the flag. It does not
  // depend on drawn, so closeToolDatabase gets here as well.
  if (!db.window->open) {
    if (db.editTool) {
      saveTools(app);
      db.editTool = nullptr;
    }
    if (db.unsavedChangeAt >= 0) saveTools(app);
    db.unsavedChangeAt = -1;
    db.pendingImport.clear();
    db.dragTool = nullptr;
    db.renaming = false;
    db.importReportOpen = false;
  } else if (drawn) {
    autosaveTools(app);
  }
  return result;
}

void useChosenTool(AppState& app, std::int64_t index) {
  // The library may have changed since the index was taken, so one out of range is ignored.
  if (index < 0 || index >= static_cast<std::int64_t>(app.tools.size())) return;
  ToolpathParams& form = app.toolpathForm;
  if (app.toolDbWindow.pickMode == 1) {
    form.toolIdx = index;
    applyToolRates(app);
  } else if (app.toolDbWindow.pickMode == 2) {
    // Stored one higher than the library index, unlike toolIdx above: tool 3 becomes 4.
    form.clearanceToolIdx = index + 1;
  }
}

// Clears the flag and runs the window function once more for its closing part, which saves the
// edits and drops the drag, rename and import state. That needs app.ui to be set. A window already
// closed is left alone.
void closeToolDatabase(AppState& app) {
  if (!app.toolDbWindow.window || !app.toolDbWindow.window->open) return;
  app.toolDbWindow.window->open = false;
  (void)toolDatabaseWindow(app);
}

}  // namespace torlen
