// The views' context menus and the guide-line dialog in scripted frames on Xvfb: right clicks,
// then clicks on entries by their labels.
#include "views/menus/menus.h"

#include <gtest/gtest.h>

#include "document/object_edit.h"
#include "document/undo.h"
#include "document/units.h"
#include "geometry/path/shapes.h"
#include "ui/widgets/windows.h"
#include "views/view2d/view2d_frames.h"

namespace torlen {
namespace {

// The centre of the open menu's entry of that label in the last frame.
Vec2 entry(const UiContext& ui, std::string_view label) {
  for (const auto& item : ui.menuItems)
    if (item.label == label) return {item.rect.x + item.rect.w / 2, item.rect.y + item.rect.h / 2};
  ADD_FAILURE() << "no entry " << label;
  return {-1, -1};
}

void chooseEntry(test::UiDriver& driver, AppState& app, std::string_view label) {
  const Vec2 at = entry(driver.ctx(), label);
  test::runView(driver, app, test::UiScript{}.moveTo(at.x, at.y).next().click(at.x, at.y).next());
}

void rightClick(test::UiDriver& driver, AppState& app, Vec2 at) {
  test::runView(driver, app, test::UiScript{}.click(at.x, at.y, 3).next(2));
}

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
  EXPECT_TRUE(test::menuShows(driver.ctx(), "Zoom Extents"));
  EXPECT_FALSE(test::menuShows(driver.ctx(), "Node Edit"));
  EXPECT_TRUE(app->pointer.menuPointSet);
  // On the square's left edge (world x 100): it is selected and its entries show.
  test::runView(driver, *app, test::UiScript{}.keyPress(keyEscape).next());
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
  app->doc->activeSheet = 2;
  rightClick(driver, *app, {450, 300});
  chooseEntry(driver, *app, "Next Sheet");
  EXPECT_EQ(app->doc->activeSheet, 0);
}

TEST(ViewMenus, TheRulerMenuAddsAndDeletesGuideLines) {
  test::UiDriver& driver = test::UiDriver::get();
  AppStateRef app = test::viewState(driver);
  rightClick(driver, *app, {300.5, 28});
  const double pos = app->pointer.rulerMenu.pos;
  chooseEntry(driver, *app, "Add vertical line at X " + formatLength(app->doc->job, pos, 3));
  EXPECT_EQ(app->doc->guides, (std::vector<Guide>{{true, pos}}));
  EXPECT_EQ(undoLabel(*app->doc), "Add guide line");
  // The left ruler next to the new line's marker offers to delete it.
  app->doc->guides.push_back({false, 100});
  rightClick(driver, *app, {28, 220.5});
  chooseEntry(driver, *app, "Delete 1 line");
  EXPECT_EQ(app->doc->guides, (std::vector<Guide>{{true, pos}}));
  EXPECT_EQ(undoLabel(*app->doc), "Delete guide line");
}

TEST(GuideLineDialog, StoresMillimetresAndRecordsOnlyRealChanges) {
  test::UiDriver& driver = test::UiDriver::get();
  AppStateRef app = test::viewState(driver);
  app->doc->job.units = unInches;
  const auto frames = [&](const test::UiScript& script) {
    return driver.run(script, [&](UiContext&, int) { drawGuideLineDialog(*app); });
  };
  // A new line: 1 typed in an inch job is 25.4 mm, and Create records its step.
  openGuideDialog(*app, -1, true, 0);
  frames(test::UiScript{}.next());
  const UiRect field = driver.ctx().fieldRects.at("X position");
  frames(test::UiScript{}
             .doubleClick(field.x + field.w / 2, field.y + field.h / 2)
             .next()
             .keyPress(keyA, keyModCtrl)
             .type("1")
             .keyPress(keyEnter)
             .next(2));
  EXPECT_DOUBLE_EQ(app->pointer.guideDialogPos, 25.4);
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
  openGuideDialog(*app, 0, false, 0);
  frames(test::UiScript{}.next());
  const Vec2 ok = labelled("OK");
  frames(test::UiScript{}.click(ok.x, ok.y).next());
  EXPECT_EQ(app->doc->undoSteps.size(), steps);
  EXPECT_FALSE(app->pointer.guideDialog->open);
  driver.ctx().collectLabels = false;
}

}  // namespace
}  // namespace torlen
