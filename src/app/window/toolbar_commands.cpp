/*
 * Ties each toolbar command id to its icon, tooltip, state tests and action, and draws a command
 * either as an icon button or as a menu item. A call of toolbarCommand looks the id up in one
 * constant table, puts the row's tests to the current AppState, draws the control and, on a click,
 * runs the row's action before it returns. Nothing is remembered here between calls: pressed and
 * enabled are worked out anew, so the controls follow state that was changed elsewhere.
 */
#include <string>

#include "app/loop/dialog_answers.h"
#include "app/window/main_window.h"
#include "commands/edit/edit.h"
#include "commands/files/files.h"
#include "commands/tools/tool_forms.h"
#include "dialogs/app/app_dialogs.h"
#include "dialogs/common/common.h"
#include "dialogs/tooldb/tooldb.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "paperwork/notes/notes.h"
#include "paperwork/quotewindow/quotewindow.h"
#include "paperwork/setupsheets/sheets_document.h"
#include "state/app_state.h"
#include "ui/widgets/widgets.h"
#include "views/view2d/view2d.h"
#include "views/view3d/view3d.h"

namespace torlen {

namespace {

using StateTest = bool (*)(const AppState&);
using Action = void (*)(AppState&);

// One row of the command table; a missing test means never pressed, or always enabled.
struct ToolbarCommandRow {
  std::string_view id;
  Icon icon;
  // Used by the icon button form only; a menu item shows the label its caller passes.
  std::string_view tooltip;
  StateTest pressed;
  StateTest enabled;
  // Called without a null check, so unlike the two tests above it must be set in every row.
  Action action;
};

void openProjectFile(AppState& app) {
  const std::string types[] = {".torlen"};
  chooseSaveFile(app, foOpenProject, types, "", "");
}

void toggleSetting(bool& value) { value = !value; }

Vec2 viewCentre(const AppState& app) {
  const UiRect& r = app.mainWindow.viewRect;
  return {r.x + r.w / 2, r.y + r.h / 2};
}

// The 2D view takes the factor as given and zooms about the middle of the view area. The 3D camera
// takes the reciprocal, so zooming in with 1.25 hands it 0.8 and zooming out with 0.8 hands it
// 1.25. Any active view other than 0 takes the 3D branch, the machine view included.
void zoomViews(AppState& app, double factor2d) {
  if (app.view.activeView == 0)
    zoomView2DAt(app, viewCentre(app), factor2d);
  else
    zoomCamera3D(app, 1 / factor2d);
}

// The pointer is tested first since it may be null; a window that exists but was closed also
// counts as not open.
bool notesOpen(const AppState& app) {
  return app.notesWindow.window && app.notesWindow.window->open;
}

void openMachine(AppState& app) {
  if (isConnected(app))
    app.view.activeView = 2;
  else
    unhidePanel(app, "mcconn");
}

// Lookup is by id, so the order of rows has no effect on the toolbar's order. The ids have to
// agree with kToolbarRegistry in toolbar_list.cpp: one that is listed there but has no row here
// draws nothing.
const ToolbarCommandRow kToolbarCommands[] = {
    {"new", icNew, "New job", nullptr, nullptr,
     [](AppState& app) { closeJobAsking(app, "new", false); }},
    {"open", icOpen, "Open", nullptr, nullptr, openProjectFile},
    {"save", icSave, "Save", nullptr, nullptr,
     [](AppState& app) { saveProjectAsking(app, false); }},
    {"undo", icUndo, "Undo", nullptr, canUndoCommand, undoCommand},
    {"redo", icRedo, "Redo", nullptr, canRedoCommand, redoCommand},
    {"cut", icCut, "Cut", nullptr, nullptr, cutSelection},
    {"copy", icCopy, "Copy", nullptr, nullptr, copySelection},
    {"paste", icPaste, "Paste", nullptr, canPaste, pasteFromClipboard},
    {"delete", icDelete, "Delete", nullptr, nullptr, deleteSelection},
    {"select", icSelect, "Select",
     [](const AppState& app) { return app.view.drawTool == dtSelect; }, nullptr,
     [](AppState& app) { app.view.drawTool = dtSelect; }},
    {"multiselect", icMultiSelect,
     "Add to selection: clicks and taps add to or take from the selection, as Shift-click does",
     [](const AppState& app) { return app.interactiveTools.addToSelectionToggle != 0; }, nullptr,
     toggleAddToSelection},
    {"nodeedit", icNodeEdit, "Node edit",
     [](const AppState& app) { return app.view.drawTool == dtNodeEdit; }, nullptr,
     [](AppState& app) { app.view.drawTool = dtNodeEdit; }},
    {"grid", icGrid, "Grid", [](const AppState& app) { return app.settings.showGrid; }, nullptr,
     [](AppState& app) { toggleSetting(app.settings.showGrid); }},
    {"snap", icSnap, "Snap to grid", [](const AppState& app) { return app.settings.snapGrid; },
     nullptr, [](AppState& app) { toggleSetting(app.settings.snapGrid); }},
    {"rulers", icRuler, "Rulers", [](const AppState& app) { return app.settings.showRulers; },
     nullptr, [](AppState& app) { toggleSetting(app.settings.showRulers); }},
    {"view2d", icView2D, "2D view (F2)",
     [](const AppState& app) { return app.view.activeView == 0; }, nullptr,
     [](AppState& app) { app.view.activeView = 0; }},
    {"view3d", icView3D, "3D view (F3)",
     [](const AppState& app) { return app.view.activeView == 1; }, nullptr,
     [](AppState& app) { app.view.activeView = 1; }},
    {"zoomin", icZoomIn, "Zoom in", nullptr, nullptr, [](AppState& app) { zoomViews(app, 1.25); }},
    {"zoomout", icZoomOut, "Zoom out", nullptr, nullptr,
     [](AppState& app) { zoomViews(app, 0.8); }},
    {"zoomfit", icZoomFit, "Zoom extents", nullptr, nullptr,
     [](AppState& app) {
       if (app.view.activeView == 0)
         zoomExtents2D(app);
       else
         zoomExtents3D(app);
     }},
    {"top", icViewTop, "Top view", nullptr, nullptr, [](AppState& app) { setView3D(app, "top"); }},
    {"iso", icViewIso, "Isometric", nullptr, nullptr, [](AppState& app) { setView3D(app, "iso"); }},
    {"front", icViewFront, "Front view", nullptr, nullptr,
     [](AppState& app) { setView3D(app, "front"); }},
    {"side", icViewSide, "Side view", nullptr, nullptr,
     [](AppState& app) { setView3D(app, "right"); }},
    {"preview", icSimulate, "Preview toolpaths", nullptr, nullptr,
     [](AppState& app) {
       // This command and "savetp" show the same panel and differ only in the feature they make
       // active in it.
       app.dock.activeFeature = fkPreview;
       showPanel(app, kToolpathsPanelId);
     }},
    {"savetp", icGcode, "Save toolpaths", nullptr, nullptr,
     [](AppState& app) {
       app.dock.activeFeature = fkSaveToolpaths;
       showPanel(app, kToolpathsPanelId);
     }},
    {"notes", icNotes, "Project notes", notesOpen, nullptr,
     [](AppState& app) {
       // A true notesOpen also proves the window pointer is not null, which the next line relies
       // on. Closing only clears the flag and keeps the window object.
       if (notesOpen(app))
         app.notesWindow.window->open = false;
       else
         openNotesWindow(app);
     }},
    {"quote", icPrice, "Job quote", nullptr, nullptr, openQuoteWindow},
    {"sheets", icPrint, "Setup and tool sheets", nullptr, nullptr, refreshSetupSheets},
    {"tooldb", icTool, "Tool Database", nullptr, nullptr,
     [](AppState& app) { openToolDatabase(app, 0); }},
    {"machine", icMachine, "Machine view (F7)",
     [](const AppState& app) { return app.view.activeView == 2; }, nullptr, openMachine},
};

// The pointer refers to the constant table, so it stays valid for the whole run. Null means the id
// is unknown, as it is for the separator "|".
const ToolbarCommandRow* findToolbarCommand(std::string_view id) {
  for (const ToolbarCommandRow& row : kToolbarCommands)
    if (row.id == id) return &row;
  return nullptr;
}

}  // namespace

Icon toolbarIcon(std::string_view id) {
  const ToolbarCommandRow* row = findToolbarCommand(id);
  return row ? row->icon : icNone;
}

// An id without a row, or an app without a UI context, draws nothing and runs nothing.
void toolbarCommand(AppState& app, std::string_view id, std::string_view label) {
  const ToolbarCommandRow* row = findToolbarCommand(id);
  if (!row || !app.ui) return;
  UiContext& ui = *app.ui;
  const bool pressed = row->pressed && row->pressed(app);
  const bool enabled = !row->enabled || row->enabled(app);
  bool clicked = false;
  // The label picks the form: empty gives a flat icon button, anything else a menu item with that
  // text.
  if (label.empty()) {
    std::string_view tooltip = row->tooltip;
    // Follows the branch in openMachine, which shows the connection panel instead of the view
    // while no machine is connected.
    if (id == "machine" && !isConnected(app)) tooltip = "Machine panel: connect to a machine";
    clicked = iconButton(ui, row->icon, tooltip, 0, pressed, !enabled, bkFlat);
  } else {
    // This takes enabled where iconButton above takes its negation; swapping the two would grey
    // out the wrong commands.
    clicked = menuItem(ui, label, {}, enabled, pressed, row->icon, true);
  }
  // Tests enabled again, so a disabled command cannot run whatever the widget reports.
  if (clicked && enabled) row->action(app);
}

}  // namespace torlen
