// The 2D view's pointer and keyboard input in scripted frames on Xvfb. Oracle for box
// selection: shapely's intersects (crossing) and within (window) over the same world shapes.
#include "views/view2d/input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>

#include "commands/tools/pick/pick.h"
#include "document/object_edit.h"
#include "document/object_query.h"
#include "document/undo.h"
#include "geometry/path/shapes.h"
#include "support/test_support.h"
#include "views/view2d/view2d_frames.h"

namespace torlen {
namespace {

std::string runShapely(const std::string& text) {
  test::TempDir dir;
  std::ofstream script(dir / "boxes.py");
  script << text;
  script.close();
  return test::runOrFail(std::string(test::kSystemPython) + " " +
                         test::shellQuote((dir / "boxes.py").string()));
}

TEST(View2DInput, TheWheelZoomsAboutThePointerWithinItsLimits) {
  test::UiDriver& driver = test::UiDriver::get();
  AppStateRef app = test::viewState(driver);
  const Vec2 pointer{233, 157};
  const Vec2 under = screenToWorld2D(app->view.view2D, pointer);
  test::runView(driver, *app, test::UiScript{}.wheelAt(pointer.x, pointer.y, 1).next());
  EXPECT_NEAR(app->view.view2D.zoom, 1.15, 1e-12);
  const Vec2 after = screenToWorld2D(app->view.view2D, pointer);
  EXPECT_NEAR(after.x, under.x, 1e-9);
  EXPECT_NEAR(after.y, under.y, 1e-9);
  // 60 steps in from 2, and 60 out from 1, clamp at 5000 and at 0.01 px per mm.
  struct ClampCase {
    double from, notches, limit;
  };
  for (const ClampCase& c : {ClampCase{2, 1, 5000}, ClampCase{1, -1, 0.01}}) {
    app->view.view2D.zoom = c.from;
    test::UiScript script;
    for (int i = 0; i < 60; ++i) script.wheelAt(pointer.x, pointer.y, c.notches).next();
    test::runView(driver, *app, script);
    EXPECT_DOUBLE_EQ(app->view.view2D.zoom, c.limit);
  }
}

TEST(View2DInput, ARightDragPansAndOnlyAShortRightClickOpensTheMenu) {
  test::UiDriver& driver = test::UiDriver::get();
  AppStateRef app = test::viewState(driver);
  app->view.view2D.zoom = 2;
  test::runView(driver, *app,
                test::UiScript{}
                    .press(300, 200, 3)
                    .next()
                    .moveTo(340, 170)
                    .next()
                    .release(340, 170, 3)
                    .next(2));
  EXPECT_DOUBLE_EQ(app->view.view2D.center.x, 149.5 - 40 / 2.0);
  EXPECT_DOUBLE_EQ(app->view.view2D.center.y, 100.5 - 30 / 2.0);
  EXPECT_FALSE(test::menuShows(driver.ctx(), "Zoom Extents"));

  struct ClickCase {
    double dx;
    bool opens;
  };
  for (const ClickCase& c : {ClickCase{0, true}, ClickCase{2.9, true}, ClickCase{3, false}}) {
    SCOPED_TRACE(c.dx);
    AppStateRef fresh = test::viewState(driver);
    test::runView(driver, *fresh,
                  test::UiScript{}.press(300, 200, 3).next().release(300 + c.dx, 200, 3).next(2));
    EXPECT_EQ(test::menuShows(driver.ctx(), "Zoom Extents"), c.opens);
    EXPECT_EQ(fresh->pointer.menuPointSet, c.opens);
  }
}

TEST(View2DInput, SpaceOrThePanToolTurnALeftDragIntoAPan) {
  test::UiDriver& driver = test::UiDriver::get();
  for (DrawTool tool : {dtSelect, dtNodeEdit, dtRectangle, dtText, dtPan}) {
    SCOPED_TRACE(static_cast<int>(tool));
    AppStateRef app = test::viewState(driver);
    addPathObject(*app->doc, rectPath(100, 50, 100, 100), "square");
    app->view.drawTool = tool;
    test::UiScript script;
    if (tool != dtPan) script.add(test::key(ieKeyDown, keySpace));
    // The press lands on the square's left edge: a pan all the same.
    script.next().press(270, 220).next().moveTo(290, 230).next().release(290, 230).next();
    test::runView(driver, *app, script);
    EXPECT_DOUBLE_EQ(app->view.view2D.center.x, 149.5 - 20);
    EXPECT_DOUBLE_EQ(app->view.view2D.center.y, 100.5 + 10);
    EXPECT_FALSE(app->doc->objects.front()->selected);
  }
}

// A move records its one "Move" step only past 2 px, and its undo gives back the same project.
TEST(View2DInput, AMoveRecordsOneStepPastTwoPixelsAndUndoesExactly) {
  test::UiDriver& driver = test::UiDriver::get();
  struct MoveCase {
    double dx;
    std::size_t steps;
  };
  for (const MoveCase& c : {MoveCase{2, 0}, MoveCase{3, 1}, MoveCase{40, 1}}) {
    SCOPED_TRACE(c.dx);
    AppStateRef app = test::viewState(driver);
    DocObjectPtr square = addPathObject(*app->doc, rectPath(100, 50, 100, 100), "square");
    square->selected = true;
    const std::string before = test::projectText(*app);
    // The left edge, world x 100, is screen x 270.5; screen y 195 is world y 75, half-way
    // between the corner's and the edge's handles.
    test::runView(driver, *app,
                  test::UiScript{}
                      .press(270.5, 195)
                      .next()
                      .moveTo(270.5 + c.dx, 195)
                      .next()
                      .release(270.5 + c.dx, 195)
                      .next());
    ASSERT_EQ(app->doc->undoSteps.size(), c.steps);
    if (c.steps == 0) {
      EXPECT_EQ(test::projectText(*app), before);
      continue;
    }
    EXPECT_EQ(undoLabel(*app->doc), "Move");
    EXPECT_NEAR(objectBounds(*app->doc->objects.front()).minX, 100 + c.dx, 1e-9);
    undo(*app->doc);
    EXPECT_EQ(test::projectText(*app), before);
  }
}

// A scale-handle drag calls its edit, which records the drag's step, only once the pointer has
// left the press point, by as little as a pixel: a click on a handle records nothing.
TEST(View2DInput, AHandleDragEditsOnlyOnceThePointerMoved) {
  test::UiDriver& driver = test::UiDriver::get();
  AppStateRef app = test::viewState(driver);
  addPathObject(*app->doc, rectPath(100, 50, 100, 100), "square")->selected = true;
  const auto pressOnHandle = [&](UiContext& ui, int frame) {
    if (frame == 1) {
      beginDrag2D(*app, dsScaleVectors);
      app->pointer.undoPending = true;
      app->pointer.dragPressPoint = ui.mouse;
      app->pointer.dragLastPoint = ui.mouse;
      app->pointer.pickedHandle = 7;
    }
    drawView2D(*app);
  };
  driver.run(test::UiScript{}.press(470.5, 170.5).next().next(), pressOnHandle);
  EXPECT_EQ(drag2D(*app), dsScaleVectors);
  EXPECT_TRUE(app->pointer.undoPending);
  driver.run(test::UiScript{}.moveTo(471.5, 170.5).next(),
             [&](UiContext&, int) { drawView2D(*app); });
  EXPECT_FALSE(app->pointer.undoPending);
  EXPECT_EQ(driver.ctx().cursor, curSizeNWSE);
  driver.run(test::UiScript{}.release(471.5, 170.5).next(),
             [&](UiContext&, int) { drawView2D(*app); });
  EXPECT_EQ(drag2D(*app), dsNone);
}

TEST(View2DInput, ArrowKeysNudgeByOneByATenthWithCtrlAndByTheGridWithShift) {
  test::UiDriver& driver = test::UiDriver::get();
  struct NudgeCase {
    KeyCode key;
    std::uint8_t mods;
    Vec2 move;
  };
  const NudgeCase cases[] = {
      {keyRight, 0, {1, 0}}, {keyLeft, 0, {-1, 0}},         {keyUp, 0, {0, 1}},
      {keyDown, 0, {0, -1}}, {keyUp, keyModCtrl, {0, 0.1}}, {keyLeft, keyModShift, {-7.5, 0}}};
  for (const NudgeCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.key));
    AppStateRef app = test::viewState(driver);
    app->settings.gridSpacing = 7.5;
    DocObjectPtr square = addPathObject(*app->doc, rectPath(100, 50, 10, 10), "square");
    square->selected = true;
    test::runView(driver, *app,
                  test::UiScript{}.moveTo(300, 200).next().keyPress(c.key, c.mods).next());
    const Rect box = objectBounds(*app->doc->objects.front());
    EXPECT_NEAR(box.minX, 100 + c.move.x, 1e-9);
    EXPECT_NEAR(box.minY, 50 + c.move.y, 1e-9);
    ASSERT_EQ(app->doc->undoSteps.size(), 1u);
    EXPECT_EQ(undoLabel(*app->doc), "Nudge");
  }
}

