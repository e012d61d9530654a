// Oracle: numpy models of the framing and the wheel zoom's decay (view3d_oracle.py), written
// from the camera's formulas.
#include "views/view3d/camera_nav.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/constants.h"
#include "document/stock.h"
#include "ui/core/core.h"
#include "views/view3d/cube_turn.h"
#include "views/view3d/view3d.h"
#include "views/view3d/view3d_oracle.h"

namespace torlen {
namespace {

// The pixel of p by the camera's axes: a model apart from the projection matrices.
Vec2 screenOf(const AppState& app, const Vec3& p) {
  const OrbitCamera& camera = app.renderer3d->camera;
  // Splits the offset from the eye along the camera's axes; f is the number of pixels per world
  // unit at the point's depth. With a height of 300, a point offset upwards by depth * tan(fov /
  // 2) lands 150 px above the middle, at y = 0. Holds for perspective cameras and points in front
  // of the eye only, since it divides by the depth.
  const CameraBasis b = cameraBasis(camera);
  const Vec3 v = p - cameraEye(camera);
  const double f = camera.height / 2 / std::tan(camera.fieldOfView / 2) / dot(v, b.forward);
  return {camera.width / 2 + f * dot(v, b.right), camera.height / 2 - f * dot(v, b.up)};
}

// Frames the stock for each camera, then hands the resulting target and distance to the Python
// model, which measures the slack between the corners and the margin.
TEST(FrameMaterial, EveryCornerInsideTheMarginAndOneOnIt) {
  struct Case {
    double yaw, pitch;
    bool ortho;
    double w, h, scale;
  };
  // Mixes wide, tall and tiny views, both projections, a look from below and UI scales above 1.
  const Case cases[] = {{-0.61, 0.61, false, 400, 300, 1}, {0, 1.2, false, 900, 300, 1},
                        {2.5, -0.4, false, 300, 700, 2},   {0.3, 0.2, true, 500, 400, 1},
                        {1.0, 1.4, false, 90, 60, 1},      {-2.0, 0.5, true, 200, 600, 1.5}};
  nlohmann::json input = nlohmann::json::array();
  for (const Case& c : cases) {
    AppStateRef app = test::cameraApp(c.w, c.h);
    app->ui = std::make_shared<UiContext>();
    app->ui->scale = c.scale;
    OrbitCamera& camera = app->renderer3d->camera;
    camera.yaw = c.yaw;
    camera.pitch = c.pitch;
    camera.orthographic = c.ortho;
    frameMaterial(*app, camera);
    const Box3 box = materialBox(*app);
    // Framing may move the target and the distance but must leave the viewing angles alone.
    EXPECT_DOUBLE_EQ(camera.yaw, c.yaw);
    EXPECT_DOUBLE_EQ(camera.pitch, c.pitch);
    // The margin follows the UI scale: 16 px at scale 1, 32 px at scale 2. The cases are gathered
    // so that one Python run serves them all.
    input.push_back({{"yaw", c.yaw},
                     {"pitch", c.pitch},
                     {"fov", camera.fieldOfView},
                     {"ortho", c.ortho},
                     {"box", {box.minX, box.minY, box.minZ, box.maxX, box.maxY, box.maxZ}},
                     {"w", c.w},
                     {"h", c.h},
                     {"margin", 16 * c.scale},
                     {"target", {camera.target.x, camera.target.y, camera.target.z}},
                     {"distance", camera.distance}});
  }
  const nlohmann::json out = test::runView3dOracle("frame", input);
  for (std::size_t i = 0; i < input.size(); ++i) {
    // A slack below zero would put a corner outside the margin, apart from rounding; one above 0.5
    // would mean the camera stands too far back.
    EXPECT_GE(out[i]["slack"].get<double>(), -1e-6) << i;
    EXPECT_LE(out[i]["slack"].get<double>(), 0.5) << i;
  }

  // Under 8 px either way: the bounding sphere's rough rule.
  for (const auto& [w, h] : {std::pair{7.0, 300.0}, std::pair{400.0, 5.0}}) {
    AppStateRef app = test::cameraApp(w, h);
    OrbitCamera& camera = app->renderer3d->camera;
    frameMaterial(*app, camera);
    // Only the size changes; the box, field of view and angles stay those of the first case.
    input[0]["w"] = w;
    input[0]["h"] = h;
    const nlohmann::json rough = test::runView3dOracle("frame", nlohmann::json::array({input[0]}));
    EXPECT_NEAR(camera.distance, rough[0]["roughDistance"].get<double>(), 1e-9);
    EXPECT_NEAR(camera.target.x, rough[0]["roughTarget"][0].get<double>(), 1e-9);
    EXPECT_NEAR(camera.target.y, rough[0]["roughTarget"][1].get<double>(), 1e-9);
    EXPECT_NEAR(camera.target.z, rough[0]["roughTarget"][2].get<double>(), 1e-9);
  }
}

// One frame of the view's wheel step with the pointer at (x, y) of a view at the origin.
void wheelFrame(AppState& app, double x, double y, double notches, double dt) {
  // Writes the input fields by hand, so app.ui must be set. The wheel is overwritten on each call:
  // passing 0 notches clears the last step and lets only the pending zoom run on.
  UiContext& ui = *app.ui;
  ui.mouse = {x, y};
  ui.wheel = {0, notches};
  ui.dt = dt;
  wheelZoom3D(app, true, x, y);
}

// Zoom is counted in logarithms of the distance, so the part applied and the part pending add up
// to notches * ln 0.85 after each frame. One notch ends at 0.85 of the distance, and -3 notches at
// about 1.63 times it.
TEST(WheelZoom, DecaysAtEighteenPerSecondAboutAFixedPivot) {
  struct Case {
    double notches, dt;
    int frames;
  };
  const Case cases[] = {{1, 1.0 / 60, 30}, {-3, 1.0 / 30, 20}, {2, 0.1, 8}, {1, 0, 2}};
  nlohmann::json input = nlohmann::json::array();
  for (const Case& c : cases)
    input.push_back({{"notches", c.notches}, {"dt", c.dt}, {"frames", c.frames}});
  const nlohmann::json model = test::runView3dOracle("wheel", input);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    AppStateRef app = test::cameraApp(400, 300);
    app->ui = std::make_shared<UiContext>();
    frameMaterial(*app, app->renderer3d->camera);
    const double d0 = app->renderer3d->camera.distance;
    // Off the view's centre at (200, 150) on purpose: holding this point still needs the target to
    // move along with the distance.
    const Vec3 pivot = pointerPivot3D(*app, 260, 120);
    const Vec2 before = screenOf(*app, pivot);
    for (int k = 0; k < c.frames; ++k) {
      // The notches arrive in the first frame alone; later frames live on what is pending.
      wheelFrame(*app, 260, 120, k == 0 ? c.notches : 0, c.dt);
      const double want = model[i][static_cast<std::size_t>(k)].get<double>();
      EXPECT_NEAR(app->view3dInput.wheelZoomPending, want, 1e-12) << i << " frame " << k;
      const Vec2 now = screenOf(*app, pivot);
      EXPECT_NEAR(now.x, before.x, 1e-6) << i << " frame " << k;
      EXPECT_NEAR(now.y, before.y, 1e-6) << i << " frame " << k;
      const double applied = std::log(app->renderer3d->camera.distance / d0);
      EXPECT_NEAR(applied + app->view3dInput.wheelZoomPending, c.notches * std::log(0.85), 1e-9);
    }
    // The comparison with 0 is exact: the zoom counts as active until the pending rest is
    // precisely 0.
    EXPECT_EQ(app->view3dInput.wheelZoomActive, model[i].back().get<double>() != 0) << i;
  }
}

TEST(WheelZoom, KeepsItsPivotWithinTwoPixelsAndTheDistanceInRange) {
  AppStateRef app = test::cameraApp(400, 300);
  app->ui = std::make_shared<UiContext>();
  View3DInputState& nav = app->view3dInput;
  // The pointer goes from x = 200 to 201, 1 px off, and keeps the pivot; at 203, 3 px from the
  // start, a new one is taken.
  wheelFrame(*app, 200, 150, 1, 1.0 / 60);
  const Vec3 first = nav.wheelZoomPivot;
  wheelFrame(*app, 201, 150, 1, 1.0 / 60);
  EXPECT_EQ(nav.wheelZoomPivot.x, first.x);
  EXPECT_EQ(nav.wheelZoomPivot.y, first.y);
  wheelFrame(*app, 203, 150, 1, 1.0 / 60);
  EXPECT_NE(nav.wheelZoomPivot.x, first.x);
  // Zooming leaves the hover pick's pointer at x = -1, where no pointer inside the view can be.
  EXPECT_EQ(app->view3D.hoverPickPointer.x, -1);

  // 400 notches ask for a factor of about e^-65, far past either limit, so the range has to hold
  // in each frame on the way and the end must be the limit itself.
  for (const double notches : {400.0, -400.0}) {
    for (int k = 0; k < 120; ++k) {
      wheelFrame(*app, 200, 150, k == 0 ? notches : 0, 0.05);
      const double d = app->renderer3d->camera.distance;
      EXPECT_GE(d, 1);
      EXPECT_LE(d, 100000);
    }
    EXPECT_EQ(app->renderer3d->camera.distance, notches > 0 ? 1.0 : 100000.0);
    // nav refers to the app's own state; clearing it keeps a rest of this zoom out of the next
    // direction.
    nav = {};
  }
}

TEST(PointerPivot, APlanePointBehindTheEyeGivesTheCameraTarget) {
  AppStateRef app = test::cameraApp(400, 300);
  OrbitCamera& camera = app->renderer3d->camera;
  camera.target = {150, 100, 18};
  camera.distance = 100;
  camera.yaw = 0;
  camera.pitch = 0.2;
  // The top row looks above the horizon: its ray meets the stock top behind the eye, at a
  // point inside the grown stock rectangle.
  const Ray ray = screenRay(camera, 200, 1);
  // rayAtHeight also gives the meeting point on the backward extension of the ray; the negative
  // dot product below confirms that this is such a point.
  const Vec3 behind = rayAtHeight(ray.origin, ray.direction, 18);
  ASSERT_LT(dot(behind - ray.origin, ray.direction), 0);
  ASSERT_GT(behind.y, -150);
  // The same ray must be refused here, and the pivot then falls back to the target.
  EXPECT_FALSE(pointerOnPlane(camera, 200, 1, 18).ok);
  const Vec3 pivot = pointerPivot3D(*app, 200, 1);
  EXPECT_EQ(pivot.x, camera.target.x);
  EXPECT_EQ(pivot.y, camera.target.y);
  EXPECT_EQ(pivot.z, camera.target.z);

  // Below the horizon: the stock-top point under the pointer.
  const PlanePoint on = pointerOnPlane(camera, 200, 250, 18);
  ASSERT_TRUE(on.ok);
  EXPECT_NEAR(on.point.z, 18, 1e-9);
  const Vec2 back = projectToScreen(camera, on.point);
  EXPECT_NEAR(back.x, 200, 0.01);
  EXPECT_NEAR(back.y, 250, 0.01);

  // A level ray: no point, the target again.
  camera.pitch = 0;
  camera.target = {150, 100, 18};
  // At pitch 0 the eye is as high as the target, so the middle row's ray runs within the plane and
  // has no single meeting point.
  EXPECT_FALSE(pointerOnPlane(camera, 200, 150, camera.target.z).ok);
}

TEST(RotateGesture, TurnsTheYawAboutThePivotItTookAtItsStart) {
  AppStateRef app = test::cameraApp(400, 300);
  app->ui = std::make_shared<UiContext>();
  UiContext& ui = *app->ui;
  frameMaterial(*app, app->renderer3d->camera);
  const double yaw = app->renderer3d->camera.yaw;
  ui.mouse = {250, 200};
  ui.buttonsHeld[2] = true;  // the middle button holds the pivot for the gesture
  // The frame that begins the gesture takes the pivot from the pointer at (250, 200).
  ui.rotateBegan = true;
  ui.rotateDelta = 0.2;
  rotateGesture3D(*app, true, 250, 200);
  const Vec3 pivot = app->view3dInput.gesturePivot;
  const Vec2 before = screenOf(*app, pivot);
  ui.rotateBegan = false;
  ui.rotateDelta = 0.3;
  // The pointer has jumped to (20, 20), yet the pivot stays; the yaw adds up to 0.2 + 0.3 = 0.5.
  rotateGesture3D(*app, true, 20, 20);
  EXPECT_EQ(app->view3dInput.gesturePivot.x, pivot.x);
  EXPECT_NEAR(app->renderer3d->camera.yaw, wrapAngle(yaw + 0.5), 1e-12);
  // The delta is used up, so it cannot turn the camera twice.
  EXPECT_EQ(ui.rotateDelta, 0);
  const Vec2 after = screenOf(*app, pivot);
  EXPECT_NEAR(after.x, before.x, 1e-6);
  EXPECT_NEAR(after.y, before.y, 1e-6);
  EXPECT_EQ(app->view3D.hoverPickPointer.x, -1);

  // Not over the view and no pan: nothing turns.
  ui.rotateDelta = 0.3;
  rotateGesture3D(*app, false, 20, 20);
  EXPECT_NEAR(app->renderer3d->camera.yaw, wrapAngle(yaw + 0.5), 1e-12);
}

TEST(StockTopPoints, ProjectInFrontOfTheCameraAndRoundToTheGrid) {
  AppStateRef app = test::cameraApp(400, 300);
  OrbitCamera& camera = app->renderer3d->camera;
  frameMaterial(*app, camera);
  // The last argument is the view's corner in the window, added to the pixel within the view.
  const Vec2 on = projectOnStockTop(*app, {150, 100}, {30, 40});
  const Vec2 want = projectToScreen(camera, {150, 100, stockTopZ(app->doc->job)});
  EXPECT_NEAR(on.x, want.x + 30, 1e-9);
  EXPECT_NEAR(on.y, want.y + 40, 1e-9);
  // A point behind the camera gives infinity on both axes rather than a mirrored pixel that looks
  // valid.
  const Vec2 behind = projectOnStockTop(*app, {150, -100000}, {30, 40});
  EXPECT_TRUE(std::isinf(behind.x) && behind.x > 0 && std::isinf(behind.y) && behind.y > 0);

  // Each row is value, step, result. Halves go away from zero, so -2.5 gives -3; 7 / 2.5 = 2.8
  // rounds to 3 steps, 7.5; a step of 0 leaves the value as it is.
  const double rounded[][3] = {{2.5, 1, 3},   {-2.5, 1, -3},     {0.74, 0.5, 0.5},
                               {7, 2.5, 7.5}, {-0.2, 0.5, -0.0}, {3.3, 0, 3.3}};
  for (const auto& r : rounded) EXPECT_DOUBLE_EQ(roundToStep(r[0], r[1]), r[2]) << r[0];
}

TEST(NamedViews, TurnTheCameraAndShowTheThreeDView) {
  struct Case {
    std::int64_t viewBefore, viewAfter;
    const char* name;
    double yaw, pitch;
  };
  // Views 1 and 2 stay as they are, while view 0 switches to 1. The top view stops 0.001 short of
  // straight down, so the line of sight never coincides with the z axis.
  const Case cases[] = {{0, 1, "top", 0, kPi / 2 - 0.001},
                        {1, 1, "iso", -0.6108652381980153, 0.6108652381980153},
                        {2, 2, "front", 0, 0.001},
                        {0, 1, "right", kPi / 2, 0.001}};
  for (const Case& c : cases) {
    AppStateRef app = test::cameraApp(400, 300);
    app->view.activeView = c.viewBefore;
    // Matches none of the expected yaws, so a call that left the yaw alone would fail.
    app->renderer3d->camera.yaw = 2;
    setView3D(*app, c.name);
    EXPECT_EQ(app->view.activeView, c.viewAfter) << c.name;
    EXPECT_DOUBLE_EQ(app->renderer3d->camera.yaw, c.yaw) << c.name;
    EXPECT_DOUBLE_EQ(app->renderer3d->camera.pitch, c.pitch) << c.name;
  }
}

TEST(CameraCommands, StopACubeTurnSoTheirMoveStays) {
  const std::function<void(AppState&)> commands[] = {
      [](AppState& app) { zoomExtents3D(app); },
      [](AppState& app) { setView3D(app, "front"); },
      [](AppState& app) { zoomCamera3D(app, 0.5); },
      [](AppState& app) { turnCamera3D(app, 0.3); },
  };
  // viewCubeTurn() takes no app, so the turn is shared between the rounds; each round starts its
  // own before the command has to stop it.
  for (const auto& command : commands) {
    AppStateRef app = test::cameraApp(400, 300);
    app->ui = std::make_shared<UiContext>();
    startViewCubeTurn(*app, 1.0, 0.5, {});
    command(*app);
    // Copied right after the command: the step below must leave these values exactly as they are.
    const OrbitCamera after = app->renderer3d->camera;
    app->ui->time = 1;
    stepViewCubeTurn(*app);
    EXPECT_FALSE(viewCubeTurn().active);
    EXPECT_EQ(app->renderer3d->camera.yaw, after.yaw);
    EXPECT_EQ(app->renderer3d->camera.distance, after.distance);
    EXPECT_EQ(app->renderer3d->camera.target.x, after.target.x);
  }
}

TEST(CameraCommands, ACubeTurnLastsItsWallTimeHoweverSlowTheFrames) {
  AppStateRef app = test::cameraApp(400, 300);
  app->ui = std::make_shared<UiContext>();
  app->renderer3d->camera.yaw = 0;
  app->renderer3d->camera.pitch = 0.5;
  // A start other than 0 shows that the turn counts time from its own beginning.
  app->wallClock = 10;
  startViewCubeTurn(*app, 1.0, 0.5, {});
  // Frames 0.2 s apart, each a capped 0.1 s step of the UI clock.
  const double yaws[] = {0.61, 1.0};  // smoothstep of 0.2 / 0.35, then the end
  for (const double yaw : yaws) {
    // The two clocks drift apart on purpose. By wall time the first frame is at 0.2 / 0.35 =
    // 0.571, eased to about 0.61; by the UI clock it would be at 0.286, eased to only about 0.20.
    app->ui->time += 0.1;
    app->wallClock += 0.2;
    stepViewCubeTurn(*app);
    EXPECT_NEAR(app->renderer3d->camera.yaw, yaw, 0.01) << app->wallClock;
  }
  EXPECT_FALSE(viewCubeTurn().active);  // 0.35 s of the turn have passed
}

}  // namespace
}  // namespace torlen
