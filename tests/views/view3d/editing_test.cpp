// The 3D view's mappings, picks, handles and edit drags: the mappings against the numpy camera
// model, the drags in scripted real frames (Mesa's llvmpipe on the tests' Xvfb), 400 x 300.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "base/constants.h"
#include "commands/components/components.h"
#include "commands/edit/edit.h"
#include "commands/end_tool.h"
#include "commands/objects.h"
#include "commands/tools/pick/pick.h"
#include "document/object_query.h"
#include "document/selection.h"
#include "document/stock.h"
#include "geometry/path/path_build.h"
#include "relief/relief.h"
#include "support/undo_table.h"
#include "toolpaths/toolpath.h"
#include "views/view3d/drags.h"
#include "views/view3d/handles.h"
#include "views/view3d/mapping.h"
#include "views/view3d/markers.h"
#include "views/view3d/picking.h"
#include "views/view3d/view3d_frames.h"

namespace torlen {
namespace {

// Checks that pixels and material points convert correctly both ways, and that scripted mouse
// drags edit the document as they should. Mapping tests collect the program's screen positions and
// compare them with a separate camera model run through runView3dOracle. Drag tests set a camera,
// project a material point to a pixel, play a dragWith script through View3DRig, and then read
// geometry, undo counts and the status message. A projected pixel holds only for the camera it was
// made with, so the camera must be set first. The environment registered here is set up before the
// first test runs, and googletest owns it.
const auto* const kUi = testing::AddGlobalTestEnvironment(new test::UiDriverEnvironment);

using nlohmann::json;
using test::UiScript;
using test::View3DRig;

// Writes one camera as a case for the model; the caller adds the "points" and "segments" to it.
// The origin is the view's top left corner in the window, so that the model's pixels include the
// same offset as the mapping's.
json cameraJson(const OrbitCamera& c, Vec2 origin) {
  return {{"yaw", c.yaw},
          {"pitch", c.pitch},
          {"fov", c.fieldOfView},
          {"ortho", c.orthographic != 0},
          {"target", {c.target.x, c.target.y, c.target.z}},
          {"distance", c.distance},
          {"w", c.width},
          {"h", c.height},
          {"origin", {origin.x, origin.y}}};
}

// A drag of button 1 with the modifiers held from the press on (from the first move with
// shiftAfterPress, since Shift at a press toggles the selection).
UiScript dragWith(Vec2 from, Vec2 to, std::uint8_t mods, int steps = 3, bool release = true,
                  bool shiftAfterPress = false) {
  // Each event is followed by next(), so hover, press, key, moves and release are handled in
  // separate frames as in real use.
  UiScript s;
  InputEvent down = test::button(ieMouseDown, from.x, from.y);
  down.mods = shiftAfterPress ? 0 : mods;
  s.add(test::move(from.x, from.y)).next().add(down).next();
  if (shiftAfterPress) {
    InputEvent key = test::key(ieKeyDown, keyShift);
    key.mods = mods;
    s.add(key).next();
  }
  // Counts from 1, so the pointer never repeats the press position and the last move lands exactly
  // on `to`: 3 steps over 30 px stop at 10, 20 and 30.
  for (int i = 1; i <= steps; ++i) {
    InputEvent m =
        test::move(from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps);
    m.mods = mods;
    s.add(m).next();
  }
  // Without the release the drag is still running when the script ends, which lets a test look at
  // its state midway. That test must then send the release itself.
  if (release) {
    InputEvent up = test::button(ieMouseUp, to.x, to.y);
    up.mods = mods;
    s.add(up).next();
  }
  return s;
}

// The pixel over a material point at the height of the stock's top. It adds no view offset, so it
// suits views whose corner is at (0, 0), and it is out of date once the camera changes.
Vec2 screenOnTop(AppState& app, Vec2 p) {
  return projectToScreen(app.renderer3d->camera, {p.x, p.y, stockTopZ(app.doc->job)});
}

// A square path of side 40 at (100, 60) on a 300 x 200 job, seen from above.
DocObjectPtr squareApp(View3DRig& rig) {
  AppState& app = *rig.app;
  OrbitCamera& camera = rig.camera();
  camera.pitch = 1.1;
  frameMaterial(app, camera);
  DocObjectPtr o = test::undoTablePath({{100, 60}, {140, 60}, {140, 100}, {100, 100}}, true);
  // The document takes this very object, so the pointer returned to the test shows the path as the
  // drags leave it.
  addObject(*app.doc, o);
  o->selected = true;
  return o;
}

// Works in two passes: the first loop gathers the cases and the program's own answers for 50
// cameras, then the model is run once for all of them and the second loop compares. Indices must
// stay in step across cases, points, segments and results.
TEST(View3DMapping, MappingsAgreeWithTheCameraModel) {
  AppStateRef app = test::cameraApp(400, 300);
  // A fixed seed, so a failure reported by case and point number can be met again in the next run.
  std::mt19937_64 rng(129);
  std::uniform_real_distribution<double> u(0, 1);
  const UiRect view{30, 20, 400, 300};
  const double top = stockTopZ(app->doc->job);
  json cases = json::array();
  std::vector<std::vector<Vec2>> points;
  std::vector<std::vector<std::pair<Vec2, Vec2>>> segments;
  std::vector<json> results;
  for (int c = 0; c < 50; ++c) {
    OrbitCamera& cam = app->renderer3d->camera;
    cam.yaw = (u(rng) - 0.5) * 6;
    // Stays within 1.4 rad either way, short of looking straight up or down at about 1.57.
    cam.pitch = (u(rng) - 0.5) * 2.8;
    cam.distance = 20 + u(rng) * 800;
    // Every fourth camera, from the first on, has no perspective, so both projections are covered.
    cam.orthographic = c % 4 == 0;
    cam.target = {u(rng) * 300, u(rng) * 200, u(rng) * 18};
    setViewSize(*app->renderer3d, 400, 300);
    json in = cameraJson(cam, {view.x, view.y});
    std::vector<Vec2> ps;
    for (int i = 0; i < 100; ++i) {
      // x runs from -180 to 420 and y from -120 to 280, so many points lie beyond the material's
      // edges.
      ps.push_back({(u(rng) - 0.3) * 600, (u(rng) - 0.3) * 400});
      in["points"].push_back({ps.back().x, ps.back().y, top});
    }
    std::vector<std::pair<Vec2, Vec2>> ss;
    // Far behind the eye along the ground.
    const CameraBasis basis = cameraBasis(cam);
    const Vec3 eye = cameraEye(cam);
    const Vec2 back{eye.x - 1e5 * basis.forward.x, eye.y - 1e5 * basis.forward.y};
    const Vec2 further{eye.x - 1.5e5 * basis.forward.x, eye.y - 1.5e5 * basis.forward.y};
    // The last two random points are replaced in both lists. As segment i joins points i and 99 -
    // i, segments 0 and 1 then run to these far points and are likely to cross the near limit.
    ps[98] = back;
    ps[99] = further;
    in["points"][98] = {back.x, back.y, top};
    in["points"][99] = {further.x, further.y, top};
    for (int i = 0; i < 20; ++i) {
      ss.push_back({ps[static_cast<std::size_t>(i)], ps[static_cast<std::size_t>(99 - i)]});
      in["segments"].push_back(
          {ss.back().first.x, ss.back().first.y, top, ss.back().second.x, ss.back().second.y, top});
    }
    cases.push_back(in);
    points.push_back(ps);
    segments.push_back(ss);
    // The program's answers for this camera, through both mappings (no relief: the same).
    json mine;
    for (ViewMapping m : {stockTopMapping(*app, view), surfaceMapping(*app, view)}) {
      json one;
      // A point's third entry is its visibility, which is compared first: the coordinates of a
      // point behind the eye mean nothing.
      for (Vec2 p : ps) one["screen"].push_back({m.project(p).x, m.project(p).y, m.isVisible(p)});
      for (auto [a, b] : ss) {
        const MappedSegment s = mapSegment(m, a, b);
        one["segments"].push_back({s.visible, s.a.x, s.a.y, s.b.x, s.b.y});
      }
      // The scale has a floor above zero, so code that divides a pixel distance by it stays finite
      // for any of these cameras.
      EXPECT_GE(m.pixelsPerUnit, 1e-6);
      mine.push_back(one);
      // Each mapping made here has to be destroyed by the caller, once its last projection is
      // done.
      destroyViewMapping(m);
    }
    results.push_back(mine);
  }
  const json model = test::runView3dOracle("mapping", cases);
  int clipped = 0, hidden = 0;
  for (std::size_t c = 0; c < results.size(); ++c) {
    for (const json& mine : results[c]) {
      for (std::size_t i = 0; i < points[c].size(); ++i) {
        const bool visible = model[c]["visible"][i];
        ASSERT_EQ(mine["screen"][i][2].get<bool>(), visible) << c << " " << i;
        const double x = model[c]["screen"][i][0], y = model[c]["screen"][i][1];
        // Very distant screen positions come from dividing by a depth close to zero, which
        // magnifies rounding beyond a fixed 1e-6.
        if (!visible || std::abs(x) > 1e5 || std::abs(y) > 1e5) continue;
        EXPECT_NEAR(mine["screen"][i][0].get<double>(), x, 1e-6) << c << " " << i;
        EXPECT_NEAR(mine["screen"][i][1].get<double>(), y, 1e-6) << c << " " << i;
      }
      for (std::size_t i = 0; i < segments[c].size(); ++i) {
        const json& want = model[c]["segments"][i];
        const json& got = mine["segments"][i];
        ASSERT_EQ(got[0].get<bool>(), want[0].get<bool>()) << c << " " << i;
        if (!want[0].get<bool>()) {
          ++hidden;
          continue;
        }
        // One end visible and the other not means the segment was cut at the near limit. The far
        // end's index, 99 - i, must match the pairing used when the segments were built.
        const bool cut = model[c]["visible"][i] != model[c]["visible"][99 - i];
        clipped += cut ? 1 : 0;
        for (int k = 1; k <= 4; ++k) {
          // A crossing lies at the near limit, where a pixel is a hair of a millimetre: its
          // screen point agrees to a millionth of its size.
          const double v = want[k];
          // For a cut segment with a coordinate of 50000 px this allows 0.05 px, while uncut ones
          // keep 1e-6.
          const double tolerance = cut ? 1e-6 * std::max(1.0, std::abs(v)) : 1e-6;
          if (std::abs(v) < 1e5) {
            EXPECT_NEAR(got[k].get<double>(), v, tolerance) << c << " " << i;
          }
        }
      }
    }
  }
  // These two counts guard the test itself: if no random segment were cut or hidden, the
  // comparisons above would pass without touching those cases.
  EXPECT_GT(clipped, 0) << "some segments run through the near limit";
  EXPECT_GT(hidden, 0) << "some segments lie wholly behind it";
}

TEST(View3DMapping, GridSnapAndRaysThatMissTheStockTop) {
  AppStateRef ref = test::cameraApp(400, 300);
  AppState& app = *ref;
  OrbitCamera& camera = app.renderer3d->camera;
  camera.pitch = 1.2;
  frameMaterial(app, camera);
  // The pointer lands within a hair of (12.4, -7.5): the grid takes it to (10, -10); the exact
  // half goes away from zero.
  const Vec2 at = screenOnTop(app, {12.4, -7.6});
  const PointerPoint raw = stockTopPointAt(app, {0, 0, 400, 300}, at);
  ASSERT_TRUE(raw.ok);
  EXPECT_NEAR(raw.point.x, 12.4, 1e-3);
  app.settings.snapGrid = true;
  app.settings.gridSpacing = 5;
  PointerPoint p = snappedStockTopPoint(app, at.x, at.y);
  ASSERT_TRUE(p.ok);
  // 12.4 / 5 = 2.48 rounds to 2 and gives 10; -7.6 / 5 = -1.52 rounds to -2 and gives -10.
  EXPECT_EQ(p.point, (Vec2{10, -10}));
  // The exact half is tested on the rounding function alone, since a projected pixel would not
  // bring back -7.5 exactly: -7.5 / 5 = -1.5 goes to -2, not to -1.
  EXPECT_EQ(roundToStep(-7.5, 5), -10);
  app.settings.gridSpacing = 0;
  p = snappedStockTopPoint(app, at.x, at.y);
  // With a spacing of 0 snapping is still switched on but there is no step to divide by, so the
  // point must come back untouched.
  EXPECT_EQ(p.point, raw.point);

  // Level with the stock top, then pitched 5 degrees with the pointer above the horizon: the
  // plane lies behind the eye there, which is no point under the pointer.
  for (const double pitch : {0.0, 5 * kPi / 180}) {
    camera.pitch = pitch;
    camera.target = {150, 100, stockTopZ(app.doc->job)};
    // At pitch 0 the middle row of the 300 px view looks along the stock top's plane and never
    // meets it. At 5 degrees a row near the upper edge looks above the horizon.
    const double y = pitch == 0 ? 150 : 5;
    EXPECT_FALSE(snappedStockTopPoint(app, 200, y).ok) << pitch;
    EXPECT_FALSE(stockTopPointAt(app, {0, 0, 400, 300}, {200, y}).ok) << pitch;
    EXPECT_FALSE(surfacePointAt(app, {0, 0, 400, 300}, {200, y}).ok) << pitch;
    EXPECT_FALSE(pickAtPointer(app, 200, y).ok) << pitch;
    EXPECT_EQ(objectAtPointer3D(app, 200, y).object, nullptr);
    app.constraintGuide.shown = true;
    // With no point under the pointer the caller's fallback (7, 8) is returned as it is. The guide
    // was switched on just before to show that this path also turns it off.
    EXPECT_EQ(constrainedPointer(app, 200, y, {7, 8}), (Vec2{7, 8}));
    EXPECT_FALSE(app.constraintGuide.shown);
  }

  // No viewport height, and the stock centre behind the eye: still a usable scale.
  setViewSize(*app.renderer3d, 400, 0);
  ViewMapping m = stockTopMapping(app, {0, 0, 400, 0});
  EXPECT_GE(m.pixelsPerUnit, 1e-6);
  destroyViewMapping(m);
}

TEST(View3DMapping, ShiftLocksAPolylinePointTo45DegreeSteps) {
  View3DRig rig(test::cameraApp(400, 300));
  AppState& app = *rig.app;
  OrbitCamera& camera = app.renderer3d->camera;
  camera.pitch = 1.2;
  frameMaterial(app, camera);
  app.view.drawTool = dtPolyline;
  // The last point drawn is the one the angle is measured from. The pointer at (140, 117) is at
  // about 23 degrees from it, well away from any step, so an unlocked result would fail.
  app.hover.drawPoints = {{100, 100}};
  const Vec2 at = screenOnTop(app, {140, 117});
  app.ui->modifiers = keyModShift;
  const Vec2 p = constrainedPointer(app, at.x, at.y, {0, 0});
  EXPECT_TRUE(app.constraintGuide.shown);
  const double angle = std::atan2(p.y - 100, p.x - 100) * 180 / kPi;
  EXPECT_NEAR(std::remainder(angle, 45), 0, 1e-6) << angle;
  app.ui->modifiers = 0;
  // Without Shift the last argument is handed back unchanged, and the guide left from the locked
  // call disappears.
  EXPECT_EQ(constrainedPointer(app, at.x, at.y, {3, 4}), (Vec2{3, 4}));
  EXPECT_FALSE(app.constraintGuide.shown);
}

TEST(View3DPicking, BitmapsAreNoObjectsAndHiddenOnesAreNoImages) {
  test::UndoFixtureIds ids;
  AppStateRef ref = test::undoTableApp(ids);
  AppState& app = *ref;
  // Only the camera is needed here, so a bare renderer is enough and no frame is drawn.
  app.renderer3d = std::make_shared<Renderer3DObject>();
  setViewSize(*app.renderer3d, 400, 300);
  app.renderer3d->camera.pitch = 1.5;
  frameMaterial(app, app.renderer3d->camera);
  const DocObjectPtr bitmap = objectById(*app.doc, ids.bitmap);
  const Vec2 inside{46, 4};
  const Vec2 at = screenOnTop(app, inside);
  EXPECT_EQ(objectAtPointer3D(app, at.x, at.y).object, nullptr) << "the bitmap is nearest";
  EXPECT_EQ(bitmapAt3D(app, inside), bitmap);
  const std::int64_t hidden = app.doc->layers[1]->id, locked = app.doc->layers[2]->id;
  // Each change is undone and the bitmap found again before the next one, so each condition is
  // shown to hide the image by itself and not through a leftover of the previous one.
  const auto noImage = [&](auto change, auto undoChange) {
    change();
    EXPECT_EQ(bitmapAt3D(app, inside), nullptr);
    undoChange();
    EXPECT_EQ(bitmapAt3D(app, inside), bitmap);
  };
  const std::int64_t layer = bitmap->layer;
  noImage([&] { bitmap->layer = hidden; }, [&] { bitmap->layer = layer; });
  noImage([&] { bitmap->layer = locked; }, [&] { bitmap->layer = layer; });
  noImage([&] { bitmap->sheet = 1; }, [&] { bitmap->sheet = 0; });
  noImage([&] { bitmap->side = 1; }, [&] { bitmap->side = 0; });
  noImage([&] { app.settings.showImages3D = false; }, [&] { app.settings.showImages3D = true; });
}

TEST(View3DHandles, HandlesStandWhereTheirPointsProjectAndSkipThoseBehindTheEye) {
  test::UndoFixtureIds ids;
  View3DRig rig(test::undoTableApp(ids));
  AppState& app = *rig.app;
  OrbitCamera& camera = rig.camera();
  frameMaterial(app, camera);
  selectComponent(app, ids.part, false);
  const ComponentBox box = selectedComponentsBox(app);
  ASSERT_TRUE(box.valid);
  // x is the offset of the lower limit and y that of the upper one, hence the crossed use with
  // zMax and zMin below.
  const Vec2 shift = selectedZRangeOffsets(app);
  const double zT = box.zMax + shift.y, zB = box.zMin + shift.x;
  const Rect r{box.minX, box.minY, box.maxX, box.maxY};
  const Vec2 c{(r.minX + r.maxX) / 2, (r.minY + r.maxY) / 2};
  json in = cameraJson(camera, {0, 0});
  // The model's points go in handle order: eight around the box at the top height, then the centre
  // at the top as 8 and at the bottom as 9. The loop below relies on this order.
  for (const Vec2& p : boxHandlePoints(r)) in["points"].push_back({p.x, p.y, zT});
  in["points"].push_back({c.x, c.y, zT});
  in["points"].push_back({c.x, c.y, zB});
  in["segments"] = json::array();
  const json model = test::runView3dOracle("mapping", json::array({in}))[0];
  const std::vector<ComponentHandle> handles = componentHandles3D(app);
  ASSERT_EQ(handles.size(), 14u);
  for (std::size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(handles[i].index, static_cast<std::int64_t>(i));
    // Handles 8 and 9 stand 24 px clear of their projected points, one above and one below. The
    // shift is in pixels, so it stays the same at every zoom.
    const double dy = i == 8 ? -24 : i == 9 ? 24 : 0;
    EXPECT_NEAR(handles[i].screen.x, model["screen"][i][0].get<double>(), 1e-6) << i;
    EXPECT_NEAR(handles[i].screen.y, model["screen"][i][1].get<double>() + dy, 1e-6) << i;
  }

  // Just inside the box's left edge looking right: the handles behind the eye go.
  camera.target = {r.minX + 3, c.y, zT};
  // The eye sits about 2 * cos(0.3) = 1.91 back from a target 3 inside the left edge. That puts it
  // some 1.09 inside the box, with the handles of that edge behind it.
  camera.distance = 2;
  camera.yaw = -kPi / 2;
  camera.pitch = 0.3;
  const std::vector<ComponentHandle> near = componentHandles3D(app);
  ASSERT_LT(near.size(), 14u);
  ASSERT_FALSE(near.empty());
  for (const ComponentHandle& h : near)
    EXPECT_TRUE(inFrontOfNear(camera, h.point) || h.index == 8 || h.index == 9) << h.index;
  EXPECT_NE(near.front().index, 0) << "the indices are the handles', not list positions";

  // The vector handles of a selected path alone.
  selectComponent(app, 0, false);
  objectById(*app.doc, ids.path)->selected = true;
  frameMaterial(app, camera);
  const std::vector<ObjectHandle> vectorHandles = objectHandles3D(app);
  ASSERT_EQ(vectorHandles.size(), 12u);
  const Rect sel = selectionBounds(*app.doc);
  const Vec2 corner = screenOnTop(app, boxHandlePoints(sel)[0]);
  EXPECT_NEAR(vectorHandles[0].screen.x, corner.x, 1e-9);
  EXPECT_NEAR(vectorHandles[0].screen.y, corner.y, 1e-9);
}

// A selected component of the fixture and the screen points of its handles.
struct ComponentRig {
  test::UndoFixtureIds ids;
  View3DRig rig{test::undoTableApp(ids)};
  AppState& app = *rig.app;
  explicit ComponentRig(std::int64_t pick = 0) {
    rig.camera().pitch = 0.9;
    frameMaterial(app, rig.camera());
    selectComponent(app, pick ? pick : ids.part, false);
  }
  // Searches by the handle's own index, since handles behind the eye are left out of the list and
  // positions shift. The pixel is worked out for the current camera. A missing handle marks the
  // test as failed but lets it go on with (0, 0).
  Vec2 handle(std::int64_t index) {
    for (const ComponentHandle& h : componentHandles3D(app))
      if (h.index == index) return h.screen;
    ADD_FAILURE() << "no handle " << index;
    return {};
  }
  // Looks the component up by id at each call, so callers see its present state; it must exist, as
  // the result is dereferenced unchecked.
  Component& part() { return *findComponent(*app.relief, ids.part); }
};

TEST(View3DDrags, AComponentHandleClickChangesNothing) {
  for (const std::int64_t index : {0, 7, 8, 9, 11}) {
    ComponentRig t;
    const std::size_t undo = t.app.reliefUndo.modelUndo.size();
    const Component before = t.part();
    const Vec2 h = t.handle(index);
    // One pixel each way is too little to count as a drag, so press and release must act as a
    // click: no undo step, no changed values and no drag state left behind.
    t.rig.run(dragWith(h, {h.x + 1, h.y + 1}, 0));
    EXPECT_EQ(t.app.reliefUndo.modelUndo.size(), undo) << index;
    EXPECT_EQ(t.part().cellX, before.cellX);
    EXPECT_EQ(t.part().zScale, before.zScale);
    EXPECT_EQ(t.part().field->w, before.field->w);
    EXPECT_EQ(t.app.pointer.viewDrag, 0);
    EXPECT_TRUE(t.app.componentDrag.items.empty());
  }
}

TEST(View3DDrags, TheHeightFactorStopsAtItsLimitsAndAFlatSelectionStaysAsItIs) {
  for (const double dy : {3000.0, -3000.0}) {
    ComponentRig t;
    const double zScale = t.part().zScale;
    const std::size_t undo = t.app.reliefUndo.modelUndo.size();
    const Vec2 h = t.handle(8);
    t.rig.run(dragWith(h, {h.x, h.y + dy}, 0, 4));
    // The limits apply to the factor, measured from the value at the press: 3000 px down ends at
    // 0.02 times the old scale, 3000 px up at 100 times.
    EXPECT_DOUBLE_EQ(t.part().zScale, zScale * (dy > 0 ? 0.02 : 100)) << dy;
    EXPECT_EQ(t.app.reliefUndo.modelUndo.size(), undo + 1) << "one step";
  }
  ComponentRig t;
  for (float& v : t.part().field->data) v = 0;
  // The height data was written directly, so the relief has to be told before anything worked out
  // from it, such as the selection's box, is used again.
  markReliefChanged(t.app);
  const std::size_t undo = t.app.reliefUndo.modelUndo.size();
  const Vec2 h = t.handle(8);
  t.rig.run(dragWith(h, {h.x, h.y - 60}, 0));
  // A flat field has no height to compare the pointer's travel with. The scale must stay at 1,
  // with no undo step, and the status line gives the reason.
  EXPECT_EQ(t.part().zScale, 1);
  EXPECT_TRUE(std::isfinite(t.part().zScale));
  EXPECT_EQ(t.app.reliefUndo.modelUndo.size(), undo);
  EXPECT_EQ(t.app.statusMessage, "Height: the selection is flat");
}

TEST(View3DDrags, TheBaseNeverGoesBelowZeroAndSaysWhichSides) {
  ComponentRig t;
  const Vec2 h = t.handle(9);
  // Shift is held from the press on, which limits the change to one side. The 80 px downwards
  // would take the base below zero, so it stops there.
  t.rig.run(dragWith(h, {h.x, h.y + 80}, keyModShift));
  EXPECT_EQ(t.part().baseHeight, 0);
  const std::string& text = t.app.statusMessage;
  // rfind with position 0 can only match at the start, so this asks whether the text begins with
  // "Top ".
  EXPECT_EQ(text.rfind("Top ", 0), 0u) << text;
  EXPECT_NE(text.find(" the material face, base height 0 mm (this side)"), std::string::npos)
      << text;
  ComponentRig up;
  const Vec2 u = up.handle(9);
  up.rig.run(dragWith(u, {u.x, u.y - 40}, 0));
  EXPECT_GT(up.part().baseHeight, 0);
  EXPECT_NE(up.app.statusMessage.find(" (both sides)"), std::string::npos) << up.app.statusMessage;
}

// Handle 7 is a corner and 4 an edge. The pointer goes 40 px across and only 5 px down, so a free
// stretch gives clearly different factors for width and height, while a proportional one keeps
// them together.
TEST(View3DDrags, ACornerStretchesFreelyWithShiftAndAnEdgeNeverKeepsProportions) {
  struct Case {
    std::int64_t handle;
    std::uint8_t mods;
    bool proportional;
  };
  for (const Case& c : {Case{7, 0, true}, Case{7, keyModShift, false}, Case{4, 0, false}}) {
    ComponentRig t;
    const std::int64_t w = t.part().field->w, hh = t.part().field->h;
    const Vec2 h = t.handle(c.handle);
    t.rig.run(dragWith(h, {h.x + 40, h.y + 5}, c.mods));
    // Factors come from the field's size in whole cells. Rounding to cells can make a proportional
    // stretch slightly uneven, which the 0.05 below allows for.
    const double fx = static_cast<double>(t.part().field->w) / static_cast<double>(w);
    const double fy = static_cast<double>(t.part().field->h) / static_cast<double>(hh);
    EXPECT_NE(fx, 1) << c.handle;
    if (c.proportional)
      EXPECT_NEAR(fx, fy, 0.05) << c.handle;
    else
      EXPECT_GT(std::abs(fx - fy), 0.05) << c.handle << " " << int(c.mods);
  }
}

TEST(View3DDrags, AComponentMoveGoesByWholeCells) {
  ComponentRig t;
  OrbitCamera& camera = t.rig.camera();
  const Component& c = t.part();
  const double cell = t.app.relief->cell;
  // A point 40 cells across and 30 up from the component's corner, turned from cell numbers into
  // material coordinates by the cell size and the relief's origin.
  const Vec2 mid{(static_cast<double>(c.cellX) + 40) * cell + t.app.relief->ox,
                 (static_cast<double>(c.cellY) + 30) * cell + t.app.relief->oy};
  const double z = stockTopZ(t.app.doc->job);
  // So close that 3 px is well under half a cell.
  camera.target = {mid.x, mid.y, z};
  camera.distance = 40 * cell;
  const std::int64_t x0 = c.cellX, y0 = c.cellY;
  const Vec2 at = projectToScreen(camera, {mid.x, mid.y, z});
  // With the selection empty there is no handle in the way, so the press falls on the component
  // itself.
  t.app.componentSelection.ids.clear();
  t.rig.run(dragWith(at, {at.x + 3, at.y}, 0));
  EXPECT_EQ(t.part().cellX, x0);
  EXPECT_EQ(t.part().cellY, y0);
  frameMaterial(t.app, camera);
  // The framing moved the camera back, so the same material point has a new pixel; the one worked
  // out for the close view would start the drag elsewhere.
  const Vec2 far = projectToScreen(camera, {mid.x, mid.y, z});
  t.rig.run(dragWith(far, {far.x + 40, far.y}, 0));
  EXPECT_GT(t.part().cellX, x0);
}

// Ctrl reverses the grid setting for the drag: off becomes snapped and on becomes free. Both cases
// use the same drag of (23.3, 11.9), and in both the several moves add up to a single undo step.
TEST(View3DDrags, VectorMovesSnapToTheGridWhenCtrlTurnsItOn) {
  struct Case {
    bool snapGrid;
    bool snapped;
  };
  for (const Case& c : {Case{false, true}, Case{true, false}}) {
    View3DRig rig(test::cameraApp(400, 300));
    DocObjectPtr o = squareApp(rig);
    AppState& app = *rig.app;
    app.settings.snapGrid = c.snapGrid;
    app.settings.gridSpacing = 10;
    const std::size_t steps = app.doc->undoSteps.size();
    const Vec2 from = screenOnTop(app, {110, 60}), to = screenOnTop(app, {133.3, 71.9});
    rig.run(dragWith(from, to, keyModCtrl));
    // The offset is read from the first corner. Since that corner starts at (100, 60), on the 10
    // mm grid, a snapped move shows as whole multiples of 10.
    const Vec2 moved = o->path.verts[0].p - Vec2{100, 60};
    EXPECT_GT(std::abs(moved.x), 5);
    if (c.snapped) {
      EXPECT_NEAR(std::remainder(moved.x, 10), 0, 1e-9) << moved.x;
      EXPECT_NEAR(std::remainder(moved.y, 10), 0, 1e-9) << moved.y;
    } else {
      // A free move of about 23.3 leaves 3.3 over the nearest multiple of 10, well past the 0.5
      // asked for.
      EXPECT_GT(std::abs(std::remainder(moved.x, 10)), 0.5) << moved.x;
    }
    EXPECT_EQ(app.doc->undoSteps.size(), steps + 1) << "one Move step";
  }
}

TEST(View3DDrags, AShiftMoveAt30DegreesGoesAlong45) {
  View3DRig rig(test::cameraApp(400, 300));
  DocObjectPtr o = squareApp(rig);
  AppState& app = *rig.app;
  const double len = 30;
  const Vec2 from{110, 60};
  const Vec2 to = from + Vec2{len * std::cos(kPi / 6), len * std::sin(kPi / 6)};
  // Shift goes down after the press and the button stays down at the end, because the guide is
  // only shown while the drag runs.
  rig.run(dragWith(screenOnTop(app, from), screenOnTop(app, to), keyModShift, 3, false, true));
  EXPECT_TRUE(app.constraintGuide.shown);
  const Vec2 moved = o->path.verts[0].p - Vec2{100, 60};
  // The pointer's 30 mm at 30 degrees are projected on the 45 degree line, 15 degrees off: 30 *
  // cos(15) = 28.98, which is 20.49 along each axis. The length is not kept at 30.
  const double along = len * std::cos(kPi / 12);
  EXPECT_NEAR(moved.x, along / std::sqrt(2.0), 0.05);
  EXPECT_NEAR(moved.y, along / std::sqrt(2.0), 0.05);
  rig.run(UiScript{}.release(screenOnTop(app, to).x, screenOnTop(app, to).y).next());
  EXPECT_FALSE(app.constraintGuide.shown);
}

// The pointer turns by 17 degrees each time. Shift's 15 degree steps give 15, Ctrl's 5 degree
// steps also give 15 (17 / 5 = 3.4, rounded to 3), and without a key it stays 17.
TEST(View3DDrags, ARotationReadsItsStepsInTheStatusLine) {
  struct Case {
    std::uint8_t mods;
    const char* text;
  };
  for (const Case& c :
       {Case{keyModShift, "Rotate 15\u00b0   (Shift: 15\u00b0 steps, Ctrl: 5\u00b0)"},
        Case{keyModCtrl, "Rotate 15\u00b0   (Shift: 15\u00b0 steps, Ctrl: 5\u00b0)"},
        Case{0, "Rotate 17\u00b0   (Shift: 15\u00b0 steps, Ctrl: 5\u00b0)"}}) {
    View3DRig rig(test::cameraApp(400, 300));
    squareApp(rig);
    AppState& app = *rig.app;
    const std::vector<ObjectHandle> handles = objectHandles3D(app);
    ASSERT_EQ(handles.size(), 12u);
    const Vec2 press = handles[8].screen;
    // The angle is measured from the stock top point under the pressed pixel, so that point is
    // recovered first and then turned about the square's centre at (120, 80).
    const PointerPoint anchor = stockTopPointAt(app, {0, 0, 400, 300}, press);
    ASSERT_TRUE(anchor.ok);
    const Vec2 centre{120, 80};
    const double a = 17 * kPi / 180;
    const Vec2 d = anchor.point - centre;
    const Vec2 turned =
        centre + Vec2{d.x * std::cos(a) - d.y * std::sin(a), d.x * std::sin(a) + d.y * std::cos(a)};
    rig.run(dragWith(press, screenOnTop(app, turned), c.mods));
    EXPECT_EQ(app.statusMessage, c.text);
  }
  // Small remainders are rounded away before printing, for either sign: 17.04 reads as 17 and
  // -16.96 as -17, with no decimals.
  EXPECT_EQ(rotationText(17.04), "Rotate 17\u00b0   (Shift: 15\u00b0 steps, Ctrl: 5\u00b0)");
  EXPECT_EQ(rotationText(-16.96), "Rotate -17\u00b0   (Shift: 15\u00b0 steps, Ctrl: 5\u00b0)");
  // Opposite directions could be read as 180 or -180; the positive one is expected.
  EXPECT_DOUBLE_EQ(rotationAngle({0, 0}, {1, 0}, {-1, 0}, false, false), 180);
}

TEST(View3DDrags, AMoveAboveTheHorizonLeavesTheObjectsWhereTheyAre) {
  View3DRig rig(test::cameraApp(400, 300));
  DocObjectPtr o = squareApp(rig);
  AppState& app = *rig.app;
  OrbitCamera& camera = rig.camera();
  camera.pitch = 5 * kPi / 180;
  camera.target = {120, 80, stockTopZ(app.doc->job)};
  camera.distance = 120;
  const Vec2 from = screenOnTop(app, {110, 60});
  ASSERT_GT(from.y, 150);
  // Makes sure the drag's end really has no point under it, or the test would prove nothing about
  // moves above the horizon.
  ASSERT_FALSE(pickAtPointer(app, from.x, 5).ok);
  // A single step jumps straight from the square to above the horizon. Steps in between would meet
  // the stock top and rightly move the object.
  rig.run(dragWith(from, {from.x, 5}, 0, 1));
  EXPECT_EQ(o->path.verts[0].p, (Vec2{100, 60}));
  EXPECT_EQ(o->path.verts[2].p, (Vec2{140, 100}));
}

}  // namespace
}  // namespace torlen