// 40 seeded closed and open paths; a box dragged right to left selects what shapely finds
// intersecting its world rectangle, left to right what it finds within it.
TEST(View2DInput, BoxSelectionMatchesShapely) {
  test::UiDriver& driver = test::UiDriver::get();
  std::mt19937 random(128);
  std::uniform_real_distribution<double> at(10, 290), size(4, 40);
  std::vector<std::vector<Vec2>> shapes;
  std::vector<bool> closed;
  for (int i = 0; i < 40; ++i) {
    const Vec2 o{at(random), at(random) * 2 / 3};
    const double w = size(random), h = size(random);
    if (i % 2 == 0)
      shapes.push_back({o, {o.x + w, o.y}, {o.x + w, o.y + h}, {o.x, o.y + h}});
    else
      shapes.push_back({o, {o.x + w, o.y + h / 2}, {o.x + w / 3, o.y + h}});
    closed.push_back(i % 2 == 0);
  }
  struct BoxCase {
    Vec2 from, to;  // screen
  };
  // Presses on empty canvas beside the shapes.
  const BoxCase boxes[] = {{{560, 150}, {300, 280}},
                           {{100, 100}, {420, 330}},
                           {{560, 330}, {250, 60}},
                           {{100, 300}, {350, 170}}};
  std::ostringstream script;
  script.precision(17);
  script << "import json\nfrom shapely.geometry import Polygon, LineString, box\nshapes = [";
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    script << (closed[i] ? "Polygon([" : "LineString([");
    for (Vec2 p : shapes[i]) script << "(" << p.x << "," << p.y << "),";
    script << "]),";
  }
  script << "]\nout = []\n";
  for (const BoxCase& b : boxes) {
    // Screen (sx, sy) is world (sx - 170.5, 320.5 - sy).
    const double x0 = std::min(b.from.x, b.to.x) - 170.5;
    const double x1 = std::max(b.from.x, b.to.x) - 170.5;
    const double y0 = 320.5 - std::max(b.from.y, b.to.y);
    const double y1 = 320.5 - std::min(b.from.y, b.to.y);
    script << "r = box(" << x0 << "," << y0 << "," << x1 << "," << y1 << ")\n"
           << "out.append([i for i, s in enumerate(shapes) if "
           << (b.to.x < b.from.x ? "s.intersects(r)" : "s.within(r)") << "])\n";
  }
  script << "print(json.dumps(out))\n";
  const nlohmann::json want = nlohmann::json::parse(runShapely(script.str()));
  ASSERT_EQ(want.size(), std::size(boxes));
  for (std::size_t n = 0; n < std::size(boxes); ++n) {
    SCOPED_TRACE(n);
    AppStateRef app = test::viewState(driver);
    std::vector<DocObjectPtr> objects;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
      Path path;
      for (Vec2 p : shapes[i]) {
        Vertex v;
        v.p = p;
        path.verts.push_back(v);
      }
      path.closed = closed[i];
      objects.push_back(addPathObject(*app->doc, path, "shape"));
    }
    const BoxCase& b = boxes[n];
    ASSERT_FALSE(pickObjectAt(*app, screenToWorld2D(app->view.view2D, b.from), 14));
    test::runView(driver, *app,
                  test::UiScript{}
                      .press(b.from.x, b.from.y)
                      .next()
                      .moveTo(b.to.x, b.to.y)
                      .next()
                      .release(b.to.x, b.to.y)
                      .next());
    std::vector<int> got;
    for (std::size_t i = 0; i < objects.size(); ++i)
      if (objects[i]->selected) got.push_back(static_cast<int>(i));
    EXPECT_EQ(got, want[n].get<std::vector<int>>());
  }
}

}  // namespace
}  // namespace torlen

