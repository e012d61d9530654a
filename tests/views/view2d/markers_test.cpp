// The hit tests and the marker pointer modes on a state with a plain UI context, and the
// constraint guide and fade markers drawn in real frames with Mesa's software OpenGL on Xvfb,
// their pixels probed.
#include "views/view2d/markers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "commands/command_fixtures.h"
#include "commands/components/components.h"
#include "commands/tools/markers/markers.h"
#include "document/document.h"
#include "document/object_edit.h"
#include "document/undo.h"
#include "state/app_state.h"
#include "support/ui_driver.h"
#include "ui/render/primitives.h"
#include "views/view2d/view2d.h"
#include "views/view2d/view2d_frames.h"

namespace torlen {
namespace {

TEST(HandleHitTests, ToleranceGrowsOutsideTheBoxAndWithTouchAndScale) {
  struct ToleranceCase {
    double scale;
    bool touch, inBox;
    double reach;  // the farthest distance that still picks the handle
  };
  const ToleranceCase cases[] = {
      {1, false, true, 9},  {1, false, false, 22}, {1, true, true, 10}, {1, true, false, 22},
      {2, false, true, 18}, {2, false, false, 44}, {2, true, true, 20}, {2, true, false, 44},
  };
  const Rect box{0, 0, 10, 10};
  for (const ToleranceCase& c : cases) {
    UiContext ui;
    ui.scale = c.scale;
    ui.touch = c.touch;
    const Vec2 world = c.inBox ? Vec2{5, 5} : Vec2{50, 50};
    for (const auto& [distance, hit] :
         {std::pair{c.reach - 0.01, true}, std::pair{c.reach + 0.01, false}}) {
      const HandlePoint points[] = {{{100 + distance, 100}, 3}};
      EXPECT_EQ(pickHandlePoint(ui, {100, 100}, points, box, world), hit ? 3 : -1)
          << "scale " << c.scale << " touch " << c.touch << " in box " << c.inBox << " at "
          << distance;
    }
  }
  // Equally near: the later point of the list wins; a nearer one wins wherever it stands.
  UiContext ui;
  const HandlePoint tie[] = {{{105, 100}, 2}, {{95, 100}, 9}, {{100, 105}, 4}};
  EXPECT_EQ(pickHandlePoint(ui, {100, 100}, tie, Rect{}, {50, 50}), 4);
  const HandlePoint nearer[] = {{{101, 100}, 0}, {{105, 100}, 11}};
  EXPECT_EQ(pickHandlePoint(ui, {100, 100}, nearer, Rect{}, {50, 50}), 0);
}

// A state with a document and a plain UI context, the view at 2 px/mm about the origin.
AppStateRef markerState() {
  AppStateRef app = newAppState(nullptr);
  app->doc = newDocument();
  app->ui = std::make_shared<UiContext>();
  app->view.view2D = View2D{{0, 0}, 2, UiRect{0, 0, 400, 300}};
  return app;
}

TEST(MarkerModes, TabEditingOwnsThePointerEverywhereAndAPressOffEveryVectorPans) {
  AppStateRef app = markerState();
  EXPECT_FALSE(pointerOnHandleOrMarker(*app, {200, 150}));
  app->command.editingTabs = true;
  for (const FeatureKey form : {fkProfile, fkLaserCut}) {
    app->dock.activeFeature = form;
    for (const Vec2 p : {Vec2{0, 0}, Vec2{200, 150}, Vec2{399, 299}})
      EXPECT_TRUE(pointerOnHandleOrMarker(*app, p)) << form;
  }
  app->dock.activeFeature = fkPocket;
  EXPECT_FALSE(pointerOnHandleOrMarker(*app, {200, 150}));

  app->dock.activeFeature = fkProfile;
  app->ui->mouse = {120, 80};
  app->ui->buttonsPressed[1] = true;
  app->ui->buttonsHeld[1] = true;
  EXPECT_TRUE(tabMarkerInput(*app, false));
  EXPECT_EQ(drag2D(*app), dsPan);
  EXPECT_EQ(app->pointer.dragPressPoint, (Vec2{120, 80}));
  EXPECT_TRUE(app->doc->undoSteps.empty());
  EXPECT_EQ(app->markerDrags.hoverTab, -1);
}

// A press that only picks a model tab records nothing; the slide records "Move tab" once, at
// its first change past 2 px.
TEST(MarkerModes, AModelTabSlideRecordsItsUndoStepAtItsFirstChange) {
  AppStateRef app = markerState();
  app->dock.activeFeature = fkModelTabs;
  beginDrag2D(*app, dsMoveTab);
  app->pointer.undoPending = true;
  app->pointer.dragPressPoint = {100, 100};
  app->markerDrags.slidingTab = 0;
  app->ui->buttonsHeld[1] = true;
  for (const double x : {100.0, 101.0, 102.0}) {
    app->ui->mouse = {x, 100};
    continueMarkerDrag(*app);
  }
  EXPECT_TRUE(app->doc->undoSteps.empty());
  for (const double x : {102.5, 110.0, 130.0}) {
    app->ui->mouse = {x, 100};
    continueMarkerDrag(*app);
  }
  ASSERT_EQ(app->doc->undoSteps.size(), 1u);
  EXPECT_EQ(undoLabel(*app->doc), "Move tab");
  EXPECT_EQ(drag2D(*app), dsMoveTab);
  app->ui->buttonsHeld[1] = false;
  continueMarkerDrag(*app);
  EXPECT_EQ(drag2D(*app), dsNone);
  EXPECT_EQ(app->markerDrags.slidingTab, -1);
  EXPECT_EQ(app->doc->undoSteps.size(), 1u);
}

// The guide's line along the move at alpha 0.95, the other three at 0.3; a hovered fade end
// gets its 10 px ring.
TEST(MarkerDrawing, TheConstraintGuideAndAHoveredFadeEnd) {
  test::UiDriver& driver = test::UiDriver::get();
  driver.setUp(400, 300);
  AppStateRef app = newAppState(nullptr);
  app->doc = newDocument();
  app->ui = driver.contextRef();
  app->renderer = driver.ctx().renderer;
  // The origin on a pixel centre: (200.5, 150.5) on the screen.
  app->view.view2D = View2D{{0, 0}, 1, UiRect{0, 0, 400, 300}};
  app->constraintGuide = ConstraintGuide{true, {0.5, -0.5}, 0, std::numbers::pi};  // along x
  const auto draw = [&](const std::function<void(Renderer2D&)>& f) -> const test::UiPicture& {
    return driver.run(test::UiScript{}, [&](UiContext& ui, int) {
      fillRect(*ui.renderer, UiRect{0, 0, 400, 300}, whiteColor);
      f(*ui.renderer);
    });
  };
  const test::UiPicture& guide = draw([&](Renderer2D& r) { drawConstraintGuide(*app, r); });
  // Dashes start 1.5 x (w + h) = 1050 px before the origin, 6 on and 4 off: 2.5 px into a dash.
  const auto opacity = [](const test::Rgba& p) { return (255.0 - p.g) / (255.0 - 45.0); };
  const double along = opacity(guide.at(153, 150.5)), across = opacity(guide.at(200.5, 98));
  EXPECT_GT(along, 0.8) << test::describe(guide.at(153, 150.5));
  EXPECT_NEAR(across / along, 0.3 / 0.95, 0.05)
      << test::describe(guide.at(153, 150.5)) << " " << test::describe(guide.at(200.5, 98));

  app->dock.activeFeature = fkTiltFade;
  app->fadeLine = FadeDirectionLine{true, {-100, 0}, {100.5, -0.5}};
  const Vec2 end{300.5, 150.5};
  const auto fadeFrame = [&](bool hover) -> test::Rgba {
    ViewMapping m = newViewMapping(projectView2D(app->view.view2D), 1);
    m.pointerWorld = app->fadeLine.end;
    m.pointerInView = true;
    return draw([&](Renderer2D& r) { drawFadeTiltMarkers(*app, r, m, hover); })
        .at(end.x + 10, end.y + 0.5);
  };
  const test::Rgba hot = fadeFrame(true), cold = fadeFrame(false);
  EXPECT_GT(hot.r, 200) << test::describe(hot);
  EXPECT_LT(hot.g, 150) << test::describe(hot);
  EXPECT_GT(cold.g, 200) << test::describe(cold);
}

// Scripted frames through the real 2D view, 1 px per mm: world (x, y) is pixel (170 + x,
// 320 - y). The Profile form edits the markers of a selected square from (50, 50) to
// (150, 150), anticlockwise: 400 mm round.
struct SquareView {
  test::UiDriver& driver = test::UiDriver::get();
  AppStateRef app = test::viewState(driver);
  DocObjectPtr square;
  SquareView() {
    square = addPathObject(
        *app->doc, test::commandPolygon({{50, 50}, {150, 50}, {150, 150}, {50, 150}}), "Square");
    square->selected = true;
    app->dock.activeFeature = fkProfile;
  }
  static Vec2 pixel(Vec2 world) { return {170 + world.x, 320 - world.y}; }
};

TEST(MarkerFrames, APressBesideAVectorAddsATabAndTheDragSlidesIt) {
  SquareView v;
  AppState& app = *v.app;
  app.command.editingTabs = true;
  const Vec2 press = SquareView::pixel({100, 151}), to = SquareView::pixel({49, 100});
  test::runView(v.driver, app,
                test::UiScript{}
                    .press(press.x, press.y)
                    .next()
                    .moveTo(to.x, to.y)
                    .next(2)
                    .release(to.x, to.y)
                    .next());
  const std::vector<TabPosition>& tabs = app.toolpathForm.profile.tabs.positions;
  ASSERT_EQ(tabs.size(), 1u);
  EXPECT_TRUE(app.toolpathForm.profile.tabs.manual);
  EXPECT_NEAR(tabs[0].t, 0.875, 0.01);
  EXPECT_EQ(drag2D(app), dsNone);
  EXPECT_EQ(app.markerDrags.hoverTab, -1);
  // A right click on the marker deletes it; one beside every vector pans and opens no menu.
  const Vec2 marker = SquareView::pixel({50, 100}), empty = SquareView::pixel({100, 100});
  test::runView(v.driver, app,
                test::UiScript{}
                    .press(empty.x, empty.y, 3)
                    .next()
                    .release(empty.x, empty.y, 3)
                    .next()
                    .press(marker.x, marker.y, 3)
                    .next()
                    .release(marker.x, marker.y, 3)
                    .next());
  EXPECT_TRUE(tabs.empty());
  EXPECT_FALSE(test::menuShows(v.driver.ctx(), "Zoom Extents"));
  EXPECT_TRUE(v.square->selected);
}

TEST(MarkerFrames, InWinsOverOutAndCarriesItRound) {
  SquareView v;
  AppState& app = *v.app;
  app.command.editingLeads = true;
  ProfileParams& profile = app.toolpathForm.profile;
  profile.side = csOnLine;
  profile.lead.kind = lkStraight;
  profile.lead.length = 0;  // both markers on the cut's start
  profile.lead.positions = {{v.square->id, 0.125, 0.125}};
  const Vec2 press = SquareView::pixel({100, 50}), to = SquareView::pixel({151, 100});
  test::runView(v.driver, app,
                test::UiScript{}
                    .press(press.x, press.y)
                    .next()
                    .moveTo(to.x, to.y)
                    .next(2)
                    .release(to.x, to.y)
                    .next());
  ASSERT_EQ(profile.lead.positions.size(), 1u);
  EXPECT_NEAR(profile.lead.positions[0].in, 0.375, 1e-9);
  EXPECT_NEAR(profile.lead.positions[0].out, 0.375, 1e-9);
  EXPECT_EQ(app.markerDrags.hoverLead, -1);
  EXPECT_EQ(drag2D(app), dsNone);
}

TEST(MarkerFrames, AModelTabIsAddedWithItsPartNumberAndARightClickDeletesIt) {
  test::UiDriver& driver = test::UiDriver::get();
  AppStateRef ref = test::viewState(driver);
  AppState& app = *ref;
  syncRelief(app);
  const ComponentRef leaf = test::commandLeaf(*app.relief, 10, 10, 20, 20, 2);
  app.componentSelection.ids = {leaf->id};
  app.dock.activeFeature = fkModelTabs;
  const Rect box = componentRect(app, *leaf);
  const Vec2 beside = SquareView::pixel({box.maxX + 4, (box.minY + box.maxY) / 2});
  test::runView(
      driver, app,
      test::UiScript{}.press(beside.x, beside.y).next().release(beside.x, beside.y).next());
  ASSERT_EQ(app.doc->modelTabs.size(), 1u);
  EXPECT_EQ(app.doc->modelTabs[0].part, 1);
  EXPECT_EQ(leaf->part, 1);
  EXPECT_EQ(app.componentSelection.selectedModelTab, 0);
  EXPECT_EQ(undoLabel(*app.doc), "Add tab");
  EXPECT_EQ(app.doc->undoSteps.size(), 1u);
  // Undo keeps the part numbers used up, so none is given twice; a part that has its number
  // gets the project back byte for byte.
  undo(*app.doc);
  EXPECT_TRUE(app.doc->modelTabs.empty());
  EXPECT_EQ(app.doc->nextPart, 2);
  const std::string before = test::projectText(app);
  test::runView(
      driver, app,
      test::UiScript{}.press(beside.x, beside.y).next().release(beside.x, beside.y).next());
  ASSERT_EQ(app.doc->modelTabs.size(), 1u);
  EXPECT_EQ(app.doc->nextPart, 2);
  const Vec2 tab = SquareView::pixel({app.doc->modelTabs[0].x, app.doc->modelTabs[0].y});
  test::runView(driver, app,
                test::UiScript{}.press(tab.x, tab.y, 3).next().release(tab.x, tab.y, 3).next(2));
  EXPECT_TRUE(app.doc->modelTabs.empty());
  EXPECT_EQ(app.componentSelection.selectedModelTab, -1);
  EXPECT_EQ(undoLabel(*app.doc), "Delete tab");
  EXPECT_FALSE(test::menuShows(driver.ctx(), "Zoom Extents"));
  undo(*app.doc);
  EXPECT_EQ(app.doc->modelTabs.size(), 1u);
  undo(*app.doc);
  EXPECT_EQ(test::projectText(app), before);
}

// Probe pixels of real frames: a selected model tab's outline and handle squares, the lead-in's
// start marker, and the Align page's dashed green outline of the material.
TEST(MarkerFrames, TabOutlinesLeadMarkersAndTheReferenceOutlineShow) {
  SquareView v;
  AppState& app = *v.app;
  ModelTab tab;
  tab.x = 200;
  tab.y = 100;
  tab.dx = 1;
  tab.width = 20;
  tab.length = 40;
  app.doc->modelTabs = {tab};
  app.componentSelection.selectedModelTab = 0;
  app.dock.activeFeature = fkModelTabs;
  const test::UiPicture& tabs = test::runView(v.driver, app, test::UiScript{}.next(2));
  const test::Rgba inside = tabs.at(170 + 220, 320 - 104);
  EXPECT_GT(inside.r, 200) << test::describe(inside);
  EXPECT_LT(inside.b, 150) << test::describe(inside);
  const test::Rgba handle = tabs.at(170 + 240, 320 - 100);  // the ahead edge's middle handle
  EXPECT_GT(handle.b, 230) << test::describe(handle);
  const test::Rgba beyond = tabs.at(170 + 255, 320 - 104);
  EXPECT_GT(beyond.b, 200) << test::describe(beyond);

  app.dock.activeFeature = fkProfile;
  app.command.editingLeads = true;
  ProfileParams& profile = app.toolpathForm.profile;
  profile.side = csOnLine;
  profile.lead.kind = lkArc;
  profile.lead.length = 20;
  profile.lead.positions = {{v.square->id, 0.125, 0.375}};
  const LeadPreview preview = leadPreview(app, profile.lead.positions[0]);
  ASSERT_TRUE(preview.ok);
  const Vec2 start = SquareView::pixel(preview.leadInStart);
  const test::UiPicture& leads = test::runView(v.driver, app, test::UiScript{}.next(2));
  const test::Rgba in = leads.at(start.x, start.y);
  EXPECT_GT(in.g, in.r + 40) << test::describe(in);
  EXPECT_EQ(preview.leadIn.back(), (Vec2{100, 50}));

  app.command.editingLeads = false;
  app.dock.activeFeature = fkAlign;
  app.transform.alignTo = 0;
  const test::UiPicture& align = test::runView(v.driver, app, test::UiScript{}.next(2));
  int green = 0;
  for (int x = 180; x < 260; ++x) {
    const test::Rgba p = align.at(x + 0.5, 120.5);
    if (p.g > p.r + 60 && p.g > p.b + 40) ++green;
  }
  EXPECT_GT(green, 20);
}

}  // namespace
}  // namespace torlen