namespace torlen {
namespace {

TEST(View3DHandles, BoxHandlesArePaintedAndThePinsTellWhatTheyDo) {
  test::UndoFixtureIds ids;
  View3DRig rig(test::undoTableApp(ids));
  AppState& app = *rig.app;
  rig.camera().pitch = 0.9;
  frameMaterial(app, rig.camera());
  selectComponent(app, ids.part, false);
  std::vector<ComponentHandle> handles = componentHandles3D(app);
  ASSERT_EQ(handles.size(), 14u);
  const Vec2 corner = handles[0].screen, height = handles[8].screen;
  std::string tip, tipWhileDragging;
  // Steps the rig and then draws the box over its picture. Tooltips are sorted by whether a drag
  // was running in that frame, so the two cases cannot be mixed up.
  const auto frame = [&](UiContext& ui, int) {
    rig.step(ui);
    drawComponentBox3D(app, rig.frame.view);
    if (!ui.tooltip.empty()) (app.pointer.viewDrag ? tipWhileDragging : tip) = ui.tooltip;
  };
  const Vec2 away{corner.x - 30, corner.y};
  // The pointer rests on the height pin for half a second, since the tooltip has to have time to
  // appear.
  const test::UiPicture& picture =
      test::UiDriver::get().run(UiScript{}.moveTo(height.x, height.y).wait(0.5).next(2), frame);
  EXPECT_TRUE(picture.near(corner.x, corner.y, whiteColor)) << "the square's inside";
  // The 1 px outline in 0x202020 at the square's edge, 4 px out from its centre.
  int darkest = 255;
  // Takes the darkest of three neighbouring pixels, as the outline may fall between two of them
  // and be blended. 0x20 is 32, so the limit below is 72.
  for (double x = corner.x - 5; x <= corner.x - 3; x += 1)
    darkest = std::min<int>(darkest, picture.at(x, corner.y).r);
  EXPECT_LE(darkest, 0x20 + 40);
  EXPECT_FALSE(picture.near(corner.x - 6.5, corner.y, whiteColor)) << "8 px wide, no more";
  EXPECT_EQ(tip, "Height: drag for both sides; Shift-drag for this side only") << "a twinned part";
  tip.clear();
  // First moves off the pin so the earlier hover is over, then presses and holds it while
  // dragging. The pause is as long as the one that brought up the tip before, so an empty text
  // means the drag held it back.
  test::UiDriver::get().run(UiScript{}
                                .moveTo(away.x, away.y)
                                .next()
                                .press(height.x, height.y)
                                .next()
                                .moveTo(height.x, height.y - 20)
                                .wait(0.5)
                                .next(2)
                                .release(height.x, height.y - 20)
                                .next(),
                            frame);
  EXPECT_EQ(tipWhileDragging, "");
}

}  // namespace
}  // namespace torlen

