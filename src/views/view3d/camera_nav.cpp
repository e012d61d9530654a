/*
 * Moves the orbit camera the renderer owns and turns view pixels into points of the scene. Wheel
 * and rotate input first find a pivot, from the drawn depth, else the stock-top plane, else the
 * camera target, and then zoom or turn about it. That pivot and the zoom still to be applied stay
 * in app.view3dInput between frames. The direct camera commands first stop a running cube turn,
 * whose next step would overwrite their result, and then force a new hover pick.
 */
#include "views/view3d/camera_nav.h"

#include <cmath>
#include <limits>

#include "document/document.h"
#include "document/stock.h"
#include "simulation/scene/renderer.h"
#include "state/app_state.h"
#include "ui/core/core.h"
#include "views/view3d/cube_turn.h"
#include "views/view3d/scene_cache.h"
#include "views/view3d/view3d.h"

namespace torlen {

namespace {

constexpr double kLevelRay = 1e-6;
constexpr double kBackgroundDepth = 0.9999;
constexpr double kWheelNotchFactor = 0.85;
constexpr double kWheelDecayRate = 18;  // per second
constexpr double kWheelSnapStep = 0.004;
constexpr double kWheelEnd = 1e-9;
constexpr double kWheelPointerSlack = 2;  // px

OrbitCamera* camera3D(AppState& app) { return app.renderer3d ? &app.renderer3d->camera : nullptr; }

// Puts the remembered hover position outside the view, since a moved camera brings other geometry
// under a pointer that stayed still.
void forceHoverPick(AppState& app) { app.view3D.hoverPickPointer = {-1, -1}; }

}  // namespace

PlanePoint pointerOnPlane(const OrbitCamera& camera, double x, double y, double z) {
  const Ray ray = screenRay(camera, x, y);
  // The negated test also rejects a NaN direction, and it keeps the division below away from zero.
  if (!(std::abs(ray.direction.z) > kLevelRay)) return {};
  // With the eye at z 100, direction z -0.5 and the plane at z 20, t is (20 - 100) / -0.5 = 160.
  const double t = (z - ray.origin.z) / ray.direction.z;
  // A crossing behind the eye is no point under the pointer.
  if (!(t > 0)) return {};
  return {true, ray.origin + ray.direction * t};
}

// The caller must have checked app.doc, as frameMaterial and pivotOffModel3D do.
Box3 materialBox(const AppState& app) {
  const JobSetup& job = app.doc->job;
  const Rect r = stockRect(job);
  return {r.minX, r.minY, stockBottomZ(job), r.maxX, r.maxY, stockTopZ(job) + 5};
}

void frameMaterial(const AppState& app, OrbitCamera& camera) {
  if (!app.doc) return;
  const Box3 box = materialBox(app);
  const UiRect& area = app.mainWindow.viewRect;
  if (area.w >= 8 && area.h >= 8) {
    const double scale = app.ui ? app.ui->scale : 1;
    fitCameraToBox(camera, box, area.w, area.h, 16 * scale);
  } else {
    fitCameraToSphere(camera, box);
  }
}

void ensureRenderer3D(AppState& app, double width, double height) {
  if (!app.renderer3d) app.renderer3d = newRenderer3D();
  // A width above 0 marks a camera that has been set up, so later calls leave the user's view
  // alone.
  if (app.renderer3d->camera.width > 0) return;
  // A camera that was never shown has no size and was never framed: the job's block fills the
  // view.
  setViewSize(*app.renderer3d, width, height);
  frameMaterial(app, app.renderer3d->camera);
}

Pick3D depthPick3D(AppState& app, double x, double y) {
  OrbitCamera* camera = camera3D(app);
  if (!camera) return {};
  const double px = std::trunc(x), py = std::trunc(y);
  if (!(px >= 0 && py >= 0 && px < camera->width && py < camera->height))
    return {false, camera->target};
  // The depth is read with rows counted from the bottom: in a view 600 high, y 10 reads row 589.
  // The sample's own y is flipped back the same way before it is unprojected.
  const double h = std::trunc(camera->height);
  const ViewDepth3D d =
      readViewDepth3D(app, static_cast<std::int64_t>(px), static_cast<std::int64_t>(h - 1 - py));
  if (!(d.depth < kBackgroundDepth)) return {false, camera->target};
  // The point the depth belongs to: where in the pixel it was sampled, not where in the pixel
  // the pointer is (on a slanted surface half a pixel is a tenth of a millimetre in height).
  return {true, unprojectPoint(*camera, d.x, h - d.y, d.depth)};
}

Vec3 pointerPivot3D(AppState& app, double x, double y) {
  if (!camera3D(app)) return {};
  const Pick3D pick = depthPick3D(app, x, y);
  return pick.hit ? pick.point : pivotOffModel3D(app, x, y);
}

Vec3 pivotOffModel3D(AppState& app, double x, double y) {
  OrbitCamera* camera = camera3D(app);
  if (!camera) return {};
  if (app.doc) {
    const JobSetup& job = app.doc->job;
    const PlanePoint on = pointerOnPlane(*camera, x, y, stockTopZ(job));
    if (on.ok) {
      const Rect r = stockRect(job);
      // Half the stock's longer side is allowed around it: a 300 x 200 stock from the origin
      // accepts x from -150 to 450. Without this limit a nearly level ray would put the pivot far
      // away from the material.
      const double grow = std::max(r.maxX - r.minX, r.maxY - r.minY) / 2;
      if (on.point.x >= r.minX - grow && on.point.x <= r.maxX + grow &&
          on.point.y >= r.minY - grow && on.point.y <= r.maxY + grow)
        return on.point;
    }
  }
  return camera->target;
}

void wheelZoom3D(AppState& app, bool hovering, double x, double y) {
  OrbitCamera* camera = camera3D(app);
  if (!camera || !app.ui) return;
  UiContext& ui = *app.ui;
  View3DInputState& nav = app.view3dInput;
  const double f = ui.wheel.y;
  if (hovering && f != 0) {
    // A zoom made while the cube turns the camera would be overwritten by the turn's steps.
    stopViewCubeTurn();
    const Vec2 moved = ui.mouse - nav.wheelZoomPointer;
    // Further notches keep the pivot while the zoom is running and the pointer stays within 2 px,
    // so one smooth zoom has one fixed point and needs one depth read.
    if (!nav.wheelZoomActive || std::hypot(moved.x, moved.y) > kWheelPointerSlack) {
      nav.wheelZoomPivot = pointerPivot3D(app, x, y);
      nav.wheelZoomPointer = ui.mouse;
      forceHoverPick(app);
    }
    // Zoom is summed as logarithms, so notches multiply: two give 2 * ln 0.85 = -0.325, a factor
    // of 0.7225, and opposite notches cancel.
    nav.wheelZoomPending += f * std::log(kWheelNotchFactor);
    nav.wheelZoomActive = true;
    ui.wheel = {0, 0};
  }
  // From here on no wheel input or hovering is needed; a zoom once begun runs to its end.
  if (!nav.wheelZoomActive) return;
  // Each frame applies a share of the rest that depends on the frame time, which keeps the speed
  // independent of the frame rate: at 1/60 s it is 1 - exp(-0.3), about 26%. A rest below 0.004,
  // or a frame without elapsed time, is applied whole, so the decay does not trail on.
  double step = nav.wheelZoomPending;
  if (ui.dt > 0 && std::abs(step) >= kWheelSnapStep)
    step = (1 - std::exp(-kWheelDecayRate * ui.dt)) * nav.wheelZoomPending;
  zoomCameraAbout(*camera, nav.wheelZoomPivot, std::exp(step));
  nav.wheelZoomPending -= step;
  if (std::abs(nav.wheelZoomPending) < kWheelEnd) {
    nav.wheelZoomActive = false;
    nav.wheelZoomPending = 0;
  }
  app.redrawRequest = true;
}

void rotateGesture3D(AppState& app, bool hovering, double x, double y) {
  OrbitCamera* camera = camera3D(app);
  if (!camera || !app.ui) return;
  UiContext& ui = *app.ui;
  View3DInputState& nav = app.view3dInput;
  // Releasing the middle button drops the pivot, so the next rotation picks a new one.
  if (!ui.buttonsHeld[kMiddleButton]) nav.gesturePivotValid = false;
  // During a pan the rotation goes on even when the pointer has left the view.
  const bool panning = viewDragOf(app.pointer, dv3D) == dkPan;
  if (ui.rotateDelta == 0 || (!hovering && !panning)) return;
  stopViewCubeTurn();
  // The pivot is picked once and then held, as picking it again from each turned picture would let
  // the centre wander.
  if (ui.rotateBegan || !nav.gesturePivotValid) {
    nav.gesturePivot = pointerPivot3D(app, x, y);
    nav.gesturePivotValid = true;
  }
  turnCameraAbout(*camera, nav.gesturePivot, ui.rotateDelta);
  // The delta is consumed, so it cannot be applied a second time.
  ui.rotateDelta = 0;
  app.redrawRequest = true;
  forceHoverPick(app);
}

Vec2 projectOnStockTop(const AppState& app, Vec2 p, Vec2 origin) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  if (!app.renderer3d || !app.doc) return {kInf, kInf};
  const OrbitCamera& camera = app.renderer3d->camera;
  const Vec3 lifted{p.x, p.y, stockTopZ(app.doc->job)};
  // Tested before projecting, so a point not in front yields infinity instead of a misleading
  // screen position.
  if (!inFrontOfNear(camera, lifted)) return {kInf, kInf};
  return projectToView(camera, lifted, origin);
}

