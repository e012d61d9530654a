// What the drawing tools and Node Edit show in the 2D view before anything is finished, probed
// in real frames on Xvfb: the shape being dragged, the Bezier path with its nodes and handles,
// the freehand stroke, and the picked node with its curve handles.
#include <gtest/gtest.h>

#include "document/object_edit.h"
#include "geometry/path/path_build.h"
#include "geometry/path/shapes.h"
#include "views/view2d/view2d_frames.h"

namespace torlen {
namespace {

UiRect around(Vec2 p, double r) { return {p.x - r, p.y - r, 2 * r, 2 * r}; }

TEST(View2DPreviews, TheShapeBeingDraggedShowsInTheAccentColour) {
  test::UiDriver& driver = test::UiDriver::get();
  AppStateRef app = test::viewState(driver);
  app->settings.snapGrid = false;
  app->view.drawTool = dtRectangle;
  const Color accent = driver.ctx().theme.accentColor;
  const View2D& view = app->view.view2D;
  const Vec2 a = worldToScreen2D(view, {100, 50});
  const test::UiPicture& pic = test::runView(driver, *app,
                                             test::UiScript{}
                                                 .press(a.x, a.y)
                                                 .next()
                                                 .moveTo(a.x + 30, a.y - 20)
                                                 .next()
                                                 .moveTo(a.x + 60, a.y - 40)
                                                 .next());
  // The top edge at y 90 and the right edge at x 160; nothing inside.
  EXPECT_GE(pic.count(accent, around(worldToScreen2D(view, {130, 90}), 3), 40), 3);
  EXPECT_GE(pic.count(accent, around(worldToScreen2D(view, {160, 70}), 3), 40), 3);
  EXPECT_EQ(pic.count(accent, around(worldToScreen2D(view, {130, 70}), 5), 40), 0);
  EXPECT_TRUE(app->doc->objects.empty());
  test::runView(driver, *app, test::UiScript{}.release(a.x + 60, a.y - 40).next());
  EXPECT_EQ(app->doc->objects.size(), 1u);
}

TEST(View2DPreviews, TheBezierPathShowsItsNodesAndALineToThePointer) {
  test::UiDriver& driver = test::UiDriver::get();
  AppStateRef app = test::viewState(driver);
  app->settings.snapGrid = false;
  app->view.drawTool = dtBezier;
  const Color accent = driver.ctx().theme.accentColor;
  const View2D& view = app->view.view2D;
  const Vec2 a = worldToScreen2D(view, {100, 50}), b = worldToScreen2D(view, {160, 50});
  const Vec2 pointer = worldToScreen2D(view, {160, 110});
  const test::UiPicture& pic = test::runView(driver, *app,
                                             test::UiScript{}
                                                 .click(a.x, a.y)
                                                 .next(2)
                                                 .wait(0.5)
                                                 .click(b.x, b.y)
                                                 .next(2)
                                                 .moveTo(pointer.x, pointer.y)
                                                 .next(2));
  ASSERT_EQ(app->drawTools.bezierPath.verts.size(), 2u);
  // The nodes are white squares; the path and the line on to the pointer are accent.
  EXPECT_TRUE(pic.near(a.x, a.y, rgba(1, 1, 1, 1), 8));
  EXPECT_TRUE(pic.near(b.x, b.y, rgba(1, 1, 1, 1), 8));
  EXPECT_GE(pic.count(accent, around(worldToScreen2D(view, {130, 50}), 3), 40), 3);
  EXPECT_GE(pic.count(accent, around(worldToScreen2D(view, {160, 80}), 3), 40), 3);
  EXPECT_TRUE(app->doc->objects.empty());
}

TEST(View2DPreviews, TheFreehandStrokeShowsItsFittedPath) {
  test::UiDriver& driver = test::UiDriver::get();
  AppStateRef app = test::viewState(driver);
  app->settings.snapGrid = false;
  app->view.drawTool = dtFreehand;
  const Color accent = driver.ctx().theme.accentColor;
  const View2D& view = app->view.view2D;
  const Vec2 a = worldToScreen2D(view, {60, 60});
  test::UiScript script;
  script.press(a.x, a.y).next();
  for (int i = 1; i <= 12; ++i) script.moveTo(a.x + 10 * i, a.y).next();
  const test::UiPicture& pic = test::runView(driver, *app, script);
  EXPECT_GE(pic.count(accent, around(worldToScreen2D(view, {120, 60}), 3), 40), 3);
  EXPECT_TRUE(app->doc->objects.empty());
}

TEST(View2DPreviews, NodeEditShowsThePickedNodeAndTheCurveHandles) {
  test::UiDriver& driver = test::UiDriver::get();
  AppStateRef app = test::viewState(driver);
  Path path = newPath(false);
  addVertex(path, {60, 60});
  bezierTo(path, {80, 120}, {140, 120}, {160, 60});
  lineTo(path, {220, 60});
  DocObjectPtr object = addPathObject(*app->doc, path, "curve");
  object->selected = true;
  app->view.drawTool = dtNodeEdit;
  app->interactiveTools.nodeEdit = {object->id, 2, {}};
  app->settings.nodeHints = false;  // the hint panel would cover the last node
  const Color accent = driver.ctx().theme.accentColor;
  const View2D& view = app->view.view2D;
  const test::UiPicture& pic = test::runView(driver, *app, test::UiScript{}.moveTo(5, 5).next());
  // The picked last node is filled with the accent, the first white.
  const Vec2 picked = worldToScreen2D(view, {220, 60}), first = worldToScreen2D(view, {60, 60});
  EXPECT_TRUE(pic.near(picked.x, picked.y, accent, 8));
  EXPECT_FALSE(pic.near(first.x, first.y, accent, 8));
  // Both control points of the curve get an accent disc.
  for (const Vec2 c : {Vec2{80, 120}, Vec2{140, 120}}) {
    const Vec2 s = worldToScreen2D(view, c);
    EXPECT_TRUE(pic.near(s.x, s.y, accent, 8)) << c.x;
  }
}

}  // namespace
}  // namespace torlen
