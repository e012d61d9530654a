/*
 * Maps work points to window pixels and casts the pointer back onto a level plane or the relief.
 * Both public mappings are built by cameraMapping, which keeps points on the stock top unless it
 * is given a height function. The pointer functions end in onPlane, which takes pixels relative to
 * the view, so those given window pixels subtract the view's origin first. The camera comes from
 * app.renderer3d; without a renderer the mapping sends points to (0, 0) and a plane cast is not
 * ok.
 */
#include "views/view3d/mapping.h"

#include <cmath>

#include "commands/tools/relief3d/relief_pointer.h"
#include "document/stock.h"
#include "relief/edit/edit.h"
#include "simulation/heightfield/surface.h"
#include "simulation/scene/renderer.h"
#include "state/app_state.h"
#include "views/view3d/camera_nav.h"

namespace torlen {

namespace {

double docStockTop(const AppState& app) { return app.doc ? stockTopZ(app.doc->job) : 0; }

// Pixels per mm at the stock centre on the stock top, at least 1e-6.
double stockCentreScale(const AppState& app, const OrbitCamera& camera) {
  if (!app.doc) return 1e-6;
  const Rect r = stockRect(app.doc->job);
  const double s = pixelsPerUnitAt(
      camera, {(r.minX + r.maxX) / 2, (r.minY + r.maxY) / 2, stockTopZ(app.doc->job)});
  return s > 1e-6 ? s : 1e-6;
}

// Both parts are needed: surfaceZ dereferences the relief for its height and the surface for its
// zOffset.
bool hasReliefSurface(const AppState& app) {
  return app.relief && app.view3D.reliefSurface != nullptr;
}

ViewMapping cameraMapping(AppState& app, const UiRect& view, std::function<double(Vec2)> height) {
  if (!app.renderer3d) return newViewMapping([](Vec2) { return Vec2{}; }, 1e-6);
  const OrbitCamera& camera = app.renderer3d->camera;
  ViewMapping m =
      newOrbitViewMapping(camera, view, docStockTop(app), stockCentreScale(app, camera));
  if (!height) return m;
  CameraMapping in;
  in.project = [camera](Vec3 p) { return projectToScreen(camera, p); };
  in.eye = cameraEye(camera);
  in.forward = cameraBasis(camera).forward;
  in.distance = camera.distance;
  in.orthographic = camera.orthographic != 0;
  in.z = docStockTop(app);
  in.heightAt = std::move(height);
  in.screenOrigin = {view.x, view.y};
  in.pixelsPerUnit = m.pixelsPerUnit;
  return newCameraViewMapping(std::move(in));
}

PointerPoint onPlane(const AppState& app, double x, double y, double z) {
  if (!app.renderer3d) return {};
  const PlanePoint p = pointerOnPlane(app.renderer3d->camera, x, y, z);
  if (!p.ok) return {};
  return {true, {p.point.x, p.point.y}};
}

}  // namespace

double pixelsPerMmAt3D(const OrbitCamera& camera, Vec3 p) {
  const double s = pixelsPerUnitAt(camera, p);
  // The floor bounds later divisions: a 6 px pick radius over 1e-6 gives 6,000,000 mm, not
  // infinity.
  return s > 1e-6 ? s : 1e-6;
}

double surfaceZ(AppState& app, Vec2 p) {
  if (!hasReliefSurface(app)) return docStockTop(app);
  return reliefHeightAt(*app.relief, p) + app.view3D.reliefSurface->zOffset;
}

ViewMapping stockTopMapping(AppState& app, const UiRect& view) {
  return cameraMapping(app, view, nullptr);
}

ViewMapping surfaceMapping(AppState& app, const UiRect& view) {
  if (!hasReliefSurface(app)) return stockTopMapping(app, view);
  // The relief is read at each call; the mapping does not outlive the frame.
  AppState* state = &app;
  return cameraMapping(app, view, [state](Vec2 p) { return surfaceZ(*state, p); });
}

PointerPoint snappedStockTopPoint(AppState& app, double x, double y) {
  PointerPoint p = onPlane(app, x, y, docStockTop(app));
  const double step = app.settings.gridSpacing;
  // A failed cast keeps its point (0, 0). The test on step keeps a spacing of zero or less out of
  // the rounding; with a spacing of 5, 12.6 becomes 15.
  if (p.ok && app.settings.snapGrid && step > 0)
    p.point = {roundToStep(p.point.x, step), roundToStep(p.point.y, step)};
  return p;
}

PointerPoint stockTopPointAt(AppState& app, const UiRect& view, Vec2 pointer) {
  return onPlane(app, pointer.x - view.x, pointer.y - view.y, docStockTop(app));
}

PointerPoint surfacePointAt(AppState& app, const UiRect& view, Vec2 pointer) {
  const double x = pointer.x - view.x, y = pointer.y - view.y;
  const ReliefPointerHit hit = reliefPointUnderPointer(app, x, y);
  // The relief wins where the pointer meets it; beside it the cast goes on to the plane below.
  if (hit.hit) return {true, {hit.point.x, hit.point.y}};
  const double z = app.view3D.reliefSurface ? app.view3D.reliefSurface->zOffset : docStockTop(app);
  return onPlane(app, x, y, z);
}

}  // namespace torlen
