/*
 * Builds the right-click menus of the 2D and 3D views and the guide line dialog in immediate mode:
 * items are laid out afresh from the application state on each call, and an item whose call
 * returns true runs its command on the spot. drawViewContextMenus is the way in and picks the
 * builder: node items while the node tool is active, else items for selected vectors, then
 * selected components, then the plain view. The builders share app.pointer, which must already
 * hold what the click hit (point, ids, guides, pick radius). Guide line details pass through the
 * same state to drawGuideLineDialog, which changes the document only when a button is pressed.
 */
#include "views/menus/menus.h"

#include <string>
#include <vector>

#include "commands/components/components.h"
#include "commands/edit/edit.h"
#include "commands/edit/vectors/vectors.h"
#include "commands/end_tool.h"
#include "commands/files/files.h"
#include "commands/objects.h"
#include "commands/toolpaths/new_toolpath.h"
#include "commands/toolpaths/toolpath_commands.h"
#include "commands/tools/nodes/node_commands.h"
#include "commands/tools/nodes/nodes.h"
#include "commands/tools/text/text.h"
#include "commands/tools/tool_forms.h"
#include "dialogs/app/app_dialogs.h"
#include "dialogs/formtool/formtool.h"
#include "document/object_query.h"
#include "document/selection.h"
#include "document/sheets.h"
#include "document/undo.h"
#include "document/units.h"
#include "relief/edit/edit.h"
#include "relief/relief.h"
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
#include "views/view3d/input.h"
#include "views/view3d/view3d.h"

