#include "app/loop/shortcuts.h"
#include "app/loop/dialog_answers.h"

#include "app/window/window.h"
#include "commands/components/components.h"
#include "commands/edit/edit.h"
#include "commands/end_tool.h"
#include "commands/files/files.h"
#include "commands/tools/draw/draw.h"
#include "commands/tools/escape.h"
#include "dialogs/app/app_dialogs.h"
#include "dialogs/common/common.h"
#include "document/document.h"
#include "geometry/core/affine.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "panels/machine/machine.h"
#include "state/app_state.h"
#include "ui/core/core.h"
#include "ui/widgets/windows.h"
#include "views/view2d/view2d.h"
#include "views/view3d/view3d.h"

namespace torlen {

namespace {

bool pressedWith(const UiContext& ui, KeyCode key, std::uint8_t mods) {
  return keyPressed(ui, key, mods, true);
}

// Vectors and components shown in one box move together by whole relief cells; vectors alone
// move by the exact distance.
void nudgeBy(AppState& app, Vec2 distance) {
  if (showComponentHandles(app, app.view.activeView == 1)) {
    nudgeSelection(app, distance);
  } else {
    transformSelectedObjects(app, translateAffine(distance), "Nudge", true);
  }
}

void nudgeKeys(AppState& app) {
  if (app.view.activeView == 0) return;  // the 2D view's own input nudges there
  if (keyboardJogActive(app)) return;    // the arrows jog the machine there
  const UiContext& ui = *app.ui;
  struct Arrow {
    KeyCode key;
    Vec2 direction;
  };
  constexpr Arrow kArrows[] = {
      {keyLeft, {-1, 0}}, {keyRight, {1, 0}}, {keyUp, {0, 1}}, {keyDown, {0, -1}}};
  for (const Arrow& arrow : kArrows) {
    if (pressedWith(ui, arrow.key, 0)) nudgeBy(app, arrow.direction);
    if (pressedWith(ui, arrow.key, keyModShift))
      nudgeBy(app, Vec2{arrow.direction.x * 10, arrow.direction.y * 10});
  }
}

void editKeys(AppState& app) {
  const UiContext& ui = *app.ui;
  if (pressedWith(ui, keyX, keyModCtrl)) cutSelection(app);
  if (pressedWith(ui, keyC, keyModCtrl)) copySelection(app);
  if (pressedWith(ui, keyV, keyModCtrl)) pasteFromClipboard(app);
  if (pressedWith(ui, keyD, keyModCtrl)) duplicateSelection(app, {5, -5});
  // A selection, not an edit: the objects counter stays and a shown preview with it.
  if (pressedWith(ui, keyA, keyModCtrl) && app.view.activeView != 2) selectAllComponents(app);
  if (pressedWith(ui, keyG, keyModCtrl)) groupSelection(app);
  if (pressedWith(ui, keyU, keyModCtrl)) ungroupSelection(app);
  if (pressedWith(ui, keyZ, keyModCtrl)) undoCommand(app);
  if (pressedWith(ui, keyY, keyModCtrl)) redoCommand(app);
  // The 2D and 3D views take their own Delete; while the Tabs form is open Delete is the form's,
  // for its picked tab, in every view.
  if (pressedWith(ui, keyDelete, 0) && app.view.activeView == 2 &&
      app.dock.activeFeature != fkModelTabs)
    deleteSelection(app);
}

void viewKeys(AppState& app) {
  const UiContext& ui = *app.ui;
  if (pressedWith(ui, keyF2, 0)) app.view.activeView = 0;
  if (pressedWith(ui, keyF3, 0)) app.view.activeView = 1;
  if (pressedWith(ui, keyF4, 0)) openJobSetup(app, false);
  if (pressedWith(ui, keyF6, 0) && app.doc && app.doc->job.doubleSided)
    setActiveSide(app, app.doc->activeSide == 0 ? 1 : 0);
  if (pressedWith(ui, keyF7, 0)) {
    if (isConnected(app))
      app.view.activeView = 2;
    else
      unhidePanel(app, "mcconn");
  }
  if (pressedWith(ui, keyD, keyModCtrl | keyModShift)) app.view.show3dDebug = !app.view.show3dDebug;
  // Ctrl+T shows or hides the toolpaths of the view in use, as its right-click menu says.
  if (pressedWith(ui, keyT, keyModCtrl)) {
    if (app.view.activeView == 0) app.settings.showToolpaths2D = !app.settings.showToolpaths2D;
    if (app.view.activeView == 1) app.settings.showToolpaths3D = !app.settings.showToolpaths3D;
  }
  if (pressedWith(ui, keyF, 0)) {
    if (app.view.activeView == 0)
      zoomExtents2D(app);
    else
      zoomExtents3D(app);
  }
  // The 2D and 3D views pass their own path keys and Escape on; a menu or a window takes Escape
  // for itself.
  if (app.view.activeView == 2) {
    handleDrawingKeys(app);
    if (ui.popupId == 0 && !windowTakesEscape(ui)) handleEscapeKey(app);
  }
}

void fileKeys(AppState& app) {
  const UiContext& ui = *app.ui;
  if (pressedWith(ui, keyN, keyModCtrl)) closeJobAsking(app, "new", false);
  if (pressedWith(ui, keyO, keyModCtrl)) {
    const std::string types[] = {".torlen"};
    chooseSaveFile(app, foOpenProject, types, "", "");
  }
  if (pressedWith(ui, keyI, keyModCtrl)) importFiles(app);
  if (pressedWith(ui, keyS, keyModCtrl)) saveProjectAsking(app, false);
  if (pressedWith(ui, keyS, keyModCtrl | keyModShift)) saveProjectAsking(app, true);
  if (pressedWith(ui, keyQ, keyModCtrl)) closeJobAsking(app, "quit", false);
}

}  // namespace

void handleShortcuts(AppState& app) {
  // The on-canvas text editor leaves only the shortcuts meant to reach the program.
  if (!app.ui || (app.ui->focusId != 0 && app.ui->focusId != kCanvasTextFocusId)) return;
  nudgeKeys(app);
  editKeys(app);
  viewKeys(app);
  fileKeys(app);
}

void handleOwnWindowShortcuts(AppState& app) {
  if (!app.ui || app.ui->focusId != 0) return;
  if (pressedWith(*app.ui, keyQ, keyModCtrl)) closeJobAsking(app, "quit", false);
}

void handlePanelShortcuts(AppState&) {}

}  // namespace torlen
