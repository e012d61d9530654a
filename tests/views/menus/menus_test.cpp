// The views' context menus and the guide-line dialog in scripted frames on Xvfb: right clicks,
// then clicks on entries by their labels.
#include "views/menus/menus.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/constants.h"
#include "commands/edit/edit.h"
#include "document/object_edit.h"
#include "document/object_query.h"
#include "document/undo.h"
#include "document/units.h"
#include "geometry/path/path.h"
#include "geometry/path/shapes.h"
#include "relief/relief.h"
#include "support/undo_table.h"
#include "ui/widgets/windows.h"
#include "views/view2d/view2d_frames.h"
#include "views/view3d/view3d_frames.h"

namespace torlen {
namespace {

// The centre of the open menu's entry of that label in the last frame.
Vec2 entry(const UiContext& ui, std::string_view label) {
  // The first match wins. A missing label records a failure but lets the test run on with a point
  // outside the window.
  for (const auto& item : ui.menuItems)
    if (item.label == label) return {item.rect.x + item.rect.w / 2, item.rect.y + item.rect.h / 2};
  ADD_FAILURE() << "no entry " << label;
  return {-1, -1};
}

// Scrolls a menu taller than the window (by the wheel over it) until the entry shows, then
// clicks it.
void chooseEntry(test::UiDriver& driver, AppState& app, std::string_view label) {
  // The position comes from the last frame's entries, so the menu must already have been drawn
  // when this is called.
  Vec2 at = entry(driver.ctx(), label);
  const double height = driver.ctx().windowHeight;
  // An entry counts as reachable when its centre is at least 30 px from the window's top and
  // bottom. The limit of 40 steps also ends the loop for a missing label, whose y of -1 would
  // never come into range.
  for (int i = 0; i < 40 && (at.y < 30 || at.y > height - 30); ++i) {
    // The wheel turns over the window's middle row in the entry's column, which keeps the pointer
    // on a menu taller than the window. An entry in the lower half takes -1 and one in the upper
    // half 1, so it moves towards the middle.
    test::runView(driver, app,
                  test::UiScript{}.wheelAt(at.x, height / 2, at.y > height / 2 ? -1 : 1).next());
    // Scrolling moves the entries, so the point must be read again from the frame just drawn.
    at = entry(driver.ctx(), label);
  }
  test::runView(driver, app, test::UiScript{}.moveTo(at.x, at.y).next().click(at.x, at.y).next());
}

// Button 3 is the right one. The frames after the click give the menu time to open and list its
// entries, which the callers read straight afterwards.
void rightClick(test::UiDriver& driver, AppState& app, Vec2 at) {
  test::runView(driver, app, test::UiScript{}.click(at.x, at.y, 3).next(2));
}

// A kind with a count of zero is left out of the title, and each kind takes its singular or plural
// by its own count.
TEST(ViewMenus, SelectionTitlesCountVectorsAndComponents) {
  EXPECT_EQ(selectionMenuTitle(1, 0), "1 vector selected");
  EXPECT_EQ(selectionMenuTitle(2, 0), "2 vectors selected");
  EXPECT_EQ(selectionMenuTitle(1, 2), "1 vector and 2 components selected");
  EXPECT_EQ(selectionMenuTitle(3, 1), "3 vectors and 1 component selected");
}

TEST(ViewMenus, TheCanvasMenuShowsTheViewOrTheSelectionEntries) {
  test::UiDriver& driver = test::UiDriver::get();
  AppStateRef app = test::viewState(driver);
  DocObjectPtr square = addPathObject(*app->doc, rectPath(100, 50, 100, 100), "square");
  // Empty canvas: the view's own entries.
  rightClick(driver, *app, {450, 300});
  // The click at (450, 300) is world (280, 20), as the view draws one unit per pixel with the
  // world origin at pixel (170, 320). The square ends at world x 200, so nothing is hit.
  EXPECT_TRUE(test::menuShows(driver.ctx(), "Zoom Extents"));
  EXPECT_FALSE(test::menuShows(driver.ctx(), "Node Edit"));
  EXPECT_TRUE(app->pointer.menuPointSet);
  // On the square's left edge (world x 100): it is selected and its entries show.
  test::runView(driver, *app, test::UiScript{}.keyPress(keyEscape).next());
  // Pixel (270.5, 220) is world (100.5, 100): half a unit from the left edge and halfway up the
  // square, which spans y 50 to 150.
  rightClick(driver, *app, {270.5, 220});
  EXPECT_TRUE(square->selected);
  EXPECT_TRUE(test::menuShows(driver.ctx(), "Node Edit"));
  chooseEntry(driver, *app, "Node Edit");
  EXPECT_EQ(app->view.drawTool, dtNodeEdit);
}

TEST(ViewMenus, TheSelectionMenuStartsAToolpathOrAnAvoidArea) {
  test::UiDriver& driver = test::UiDriver::get();
  AppStateRef app = test::viewState(driver);
  DocObjectPtr square = addPathObject(*app->doc, rectPath(100, 50, 100, 100), "square");
  rightClick(driver, *app, {270.5, 220});
  ASSERT_TRUE(square->selected);
  EXPECT_TRUE(test::menuShows(driver.ctx(), "Make Avoid Area..."));
  EXPECT_FALSE(test::menuShows(driver.ctx(), "Trace Image..."));
  chooseEntry(driver, *app, "Profile Toolpath...");
  // The entry opens the form's page and fills in a name. The document has no toolpaths yet, so the
  // number is 1.
  EXPECT_EQ(app->dock.activeFeature, fkProfile);
  EXPECT_EQ(app->toolpathForm.name, "Profile 1");
  // An avoid area is no source of a toolpath: its menu offers to edit it instead.
  square->avoid = true;
  rightClick(driver, *app, {270.5, 220});
  EXPECT_TRUE(test::menuShows(driver.ctx(), "Avoid Area..."));
  EXPECT_FALSE(test::menuShows(driver.ctx(), "Profile Toolpath..."));
  chooseEntry(driver, *app, "Avoid Area...");
  EXPECT_EQ(app->dock.activeFeature, fkAvoidArea);
}

TEST(ViewMenus, NextSheetWrapsToTheFirst) {
  test::UiDriver& driver = test::UiDriver::get();
  AppStateRef app = test::viewState(driver);
  app->doc->sheetNames = {"Sheet 1", "Sheet 2", "Sheet 3"};
  // Index 2 is the last of the three sheets, so the next one has to be index 0.
  app->doc->activeSheet = 2;
  rightClick(driver, *app, {450, 300});
  chooseEntry(driver, *app, "Next Sheet");
  EXPECT_EQ(app->doc->activeSheet, 0);
}

TEST(ViewMenus, TheRulerMenuAddsAndDeletesGuideLines) {
  test::UiDriver& driver = test::UiDriver::get();
  AppStateRef app = test::viewState(driver);
  rightClick(driver, *app, {300.5, 28});
  // The entry's label contains the position, so the expected text is built from the value the
  // click stored, not from a number worked out here.
  const double pos = app->pointer.rulerMenu.pos;
  chooseEntry(driver, *app, "Add vertical line at X " + formatLength(app->doc->job, pos, 3));
  // The comparison is exact: the guide keeps the full position, although the label shows it with 3
  // decimals.
  EXPECT_EQ(app->doc->guides, (std::vector<Guide>{{true, pos}}));
  EXPECT_EQ(undoLabel(*app->doc), "Add guide line");
  // The left ruler next to the new line's marker offers to delete it.
  app->doc->guides.push_back({false, 100});
  // Row 220.5 is world y 99.5, half a unit from the horizontal guide at 100. Only that guide may
  // go; the vertical one stays.
  rightClick(driver, *app, {28, 220.5});
  chooseEntry(driver, *app, "Delete 1 line");
  EXPECT_EQ(app->doc->guides, (std::vector<Guide>{{true, pos}}));
  EXPECT_EQ(undoLabel(*app->doc), "Delete guide line");
}

TEST(GuideLineDialog, StoresMillimetresAndRecordsOnlyRealChanges) {
  test::UiDriver& driver = test::UiDriver::get();
  AppStateRef app = test::viewState(driver);
  app->doc->job.units = unInches;
  // These frames draw the dialog alone, without the view, so the clicks and keys reach nothing
  // else.
  const auto frames = [&](const test::UiScript& script) {
    return driver.run(script, [&](UiContext&, int) { drawGuideLineDialog(*app); });
  };
  // A new line: 1 typed in an inch job is 25.4 mm, and Create records its step.
  openGuideDialog(*app, -1, true, 0);
  frames(test::UiScript{}.next());
  // The field's rectangle is known only once a frame has drawn the dialog, hence the empty frame
  // before this.
  const UiRect field = driver.ctx().fieldRects.at("X position");
  // Ctrl+A selects the field's old text so that the typed 1 replaces it instead of joining it, and
  // Enter commits the value.
  frames(test::UiScript{}
             .doubleClick(field.x + field.w / 2, field.y + field.h / 2)
             .next()
             .keyPress(keyA, keyModCtrl)
             .type("1")
             .keyPress(keyEnter)
             .next(2));
  EXPECT_DOUBLE_EQ(app->pointer.guideDialogPos, 25.4);
  // Gives the centre of a drawn label. It needs a frame run with collectLabels on; at() throws
  // when the label was not drawn.
  const auto labelled = [&](std::string_view text) {
    const UiRect r = driver.ctx().labelTexts.at(std::string(text));
    return Vec2{r.x + r.w / 2, r.y + r.h / 2};
  };
  driver.ctx().collectLabels = true;
  frames(test::UiScript{}.next());
  const Vec2 create = labelled("Create");
  frames(test::UiScript{}.click(create.x, create.y).next());
  EXPECT_EQ(app->doc->guides, (std::vector<Guide>{{true, 25.4}}));
  EXPECT_EQ(undoLabel(*app->doc), "Add guide line");
  EXPECT_FALSE(app->pointer.guideDialog->open);
  // Editing it: OK without a change records nothing.
  const std::size_t steps = app->doc->undoSteps.size();
  // Index 0 is the guide created above. The other arguments differ from that guide (vertical, at
  // 25.4), so a dialog that took them over would record a step on OK.
  openGuideDialog(*app, 0, false, 0);
  frames(test::UiScript{}.next());
  const Vec2 ok = labelled("OK");
  frames(test::UiScript{}.click(ok.x, ok.y).next());
  EXPECT_EQ(app->doc->undoSteps.size(), steps);
  EXPECT_FALSE(app->pointer.guideDialog->open);
  // The driver is shared by the tests, so label collecting is switched off again for the ones that
  // follow.
  driver.ctx().collectLabels = false;
}

// The labels of the open menu's entries in the last frame, in order.
std::vector<std::string> menuLabels(const UiContext& ui) {
  std::vector<std::string> labels;
  for (const auto& item : ui.menuItems) labels.push_back(item.label);
  return labels;
}

// Returns -1 for an absent label, so a result of 0 or more means present and a negative one
// absent.
std::ptrdiff_t indexOf(const std::vector<std::string>& labels, std::string_view label) {
  const auto at = std::find(labels.begin(), labels.end(), label);
  return at == labels.end() ? -1 : at - labels.begin();
}

TEST(ViewMenus, NodeEditShowsTheNodeEntriesThenTheViewMenuWhenNothingIsSelected) {
  test::UiDriver& driver = test::UiDriver::get();
  AppStateRef app = test::viewState(driver);
  app->view.drawTool = dtNodeEdit;
  rightClick(driver, *app, {450, 300});
  const std::vector<std::string> labels = menuLabels(driver.ctx());
  EXPECT_GE(indexOf(labels, "Done Editing Nodes"), 0);
  // As the first entry's index is at least 0, this also proves that "Zoom Extents" is in the menu,
  // below the node entries.
  EXPECT_GT(indexOf(labels, "Zoom Extents"), indexOf(labels, "Done Editing Nodes"));
  EXPECT_LT(indexOf(labels, "Insert Node Here"), 0);
  chooseEntry(driver, *app, "Done Editing Nodes");
  EXPECT_EQ(app->view.drawTool, dtSelect);
}

// A path (0, 0) -> (100, 0) arc -> (100, 100) -> (0, 100), closed, selected in Node Edit.
DocObjectPtr arcSquare(AppState& app) {
  // The path is closed, so the last side from (0, 100) back to (0, 0) needs no vertex of its own:
  // four vertices give four segments. Selection and tool are set directly, which leaves the undo
  // list empty for the callers.
  Path path = newPath(true);
  addVertex(path, {0, 0});
  arcTo(path, {100, 0}, 0.5);
  lineTo(path, {100, 100});
  lineTo(path, {0, 100});
  DocObjectPtr object = addPathObject(*app.doc, path, "arcs");
  object->selected = true;
  app.view.drawTool = dtNodeEdit;
  return object;
}

TEST(ViewMenus, TheNodeMenuNamesThePickedNodeAndActsOnIt) {
  test::UiDriver& driver = test::UiDriver::get();
  // Node 1 starts the arc: "Flip Arc"; node 3 starts a line: "Make Arc".
  struct NodeCase {
    Vec2 node;
    std::string title, arcEntry;
  };
  for (const NodeCase& c : {NodeCase{{0, 0}, "Node 1 of 4", "Flip Arc"},
                            NodeCase{{100, 100}, "Node 3 of 4", "Make Arc"}}) {
    SCOPED_TRACE(c.title);
    AppStateRef app = test::viewState(driver);
    DocObjectPtr object = arcSquare(*app);
    const std::string before = test::projectText(*app);
    // The pixel is computed from the current view, so the click hits the node whatever the view's
    // centre and zoom are.
    const Vec2 at = worldToScreen2D(app->view.view2D, c.node);
    rightClick(driver, *app, at);
    // The title is no menu entry, so it is looked up among the drawn labels, which takes one more
    // frame with collecting on.
    driver.ctx().collectLabels = true;
    test::runView(driver, *app, test::UiScript{}.next());
    EXPECT_TRUE(driver.ctx().labelTexts.count(c.title));
    driver.ctx().collectLabels = false;
    EXPECT_TRUE(test::menuShows(driver.ctx(), c.arcEntry));
    // Opening the menu must not change the document; only the chosen entry records a step.
    EXPECT_TRUE(app->doc->undoSteps.empty());
    chooseEntry(driver, *app, "Delete Node");
    EXPECT_EQ(undoLabel(*app->doc), "Delete node");
    EXPECT_EQ(object->path.verts.size(), 3u);
    undo(*app->doc);
    EXPECT_EQ(test::projectText(*app), before);
  }
}

// A right click on a segment in Node Edit offers the point's commands; each cuts or splits the
// vector there in one step that Undo takes back exactly.
TEST(ViewMenus, TheSegmentEntriesCutAndDeleteAtTheClick) {
  test::UiDriver& driver = test::UiDriver::get();
  struct SegmentCase {
    std::string entry, label;
    bool closedAfter;
  };
  // A closed path opens when it is cut or loses one segment, while an added node leaves it closed.
  for (const SegmentCase& c : {SegmentCase{"Cut Vector Here", "Cut vector", false},
                               SegmentCase{"Delete Segment", "Delete segment", false},
                               SegmentCase{"Insert Node Here", "Insert node", true}}) {
    SCOPED_TRACE(c.entry);
    AppStateRef app = test::viewState(driver);
    DocObjectPtr object = arcSquare(*app);
    const std::string before = test::projectText(*app);
    // (100, 40) lies on the straight side from (100, 0) to (100, 100), 40 units from the nearer
    // node, so the click picks the segment and not a node.
    const Vec2 at = worldToScreen2D(app->view.view2D, {100, 40});
    rightClick(driver, *app, at);
    EXPECT_EQ(app->pointer.menuVectorId, object->id);
    chooseEntry(driver, *app, c.entry);
    // Exactly one step is required, because the single undo below has to restore the whole project
    // text.
    ASSERT_EQ(app->doc->undoSteps.size(), 1u);
    EXPECT_EQ(undoLabel(*app->doc), c.label);
    ASSERT_FALSE(app->doc->objects.empty());
    EXPECT_EQ(app->doc->objects.front()->path.closed, c.closedAfter);
    undo(*app->doc);
    EXPECT_EQ(test::projectText(*app), before);
  }
}

// On a closed vector's edge the selection menu sets the start point there, in Node Edit.
TEST(ViewMenus, SetStartPointHereMovesTheStartToTheClick) {
  test::UiDriver& driver = test::UiDriver::get();
  AppStateRef app = test::viewState(driver);
  DocObjectPtr square = addPathObject(*app->doc, rectPath(100, 50, 100, 100), "square");
  const std::string before = test::projectText(*app);
  // World (100, 120) is on the square's left edge, away from its corners at y 50 and 150, so the
  // start has to move to a point that was no vertex before.
  rightClick(driver, *app, worldToScreen2D(app->view.view2D, {100, 120}));
  ASSERT_TRUE(square->selected);
  chooseEntry(driver, *app, "Set Start Point Here");
  EXPECT_EQ(app->view.drawTool, dtNodeEdit);
  EXPECT_EQ(undoLabel(*app->doc), "Set start point");
  const Vec2 start = square->path.verts.front().p;
  EXPECT_NEAR(start.x, 100, 1e-9);
  // The new start lies on the edge, so its x is exact, while its y follows the mouse and gets half
  // a unit of tolerance.
  EXPECT_NEAR(start.y, 120, 0.5);
  undo(*app->doc);
  EXPECT_EQ(test::projectText(*app), before);
}

TEST(ViewMenus, TheComponentMenuIsTitledWithItsNameAndOpensItsPages) {
  test::UiDriver& driver = test::UiDriver::get();
  driver.setUp(test::kViewWindowW, test::kViewWindowH, false);
  test::UndoFixtureIds ids;
  AppStateRef app = test::undoTableApp(ids);
  // This app comes from the undo fixture, so it has to be given the driver's context and renderer
  // before its frames can be run and inspected there.
  app->ui = driver.contextRef();
  app->renderer = app->ui->renderer;
  // The view is centred on world (30, 15) at 8 pixels per unit, so the click at (24, 13) lands 48
  // px left of the view's centre and 16 px below it.
  app->view.view2D = {{30, 15}, 8, test::kViewRect};
  Component& part = *findComponent(*app->relief, ids.part);
  part.name = "Knob";
  selectComponent(*app, ids.part, false);
  // On the part (world (24, 13)), with no vector selected: its menu opens.
  const Vec2 at = worldToScreen2D(app->view.view2D, {24, 13});
  rightClick(driver, *app, at);
  driver.ctx().collectLabels = true;
  test::runView(driver, *app, test::UiScript{}.next());
  EXPECT_TRUE(driver.ctx().labelTexts.count("Knob"));
  driver.ctx().collectLabels = false;
  chooseEntry(driver, *app, "Size...");
  EXPECT_EQ(app->dock.activeFeature, fkCompSize);
}

// The clip-art library sets the hook at start-up; the views only say which selection to export.
std::vector<std::int64_t>& clipartExports() {
  // The hook's lambda captures nothing, so the list is a static that both the hook and the test
  // can reach.
  static std::vector<std::int64_t> asked;
  return asked;
}

TEST(ViewMenus, ExportAsClipartHandsTheVectorSelectionToTheLibrary) {
  test::UiDriver& driver = test::UiDriver::get();
  AppStateRef app = test::viewState(driver);
  // The static list outlives a test run, so entries from an earlier run must go first.
  clipartExports().clear();
  setExportAsClipartHook([](AppState&, std::int64_t what) { clipartExports().push_back(what); });
  DocObjectPtr square = addPathObject(*app->doc, rectPath(100, 50, 100, 100), "square");
  rightClick(driver, *app, {270.5, 220});
  ASSERT_TRUE(square->selected);
  const std::string before = test::projectText(*app);
  chooseEntry(driver, *app, "Export as Clipart...");
  // The hook is global and is removed before the checks, so later tests do not call this one.
  setExportAsClipartHook(nullptr);
  // One element means that the hook ran exactly once for the click.
  EXPECT_EQ(clipartExports(), std::vector<std::int64_t>{1});
  EXPECT_EQ(test::projectText(*app), before);
}

TEST(ViewMenus, TheLeadMenuZeroesTheOverlapAndMovesTheLeadToTheStart) {
  test::UiDriver& driver = test::UiDriver::get();
  AppStateRef app = test::viewState(driver);
  app->toolpathForm.profile.lead.positions = {{}, {}};
  // The reference points into the vector, so positions must not be resized while lead is in use.
  LeadPosition& lead = app->toolpathForm.profile.lead.positions[1];
  lead.in = 0.25;
  lead.out = 0.4;
  // menuLead counts from 0 and the title from 1, so index 1 shows as "Lead 2". The menu is opened
  // directly, so the test has to set the index that the entries act on.
  app->pointer.menuLead = 1;
  openContextMenu(driver.ctx(), "lead2d", {300, 200});
  driver.ctx().collectLabels = true;
  test::runView(driver, *app, test::UiScript{}.next());
  EXPECT_TRUE(driver.ctx().labelTexts.count("Lead 2"));
  driver.ctx().collectLabels = false;
  chooseEntry(driver, *app, "Move to start point");
  EXPECT_DOUBLE_EQ(lead.in, 0);
  // Moving the lead keeps the distance between out and in: 0.4 - 0.25 = 0.15, with in now at 0.
  EXPECT_NEAR(lead.out, 0.15, 1e-12);
  // Out of range after the leads changed: nothing is shown.
  app->pointer.menuLead = 5;
  openContextMenu(driver.ctx(), "lead2d", {300, 200});
  test::runView(driver, *app, test::UiScript{}.next());
  EXPECT_FALSE(test::menuShows(driver.ctx(), "Zero overlap"));
}

// The 3D view's right click opens "view3d" with the camera entries; "Top" turns the camera.
TEST(ViewMenus, TheView3DMenuTurnsTheCamera) {
  test::View3DRig rig(test::cameraApp(400, 300));
  frameMaterial(*rig.app, rig.camera());
  const auto frames = [&](const test::UiScript& script) {
    // The rig's step comes first in each frame, as it handles the right click that opens the menu;
    // the menus are drawn after it.
    test::UiDriver::get().run(script, [&](UiContext& ui, int) {
      rig.step(ui);
      drawViewContextMenus(*rig.app);
    });
  };
  frames(test::UiScript{}.moveTo(150, 150).click(150, 150, 3).next(2));
  // ui is a reference to the driver's context, so the checks after the second run see that run's
  // state.
  const UiContext& ui = test::UiDriver::get().ctx();
  EXPECT_TRUE(test::menuShows(ui, "Isometric"));
  EXPECT_TRUE(test::menuShows(ui, "Material block"));
  EXPECT_FALSE(test::menuShows(ui, "Show Grid"));
  const Vec2 top = entry(ui, "Top");
  frames(test::UiScript{}.moveTo(top.x, top.y).next().click(top.x, top.y).next());
  // The top view stops 0.001 short of straight down, at about 1.5698 rad.
  EXPECT_NEAR(rig.camera().pitch, kPi / 2 - 0.001, 1e-12);
  // A popupId of 0 means that no popup is open: choosing the entry closed the menu.
  EXPECT_EQ(ui.popupId, 0u);
}

}  // namespace
}  // namespace torlen