namespace torlen {

namespace {

// The setting is both the check mark shown and the value flipped, in place and without an undo
// step. No shortcut can be passed, so the Ctrl+T items below are written out with menuItem
// instead.
void toggle(UiContext& ui, std::string_view label, bool& setting, Icon icon = icNone) {
  if (menuItem(ui, label, {}, true, setting, icon)) setting = !setting;
}

void title(UiContext& ui, std::string_view text) { label(ui, text, 0, 0, true, true, {}); }

// Appends a plain "s", so the word must have a regular plural: 1 gives "1 vector", 0 gives "0
// vectors".
std::string plural(std::int64_t n, std::string_view word) {
  return std::to_string(n) + " " + std::string(word) + (n == 1 ? "" : "s");
}

// The guide lines near a right click in the canvas, then a separator.
void canvasGuideItems(AppState& app) {
  UiContext& ui = *app.ui;
  PointerState& p = app.pointer;
  // Returns before the separator, so a click away from guide lines does not start the menu with a
  // stray rule.
  if (p.menuGuides.empty()) return;
  // A negative index means there is no single line to edit; the nearby lines can still be deleted
  // together below.
  if (p.menuGuideIndex >= 0 && menuItem(ui, "Edit line..."))
    openGuideDialog(app, p.menuGuideIndex, false, 0);
  if (menuItem(ui, deleteLinesLabel(static_cast<std::int64_t>(p.menuGuides.size())), {}, true,
               false, icDelete))
    deleteGuides(app, p.menuGuides);
  menuSeparator(ui);
}

// Wiring the program installs once at start-up, not application state.
ExportAsClipartHook& clipartHook() {
  // One slot for the whole program, returned by reference so that the setter writes the same
  // pointer exportAsClipartOf reads. It is null until a hook is installed.
  static ExportAsClipartHook hook = nullptr;
  return hook;
}

// A side-panel page opened from a menu, with the panel tab it belongs to brought forward.
void openPage(AppState& app, FeatureKey page, std::int64_t panel) {
  // Callers pass panel 1 for component, sculpt and shape pages and panel 0 for the vector
  // transform pages; a new page must be given the panel it belongs to.
  app.dock.activeFeature = page;
  showPanel(app, panel);
}

// Export as Clipart of the selected components (0) or vectors (1), through the library's hook.
void exportAsClipartOf(AppState& app, std::int64_t what) {
  // Without a hook this does nothing, so the menus can be drawn before the wiring is done.
  if (ExportAsClipartHook hook = clipartHook()) hook(app, what);
}

// Accepts a null reference, which is what componentMenuItems holds when the selection is not
// exactly one component.
bool hasChildren(const ComponentRef& c) { return c && !c->children.empty(); }

// The lead positions of the open Profile form.
std::vector<LeadPosition>& leadPositions(AppState& app) {
  return app.toolpathForm.profile.lead.positions;
}

}  // namespace

void setExportAsClipartHook(ExportAsClipartHook hook) { clipartHook() = hook; }

// Items for the lead under the pointer, known by its index in the open Profile form. The index is
// checked against the list on each call, because the form's list may have shrunk since the click;
// a stale or negative index draws nothing.
void leadMenuItems(AppState& app) {
  UiContext& ui = *app.ui;
  const std::int64_t i = app.pointer.menuLead;
  if (i < 0 || i >= static_cast<std::int64_t>(leadPositions(app).size())) return;
  // The label context belongs to the shared ui, so it is saved, set for these items only and put
  // back at the end. A return added between the two assignments would leave "lead" applied to
  // everything drawn afterwards.
  const std::string context = ui.labelContext;
  ui.labelContext = "lead";
  title(ui, "Lead " + std::to_string(i + 1));
  // The tolerance keeps rounding residue from counting as an overlap: 1e-7 leaves the item greyed,
  // 0.01 enables it.
  if (menuItem(ui, "Zero overlap", {}, overlapOfLead(app, i) > 1e-6)) clearOverlapOfLead(app, i);
  if (menuItem(ui, "Move to start point", {}, !leadAtStart(app, i), false, icNodeEdit))
    moveLeadToStart(app, i);
  ui.labelContext = context;
}

// Works in three states: a picked node (target), only a segment under the click, or neither. A
// picked node wins, and its commands act on that node; for a segment they act at the clicked point
// instead. Items that need something absent are greyed or left out.
void nodeMenuItems(AppState& app) {
  UiContext& ui = *app.ui;
  PointerState& p = app.pointer;
  const DocObjectPtr target = nodeEditTarget(app);
  // Id 0 stands for no vector under the click. The id is looked up again on each call, so the menu
  // holds no object from an earlier frame.
  const DocObjectPtr segment = p.menuVectorId != 0 ? objectById(*app.doc, p.menuVectorId) : nullptr;
  // Keeps the search radius above zero for the segment commands below: a stored radius of 0
  // becomes 0.001.
  const double r = std::max(p.pickRadiusWorld, 0.001);
  if (target) {
    // The stored node index counts from 0 and the title from 1, so index 0 of a four-point path
    // reads "Node 1 of 4".
    const std::int64_t node = app.interactiveTools.nodeEdit.pickedNode;
    title(ui,
          "Node " + std::to_string(node + 1) + " of " + std::to_string(target->path.verts.size()));
  } else if (segment) {
    title(ui, "Segment");
  } else {
    title(ui,
          anySelected(*app.doc) ? "Node editing: no node picked" : "Node editing: click a vector");
  }
  // Tests the segment, not the target, so inserting is offered even while a node is picked.
  // Without a clicked point the item is shown but greyed.
  if (segment &&
      menuItem(ui, "Insert Node Here", "Double-click", p.menuPointSet, false, icNodeEdit))
    insertNode(app, segment, p.menuPoint);
  // The deletion happens here, in the middle of building the menu; the enabling tests further down
  // run after it and see the changed path.
  if (menuItem(ui, "Delete Node", "Del", canDeleteNode(app), false, icDelete)) deleteNode(app);
  if (target) {
    if (menuItem(ui, "Cut Vector Here", "C", canCutAtNode(app), false, icSmartCut)) cutAtNode(app);
  } else if (segment) {
    if (menuItem(ui, "Cut Vector Here", "C", p.menuPointSet, false, icSmartCut))
      cutVectorAt(app, p.menuPoint, r);
    if (menuItem(ui, "Delete Segment", "D", p.menuPointSet, false, icDelete))
      deleteSegmentAt(app, p.menuPoint, r);
  }
  menuSeparator(ui);
  const bool change = canChangeSegment(app);
  if (menuItem(ui, "Make Line", "L", change, false, icPolyline)) convertToLine(app);
  if (menuItem(ui, "Make Curve", "B", change, false, icBezier)) convertToBezier(app);
  // convertToArc serves both labels: on a segment that is already an arc the command flips it,
  // otherwise it makes one.
  if (menuItem(ui, nodeSegmentIsArc(app) ? "Flip Arc" : "Make Arc", "A", change, false, icArc))
    convertToArc(app);
  if (menuItem(ui, "Smooth Node", "S", change, false, icSmooth)) smoothNode(app);
  menuSeparator(ui);
  if (menuItem(ui, "Reverse Direction", "R", canReverseDirection(app), false, icRedo))
    reverseDirection(app);
  // Reads as target ? node test : (segment && point && point test), so it is false when there is
  // neither. The else branch below passes the segment on without a null check and relies on a
  // greyed item never returning true.
  const bool startHere =
      target ? canSetStartAtNode(app)
             : segment && p.menuPointSet && canSetStartAtPoint(app, p.menuPoint, r, segment);
  if (menuItem(ui, "Set Start Point Here", "P", startHere, false, icNodeEdit)) {
    if (target)
      setStartAtNode(app);
    else
      setStartPointAt(app, p.menuPoint, r, segment);
  }
  menuSeparator(ui);
  toggle(ui, "Show Node Editing Hints", app.settings.nodeHints);
  if (menuItem(ui, "Done Editing Nodes", "N")) app.view.drawTool = dtSelect;
}

// The caller shows this menu only with no vector selected and at least one component selected. The
// component reference is fetched just for a selection of exactly one; with more it stays null and
// the title falls back to a count such as "3 components selected".
void componentMenuItems(AppState& app) {
  UiContext& ui = *app.ui;
  PointerState& p = app.pointer;
  const std::vector<std::int64_t> ids = selectedComponentIds(app);
  const auto k = static_cast<std::int64_t>(ids.size());
  const ComponentRef c = k == 1 && app.relief ? findComponent(*app.relief, ids.front()) : nullptr;
  title(ui, c ? c->name : plural(k, "component") + " selected");
  if (menuItem(ui, "Cut", "Ctrl+X", true, false, icCut)) cutSelection(app);
  if (menuItem(ui, "Copy", "Ctrl+C", true, false, icCopy)) copySelection(app);
  if (menuItem(ui, "Paste here", "Ctrl+V", canPaste(app) && p.menuPointSet, false, icPaste))
    pasteHere(app, p.menuPoint);
  if (menuItem(ui, "Duplicate", "Ctrl+D")) duplicateSelection(app, {5, -5});
  if (menuItem(ui, "Delete", "Del", true, false, icDelete)) deleteSelectedComponents(app, false);
  menuSeparator(ui);
  if (menuItem(ui, "Size...", {}, true, false, icScale)) openPage(app, fkCompSize, 1);
  if (menuItem(ui, "Move...", {}, true, false, icMove)) openPage(app, fkCompMove, 1);
  if (menuItem(ui, "Align...", {}, true, false, icAlign)) openPage(app, fkCompAlign, 1);
  if (menuItem(ui, "Rotate...", {}, true, false, icRotate)) openPage(app, fkCompRotate, 1);
  if (menuItem(ui, "Mirror...", {}, true, false, icMirrorH)) openPage(app, fkCompMirror, 1);
  menuSeparator(ui);
  if (menuItem(ui, "Group", "Ctrl+G", k > 1, false, icGroup)) groupComponents(app);
  // Ungroup needs a single component with children, while Bake also takes several: with two
  // selected, the reference is null, so Ungroup is greyed and Bake enabled.
  if (menuItem(ui, "Ungroup", "Ctrl+U", hasChildren(c), false, icUngroup)) ungroupComponents(app);
  if (menuItem(ui, "Bake", {}, k > 1 || hasChildren(c), false, icComponent)) bakeComponents(app);
  if (menuItem(ui, "Smooth...", {}, k > 0, false, icSmooth)) {
    showPanel(app, 1);
    openSmoothComponents(app);
  }
  if (menuItem(ui, "Reduce Height...", {}, k > 0, false, icReduceHeight)) openReduceHeight(app);
  if (menuItem(ui, "Tilt...", {}, k > 0, false, icTilt)) openFadeTilt(app, true);
  if (menuItem(ui, "Fade...", {}, k > 0, false, icFade)) openFadeTilt(app, false);
  // The brush is initialised before its page is opened, so the page does not come up with an
  // unprepared one; the active view is then switched as well.
  if (menuItem(ui, "Sculpt...", {}, true, false, icSculpt)) {
    initSculptBrush(app.modelingForms.brush);
    openPage(app, fkSculpt, 1);
    app.view.activeView = 1;
  }
  if (menuItem(ui, "Boundary Vectors", {}, true, false, icOffset)) componentBoundary(app);
  if (menuItem(ui, "Cut by Vectors...", {}, true, false, icCut)) openPage(app, fkCompCut, 1);
  menuSeparator(ui);
  if (menuItem(ui, "Export Component...", {}, true, false, icExport)) exportComponentMesh(app);
  if (menuItem(ui, "Export as Clipart...", {}, true, false, icClipart)) exportAsClipartOf(app, 0);
}

void startToolpathFromMenu(AppState& app, std::int64_t kind, std::string_view name) {
  startToolpathOfKind(app, kind, name);
  openSidePanel(app, 1);
}

// The component part appears only when there are some: (2, 0) gives "2 vectors selected", (1, 3)
// gives "1 vector and 3 components selected".
std::string selectionMenuTitle(std::int64_t vectors, std::int64_t components) {
  std::string text = plural(vectors, "vector");
  if (components > 0) text += " and " + plural(components, "component");
  return text + " selected";
}

void rulerMenuItems(AppState& app) {
  UiContext& ui = *app.ui;
  // Taken by value, so the position and guide list used below stay the same even if a command
  // changes the pointer state while the menu is being built.
  const RulerMenu menu = app.pointer.rulerMenu;
  const std::string where = formatLength(app.doc->job, menu.pos, 3);
  const std::string line = menu.vertical ? "vertical" : "horizontal";
  if (menuItem(
          ui,
          std::string(menu.vertical ? "Add vertical line at X " : "Add horizontal line at Y ") +
              where,
          {}, true, false, icRuler))
    addGuide(app, menu.vertical, menu.pos);
  // Index -1 asks the dialog for a new line; an index of 0 or more edits the existing line at that
  // place in the document's list.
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

// The paste items at the top and the side, sheet and job items at the bottom are common to both
// views; is3D chooses only the block between them.
void viewMenuItems(AppState& app, bool is3D) {
  UiContext& ui = *app.ui;
  PointerState& p = app.pointer;
  Settings& s = app.settings;
  if (menuItem(ui, "Paste here", "Ctrl+V", canPaste(app) && p.menuPointSet, false, icPaste))
    pasteHere(app, p.menuPoint);
  if (menuItem(ui, "Paste", {}, canPaste(app))) pasteFromClipboard(app);
  if (menuItem(ui, "Select All", "Ctrl+A")) selectAllComponents(app);
  menuSeparator(ui);
  if (is3D) {
    if (menuItem(ui, "Zoom Extents", "F", true, false, icZoomFit)) zoomExtents3D(app);
    struct NamedView {
      const char* label;
      const char* name;
      Icon icon;
    };
    // The label is what the user reads and the name is the key setView3D takes. They need not
    // agree: "Side" selects "right".
    static constexpr NamedView kViews[] = {{"Top", "top", icViewTop},
                                           {"Isometric", "iso", icViewIso},
                                           {"Front", "front", icViewFront},
                                           {"Side", "right", icViewSide}};
    for (const NamedView& v : kViews)
      if (menuItem(ui, v.label, {}, true, false, v.icon)) setView3D(app, v.name);
    // The renderer may not exist yet: the item is then greyed and unchecked, and the second null
    // test guards the write. Any non-zero camera value counts as orthographic, and toggling writes
    // exactly 0 or 1.
    const bool ortho = app.renderer3d && app.renderer3d->camera.orthographic != 0;
    if (menuItem(ui, "Orthographic", {}, app.renderer3d != nullptr, ortho) && app.renderer3d)
      app.renderer3d->camera.orthographic = ortho ? 0 : 1;
    menuSeparator(ui);
    toggle(ui, "Vectors in 3D view", s.showVectors3D);
    toggle(ui, "Images in 3D view", s.showImages3D);
    if (menuItem(ui, "Toolpaths in 3D view", "Ctrl+T", true, s.showToolpaths3D))
      s.showToolpaths3D = !s.showToolpaths3D;
    toggle(ui, "Material block", app.view3D.showMaterialBlock);
  } else {
    if (menuItem(ui, "Zoom Extents", "F", true, false, icZoomFit)) zoomExtents2D(app);
    if (menuItem(ui, "Zoom to Material", {}, true, false, icMaterial)) zoomToMaterial2D(app);
    menuSeparator(ui);
    toggle(ui, "Show Grid", s.showGrid, icGrid);
    toggle(ui, "Snap to Grid", s.snapGrid, icSnap);
    toggle(ui, "Snap to Objects", s.snapObjects);
    toggle(ui, "Rulers", s.showRulers, icRuler);
    // Read after the Rulers toggle above, so switching rulers on or off adds or removes these
    // items in the same pass.
    if (s.showRulers) {
      // A vertical line is placed by the clicked x and a horizontal one by y, each first snapped
      // to a ruler tick. Without a clicked point both are greyed.
      if (menuItem(ui, "Create vertical line...", {}, p.menuPointSet))
        openGuideDialog(app, -1, true, snapToRulerTick(app, p.menuPoint.x));
      if (menuItem(ui, "Create horizontal line...", {}, p.menuPointSet))
        openGuideDialog(app, -1, false, snapToRulerTick(app, p.menuPoint.y));
      if (!app.doc->guides.empty() && menuItem(ui, "Delete all guide lines")) deleteAllGuides(app);
    }
    if (menuItem(ui, "Toolpaths in 2D view", "Ctrl+T", true, s.showToolpaths2D))
      s.showToolpaths2D = !s.showToolpaths2D;
    toggle(ui, "Components in 2D view", s.showComponents2D);
  }
  menuSeparator(ui);
  Document& doc = *app.doc;
  // Sides are numbered 0 and 1, so 1 - activeSide swaps them.
  if (doc.job.doubleSided && menuItem(ui, "Switch Side", "F6", true, false, icMirrorV))
    setActiveSide(app, 1 - doc.activeSide);
  const auto sheets = static_cast<std::int64_t>(doc.sheetNames.size());
  // Wraps from the last sheet to the first: with three sheets, active sheet 2 gives (2 + 1) % 3 =
  // 0. The count test also keeps the modulo away from zero.
  if (sheets >= 2 && menuItem(ui, "Next Sheet", {}, true, false, icSheet))
    setActiveSheet(app, (doc.activeSheet + 1) % sheets);
  if (menuItem(ui, "Job Setup...", "F4", true, false, icJob)) openJobSetup(app, false);
}

void selectionMenuItems(AppState& app, bool is3D) {
  UiContext& ui = *app.ui;
  PointerState& p = app.pointer;
  Document& doc = *app.doc;
  // A snapshot of the selection. Commands run while the menu is being built, such as Delete, do
  // not shorten this list, so the counts and tests below keep describing the selection as it was
  // on entry.
  const std::vector<DocObjectPtr> selected = selectedObjects(doc);
  const auto n = static_cast<std::int64_t>(selected.size());
  const auto m = static_cast<std::int64_t>(selectedComponentIds(app).size());
  title(ui, selectionMenuTitle(n, m));
  if (menuItem(ui, "Cut", "Ctrl+X", true, false, icCut)) cutSelection(app);
  if (menuItem(ui, "Copy", "Ctrl+C", true, false, icCopy)) copySelection(app);
  if (menuItem(ui, "Paste here", "Ctrl+V", canPaste(app) && p.menuPointSet, false, icPaste))
    pasteHere(app, p.menuPoint);
  if (menuItem(ui, "Duplicate", "Ctrl+D")) duplicateSelection(app, {5, -5});
  if (menuItem(ui, "Delete", "Del", true, false, icDelete)) deleteSelection(app);
  menuSeparator(ui);
  // The count is tested first, so front() is never called on an empty list.
  if (n == 1 && selected.front()->kind == okText &&
      menuItem(ui, "Edit Text...", {}, true, false, icText)) {
    beginTextEdit(app, *selected.front());
    showPanel(app, 0);
  }
  if (menuItem(ui, "Node Edit", "N", true, false, icNodeEdit)) app.view.drawTool = dtNodeEdit;
  // This is the path under the click, looked up separately from the selection. Only closed paths
  // get the item, and choosing it also enters the node tool before the start point is set.
  const DocObjectPtr path = p.menuPathId != 0 ? objectById(doc, p.menuPathId) : nullptr;
  if (path && path->kind == okPath && path->path.closed) {
    const bool can = p.menuPointSet && canSetStartAtPoint(app, p.menuPoint, p.menuPickRadius, path);
    if (menuItem(ui, "Set Start Point Here", {}, can, false, icNodeEdit)) {
      app.view.drawTool = dtNodeEdit;
      setStartPointAt(app, p.menuPoint, p.menuPickRadius, path);
    }
  }
  std::int64_t groups = 0;
  bool anyAvoid = false, anyCut = false;
  // The conditional picks which flag to set, so each object marks exactly one. A mixed selection
  // sets both and gets the avoid area items as well as the toolpath items; one made only of avoid
  // areas gets no toolpath items.
  for (const DocObjectPtr& object : selected) {
    if (object->kind == okGroup) ++groups;
    (object->avoid ? anyAvoid : anyCut) = true;
  }
  if (menuItem(ui, "Group", "Ctrl+G", n > 1, false, icGroup)) groupSelection(app);
  if (menuItem(ui, "Ungroup", "Ctrl+U", groups > 0, false, icUngroup)) ungroupSelection(app);
  menuSeparator(ui);
  if (menuItem(ui, "Move...", {}, true, false, icMove)) openPage(app, fkMove, 0);
  if (menuItem(ui, "Scale...", {}, true, false, icScale)) {
    const Rect b = selectionBounds(doc);
    // Preloads the page with the selection's current size: bounds 10..60 by 20..50 give 50 x 30.
    // In percent mode the values are not lengths, so they are left alone, as they are for empty
    // bounds.
    if (!isEmpty(b) && !app.sidePages.scaleInPercent)
      app.sidePages.scaleValues = {b.maxX - b.minX, b.maxY - b.minY};
    openPage(app, fkScale, 0);
  }
  if (menuItem(ui, "Rotate...", {}, true, false, icRotate)) openPage(app, fkRotate, 0);
  if (menuItem(ui, "Mirror...", {}, true, false, icMirrorH)) openPage(app, fkMirror, 0);
  if (menuItem(ui, "Align...", {}, true, false, icAlign)) openPage(app, fkAlign, 0);
  if (menuItem(ui, "Offset...", {}, true, false, icOffset)) openPage(app, fkOffset, 0);
  // combineVectors chooses its operation by number: 0 welds, 2 subtracts. Both need at least two
  // objects.
  if (n > 1 && menuItem(ui, "Weld", {}, true, false, icWeld)) combineVectors(app, 0);
  if (n > 1 && menuItem(ui, "Subtract", {}, true, false, icSubtract)) combineVectors(app, 2);
  menuSeparator(ui);
  if (selectedImage(app) && menuItem(ui, "Trace Image...", {}, true, false, icClipart))
    openTraceImage(app);
  if (anyAvoid) {
    if (menuItem(ui, "Avoid Area...", {}, true, false, icAvoid)) openAvoidArea(app);
    if (menuItem(ui, "Turn Back into Vectors")) turnAvoidAreasBack(app);
  } else if (menuItem(ui, "Make Avoid Area...", {}, true, false, icAvoid)) {
    openAvoidArea(app);
  }
  if (anyCut) {
    if (menuItem(ui, "Profile Toolpath...", {}, true, false, icProfile))
      startToolpathFromMenu(app, fkProfile, "Profile");
    if (menuItem(ui, "Pocket Toolpath...", {}, true, false, icPocket))
      startToolpathFromMenu(app, fkPocket, "Pocket");
    if (menuItem(ui, "V-Carve Toolpath...", {}, true, false, icVCarve))
      startToolpathFromMenu(app, fkVCarve, "V-Carve");
    if (menuItem(ui, "Laser Cut Toolpath...", {}, true, false, icLaser))
      startToolpathFromMenu(app, fkLaserCut, "Laser Cut");
    if (menuItem(ui, "Create Shape from Vectors...", {}, true, false, icShape)) {
      ModelingFormsState& forms = app.modelingForms;
      // A height of zero or less resets the whole parameter set to its defaults; otherwise the
      // values last used are kept.
      if (forms.shape.height <= 0) forms.shape = ShapeParams{};
      openPage(app, fkCreateShape, 1);
    }
  }
  menuSeparator(ui);
  if (doc.job.doubleSided && menuItem(ui, "Copy to Other Side", {}, true, false, icMirrorV))
    copyToOtherSide(app);
  const auto sheets = static_cast<std::int64_t>(doc.sheetNames.size());
  // One item for each sheet other than the active one: with three sheets and sheet 1 active,
  // sheets 0 and 2 are listed.
  if (sheets >= 2)
    for (std::int64_t sheet = 0; sheet < sheets; ++sheet)
      if (sheet != doc.activeSheet &&
          menuItem(ui, "Move to " + sheetName(doc, sheet), {}, true, false, icSheet))
        moveOrCopyToSheet(app, sheet, false);
  if (menuItem(ui, "Export as Clipart...", {}, true, false, icClipart)) exportAsClipartOf(app, 1);
  if (menuItem(ui, "Form Tool from Vector...", {}, true, false, icTool)) formToolFromVector(app);
  if (menuItem(ui, "Zoom to Selection", {}, true, false, icZoomIn)) {
    if (is3D)
      zoomExtents3D(app);
    else
      zoomToSelection2D(app);
  }
}

// Draws the dialog while it is open. Edits collect in app.pointer and the document's guide is left
// alone until a button is pressed, so Cancel has nothing to restore. An index below 0 means a new
// line.
void drawGuideLineDialog(AppState& app) {
  if (!app.ui || !app.doc) return;
  UiContext& ui = *app.ui;
  PointerState& p = app.pointer;
  if (!p.guideDialog || !p.guideDialog->open) return;
  std::vector<Guide>& guides = app.doc->guides;
  const std::int64_t i = p.guideDialogIndex;
  // The guide may have been removed while the dialog was open; closing here keeps the later
  // indexing within the list.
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
  // The stored position is in document units and the field in the job's units. It is converted
  // back only when the field reports a change, so merely drawing the dialog cannot make the
  // position drift through rounding.
  double value = toUserUnits(job, p.guideDialogPos);
  if (numberRow(ui, p.guideDialogVertical ? "X position" : "Y position", value, -100000, 100000,
                inches ? 0.125 : 1, inches ? 4 : 3, unitSuffix(job), 100 * s, inches))
    p.guideDialogPos = fromUserUnits(job, value);
  windowFooter(ui);
  // The buttons only record what was pressed; the commands run after endWindow, so the guide list
  // does not change while the window is still being built.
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
  // The index is valid here and below because remove and ok can be set only in the branch for i >=
  // 0, and the upper bound was checked on entry.
  if (remove) deleteGuides(app, {guides[static_cast<std::size_t>(i)]});
  if (create) addGuide(app, edited.v, edited.pos);
  // Pressing OK without a change leaves no undo step. The undo step must be pushed before the
  // assignment, or it would record the new position instead of the old one.
  if (ok && !(guides[static_cast<std::size_t>(i)] == edited)) {
    pushUndo(*app.doc, "Edit guide line");
    guides[static_cast<std::size_t>(i)] = edited;
    markDocumentChanged(app);
  }
}

// Call once per frame after the pointer state is up to date. endMenu is called only for a menu
// whose beginContextMenu returned true, and the pairing must be kept.
void drawViewContextMenus(AppState& app) {
  if (!app.ui || !app.doc) return;
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  if (beginContextMenu(ui, "lead2d", 220 * s, false)) {
    leadMenuItems(app);
    endMenu(ui);
  }
  if (beginContextMenu(ui, "ruler2d", 240 * s, false)) {
    rulerMenuItems(app);
    endMenu(ui);
  }
  for (const bool is3D : {false, true}) {
    if (!beginContextMenu(ui, is3D ? kView3DId : "view2d", 240 * s, false)) continue;
    if (!is3D) canvasGuideItems(app);
    const bool vectors = anySelected(*app.doc);
    // The node tool takes precedence over any selection. The view items follow only when no vector
    // is selected, which keeps the menu short while one is being edited.
    if (app.view.drawTool == dtNodeEdit) {
      nodeMenuItems(app);
      if (!vectors) {
        menuSeparator(ui);
        viewMenuItems(app, is3D);
      }
    } else if (!vectors) {
      // Reached with no vector selected; a selection of both vectors and components gets the
      // vector menu below. Component items also need a relief, and without one the plain view menu
      // is shown.
      if (!selectedComponentIds(app).empty() && app.relief)
        componentMenuItems(app);
      else
        viewMenuItems(app, is3D);
    } else {
      selectionMenuItems(app, is3D);
    }
    endMenu(ui);
  }
}

}  // namespace torlen