namespace torlen {
namespace {

// Vertex 2 must follow the pointer from (140, 100) to (150, 112) while vertex 0 stays. The object
// is also selected, so a drag mistaken for a move of the whole path would shift both.
TEST(View3DDrags, ANodeDragMovesThatNodeAlone) {
  View3DRig rig(test::cameraApp(400, 300));
  DocObjectPtr o = squareApp(rig);
  AppState& app = *rig.app;
  app.view.drawTool = dtNodeEdit;
  const std::size_t steps = app.doc->undoSteps.size();
  rig.run(dragWith(screenOnTop(app, {140, 100}), screenOnTop(app, {150, 112}), 0));
  EXPECT_NEAR(o->path.verts[2].p.x, 150, 1e-6);
  EXPECT_NEAR(o->path.verts[2].p.y, 112, 1e-6);
  EXPECT_EQ(o->path.verts[0].p, (Vec2{100, 60}));
  EXPECT_EQ(app.doc->undoSteps.size(), steps + 1);
}

}  // namespace
}  // namespace torlen

namespace torlen {
namespace {

TEST(View3DMarkers, AToolpathStartsGreenAndEndsRed) {
  View3DRig rig(test::cameraApp(400, 300));
  AppState& app = *rig.app;
  rig.camera().pitch = 1.2;
  frameMaterial(app, rig.camera());
  app.settings.showToolpaths3D = true;
  ToolpathPtr t = newToolpath("Profile", "profile", nullptr);
  // Start and end differ in place, so the colours cannot be confused. The first two moves share
  // (60, 50) and the last two share (200, 150), which puts the markers at those points whichever
  // of each pair is used.
  t->moves = {
      {mkRapid, 60, 50, 5}, {mkPlunge, 60, 50, -2}, {mkFeed, 200, 150, -2}, {mkRapid, 200, 150, 5}};
  app.doc->toolpaths.push_back(t);
  const UiRect view = rig.frame.view;
  const test::UiPicture& picture =
      test::UiDriver::get().run(UiScript{}.next(), [&](UiContext& ui, int) {
        rig.step(ui);
        ViewMapping m = surfaceMapping(app, view);
        // Drawn after the rig's step so the markers lie on top of the view. The 0 names the first
        // toolpath as the hovered one, which gives it the ring checked below.
        drawStartEndMarkers(app, *ui.renderer, m, 0);
        destroyViewMapping(m);
      });
  const Vec2 start = screenOnTop(app, {60, 50}), end = screenOnTop(app, {200, 150});
  EXPECT_TRUE(picture.near(start.x, start.y, rgba(47 / 255.0, 168 / 255.0, 75 / 255.0, 1), 3));
  EXPECT_TRUE(picture.near(end.x, end.y, rgba(229 / 255.0, 72 / 255.0, 77 / 255.0, 1), 3));
  // The hovered toolpath's ring, 10 px out.
  EXPECT_FALSE(
      picture.near(start.x + 7.5, start.y, rgba(47 / 255.0, 168 / 255.0, 75 / 255.0, 1), 3));
  // Read together with the check at 7.5 px: no green in the gap, then a low red value at 10 px, so
  // the ring stands apart from the disc rather than being a larger disc.
  EXPECT_LT(picture.at(start.x + 10, start.y).r, 150);
}

}  // namespace
}  // namespace torlen
