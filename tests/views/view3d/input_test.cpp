// The 3D view's input in scripted real frames (Mesa's llvmpipe on the tests' Xvfb), 400 x 300.
#include "views/view3d/input.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/constants.h"
#include "commands/components/components.h"
#include "document/object_edit.h"
#include "document/object_query.h"
#include "document/projectjson/project_json.h"
#include "document/selection.h"
#include "document/stock.h"
#include "document/undo.h"
#include "geometry/path/shapes.h"
#include "relief/relief.h"
#include "support/undo_table.h"
#include "views/view3d/view3d_frames.h"

namespace torlen {
namespace {

// Plays scripted mouse, touch and key events into a 3D view rig frame by frame, then checks the
// state the input left: camera, pointer drag, popup, selection and undo steps. The tests build a
// rig, place the camera, run a script and compare with a camera copy or a position worked out
// separately. The rig keeps its state between runs, so a test can hold a button down, look at the
// drag, and release it in a later script. An open popup also carries over and has to be closed
// before the next press is tried.
const auto* const kInputUi = testing::AddGlobalTestEnvironment(new test::UiDriverEnvironment);

using test::UiScript;
using test::View3DRig;

// The pixel of p by the camera's axes, apart from the projection matrices.
Vec2 screenOf(const OrbitCamera& camera, const Vec3& p) {
  // f is pixels per world unit at the depth of p: half the view height over the tangent of half
  // the field of view, divided by the distance along the view direction. The point must therefore
  // lie in front of the eye. The up term is subtracted because screen y grows downwards.
  const CameraBasis b = cameraBasis(camera);
  const Vec3 v = p - cameraEye(camera);
  const double f = camera.height / 2 / std::tan(camera.fieldOfView / 2) / dot(v, b.forward);
  return {camera.width / 2 + f * dot(v, b.right), camera.height / 2 - f * dot(v, b.up)};
}

UiScript drag(Vec2 from, Vec2 to, std::uint8_t b, int steps = 3) {
  UiScript s;
  s.moveTo(from.x, from.y).press(from.x, from.y, b);
  // The moves are evenly spaced, one to a frame, and the last lands exactly on the end point: from
  // x 150 to 180 in 3 steps gives 160, 170, 180. The release then comes in a frame of its own,
  // with no movement left to apply.
  for (int i = 1; i <= steps; ++i) {
    s.next().moveTo(from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps);
  }
  s.next().release(to.x, to.y, b).next();
  return s;
}

TEST(View3DInput, LeftDragOrbitsAboutThePointUnderThePointer) {
  View3DRig rig(test::cameraApp(400, 300));
  OrbitCamera& camera = rig.camera();
  frameMaterial(*rig.app, camera);
  const OrbitCamera before = camera;
  rig.run(drag({150, 150}, {180, 130}, 1));
  // The drag goes 30 px right and 20 px up, and a pixel is worth 0.01 radian, hence 0.3 of yaw and
  // 0.2 of pitch.
  EXPECT_NEAR(camera.yaw, before.yaw + 0.3, 1e-9);
  EXPECT_NEAR(camera.pitch, before.pitch + 0.2, 1e-9);
  const Vec3 pivot = rig.app->view3D.orbitPivot;
  EXPECT_NEAR(pivot.z, stockTopZ(rig.app->doc->job), 1e-6);  // the stock top under the press
  OrbitCamera start = before;
  setViewSize(*rig.app->renderer3d, 400, 300);
  // screenOf reads the view size from the camera, so the copy from before the drag takes the
  // current size. Otherwise a difference in size would look like a shift of the pivot.
  start.width = camera.width;
  start.height = camera.height;
  const Vec2 a = screenOf(start, pivot), b = screenOf(camera, pivot);
  // Turning about the pivot must leave it on the same pixel, and the next pair of checks puts that
  // pixel at the press.
  EXPECT_NEAR(a.x, b.x, 1e-6);
  EXPECT_NEAR(a.y, b.y, 1e-6);
  EXPECT_NEAR(a.x, 150, 0.01);
  EXPECT_NEAR(a.y, 150, 0.01);
  EXPECT_EQ(rig.app->pointer.viewDrag, 0);
}

TEST(View3DInput, TheCubeSettingFreesThePitchOrStopsItShortOfVertical) {
  for (const bool free : {false, true}) {
    View3DRig rig(test::cameraApp(400, 300));
    rig.app->settings.viewCube = free;
    // 240 px upwards is 2.4 radians, taken 0.4 at a time over six moves. The limited pitch ends at
    // a quarter turn less 0.01, the free one goes past the quarter turn.
    rig.run(drag({150, 250}, {150, 10}, 1, 6));
    const double pitch = rig.camera().pitch;
    if (free)
      EXPECT_GT(std::abs(pitch), kPi / 2) << "rolled over";
    else
      EXPECT_DOUBLE_EQ(pitch, 1.5607963267948965);
  }
}

TEST(View3DInput, ADragThatLeavesTheViewRunsOnToTheRelease) {
  View3DRig rig(test::cameraApp(400, 300));
  const double yaw = rig.camera().yaw;
  UiScript s;
  s.moveTo(100, 150).press(100, 150).next().moveTo(-100, 150).next().moveTo(-150, 150);
  s.next().release(-150, 150).next().moveTo(-200, 150);
  rig.run(s);
  // From x 100 to -150 is 250 px, so 2.5 radians, wrapped because yaw may cross the end of its
  // range. The move to -200 follows the release and must add nothing.
  EXPECT_NEAR(rig.camera().yaw, wrapAngle(yaw - 2.5), 1e-9);
  EXPECT_EQ(rig.app->pointer.viewDrag, 0);
}

TEST(View3DInput, APressOutsideTheViewOrUnderAnOpenPopupStartsNothing) {
  View3DRig rig(test::cameraApp(400, 300));
  // The view covers only the left 200 px here, so the press at x 300 falls beside it.
  rig.frame.view = {0, 0, 200, 300};
  const OrbitCamera before = rig.camera();
  rig.run(drag({300, 150}, {350, 100}, 1));
  EXPECT_EQ(rig.camera().yaw, before.yaw);
  EXPECT_EQ(rig.camera().target.x, before.target.x);

  rig.frame.view = {0, 0, 400, 300};
  UiScript s;
  s.moveTo(150, 150).add(test::button(ieMouseDown, 150, 150, 3)).next();
  s.add(test::button(ieMouseUp, 150, 150, 3)).next();  // opens the menu
  s.moveTo(100, 100).add(test::button(ieMouseDown, 100, 100, 2)).next().moveTo(60, 80).next();
  s.add(test::button(ieMouseUp, 60, 80, 2)).next();
  rig.run(s);
  EXPECT_NE(rig.app->ui->popupId, 0u);
  // A pan would show in the target, so an unchanged target means the drag with button 2 did
  // nothing while the menu was open.
  EXPECT_EQ(rig.camera().target.x, before.target.x);
  EXPECT_EQ(rig.camera().target.y, before.target.y);
}

TEST(View3DInput, ARightClickOpensTheMenuAndARightDragPans) {
  View3DRig rig(test::cameraApp(400, 300));
  frameMaterial(*rig.app, rig.camera());
  const OrbitCamera before = rig.camera();
  rig.run(UiScript{}.moveTo(150, 150).click(151, 152, 3).next());
  EXPECT_NE(rig.app->ui->popupId, 0u);
  EXPECT_TRUE(rig.app->pointer.menuPointSet);
  // The expected menu point is worked out from the camera copy: where the ray through the clicked
  // pixel meets the stock top.
  const PlanePoint on = pointerOnPlane(before, 151, 152, stockTopZ(rig.app->doc->job));
  EXPECT_NEAR(rig.app->pointer.menuPoint.x, on.point.x, 1e-6);
  EXPECT_NEAR(rig.app->pointer.menuPoint.y, on.point.y, 1e-6);
  EXPECT_EQ(rig.camera().target.x, before.target.x);

  View3DRig panRig(test::cameraApp(400, 300));
  frameMaterial(*panRig.app, panRig.camera());
  const OrbitCamera start = panRig.camera();
  panRig.run(drag({150, 150}, {154, 150}, 3));
  EXPECT_EQ(panRig.app->ui->popupId, 0u);
  // World length of one pixel at the target's distance: the visible height there divided by the
  // 300 px of the view. The scene follows the pointer, so a drag of 4 px to the right moves the
  // target four such lengths to the left.
  const double size = 2 * start.distance * std::tan(start.fieldOfView / 2) / 300;
  const Vec3 moved = panRig.camera().target - start.target;
  const CameraBasis b = cameraBasis(start);
  EXPECT_NEAR(dot(moved, b.right), -4 * size, 1e-9);
  EXPECT_NEAR(dot(moved, b.up), 0, 1e-9);
}

TEST(View3DInput, ADoubleClickOnEmptySpaceFramesTheStock) {
  View3DRig rig(test::cameraApp(400, 300));
  rig.camera().distance = 2000;
  // Copied after the distance is changed, then framed directly. Both cameras start from the same
  // values, so the results are compared exactly.
  OrbitCamera want = rig.camera();
  frameMaterial(*rig.app, want);
  rig.run(UiScript{}.moveTo(120, 200).doubleClick(120, 200).next());
  EXPECT_EQ(rig.camera().distance, want.distance);
  EXPECT_EQ(rig.camera().target.x, want.target.x);
  EXPECT_EQ(rig.camera().target.y, want.target.y);
  EXPECT_EQ(rig.camera().target.z, want.target.z);
  EXPECT_EQ(rig.camera().yaw, want.yaw);
}

TEST(View3DInput, AClickOnEmptySpaceClearsTheSelectionUnlessShiftIsHeld) {
  for (const bool shift : {true, false}) {
    test::UndoFixtureIds ids;
    View3DRig rig(test::undoTableApp(ids));
    objectById(*rig.app->doc, ids.path)->selected = true;
    selectComponent(*rig.app, ids.part, false);
    UiScript s;
    InputEvent down = test::button(ieMouseDown, 150, 150), up = test::button(ieMouseUp, 150, 150);
    // Press and release both carry Shift, so the outcome doesn't depend on which of the two is
    // looked at.
    down.mods = up.mods = shift ? keyModShift : 0;
    s.moveTo(150, 150).add(down).next().add(up).next();
    rig.run(s);
    EXPECT_EQ(anySelected(*rig.app->doc), shift);
    EXPECT_EQ(rig.app->componentSelection.ids.empty(), !shift);
  }
}

TEST(View3DInput, DeleteTakesTheComponentsAloneOrTheWholeSelection) {
  struct Case {
    bool vectorsToo;
    FeatureKey feature;
    bool componentsGone;
    const char* status;
  };
  // With no form active the component goes, and the vector goes with it only if it was selected
  // too. With the model tabs form active Delete leaves both, even when both are selected.
  const Case cases[] = {{false, fkNone, true, ""},
                        {true, fkNone, true, ""},
                        {false, fkModelTabs, false, ""},
                        {true, fkModelTabs, false, ""}};
  for (const Case& c : cases) {
    test::UndoFixtureIds ids;
    View3DRig rig(test::undoTableApp(ids));
    AppState& app = *rig.app;
    app.dock.activeFeature = c.feature;
    objectById(*app.doc, ids.path)->selected = c.vectorsToo;
    selectComponent(app, ids.part, false);
    rig.run(UiScript{}.moveTo(150, 150).next().keyPress(keyDelete).next());
    EXPECT_EQ(!findComponent(*app.relief, ids.part), c.componentsGone) << c.vectorsToo;
    EXPECT_EQ(!objectById(*app.doc, ids.path), c.vectorsToo && c.componentsGone) << c.vectorsToo;
    EXPECT_EQ(app.statusMessage, c.status) << c.vectorsToo << " " << int(c.feature);
  }
}

// A 100 x 100 mm square on the stock of the camera app, framed, and the screen point of a world
// point on the stock top.
struct SquareRig {
  // app refers into rig, so rig must stay declared first. A copied SquareRig would still refer to
  // the app of the one it was copied from.
  View3DRig rig{test::cameraApp(400, 300)};
  AppState& app = *rig.app;
  DocObjectPtr square;
  SquareRig() {
    square = addPathObject(*app.doc, rectPath(100, 50, 100, 100), "square");
    frameMaterial(app, rig.camera());
  }
  Vec2 screen(Vec2 world) const {
    // Uses the camera as it stands at the call, so a point has to be worked out again once the
    // view has moved.
    return screenOf(rig.app->renderer3d->camera, {world.x, world.y, stockTopZ(app.doc->job)});
  }
};

TEST(View3DNodeEdit, AClickSelectsWithoutDraggingAndADoubleClickAddsANode) {
  SquareRig t;
  t.app.view.drawTool = dtNodeEdit;
  // The middle of the bottom edge, 50 mm from the nodes at either end, so the edge is hit and not
  // a corner.
  const Vec2 edge = t.screen({150, 50});
  // A press and a drag on the edge select the square and move nothing.
  t.rig.run(drag(edge, {edge.x + 20, edge.y}, 1));
  EXPECT_TRUE(t.square->selected);
  EXPECT_TRUE(t.app.doc->undoSteps.empty());
  EXPECT_EQ(t.app.pointer.viewDrag, 0);
  const Rect box = objectBounds(*t.square);
  EXPECT_NEAR(box.minX, 100, 1e-9);
  EXPECT_NEAR(box.maxX, 200, 1e-9);
  // A double click there adds a node on the edge, in one step.
  const std::string before = documentToJson(*t.app.doc).dump();
  t.rig.run(UiScript{}.moveTo(edge.x, edge.y).next().doubleClick(edge.x, edge.y).next());
  // The double click contains two presses but must leave a single step, and selecting the square
  // earlier left none.
  ASSERT_EQ(t.app.doc->undoSteps.size(), 1u);
  EXPECT_EQ(undoLabel(*t.app.doc), "Insert node");
  EXPECT_EQ(t.square->path.verts.size(), 5u);
  undo(*t.app.doc);
  EXPECT_EQ(documentToJson(*t.app.doc).dump(), before);
}

TEST(View3DNodeEdit, ARightClickPicksTheNodeAndTheNodeKeysActOnIt) {
  SquareRig t;
  t.square->selected = true;
  t.app.view.drawTool = dtNodeEdit;
  const Vec2 corner = t.screen({200, 50});
  t.rig.run(UiScript{}.moveTo(corner.x, corner.y).click(corner.x, corner.y, 3).next());
  EXPECT_NE(t.app.ui->popupId, 0u);
  EXPECT_EQ(t.app.interactiveTools.nodeEdit.nodeEditObjectId, t.square->id);
  // Nodes count from 0 at corner (100, 50), so (200, 50) is node 1.
  EXPECT_EQ(t.app.interactiveTools.nodeEdit.pickedNode, 1);
  closePopup(*t.app.ui);
  // Delete is the node's: the square loses that corner and stays.
  t.rig.run(UiScript{}.moveTo(corner.x, corner.y).next().keyPress(keyDelete).next());
  ASSERT_TRUE(objectById(*t.app.doc, t.square->id));
  EXPECT_EQ(undoLabel(*t.app.doc), "Delete node");
  EXPECT_EQ(t.square->path.verts.size(), 3u);
  // C under the pointer cuts the vector where it rests on the edge.
  const Vec2 edge = t.screen({100, 100});
  // Without corner (200, 50) the path is a triangle that still has its left edge from (100, 150)
  // to (100, 50), and the pointer rests on the middle of it.
  t.rig.run(UiScript{}.moveTo(edge.x, edge.y).next().keyPress(keyC).next());
  EXPECT_EQ(undoLabel(*t.app.doc), "Cut vector");
  // One cut in a closed path opens it without splitting it in two.
  EXPECT_FALSE(t.app.doc->objects.front()->path.closed);
}

// A pointer above the horizon meets the stock top nowhere: it picks no node (a node at the
// origin stays unpicked) and a press there orbits.
TEST(View3DNodeEdit, NoNodeIsPickedAboveTheHorizon) {
  View3DRig rig(test::cameraApp(400, 300));
  AppState& app = *rig.app;
  // One corner lies at (0, 0) on purpose: if a miss were taken for a point with zero coordinates,
  // it would land on this node.
  DocObjectPtr square = addPathObject(*app.doc, rectPath(0, 0, 100, 100), "square");
  square->selected = true;
  app.view.drawTool = dtNodeEdit;
  frameMaterial(app, rig.camera());
  // Pitch and target height are set after framing, since framing places the target itself.
  rig.camera().pitch = 0.02;
  rig.camera().target.z = 30;  // the eye above the stock top, looking almost level
  const Vec2 sky{200, 4};
  // Guards the setup: if this pixel did meet the stock top, the checks below would prove nothing
  // about the horizon.
  ASSERT_FALSE(pointerOnPlane(rig.camera(), sky.x, sky.y, stockTopZ(app.doc->job)).ok);
  rig.run(UiScript{}.moveTo(sky.x, sky.y).click(sky.x, sky.y, 3).next());
  EXPECT_EQ(app.interactiveTools.nodeEdit.nodeEditObjectId, 0);
  closePopup(*app.ui);
  // The button stays down at the end of this script so that the running drag can be read. The last
  // script releases it.
  rig.run(UiScript{}.moveTo(sky.x, sky.y).next().press(sky.x, sky.y).next());
  EXPECT_EQ(app.pointer.viewDrag, dkOrbit);
  EXPECT_EQ(app.interactiveTools.nodeEdit.nodeEditObjectId, 0);
  rig.run(UiScript{}.release(sky.x, sky.y).next());
}

// On a touch screen a press inside the selection box on empty space drags the selection.
TEST(View3DInput, ATouchInsideTheSelectionMovesIt) {
  for (const bool touch : {false, true}) {
    SCOPED_TRACE(touch);
    SquareRig t;
    t.square->selected = true;
    // The centre of the square, 50 mm from each edge, so the press is inside the selection box but
    // not on the outline.
    const Vec2 inside = t.screen({150, 100});
    InputEvent down = test::button(ieMouseDown, inside.x, inside.y);
    InputEvent up = test::button(ieMouseUp, inside.x, inside.y);
    down.touch = up.touch = touch;
    t.rig.run(UiScript{}.moveTo(inside.x, inside.y).next().add(down).next());
    // Read between press and release, while the drag is still on. The same press with a mouse
    // orbits, so only the touch flag decides.
    EXPECT_EQ(t.app.pointer.viewDrag, touch ? dkMoveVectors : dkOrbit);
    t.rig.run(UiScript{}.add(up).next());
  }
}

}  // namespace
}  // namespace torlen
