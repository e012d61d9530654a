#pragma once

// The orientation cube's camera turn: a click on a piece turns the 3D camera in 0.35 s of the
// UI clock to look from the piece's direction about the stock centre; a double click also
// frames the stock on the way.

#include <functional>
#include <utility>

#include "geometry/core/core.h"

namespace torlen {

struct AppState;
struct OrbitCamera;

// Adjusts a camera's target and distance in place.
using CameraFit = std::function<void(OrbitCamera&)>;

struct ViewCubeTurn {
  bool active = false;
  double startTime = 0;  // seconds of the UI clock
  double startYaw = 0, startPitch = 0;
  double endYaw = 0, endPitch = 0;  // start + the shortest signed difference, not wrapped
  Vec3 pivot;
  Vec3 targetOffset;  // target - pivot along the start camera's right, up and forward
  bool framing = false;
  Vec3 endTarget;
  double startDistance = 0, endDistance = 0;
};

// The one turn of the program.
ViewCubeTurn& viewCubeTurn();

// The piece under pointer starts a turn to its own direction; false, changing nothing, when no
// piece is there or the cube is not shown.
bool clickViewCube(AppState& app, const UiRect& view, Vec2 pointer, const CameraFit& fit);
void startViewCubeTurn(AppState& app, double yaw, double pitch, const CameraFit& fit);
void stepViewCubeTurn(AppState& app);
// The camera stays where the last step left it.
void stopViewCubeTurn();

// The middle of the stock rectangle, halfway between the stock top and bottom.
Vec3 stockCentre(const AppState& app);
// Yaw and pitch of a camera looking from direction d.
std::pair<double, double> viewAnglesFromDirection(const Vec3& d);

}  // namespace torlen
