#pragma once

// Camera framing and the pointer navigation of the 3D view: the point under the pointer, the
// smooth wheel zoom toward it and the two-finger turn about it.

#include "geometry/core/core.h"
#include "simulation/scene/camera.h"

namespace torlen {

struct AppState;

struct PlanePoint {
  bool ok = false;
  Vec3 point;
};

struct Pick3D {
  bool hit = false;
  Vec3 point;
};

// Where the pick ray through view pixel (x, y) meets the plane at height z; not ok for a
// level ray (|direction z| <= 1e-6) or a crossing behind the eye.
PlanePoint pointerOnPlane(const OrbitCamera& camera, double x, double y, double z);

// The material block: the stock rectangle from the stock bottom to 5 mm above its top.
Box3 materialBox(const AppState& app);
// Frames the material block in camera for the view area the shell laid out; a view under 8 px
// either way takes the rough fit of the block's bounding sphere.
void frameMaterial(const AppState& app, OrbitCamera& camera);
// The 3D renderer, which the 3D view and the 2D view's toolpath lines both draw with: made at
// start-up or by whichever view draws first; its camera is framed on the material block, at
// that view's size, the first time a view draws.
void ensureRenderer3D(AppState& app, double width, double height);

// The drawn geometry under view pixel (x, y) by the last frame's depth; no hit on the
// background (the point is then the camera target).
Pick3D depthPick3D(AppState& app, double x, double y);
// The point to orbit, zoom or turn about: the depth pick, else the stock-top plane near the
// material, else the camera target.
Vec3 pointerPivot3D(AppState& app, double x, double y);
// pointerPivot3D for a pointer whose depth pick missed: the two steps after the pick.
Vec3 pivotOffModel3D(AppState& app, double x, double y);

// Once a frame, x and y relative to the view's top-left corner.
void wheelZoom3D(AppState& app, bool hovering, double x, double y);
void rotateGesture3D(AppState& app, bool hovering, double x, double y);

// The screen point of work point p lifted to the stock top, plus the view's origin;
// (+inf, +inf) when that point is not in front of the camera.
Vec2 projectOnStockTop(const AppState& app, Vec2 p, Vec2 origin);
// The nearest multiple of step, halves away from zero.
double roundToStep(double value, double step);
Vec2 projectToView(const OrbitCamera& camera, const Vec3& p, Vec2 origin);

}  // namespace torlen
