/*
 * Turns the camera smoothly to the direction of a clicked view cube piece. A click becomes a yaw
 * and pitch, startViewCubeTurn records the start and end states, and stepViewCubeTurn, called once
 * per frame, sets the camera from the elapsed time until the turn ends or is stopped. All of them
 * share the single turn record below, so a new turn replaces a running one.
 */
#include "views/view3d/cube_turn.h"

#include <algorithm>
#include <cmath>

#include "base/constants.h"
#include "document/document.h"
#include "document/stock.h"
#include "simulation/scene/renderer.h"
#include "state/app_state.h"
#include "ui/core/core.h"
#include "views/view3d/view_cube.h"

namespace torlen {

namespace {

constexpr double kTurnSeconds = 0.35;
// Just short of vertical, where yaw would no longer be defined by the view direction.
constexpr double kNearVertical = kPi / 2 - 0.001;

ViewCubeTurn turn;

// The turn lasts its length of wall time however slow the frames are.
double turnClock(const AppState& app) { return app.wallClock; }

// Turns components along the camera's axes back into a world vector, undoing the dot products in
// startViewCubeTurn.
Vec3 fromBasis(const CameraBasis& b, const Vec3& v) {
  return b.right * v.x + b.up * v.y + b.forward * v.z;
}

}  // namespace

ViewCubeTurn& viewCubeTurn() { return turn; }

Vec3 stockCentre(const AppState& app) {
  if (!app.doc) return {};
  const JobSetup& job = app.doc->job;
  const Rect r = stockRect(job);
  return {(r.minX + r.maxX) / 2, (r.minY + r.maxY) / 2, (stockTopZ(job) + stockBottomZ(job)) / 2};
}

std::pair<double, double> viewAnglesFromDirection(const Vec3& d) {
  const double n = length(d);
  if (n <= 1e-9) return {0, -kNearVertical};
  const double x = d.x / n, y = d.y / n, z = d.z / n;
  // Straight up or down leaves atan2 nothing to measure, so yaw is fixed at 0. Otherwise direction
  // (0, -1, 0) gives yaw 0 and (1, 0, 0) gives pi/2.
  if (std::abs(x) < 1e-9 && std::abs(y) < 1e-9) return {0, z > 0 ? kNearVertical : -kNearVertical};
  return {std::atan2(x, -y), std::asin(z)};
}

bool clickViewCube(AppState& app, const UiRect& view, Vec2 pointer, const CameraFit& fit) {
  if (!viewCubeShown(app, view)) return false;
  const int piece = pickViewCubePiece(app, view, pointer);
  if (piece < 0) return false;
  const auto [yaw, pitch] = viewAnglesFromDirection(viewCubePieces()[piece].direction);
  startViewCubeTurn(app, yaw, pitch, fit);
  return true;
}

void startViewCubeTurn(AppState& app, double yaw, double pitch, const CameraFit& fit) {
  if (!app.renderer3d) return;
  const OrbitCamera camera = app.renderer3d->camera;
  const Vec3 pivot = stockCentre(app);
  const CameraBasis b = cameraBasis(camera);
  turn = {};
  turn.active = true;
  turn.startTime = turnClock(app);
  turn.startYaw = camera.yaw;
  turn.startPitch = camera.pitch;
  // The wrapped difference takes the short way round: from 170 to -170 degrees it runs 20 degrees
  // up to 190, and the last step wraps that back.
  turn.endYaw = camera.yaw + wrapAngle(yaw - camera.yaw);
  turn.endPitch = camera.pitch + wrapAngle(pitch - camera.pitch);
  turn.pivot = pivot;
  const Vec3 offset = camera.target - pivot;
  // Kept in camera axes, the offset holds the stock centre at the same place in the view while the
  // camera turns.
  turn.targetOffset = {dot(offset, b.right), dot(offset, b.up), dot(offset, b.forward)};
  if (fit) {
    // The fit runs on a copy already at the end angles, so the live camera does not jump.
    OrbitCamera framed = camera;
    framed.yaw = wrapAngle(turn.endYaw);
    framed.pitch = wrapAngle(turn.endPitch);
    fit(framed);
    turn.endTarget = framed.target;
    turn.endDistance = framed.distance;
    turn.startDistance = camera.distance;
    turn.framing = true;
  }
  app.redrawRequest = true;
}

void stepViewCubeTurn(AppState& app) {
  if (!turn.active || !app.renderer3d) return;
  OrbitCamera& camera = app.renderer3d->camera;
  const double t = std::clamp((turnClock(app) - turn.startTime) / kTurnSeconds, 0.0, 1.0);
  // Eases in and out: t 0.25 gives 0.156, t 0.5 gives 0.5.
  const double e = t * t * (3 - 2 * t);
  camera.yaw = turn.startYaw + (turn.endYaw - turn.startYaw) * e;
  camera.pitch = turn.startPitch + (turn.endPitch - turn.startPitch) * e;
  const bool done = t >= 1;
  if (done) {
    camera.yaw = wrapAngle(turn.endYaw);
    camera.pitch = wrapAngle(turn.endPitch);
    turn.active = false;
  }
  // Must follow the angle update, as the basis is taken from the new yaw and pitch.
  camera.target = turn.pivot + fromBasis(cameraBasis(camera), turn.targetOffset);
  if (turn.framing) {
    camera.target = camera.target * (1 - e) + turn.endTarget * e;
    // Distance changes by equal ratios: from 400 to 100 it is 200 at e 0.5.
    const double ratio = turn.endDistance / std::max(turn.startDistance, 1e-9);
    camera.distance = turn.startDistance * std::pow(ratio, e);
    if (done) {
      camera.target = turn.endTarget;
      camera.distance = turn.endDistance;
    }
  }
  app.redrawRequest = true;
}

// The camera stays where the last step left it.
void stopViewCubeTurn() { turn.active = false; }

}  // namespace torlen
