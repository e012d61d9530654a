// The 2D view's rotate and component handle drags and its keys (Escape, Delete, the node keys)
// in scripted frames on Xvfb, checked against the project file before and after.
#include <gtest/gtest.h>

#include <cmath>

#include "commands/edit/edit.h"
#include "commands/tools/nodes/nodes.h"
#include "document/object_edit.h"
#include "document/object_query.h"
#include "document/undo.h"
#include "geometry/path/shapes.h"
#include "relief/relief.h"
#include "support/undo_table.h"
#include "views/view2d/input.h"
#include "views/view2d/passes.h"
#include "views/view2d/view2d_frames.h"

namespace torlen {
namespace {

// An unknown id records a failure without stopping the test, and the caller carries on with a
// default point.
Vec2 handlePoint(const std::vector<HandlePoint>& points, std::int64_t id) {
  for (const HandlePoint& h : points)
    if (h.id == id) return h.point;
  ADD_FAILURE() << "no handle " << id;
  return {};
}

// The screen point that turns `from` by `degrees` about the world point `centre`.
Vec2 turned(const View2D& view, Vec2 centre, Vec2 from, double degrees) {
  // The turn is done in screen pixels with y flipped, so positive degrees run counterclockwise as
  // seen. With the centre at (100, 100), the point (150, 100) turned by 90 gives wx 50 and wy 0,
  // and ends at (100, 50), straight above the centre.
  const Vec2 c = worldToScreen2D(view, centre);
  const double a = degrees * 3.14159265358979323846 / 180;
  const double wx = from.x - c.x, wy = c.y - from.y;
  return {c.x + wx * std::cos(a) - wy * std::sin(a), c.y - (wx * std::sin(a) + wy * std::cos(a))};
}

TEST(View2DHandles, ARotateHandleTurnsTheSelectionInOneUndoableStep) {
  test::UiDriver& driver = test::UiDriver::get();
  AppStateRef app = test::viewState(driver);
  DocObjectPtr square = addPathObject(*app->doc, rectPath(100, 50, 100, 40), "bar");
  square->selected = true;
  // A frame runs before the project text and the handle position are read, so both describe the
  // state the later drag starts from.
  test::runView(driver, *app, test::UiScript{}.moveTo(600, 400).next());
  const std::string before = test::projectText(*app);
  const Vec2 h = handlePoint(selectionHandlePoints(*app), 8);
  // A click on the handle records nothing.
  test::runView(driver, *app, test::UiScript{}.press(h.x, h.y).next().release(h.x, h.y).next());
  EXPECT_TRUE(app->doc->undoSteps.empty());
  EXPECT_EQ(test::projectText(*app), before);
  // With Shift, a turn of about 88 degrees goes by 15-degree steps to 90.
  const Vec2 mid = turned(app->view.view2D, {150, 70}, h, 40);
  const Vec2 end = turned(app->view.view2D, {150, 70}, h, 88);
  test::UiScript script;
  // Modifiers travel with each event, so Shift has to be set on the press, both moves and the
  // release; no Shift key event is sent.
  const auto withShift = [](InputEvent e) {
    e.mods = keyModShift;
    return e;
  };
  script.add(withShift(test::button(ieMouseDown, h.x, h.y))).next();
  script.add(withShift(test::move(mid.x, mid.y))).next();
  script.add(withShift(test::move(end.x, end.y))).next();
  script.add(withShift(test::button(ieMouseUp, end.x, end.y))).next();
  test::runView(driver, *app, script);
  EXPECT_EQ(drag2D(*app), dsNone);
  ASSERT_EQ(app->doc->undoSteps.size(), 1u);
  EXPECT_EQ(undoLabel(*app->doc), "Rotate");
  // The pointer stops at 88 degrees, and the nearest multiple of 15 is 6 x 15 = 90. That exact
  // value is what gets remembered.
  EXPECT_DOUBLE_EQ(app->pointer.lastRotateAngle, 90);
  // A quarter turn swaps the 100 by 40 extents about (150, 70): x becomes 150 ± 20 and y becomes
  // 70 ± 50.
  const Rect box = objectBounds(*app->doc->objects.front());
  EXPECT_NEAR(box.minX, 130, 1e-9);
  EXPECT_NEAR(box.maxX, 170, 1e-9);
  EXPECT_NEAR(box.minY, 20, 1e-9);
  EXPECT_NEAR(box.maxY, 120, 1e-9);
  undo(*app->doc);
  EXPECT_EQ(test::projectText(*app), before);
}

// The fixture's part in a view of 8 px per mm, selected, with the view's component handles.
struct ComponentView {
  // The initialiser of app passes ids to undoTableApp, and members are initialised in declaration
  // order, so ids must stay declared before app.
  test::UndoFixtureIds ids;
  AppStateRef app = test::undoTableApp(ids);
  explicit ComponentView(test::UiDriver& driver) {
    driver.setUp(test::kViewWindowW, test::kViewWindowH, false);
    app->ui = driver.contextRef();
    app->renderer = app->ui->renderer;
    app->view.view2D = {{30, 15}, 8, test::kViewRect};
    selectComponent(*app, ids.part, false);
  }
  // The part is looked up afresh on each call and dereferenced unchecked, so this may be used only
  // while the part exists. The Delete test calls findComponent itself for that reason.
  Component& part() { return *findComponent(*app->relief, ids.part); }
};

TEST(View2DHandles, ComponentHandlesScaleAndTurnThePartAndAClickChangesNothing) {
  test::UiDriver& driver = test::UiDriver::get();
  struct HandleCase {
    std::int64_t handle;
    Vec2 move;  // screen px
    bool changes;
  };
  // Screen y grows downwards, so a negative y moves up. At 8 px per mm, {40, -30} is 5 mm right
  // and 3.75 mm up, and {48, 0} is 6 mm right. The {1, -1} case stands for the slight slip of a
  // hand during a click and must not count as a drag.
  for (const HandleCase& c : {HandleCase{7, {1, -1}, false}, HandleCase{7, {40, -30}, true},
                              HandleCase{4, {48, 0}, true}, HandleCase{9, {-30, -60}, true}}) {
    SCOPED_TRACE(c.handle);
    // A new fixture for each case keeps one drag's result from becoming the next one's starting
    // shape.
    ComponentView t(driver);
    test::runView(driver, *t.app, test::UiScript{}.moveTo(5, 5).next());
    const std::vector<HandlePoint> points = componentHandlePoints(*t.app);
    ASSERT_FALSE(points.empty());
    const Vec2 h = handlePoint(points, c.handle);
    const Component before = t.part();
    const std::size_t steps = t.app->reliefUndo.modelUndo.size();
    // Press, halfway point, end point and release each get a frame of their own, so the drag is
    // seen in progress before it is finished.
    test::runView(driver, *t.app,
                  test::UiScript{}
                      .press(h.x, h.y)
                      .next()
                      .moveTo(h.x + c.move.x / 2, h.y + c.move.y / 2)
                      .next()
                      .moveTo(h.x + c.move.x, h.y + c.move.y)
                      .next()
                      .release(h.x + c.move.x, h.y + c.move.y)
                      .next());
    EXPECT_EQ(drag2D(*t.app), dsNone);
    EXPECT_TRUE(t.app->componentDrag.items.empty());
    // Component edits are counted on the relief's own undo list, not on the document's. The count
    // is relative to the one taken before the drag, so steps already in the fixture don't matter.
    EXPECT_EQ(t.app->reliefUndo.modelUndo.size(), steps + (c.changes ? 1 : 0));
    const Component& after = t.part();
    // Position and size alone could miss an edit that keeps both, so the cell data is compared as
    // well.
    const bool same = after.cellX == before.cellX && after.cellY == before.cellY &&
                      after.field->w == before.field->w && after.field->h == before.field->h &&
                      after.field->data == before.field->data;
    EXPECT_EQ(!same, c.changes);
    // Handle 4 stretches along x alone: the field gets wider while its height in cells stays the
    // same.
    if (c.handle == 4 && c.changes) {
      EXPECT_GT(after.field->w, before.field->w);
      EXPECT_EQ(after.field->h, before.field->h);
    }
  }
}

// Escape during a handle drag puts everything back as it was at the press, with no step left.
TEST(View2DHandles, EscapeCancelsARotateOrAComponentScaleDrag) {
  test::UiDriver& driver = test::UiDriver::get();
  {
    AppStateRef app = test::viewState(driver);
    addPathObject(*app->doc, rectPath(100, 50, 100, 40), "bar")->selected = true;
    test::runView(driver, *app, test::UiScript{}.moveTo(600, 400).next());
    const std::string before = test::projectText(*app);
    const Vec2 h = handlePoint(selectionHandlePoints(*app), 8);
    const Vec2 end = turned(app->view.view2D, {150, 70}, h, 30);
    // Escape arrives while the button is still down. The release that follows must find no drag to
    // finish, or it would record the rotation after all.
    test::runView(driver, *app,
                  test::UiScript{}
                      .press(h.x, h.y)
                      .next()
                      .moveTo(end.x, end.y)
                      .next()
                      .keyPress(keyEscape)
                      .next()
                      .release(end.x, end.y)
                      .next());
    EXPECT_EQ(drag2D(*app), dsNone);
    EXPECT_TRUE(app->doc->undoSteps.empty());
    // A cancel done by recording a step and undoing it would leave something to redo, so an empty
    // undo list is not enough.
    EXPECT_FALSE(canRedo(*app->doc));
    EXPECT_EQ(test::projectText(*app), before);
  }
  {
    ComponentView t(driver);
    test::runView(driver, *t.app, test::UiScript{}.moveTo(5, 5).next());
    const Vec2 h = handlePoint(componentHandlePoints(*t.app), 7);
    const Component before = t.part();
    const std::size_t steps = t.app->reliefUndo.modelUndo.size();
    test::runView(driver, *t.app,
                  test::UiScript{}
                      .press(h.x, h.y)
                      .next()
                      .moveTo(h.x + 40, h.y - 30)
                      .next()
                      .keyPress(keyEscape)
                      .next()
                      .release(h.x + 40, h.y - 30)
                      .next());
    EXPECT_EQ(drag2D(*t.app), dsNone);
    // The steps that were there before the press have to survive too: cancelling neither adds one
    // nor takes one away.
    EXPECT_EQ(t.app->reliefUndo.modelUndo.size(), steps);
    EXPECT_EQ(t.part().field->w, before.field->w);
    EXPECT_EQ(t.part().field->data, before.field->data);
    EXPECT_EQ(t.part().cellX, before.cellX);
  }
}

// A touch inside the selection's box on empty canvas moves the selection; a click there with
// the mouse starts a box selection instead.
TEST(View2DHandles, ATouchInsideTheSelectionDragsIt) {
  test::UiDriver& driver = test::UiDriver::get();
  for (const bool touch : {false, true}) {
    SCOPED_TRACE(touch);
    AppStateRef app = test::viewState(driver);
    DocObjectPtr ring = addPathObject(*app->doc, rectPath(100, 50, 100, 100), "ring");
    ring->selected = true;
    // The point is the middle of a 100 mm square, 50 mm from each side, so the press lands on
    // empty canvas and not on the outline.
    const Vec2 inside = worldToScreen2D(app->view.view2D, {150, 100});
    InputEvent down = test::button(ieMouseDown, inside.x, inside.y);
    down.touch = touch;
    test::runView(driver, *app,
                  test::UiScript{}.moveTo(inside.x, inside.y).next().add(down).next());
    // The drag state is read while the button is still down, since it is the press that chooses
    // between moving and box selection.
    EXPECT_EQ(drag2D(*app), touch ? dsMoveVectors : dsBoxSelect);
    // The release ends the drag before the next pass, which builds a new app on the same driver.
    InputEvent up = test::button(ieMouseUp, inside.x, inside.y);
    up.touch = touch;
    test::runView(driver, *app, test::UiScript{}.add(up).next());
  }
}

TEST(View2DKeys, DeleteAndEscapeActInTheView) {
  test::UiDriver& driver = test::UiDriver::get();
  {
    AppStateRef app = test::viewState(driver);
    DocObjectPtr square = addPathObject(*app->doc, rectPath(100, 50, 10, 10), "square");
    DocObjectPtr other = addPathObject(*app->doc, rectPath(150, 50, 10, 10), "other");
    square->selected = true;
    test::runView(driver, *app,
                  test::UiScript{}.moveTo(300, 200).next().keyPress(keyDelete).next());
    // The id is read through the test's own pointer after the object has left the document. The
    // unselected neighbour has to stay.
    EXPECT_FALSE(objectById(*app->doc, square->id));
    EXPECT_TRUE(objectById(*app->doc, other->id));
    EXPECT_EQ(app->doc->undoSteps.size(), 1u);
    other->selected = true;
    test::runView(driver, *app, test::UiScript{}.keyPress(keyEscape).next());
    EXPECT_FALSE(other->selected);
    // Under the Model Tabs panel Delete is the panel's.
    other->selected = true;
    // The object is selected and the key is the same one that deleted the square above, so its
    // survival comes down to the active dock feature.
    app->dock.activeFeature = fkModelTabs;
    test::runView(driver, *app, test::UiScript{}.keyPress(keyDelete).next());
    EXPECT_TRUE(objectById(*app->doc, other->id));
  }
  {
    // Components alone selected: Delete removes them.
    ComponentView t(driver);
    // The fixture's constructor has selected the part. Clearing the document's selection leaves
    // Delete with components alone, and the path checked below must remain.
    deselectAll(*t.app->doc);
    test::runView(driver, *t.app,
                  test::UiScript{}.moveTo(300, 200).next().keyPress(keyDelete).next());
    EXPECT_FALSE(findComponent(*t.app->relief, t.ids.part));
    EXPECT_TRUE(objectById(*t.app->doc, t.ids.path));
  }
}

// Node Edit with a picked node: the node keys edit it, and C and D under the pointer cut the
// vector and delete a segment; each is one undo step that restores the file exactly.
TEST(View2DKeys, NodeKeysEditThePickedNodeAndThePointersSegment) {
  test::UiDriver& driver = test::UiDriver::get();
  struct KeyCase {
    KeyCode key;
    bool onNode;        // the pointer clicks node 1 first; else it rests mid-segment
    std::string label;  // the undo step
    std::size_t objects;
  };
  // The object count stays at 1 even for the cut and the deleted segment: one break in a closed
  // outline opens it but does not split it in two.
  const KeyCase cases[] = {{keyDelete, true, "Delete node", 1},
                           {keyB, true, "Convert to bezier", 1},
                           {keyA, true, "Convert to arc", 1},
                           {keyC, false, "Cut vector", 1},
                           {keyD, false, "Delete segment", 1}};
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.label);
    AppStateRef app = test::viewState(driver);
    DocObjectPtr square = addPathObject(*app->doc, rectPath(100, 50, 100, 100), "square");
    square->selected = true;
    app->view.drawTool = dtNodeEdit;
    const std::string before = test::projectText(*app);
    // The node is the corner at (200, 50), and the other point lies halfway along the side from
    // (100, 50) to that corner, well away from both ends.
    const Vec2 node = worldToScreen2D(app->view.view2D, {200, 50});
    const Vec2 mid = worldToScreen2D(app->view.view2D, {150, 50});
    // The node keys need a node picked by a click first. C and D act on what lies under the
    // pointer, so their branch only moves there and never clicks.
    if (c.onNode) {
      test::runView(driver, *app,
                    test::UiScript{}.click(node.x, node.y).next(2).keyPress(c.key).next());
      EXPECT_EQ(app->interactiveTools.nodeEdit.nodeEditObjectId, 0 + square->id);
    } else {
      test::runView(driver, *app,
                    test::UiScript{}.moveTo(mid.x, mid.y).next().keyPress(c.key).next());
    }
    // Exactly one step also means that picking the node recorded nothing. The assertion stops the
    // test here because the label and the undo below need a step to work on.
    ASSERT_EQ(app->doc->undoSteps.size(), 1u);
    EXPECT_EQ(undoLabel(*app->doc), c.label);
    EXPECT_EQ(app->doc->objects.size(), c.objects);
    EXPECT_NE(test::projectText(*app), before);
    undo(*app->doc);
    EXPECT_EQ(test::projectText(*app), before);
  }
}

