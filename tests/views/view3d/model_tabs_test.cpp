// Model tabs and the Fade / Tilt line in the 3D view: the tab boxes and the other side's relief by
// construction, the tab pick against a camera model, the pins' limits, and the forms' presses
// and drags in scripted real frames (Mesa's llvmpipe on the tests' Xvfb, 400 x 300).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "commands/components/components.h"
#include "document/stock.h"
#include "document/undo.h"
#include "geometry/core/affine.h"
#include "relief/new_component.h"
#include "relief/relief.h"
#include "views/view3d/camera_nav.h"
#include "views/view3d/edit/model_tabs.h"
#include "views/view3d/view3d_frames.h"

namespace torlen {
namespace {

using test::UiScript;
using test::View3DRig;

TabOutline squareTab(std::int64_t index, Vec2 at, double side, double bottom, double top) {
  return {index, {at, at + Vec2{side, 0}, at + Vec2{side, side}, at + Vec2{0, side}}, bottom, top};
}

std::uint32_t colourOfQuad(const MeshBatchObject& mesh, std::size_t quad) {
  return mesh.vertices[quad * 6].colour;
}

// Each tab of four corners is a closed box of six faces (two triangles each), its top in the top
// colour or, lit, the highlight; an outline of other than four points draws nothing.
TEST(View3DModelTabs, TabsOfFourCornersBecomeBoxes) {
  MeshBatchObject mesh;  // no GPU mesh until it is drawn
  std::vector<TabOutline> outlines{squareTab(0, {10, 10}, 4, 2, 5),
                                   squareTab(1, {30, 10}, 4, 2, 5)};
  outlines.push_back({2, {{0, 0}, {1, 0}, {1, 1}}, 0, 1});
  outlines.push_back({3, {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0.5}}, 0, 1});
  addModelTabBoxes(mesh, outlines, [](std::int64_t i) { return i == 1; });
  ASSERT_EQ(mesh.vertices.size(), 2u * 6 * 6);
  EXPECT_EQ(colourOfQuad(mesh, 0), kTabTopColour);
  EXPECT_EQ(colourOfQuad(mesh, 1), kTabSideColour);
  EXPECT_EQ(colourOfQuad(mesh, 6), kTabTopLitColour);
  EXPECT_EQ(colourOfQuad(mesh, 7), kTabSideLitColour);
  EXPECT_EQ(kTabTopColour, packColor(1.0, 137 / 255.0, 0, 1));
  EXPECT_EQ(kTabTopLitColour, packColor(0xFF / 255.0, 0xB7 / 255.0, 0x4D / 255.0, 1));
  // The top faces up at the top z, the bottom faces down at the bottom z.
  const MeshVertex& top = mesh.vertices[0];
  EXPECT_FLOAT_EQ(top.z, 5);
  EXPECT_GT(top.nz, 0.99f);
  const MeshVertex& bottom = mesh.vertices[6];
  EXPECT_FLOAT_EQ(bottom.z, 2);
  EXPECT_LT(bottom.nz, -0.99f);
}

// A 1000 x 600 grid in blocks of 5 x 5 cells, flat blocks left out, every triangle
// counter-clockwise seen from above however the side is turned over.
TEST(View3DModelTabs, TheOtherSideIsDrawnInBlocksCounterClockwiseFromAbove) {
  const std::int64_t w = 1000, h = 600;
  std::vector<float> data(static_cast<std::size_t>(w * h), 0.0f);
  // A raised band in the left half; one cell of 0.01 in the right half stays flat.
  for (std::int64_t r = 0; r < h; ++r)
    for (std::int64_t c = 0; c < 500; ++c) data[static_cast<std::size_t>(r * w + c)] = 2;
  data[static_cast<std::size_t>(300 * w + 800)] = 0.01f;
  JobSetup job;
  job.width = 500;
  job.height = 300;
  job.thickness = 20;
  job.doubleSided = true;
  for (const bool flip : {false, true}) {
    job.flipHorizontal = flip;
    const OtherSideGrid grid{flipSideTransform(job), w, h, 0.5, {0, 0}, &data, 10,
                             stockBottomZ(job)};
    MeshBatchObject mesh;
    addOtherSideQuads(mesh, grid);
    // Blocks with a corner in the band: x0 = 0, 5, .. 495, all 120 rows.
    EXPECT_EQ(mesh.vertices.size(), std::size_t{100} * 120 * 6) << flip;
    for (std::size_t i = 0; i + 2 < mesh.vertices.size(); i += 3) {
      const MeshVertex &a = mesh.vertices[i], &b = mesh.vertices[i + 1], &c = mesh.vertices[i + 2];
      const double cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
      ASSERT_GE(cross, 0) << "triangle " << i / 3 << " flip " << flip;
      ASSERT_EQ(a.colour, kOtherSideColour);
    }
    // Measured up from the block's bottom: material top 10 less the height 2.
    EXPECT_FLOAT_EQ(mesh.vertices[0].z, static_cast<float>(stockBottomZ(job) + 8));
  }
  // Fewer than two cells either way, or a short grid, draws nothing.
  const std::vector<float> one(4, 5.0f);
  MeshBatchObject none;
  addOtherSideQuads(none, {Affine2{}, 1, 4, 1, {0, 0}, &one, 10, 0});
  addOtherSideQuads(none, {Affine2{}, 3, 3, 1, {0, 0}, &one, 10, 0});
  EXPECT_TRUE(none.vertices.empty());
}

OrbitCamera slantedCamera() {
  OrbitCamera camera;
  camera.yaw = 0.4;
  camera.pitch = 0.9;
  camera.target = {50, 50, 0};
  camera.distance = 200;
  Mat4 viewProj;
  setViewSize(camera, viewProj, 400, 300);
  return camera;
}

// A pointer inside a projected face picks; of two tabs under it the one whose top centre is
// nearer the eye; a tab reaching behind the near limit never; a touch within the tolerance of the
// top centre.
TEST(View3DModelTabs, ThePickTakesTheNearestTabUnderThePointer) {
  const OrbitCamera camera = slantedCamera();
  const TabOutline low = squareTab(0, {40, 40}, 10, 0, 2);
  const TabOutline high = squareTab(1, {40, 40}, 10, 10, 12);
  const Vec2 topOfHigh = projectToScreen(camera, {45, 45, 12});
  EXPECT_EQ(modelTabAt(camera, {low}, topOfHigh.x, topOfHigh.y, 0), -1);
  const Vec2 topOfLow = projectToScreen(camera, {45, 45, 2});
  EXPECT_EQ(modelTabAt(camera, {low}, topOfLow.x, topOfLow.y, 0), 0);
  // Stacked, the higher tab's top is nearer the eye above them.
  EXPECT_EQ(modelTabAt(camera, {low, high}, topOfHigh.x, topOfHigh.y, 0), 1);
  EXPECT_EQ(modelTabAt(camera, {high, low}, topOfHigh.x, topOfHigh.y, 0), 1);
  // A side face: between the bottom and the top of an edge facing the camera.
  const Vec3 eye = cameraEye(camera);
  const Vec2 edge = eye.y < 40 ? Vec2{45, 40} : Vec2{45, 50};
  const Vec2 a = projectToScreen(camera, {edge.x, edge.y, 0}),
             b = projectToScreen(camera, {edge.x, edge.y, 2});
  EXPECT_EQ(modelTabAt(camera, {low}, (a.x + b.x) / 2, (a.y + b.y) / 2, 0), 0);
  // Beside a small tab: only a touch tolerance reaches it.
  const TabOutline small = squareTab(2, {70, 70}, 1, 0, 0.5);
  const Vec2 beside = projectToScreen(camera, {70.5, 70.5, 0.5}) + Vec2{12, 0};
  ASSERT_EQ(modelTabAt(camera, {small}, beside.x, beside.y, 0), -1);
  EXPECT_EQ(modelTabAt(camera, {small}, beside.x, beside.y, 16), 2);
  EXPECT_EQ(modelTabAt(camera, {small}, beside.x + 10, beside.y, 16), -1);
  // A tab with a corner behind the eye is never picked.
  TabOutline behind = low;
  behind.points[2] = {eye.x - 500 * (50 - eye.x), eye.y - 500 * (50 - eye.y)};
  EXPECT_EQ(modelTabAt(camera, {behind}, topOfLow.x, topOfLow.y, 16), -1);
}

TEST(View3DModelTabs, APinKeepsTheTabAtLeastTwoTenthsHigh) {
  EXPECT_EQ(pinnedTabZRange(2, 5, 8, 1.5), (std::pair<double, double>{2, 6.5}));
  EXPECT_EQ(pinnedTabZRange(2, 5, 8, -10), (std::pair<double, double>{2, 2.2}));
  EXPECT_EQ(pinnedTabZRange(2, 5, 9, -1), (std::pair<double, double>{1, 5}));
  EXPECT_EQ(pinnedTabZRange(2, 5, 9, 10), (std::pair<double, double>{4.8, 5}));
}

// A tab drag that never leaves its press by more than 2 px records no step; one that moves
// records "Move tab" once.
TEST(View3DModelTabs, OnlyAMovedTabDragRecordsAStep) {
  View3DRig rig(test::cameraApp(400, 300));
  AppState& app = *rig.app;
  rig.camera().pitch = 1.1;
  frameMaterial(app, rig.camera());
  app.doc->modelTabs.push_back({});
  app.dock.activeFeature = fkModelTabs;
  const auto tabDrag = [&](double dx) {
    beginViewDrag(app.pointer, dv3D, dkTabMove);
    app.pointer.dragPressPoint = {200, 150};
    app.pointer.undoPending = true;
    app.markerDrags.slidingTab = 0;
    app.componentSelection.selectedModelTab = 0;
    UiScript s;
    InputEvent held = test::button(ieMouseDown, 200, 150);
    s.add(held).next().moveTo(200 + dx, 150).next().moveTo(200 + dx, 151).next();
    s.release(200 + dx, 151).next();
    rig.run(s);
  };
  tabDrag(1);
  EXPECT_TRUE(app.doc->undoSteps.empty());
  EXPECT_EQ(app.pointer.viewDrag, 0);
  tabDrag(20);
  ASSERT_EQ(app.doc->undoSteps.size(), 1u);
  EXPECT_EQ(undoLabel(*app.doc), "Move tab");
  EXPECT_EQ(app.markerDrags.slidingTab, -1);
}

// Scripted frames of the form's input over these tab outlines: the tab steps, the press dispatch
// and the drag.
const test::UiPicture& runTabFrames(View3DRig& rig, const std::vector<TabOutline>& outlines,
                                    const UiScript& script) {
  return test::UiDriver::get().run(script, [&](UiContext& ui, int) {
    AppState& a = *rig.app;
    a.view3D.pointerOver3D = hovering(ui, rig.frame.view) && ui.popupId == 0;
    modelTabInput3D(a, rig.frame, outlines);
    pressDispatch3D(a, rig.frame);
    dragStep3D(a, rig.frame);
  });
}

// A click on a tab's body picks it and records nothing; a drag of it records "Move tab" once it
// moves; with Alt the press over it orbits as without the form.
TEST(View3DModelTabs, APickClickRecordsNoStepAndAltOrbits) {
  View3DRig rig(test::cameraApp(400, 300));
  AppState& app = *rig.app;
  rig.camera().pitch = 1.1;
  frameMaterial(app, rig.camera());
  app.doc->modelTabs.push_back({});
  app.dock.activeFeature = fkModelTabs;
  const double top = stockTopZ(app.doc->job);
  const std::vector<TabOutline> outlines{squareTab(0, {140, 90}, 20, top - 4, top)};
  const Vec2 on = projectToScreen(rig.camera(), {150, 100, top});
  UiScript click;
  click.moveTo(on.x, on.y).next().click(on.x, on.y).next().next();
  runTabFrames(rig, outlines, click);
  EXPECT_EQ(app.componentSelection.selectedModelTab, 0);
  EXPECT_EQ(app.pointer.viewDrag, 0);
  EXPECT_TRUE(app.doc->undoSteps.empty()) << "a pick records nothing";
  UiScript drag;
  drag.moveTo(on.x, on.y).next().press(on.x, on.y).next();
  drag.moveTo(on.x + 10, on.y).next().moveTo(on.x + 30, on.y).next();
  runTabFrames(rig, outlines, drag);
  EXPECT_EQ(app.pointer.viewDrag, dkTabMove);
  EXPECT_EQ(app.markerDrags.slidingTab, 0);
  UiScript up;
  up.release(on.x + 30, on.y).next();
  runTabFrames(rig, outlines, up);
  ASSERT_EQ(app.doc->undoSteps.size(), 1u);
  EXPECT_EQ(undoLabel(*app.doc), "Move tab");
  EXPECT_EQ(app.markerDrags.slidingTab, -1);
  app.componentSelection.selectedModelTab = -1;
  UiScript alt;
  InputEvent down = test::button(ieMouseDown, on.x, on.y);
  down.mods = keyModAlt;
  alt.moveTo(on.x, on.y).next().add(down).next();
  runTabFrames(rig, outlines, alt);
  EXPECT_EQ(app.pointer.viewDrag, dkOrbit);
  EXPECT_EQ(app.componentSelection.selectedModelTab, -1);
  UiScript altUp;
  altUp.release(on.x, on.y).next();
  runTabFrames(rig, outlines, altUp);
}

// With the real tab operations: a click out of reach of any edge adds no tab, selects none and
// keeps the part selected; a click near the selected part's edge adds a tab under one step and
// selects it; a right press on the tab deletes it under "Delete tab".
TEST(View3DModelTabs, AClickNearAPartsEdgeAddsATabAndARightPressDeletesIt) {
  View3DRig rig(test::cameraApp(400, 300));
  AppState& app = *rig.app;
  OrbitCamera& camera = rig.camera();
  setViewByName(camera, "top");
  frameMaterial(app, camera);
  syncRelief(app);
  Relief& relief = *app.relief;
  const auto cells = [&](double mm) { return static_cast<std::int64_t>(mm / relief.cell); };
  ComponentRef part = newComponent(relief, "Part", "shape");
  part->field =
      newHeightGrid(cells(80), cells(60), {relief.ox + 100, relief.oy + 70}, relief.cell, 4);
  part->cellX = cells(100);
  part->cellY = cells(70);
  addComponent(relief, part, true);
  app.componentSelection.ids = {part->id};
  app.dock.activeFeature = fkModelTabs;
  const double top = stockTopZ(app.doc->job);
  // Far from every edge: nothing.
  const Vec2 away = projectToScreen(camera, {30, 30, top});
  UiScript miss;
  miss.moveTo(away.x, away.y).next().click(away.x, away.y).next().next();
  rig.run(miss);
  EXPECT_TRUE(app.doc->modelTabs.empty());
  EXPECT_EQ(app.componentSelection.selectedModelTab, -1);
  EXPECT_TRUE(app.doc->undoSteps.empty());
  EXPECT_EQ(app.componentSelection.ids, std::vector<std::int64_t>{part->id})
      << "the click beside the part keeps it selected for the next tab";
  // Just outside the part's left edge.
  const Vec2 near = projectToScreen(camera, {99, 100, top});
  UiScript add;
  add.moveTo(near.x, near.y).next().click(near.x, near.y).next().next();
  rig.run(add);
  ASSERT_EQ(app.doc->modelTabs.size(), 1u);
  EXPECT_EQ(app.componentSelection.selectedModelTab, 0);
  ASSERT_EQ(app.doc->undoSteps.size(), 1u);
  EXPECT_EQ(undoLabel(*app.doc), "Add tab");
  EXPECT_EQ(app.pointer.viewDrag, 0);
  // A right press on empty material leaves the tab; on the tab it deletes it.
  UiScript rightAway;
  rightAway.moveTo(away.x, away.y).next().click(away.x, away.y, 3).next().next();
  rig.run(rightAway);
  EXPECT_EQ(app.doc->modelTabs.size(), 1u);
  closePopup(*app.ui);  // the view's menu that the right click opened
  const std::vector<TabOutline> outlines = modelTabOutlines(app);
  ASSERT_EQ(outlines.size(), 1u);
  Vec2 c;
  for (Vec2 q : outlines[0].points) c = c + q * 0.25;
  const Vec2 onTab = projectToScreen(camera, {c.x, c.y, outlines[0].zTop});
  UiScript right;
  right.moveTo(onTab.x, onTab.y).next().click(onTab.x, onTab.y, 3).next().next();
  rig.run(right);
  EXPECT_TRUE(app.doc->modelTabs.empty());
  EXPECT_EQ(app.componentSelection.selectedModelTab, -1);
  EXPECT_EQ(undoLabel(*app.doc), "Delete tab");
}

// Looking level with the material, a press on it has no point in the tabs' plane: it clears the
// tab selection, adds nothing and orbits.
TEST(View3DModelTabs, ALevelRayOnlyClearsTheTabSelection) {
  View3DRig rig(test::cameraApp(400, 300));
  AppState& app = *rig.app;
  OrbitCamera& camera = rig.camera();
  camera.pitch = 0;
  camera.target = {150, 100, stockTopZ(app.doc->job)};
  app.doc->modelTabs.push_back({});
  app.componentSelection.selectedModelTab = 0;
  app.dock.activeFeature = fkModelTabs;
  UiScript s;
  s.moveTo(200, 150).next().press(200, 150).next();
  rig.run(s);
  EXPECT_EQ(app.componentSelection.selectedModelTab, -1);
  EXPECT_EQ(app.pointer.viewDrag, dkOrbit);
  EXPECT_TRUE(app.doc->undoSteps.empty());
  UiScript up;
  up.release(200, 150).next();
  rig.run(up);
}

// The Fade / Tilt line's end follows a drag on the material; a press that finds no point on it
// starts no drag.
TEST(View3DFadeTilt, AHandleDragsOnTheSurfaceAndNeverOffIt) {
  View3DRig rig(test::cameraApp(400, 300));
  AppState& app = *rig.app;
  OrbitCamera& camera = rig.camera();
  camera.pitch = 1.1;
  frameMaterial(app, camera);
  app.settings.snapObjects = false;
  app.settings.snapGrid = false;
  app.dock.activeFeature = fkTiltFade;
  app.fadeLine = {true, {100, 100}, {200, 100}};
  const double top = stockTopZ(app.doc->job);
  const Vec2 end = projectToScreen(camera, {200, 100, top});
  const Vec2 to = projectToScreen(camera, {220, 140, top});
  UiScript s;
  s.moveTo(end.x, end.y).next().press(end.x, end.y).next();
  for (int i = 1; i <= 3; ++i)
    s.moveTo(end.x + (to.x - end.x) * i / 3, end.y + (to.y - end.y) * i / 3).next();
  rig.run(s);
  EXPECT_EQ(app.pointer.viewDrag, dkTiltHandle);
  EXPECT_NEAR(app.fadeLine.end.x, 220, 0.05);
  EXPECT_NEAR(app.fadeLine.end.y, 140, 0.05);
  EXPECT_EQ(app.fadeLine.start, (Vec2{100, 100}));
  UiScript up;
  up.release(to.x, to.y).next();
  rig.run(up);
  EXPECT_EQ(app.pointer.viewDrag, 0);
  // Looking level with the stock top, the end lies on the horizon: the pointer on it has no point
  // on the surface.
  camera.pitch = 0;
  camera.target = {150, 100, top};
  const Vec2 level = projectToScreen(camera, {220, 140, top});
  ASSERT_NEAR(level.y, 150, 1e-6);
  UiScript press;
  press.moveTo(level.x, level.y).next().press(level.x, level.y).next();
  rig.run(press);
  EXPECT_NE(app.pointer.viewDrag, dkTiltHandle);
  EXPECT_NEAR(app.fadeLine.end.x, 220, 0.05);
}

}  // namespace
}  // namespace torlen
