#include "views/menus/menus.h"

#include <string>
#include <vector>

#include "commands/edit/edit.h"
#include "commands/end_tool.h"
#include "commands/files/files.h"
#include "commands/objects.h"
#include "commands/toolpaths/new_toolpath.h"
#include "commands/toolpaths/toolpath_commands.h"
#include "commands/tools/tool_forms.h"
#include "dialogs/app/app_dialogs.h"
#include "document/selection.h"
#include "document/undo.h"
#include "document/units.h"
#include "state/app_state.h"
#include "state/dock/dock.h"
#include "ui/core/core.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/forms/number_field.h"
#include "ui/widgets/forms/small_widgets.h"
#include "ui/widgets/lists.h"
#include "ui/widgets/menus.h"
#include "ui/widgets/text.h"
#include "ui/widgets/windows.h"
#include "views/view2d/rulers.h"
#include "views/view2d/state.h"

namespace torlen {

namespace {

void toggle(UiContext& ui, std::string_view label, bool& setting, Icon icon = icNone) {
  if (menuItem(ui, label, {}, true, setting, icon)) setting = !setting;
}

void title(UiContext& ui, std::string_view text) { label(ui, text, 0, 0, true, true, {}); }

std::string plural(std::int64_t n, std::string_view word) {
  return std::to_string(n) + " " + std::string(word) + (n == 1 ? "" : "s");
}

// The guide lines near a right click in the canvas, then a separator.
void canvasGuideItems(AppState& app) {
  UiContext& ui = *app.ui;
  PointerState& p = app.pointer;
  if (p.menuGuides.empty()) return;
  if (p.menuGuideIndex >= 0 && menuItem(ui, "Edit line..."))
    openGuideDialog(app, p.menuGuideIndex, false, 0);
  if (menuItem(ui, deleteLinesLabel(static_cast<std::int64_t>(p.menuGuides.size())), {}, true,
               false, icDelete))
    deleteGuides(app, p.menuGuides);
  menuSeparator(ui);
}

}  // namespace

void startToolpathFromMenu(AppState& app, std::int64_t kind, std::string_view name) {
  startToolpathOfKind(app, kind, name);
  openSidePanel(app, 1);
}

std::string selectionMenuTitle(std::int64_t vectors, std::int64_t components) {
  std::string text = plural(vectors, "vector");
  if (components > 0) text += " and " + plural(components, "component");
  return text + " selected";
}

void rulerMenuItems(AppState& app) {
  UiContext& ui = *app.ui;
  const RulerMenu menu = app.pointer.rulerMenu;
  const std::string where = formatLength(app.doc->job, menu.pos, 3);
  const std::string line = menu.vertical ? "vertical" : "horizontal";
  if (menuItem(
          ui,
          std::string(menu.vertical ? "Add vertical line at X " : "Add horizontal line at Y ") +
              where,
          {}, true, false, icRuler))
    addGuide(app, menu.vertical, menu.pos);
  if (menuItem(ui, "Create " + line + " line..."))
    openGuideDialog(app, -1, menu.vertical, menu.pos);
  if (app.pointer.menuGuideIndex >= 0 && menuItem(ui, "Edit line..."))
    openGuideDialog(app, app.pointer.menuGuideIndex, menu.vertical, menu.pos);
  if (!menu.guides.empty() &&
      menuItem(ui, deleteLinesLabel(static_cast<std::int64_t>(menu.guides.size())), {}, true, false,
               icDelete))
    deleteGuides(app, menu.guides);
  if (menuItem(ui, "Delete all lines", {}, !app.doc->guides.empty())) deleteAllGuides(app);
  menuSeparator(ui);
  toggle(ui, "Rulers", app.settings.showRulers, icRuler);
}

void viewMenuItems(AppState& app, bool is3D) {
  UiContext& ui = *app.ui;
  PointerState& p = app.pointer;
  Settings& s = app.settings;
  if (menuItem(ui, "Paste here", "Ctrl+V", canPaste(app) && p.menuPointSet, false, icPaste))
    pasteHere(app, p.menuPoint);
  if (menuItem(ui, "Paste", {}, canPaste(app))) pasteFromClipboard(app);
  if (menuItem(ui, "Select All", "Ctrl+A")) {
    selectAllVisible(*app.doc);
    markDocumentChanged(app);
  }
  menuSeparator(ui);
  if (!is3D) {
    if (menuItem(ui, "Zoom Extents", "F", true, false, icZoomFit)) zoomExtents2D(app);
    if (menuItem(ui, "Zoom to Material", {}, true, false, icMaterial)) zoomToMaterial2D(app);
    menuSeparator(ui);
    toggle(ui, "Show Grid", s.showGrid, icGrid);
    toggle(ui, "Snap to Grid", s.snapGrid, icSnap);
    toggle(ui, "Snap to Objects", s.snapObjects);
    toggle(ui, "Rulers", s.showRulers, icRuler);
    if (s.showRulers) {
      if (menuItem(ui, "Create vertical line...", {}, p.menuPointSet))
        openGuideDialog(app, -1, true, snapToRulerTick(app, p.menuPoint.x));
      if (menuItem(ui, "Create horizontal line...", {}, p.menuPointSet))
        openGuideDialog(app, -1, false, snapToRulerTick(app, p.menuPoint.y));
      if (!app.doc->guides.empty() && menuItem(ui, "Delete all guide lines")) deleteAllGuides(app);
    }
    toggle(ui, "Toolpaths in 2D view", s.showToolpaths2D);
    toggle(ui, "Components in 2D view", s.showComponents2D);
  }
  menuSeparator(ui);
  Document& doc = *app.doc;
  if (doc.job.doubleSided && menuItem(ui, "Switch Side", "F6", true, false, icMirrorV))
    setActiveSide(app, 1 - doc.activeSide);
  const auto sheets = static_cast<std::int64_t>(doc.sheetNames.size());
  if (sheets >= 2 && menuItem(ui, "Next Sheet", {}, true, false, icSheet))
    setActiveSheet(app, (doc.activeSheet + 1) % sheets);
  if (menuItem(ui, "Job Setup...", "F4", true, false, icJob)) openJobSetup(app, false);
}

void selectionMenuItems(AppState& app, bool is3D) {
  UiContext& ui = *app.ui;
  PointerState& p = app.pointer;
  const auto n = static_cast<std::int64_t>(selectedObjects(*app.doc).size());
  const auto m = static_cast<std::int64_t>(selectedComponentIds(app).size());
  title(ui, selectionMenuTitle(n, m));
  if (menuItem(ui, "Cut", "Ctrl+X", true, false, icCut)) cutSelection(app);
  if (menuItem(ui, "Copy", "Ctrl+C", true, false, icCopy)) copySelection(app);
  if (menuItem(ui, "Paste here", "Ctrl+V", canPaste(app) && p.menuPointSet, false, icPaste))
    pasteHere(app, p.menuPoint);
  if (menuItem(ui, "Duplicate", "Ctrl+D")) duplicateSelection(app, {5, -5});
  if (menuItem(ui, "Delete", "Del", true, false, icDelete)) deleteSelection(app);
  menuSeparator(ui);
  if (menuItem(ui, "Node Edit", "N", true, false, icNodeEdit)) app.view.drawTool = dtNodeEdit;
  std::int64_t groups = 0;
  for (const DocObjectPtr& object : selectedObjects(*app.doc))
    if (object->kind == okGroup) ++groups;
  if (menuItem(ui, "Group", "Ctrl+G", n > 1, false, icGroup)) groupSelection(app);
  if (menuItem(ui, "Ungroup", "Ctrl+U", groups > 0, false, icUngroup)) ungroupSelection(app);
  menuSeparator(ui);
  bool anyAvoid = false, anyCut = false;
  for (const DocObjectPtr& object : selectedObjects(*app.doc)) {
    (object->avoid ? anyAvoid : anyCut) = true;
  }
  if (selectedImage(app) && menuItem(ui, "Trace Image...", {}, true, false, icClipart))
    openTraceImage(app);
  if (menuItem(ui, anyAvoid ? "Avoid Area..." : "Make Avoid Area...", {}, true, false, icAvoid))
    openAvoidArea(app);
  if (anyCut) {
    if (menuItem(ui, "Profile Toolpath...", {}, true, false, icProfile))
      startToolpathFromMenu(app, fkProfile, "Profile");
    if (menuItem(ui, "Pocket Toolpath...", {}, true, false, icPocket))
      startToolpathFromMenu(app, fkPocket, "Pocket");
    if (menuItem(ui, "V-Carve Toolpath...", {}, true, false, icVCarve))
      startToolpathFromMenu(app, fkVCarve, "V-Carve");
    if (menuItem(ui, "Laser Cut Toolpath...", {}, true, false, icLaser))
      startToolpathFromMenu(app, fkLaserCut, "Laser Cut");
  }
  menuSeparator(ui);
  if (menuItem(ui, "Zoom to Selection", {}, true, false, icZoomIn) && !is3D) zoomToSelection2D(app);
}

void drawGuideLineDialog(AppState& app) {
  if (!app.ui || !app.doc) return;
  UiContext& ui = *app.ui;
  PointerState& p = app.pointer;
  if (!p.guideDialog || !p.guideDialog->open) return;
  std::vector<Guide>& guides = app.doc->guides;
  const std::int64_t i = p.guideDialogIndex;
  if (i >= static_cast<std::int64_t>(guides.size())) {
    p.guideDialog->open = false;
    return;
  }
  const double s = ui.scale;
  if (!beginWindow(ui, "guideline", i < 0 ? "New Guide Line" : "Edit Guide Line", p.guideDialog,
                   340 * s, 150 * s, false, true, false, false))
    return;
  row(ui, rowPx(ui), {-1, -1});
  std::int64_t direction = p.guideDialogVertical ? 0 : 1;
  if (choice(ui, "Vertical", direction, 0) || choice(ui, "Horizontal", direction, 1))
    p.guideDialogVertical = direction == 0;
  endRow(ui);
  const JobSetup& job = app.doc->job;
  const bool inches = job.units == unInches;
  double value = toUserUnits(job, p.guideDialogPos);
  if (numberRow(ui, p.guideDialogVertical ? "X position" : "Y position", value, -100000, 100000,
                inches ? 0.125 : 1, inches ? 4 : 3, unitSuffix(job), 100 * s, inches))
    p.guideDialogPos = fromUserUnits(job, value);
  windowFooter(ui);
  bool remove = false, cancel = false, create = false, ok = false;
  if (i < 0) {
    row(ui, rowPx(ui), {-1, 80 * s, 80 * s});
    label(ui, "", 0, 0, false, false, {});
    cancel = button(ui, "Cancel");
    create = button(ui, "Create", bkPrimary);
  } else {
    row(ui, rowPx(ui), {80 * s, -1, 80 * s, 80 * s});
    remove = button(ui, "Delete", bkDanger);
    label(ui, "", 0, 0, false, false, {});
    cancel = button(ui, "Cancel");
    ok = button(ui, "OK", bkPrimary);
  }
  endRow(ui);
  endWindow(ui);
  if (remove || cancel || create || ok) p.guideDialog->open = false;
  const Guide edited{p.guideDialogVertical, p.guideDialogPos};
  if (remove) deleteGuides(app, {guides[static_cast<std::size_t>(i)]});
  if (create) addGuide(app, edited.v, edited.pos);
  if (ok && !(guides[static_cast<std::size_t>(i)] == edited)) {
    pushUndo(*app.doc, "Edit guide line");
    guides[static_cast<std::size_t>(i)] = edited;
    markDocumentChanged(app);
  }
}

void drawViewContextMenus(AppState& app) {
  if (!app.ui || !app.doc) return;
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  if (beginContextMenu(ui, "ruler2d", 240 * s, false)) {
    rulerMenuItems(app);
    endMenu(ui);
  }
  if (beginContextMenu(ui, "view2d", 240 * s, false)) {
    canvasGuideItems(app);
    if (anySelected(*app.doc))
      selectionMenuItems(app, false);
    else
      viewMenuItems(app, false);
    endMenu(ui);
  }
}

}  // namespace torlen