// Ctrl held over an S, with Ctrl let go in the same slow frame, is Ctrl+S (the save shortcut)
// and not the node key S: the frame reads each key's modifiers as they were when it was pressed.
TEST(View2DKeys, CtrlSInOneFrameChangesNoNode) {
  test::UiDriver& driver = test::UiDriver::get();
  AppStateRef app = test::viewState(driver);
  DocObjectPtr square = addPathObject(*app->doc, rectPath(100, 50, 100, 100), "square");
  square->selected = true;
  app->view.drawTool = dtNodeEdit;
  const Vec2 node = worldToScreen2D(app->view.view2D, {200, 50});
  test::runView(driver, *app, test::UiScript{}.click(node.x, node.y).next(2));
  // Without a picked node the key S would have nothing to act on and the test would pass for the
  // wrong reason, so the pick is asserted first.
  ASSERT_EQ(app->interactiveTools.nodeEdit.nodeEditObjectId, 0 + square->id);
  const std::string before = test::projectText(*app);
  test::UiScript script;
  // All the key events are queued before the single next(), so Ctrl is already up when the frame's
  // events have been taken in. Code that asked for the current state of Ctrl would see a bare S;
  // the modifier stored with the S press still says Ctrl.
  script.add(test::key(ieKeyDown, keyControl, keyModCtrl))
      .keyPress(keyS, keyModCtrl)
      .add(test::key(ieKeyUp, keyControl, 0))
      .next();
  test::runView(driver, *app, script);
  EXPECT_TRUE(app->doc->undoSteps.empty());
  EXPECT_EQ(test::projectText(*app), before);
}

}  // namespace
}  // namespace torlen