namespace torlen {
namespace {

// Node Edit through the view: a press on a node of the selected path picks it and records
// nothing; a drag moves that node alone, one "Move node" step; a rectangle drawn by a drag is
// one "Create" step with the dragged corners.
TEST(View2DTools, NodeDragsAndShapeDragsReachTheirTools) {
  test::UiDriver& driver = test::UiDriver::get();
  {
    AppStateRef app = test::viewState(driver);
    DocObjectPtr square = addPathObject(*app->doc, rectPath(100, 50, 100, 100), "square");
    square->selected = true;
    app->view.drawTool = dtNodeEdit;
    const Vec2 c = worldToScreen2D(app->view.view2D, {100, 50});
    test::runView(driver, *app, test::UiScript{}.press(c.x, c.y).next().release(c.x, c.y).next());
    EXPECT_TRUE(app->doc->undoSteps.empty());
    EXPECT_EQ(app->interactiveTools.nodeEdit.nodeEditObjectId, square->id);
    test::runView(driver, *app,
                  test::UiScript{}
                      .wait(1)
                      .press(c.x, c.y)
                      .next()
                      .moveTo(c.x - 10, c.y + 10)
                      .next()
                      .release(c.x - 10, c.y + 10)
                      .next());
    ASSERT_EQ(app->doc->undoSteps.size(), 1u);
    EXPECT_EQ(undoLabel(*app->doc), "Move node");
    const Rect box = objectBounds(*app->doc->objects.front());
    EXPECT_NEAR(box.minX, 90, 1e-9);
    EXPECT_NEAR(box.minY, 40, 1e-9);
    EXPECT_NEAR(box.maxX, 200, 1e-9);
    EXPECT_NEAR(box.maxY, 150, 1e-9);
  }
  {
    AppStateRef app = test::viewState(driver);
    app->settings.snapGrid = false;
    app->view.drawTool = dtRectangle;
    const Vec2 a = worldToScreen2D(app->view.view2D, {100, 50});
    test::runView(driver, *app,
                  test::UiScript{}
                      .press(a.x, a.y)
                      .next()
                      .moveTo(a.x + 30, a.y - 20)
                      .next()
                      .moveTo(a.x + 50, a.y - 40)
                      .next()
                      .release(a.x + 50, a.y - 40)
                      .next());
    ASSERT_EQ(app->doc->objects.size(), 1u);
    EXPECT_EQ(app->doc->undoSteps.size(), 1u);
    const Rect box = objectBounds(*app->doc->objects.front());
    EXPECT_NEAR(box.minX, 100, 1e-6);
    EXPECT_NEAR(box.minY, 50, 1e-6);
    EXPECT_NEAR(box.maxX, 150, 1e-6);
    EXPECT_NEAR(box.maxY, 90, 1e-6);
  }
}

}  // namespace
}  // namespace torlen