double roundToStep(double value, double step) {
  // A zero step means no rounding. With step 5, 7.4 gives 5 and 7.5 gives 10.
  if (!(step != 0)) return value;
  return std::round(value / step) * step;
}

Vec2 projectToView(const OrbitCamera& camera, const Vec3& p, Vec2 origin) {
  return projectToScreen(camera, p) + origin;
}

void zoomExtents3D(AppState& app) {
  OrbitCamera* camera = camera3D(app);
  if (!camera) return;
  stopViewCubeTurn();
  frameMaterial(app, *camera);
  forceHoverPick(app);
}

void setView3D(AppState& app, std::string_view name) {
  if (OrbitCamera* camera = camera3D(app)) {
    stopViewCubeTurn();
    setViewByName(*camera, name);
    forceHoverPick(app);
  }
  // Runs without a renderer too; an activeView other than 0 is kept.
  if (app.view.activeView == 0) app.view.activeView = 1;
}

void zoomCamera3D(AppState& app, double factor) {
  OrbitCamera* camera = camera3D(app);
  if (!camera) return;
  stopViewCubeTurn();
  zoomCamera(*camera, factor);
  forceHoverPick(app);
}

void turnCamera3D(AppState& app, double radians) {
  OrbitCamera* camera = camera3D(app);
  if (!camera) return;
  stopViewCubeTurn();
  turnCameraAbout(*camera, camera->target, radians);
  forceHoverPick(app);
}

}  // namespace torlen
