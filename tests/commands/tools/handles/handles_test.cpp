/*
 * Drives the scaling and rotating of a selected vector as a mouse drag would, and checks the box
 * that comes out. A scene holds one selected path; its press copies the selection and marks an
 * undo step as pending, and the drag functions are then called with pointer positions or angles.
 * The press has to come first, because a drag computes from those copies and not from the result
 * of the move before it. The first call that changes something turns the pending mark into one
 * undo step.
 */
#include "commands/tools/handles/handles.h"

#include <gtest/gtest.h>

#include "commands/command_fixtures.h"
#include "commands/edit/edit.h"
#include "document/object_edit.h"
#include "document/object_query.h"
#include "document/undo.h"
#include "drag_cases.h"
#include "geometry/path/path.h"

namespace torlen {
namespace {

struct HandleScene {
  AppStateRef app = test::commandApp(300, 200);
  DocObjectPtr object;
  explicit HandleScene(const Path& path) {
    object = addPathObject(*app->doc, path, "Vector");
    object->selected = true;
  }
  // The press: the copies taken and the step waiting for the first change.
  void press(std::int64_t handle) {
    snapshotSelectedObjects(*app);
    app->pointer.pickedHandle = handle;
    app->pointer.undoPending = true;
  }
  Rect box() const { return objectBounds(*object); }
  std::int64_t steps() const { return static_cast<std::int64_t>(app->doc->undoSteps.size()); }
};

// A 10 x 20 box from (10, 10).
Path box10x20() { return rectPath(10, 10, 10, 20); }

TEST(ScaleSelectionByHandle, ResizesAsTheHandleAndTheKeysSay) {
  for (const test::ScaleDragCase& c : test::kScaleDragCases) {
    HandleScene scene(box10x20());
    // The table's expected boxes assume this starting box, so a changed scene stops here and not
    // in eight misleading size failures.
    ASSERT_EQ(scene.box().maxX, test::kScaleDragBox.maxX);
    ASSERT_EQ(scene.box().maxY, test::kScaleDragBox.maxY);
    scene.press(c.handle);
    // Handle 7 dragged from (20, 30) to (25, 34) gives the factors 15 / 10 = 1.5 and 24 / 20 =
    // 1.2; without Shift the larger serves both axes, so the box grows to 15 x 30 and ends at (25,
    // 40).
    scaleSelectionByHandle(*scene.app, c.pointer, c.shift, c.ctrl);
    const Rect got = scene.box();
    EXPECT_NEAR(got.minX, c.expected.minX, 1e-12) << c.name;
    EXPECT_NEAR(got.minY, c.expected.minY, 1e-12) << c.name;
    EXPECT_NEAR(got.maxX, c.expected.maxX, 1e-12) << c.name;
    EXPECT_NEAR(got.maxY, c.expected.maxY, 1e-12) << c.name;
  }
}

TEST(ScaleSelectionByHandle, AFlatSelectionResizesAlongItsLength) {
  struct Case {
    std::int64_t handle;
    Vec2 point;
    bool shift;
    Rect want;
  };
  // One horizontal line from (10, 5) to (30, 5): handles 3 and 4 and the corners scale x.
  const Case cases[] = {
      {4, {40, 5}, false, {10, 5, 40, 5}}, {3, {0, 9}, false, {0, 5, 30, 5}},
      {7, {50, 9}, false, {10, 5, 50, 5}}, {2, {50, 0}, true, {10, 5, 50, 5}},
      {6, {20, 9}, false, {10, 5, 30, 5}},  // y alone: nothing to scale
  };
  for (const Case& c : cases) {
    HandleScene scene(pathFromPoints(std::vector<Vec2>{{10, 5}, {30, 5}}, false));
    scene.press(c.handle);
    // The line has no height to scale, so a corner uses x alone: handle 7 at (50, 9) gives 40 / 20
    // = 2, and y stays 5.
    scaleSelectionByHandle(*scene.app, c.point, c.shift, false);
    const Rect got = scene.box();
    EXPECT_NEAR(got.minX, c.want.minX, 1e-12) << c.handle;
    EXPECT_NEAR(got.maxX, c.want.maxX, 1e-12) << c.handle;
    EXPECT_NEAR(got.minY, 5, 1e-12) << c.handle;
    EXPECT_NEAR(got.maxY, 5, 1e-12) << c.handle;
  }
  // A vertical line: the top and bottom handles scale y.
  HandleScene tall(pathFromPoints(std::vector<Vec2>{{5, 10}, {5, 30}}, false));
  tall.press(6);
  scaleSelectionByHandle(*tall.app, {0, 40}, false, false);
  EXPECT_NEAR(tall.box().maxY, 40, 1e-12);
  EXPECT_NEAR(tall.box().minX, 5, 1e-12);
}

TEST(ScaleSelectionByHandle, TheDragRecordsOneStepAtItsFirstChangeAndRestartsFromTheCopies) {
  HandleScene scene(box10x20());
  scene.press(7);
  scaleSelectionByHandle(*scene.app, {20, 30}, false, false);  // the press: factors 1
  EXPECT_EQ(scene.steps(), 0);
  // The flag must outlive a press without movement, or the first real change would go unrecorded.
  EXPECT_TRUE(scene.app->pointer.undoPending);
  for (const Vec2 p : {Vec2{30, 50}, Vec2{25, 40}, Vec2{22, 34}})
    scaleSelectionByHandle(*scene.app, p, true, false);
  EXPECT_EQ(scene.steps(), 1);
  EXPECT_EQ(undoLabel(*scene.app->doc), "Scale");
  // The last pointer alone decides: 12 / 10 and 24 / 20, both taken from the original 10 x 20 box.
  EXPECT_NEAR(scene.box().maxX, 22, 1e-12);
  EXPECT_NEAR(scene.box().maxY, 34, 1e-12);
}

TEST(RotateSelection, TurnsAboutTheBoxCentreAndBackToZeroRestoresExactly) {
  HandleScene scene(box10x20());
  const Path before = scene.object->path;
  scene.press(8);
  rotateSelection(*scene.app, 0);
  EXPECT_EQ(scene.steps(), 0);
  rotateSelection(*scene.app, 90);
  // The 10 x 20 box about (15, 20) becomes 20 x 10.
  EXPECT_NEAR(scene.box().minX, 5, 1e-12);
  EXPECT_NEAR(scene.box().maxX, 25, 1e-12);
  EXPECT_NEAR(scene.box().minY, 15, 1e-12);
  EXPECT_NEAR(scene.box().maxY, 25, 1e-12);
  EXPECT_EQ(scene.app->pointer.lastRotateAngle, 90);
  rotateSelection(*scene.app, 33.3);
  rotateSelection(*scene.app, 0);
  ASSERT_EQ(scene.object->path.verts.size(), before.verts.size());
  // Exact equality is intended: turning back by -33.3 degrees would leave rounding errors, while
  // restarting from the copies leaves none.
  for (std::size_t j = 0; j < before.verts.size(); ++j)
    EXPECT_EQ(scene.object->path.verts[j].p, before.verts[j].p);
  EXPECT_EQ(scene.steps(), 1);
  EXPECT_EQ(undoLabel(*scene.app->doc), "Rotate");
}

}  // namespace
}  // namespace torlen