namespace torlen {
namespace {

// The Fillet tool shows the rounded corner under a still pointer in red before any click, and
// Smart Cut the section it would take out; neither changes the document.
TEST(View2DTools, FilletAndSmartCutPreviewUnderTheStillPointer) {
  test::UiDriver& driver = test::UiDriver::get();
  const Color red = hexColor(0xE53935, 1);
  for (const DrawTool tool : {dtFillet, dtSmartCut}) {
    SCOPED_TRACE(static_cast<int>(tool));
    AppStateRef app = test::viewState(driver);
    addPathObject(*app->doc, rectPath(100, 50, 100, 100), "square");
    addPathObject(*app->doc, rectPath(140, 20, 20, 160), "bar");
    app->view.drawTool = tool;
    // The corner (100, 50) for the fillet; the square's bottom edge between the bar's sides for
    // Smart Cut.
    const Vec2 at =
        worldToScreen2D(app->view.view2D, tool == dtFillet ? Vec2{101, 51} : Vec2{150, 50});
    const test::UiPicture& pic =
        test::runView(driver, *app, test::UiScript{}.moveTo(at.x, at.y).next().next());
    EXPECT_GE(pic.count(red, UiRect{at.x - 12, at.y - 12, 24, 24}, 40), 3);
    EXPECT_TRUE(app->doc->undoSteps.empty());
  }
}

}  // namespace
}  // namespace torlen
