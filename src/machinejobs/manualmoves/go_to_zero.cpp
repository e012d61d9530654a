/*
 * Writes and posts the G-code for a manual move to a point: to travel height first, then across in
 * X and Y, then down at a feed. The program is in work coordinates, while a parallel list of
 * waypoints in machine coordinates is tested against the travel. With avoid areas in force the
 * crossing follows a planned route. Going to the work zero is one use of this, with the stock's
 * top as its lowest Z.
 */
#include <cmath>

#include "machine/grblprotocol/grblprotocol.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "machinejobs/manualmoves/manualmoves.h"
#include "state/app_state.h"
#include "state/units/units.h"
#include "ui/widgets/expression.h"

namespace torlen {

namespace {

// The share of the lift that must be allowed for it to count as free; staying just under 1 leaves
// room for rounding.
constexpr double kTravelFreeFraction = 0.999999999;

// A top at or below zero gives 0, so heights built on it do not sink under the work zero: -3 gives
// 0, 18 stays 18.
double placedStockTop(const AppState& app) {
  const double top = currentStockTopZ(app);
  return top > 0 ? top : 0;
}

std::string travelNumber(double v) { return formatCompact(v, 3); }

}  // namespace

// With the stock's top at 18 and a safeZ of 5 this is 23.
double manualTravelHeight(AppState& app) {
  return placedStockTop(app) + currentMachineProfile(app).safeZ;
}

// Returns empty text for each refusal, after a status message or a failed checkTravel, so a caller
// has to test for it before posting.
std::string travelProgram(AppState& app, const std::string& what,
                          const std::array<double, 3>& target, double descentFeed) {
  const double height = manualTravelHeight(app);
  const bool finite = std::isfinite(target[0]) && std::isfinite(target[1]) &&
                      std::isfinite(target[2]) && std::isfinite(descentFeed) &&
                      std::isfinite(height);
  if (!finite) {
    showStatus(app, "Not moved: the position is not a number");
    return {};
  }
  const ControllerState& c = app.machine.controller;
  const std::array<double, 3> wco = {c.wco[0], c.wco[1], c.wco[2]};
  const auto& pos = c.status.machinePos;
  // Kept in step with the moves in the text; a move added to one needs its point in the other, or
  // it goes untested.
  std::vector<std::array<double, 3>> waypoints;
  std::string text = "G90 G21\nG0 Z" + travelNumber(height) + "\n";
  waypoints.push_back({pos[0], pos[1], height + wco[2]});

  const JogObstacles o = jogObstacles(app);
  if (o.valid) {
    // The reported machine position less the offset, as the keep-out shape is tested in work
    // coordinates.
    const Vec3 here = {pos[0] - wco[0], pos[1] - wco[1], pos[2] - wco[2]};
    const Vec3 lifted = {here.x, here.y, height};
    const bool liftFree =
        allowedMoveFraction(*o.keepOut, here, lifted, o.safeHeight) >= kTravelFreeFraction;
    std::vector<Vec3> route;
    // The route is planned from the lifted point, so it is sought only when the straight lift to
    // that point is free.
    const bool routed = liftFree && planRapid(o.keepOut->model, o.safeHeight, lifted,
                                              {target[0], target[1], height}, route);
    if (!routed) {
      const bool inside = isPointKeptOut(*o.keepOut, here, o.safeHeight);
      showStatus(app,
                 what + (inside ? ": in an avoid area, jog out first"
                                : (what == "Go to zero" ? ": zero is in an avoid area"
                                                        : ": the target is in an avoid area")));
      return {};
    }
    for (const Vec3& p : route) {
      text +=
          "G0 X" + travelNumber(p.x) + " Y" + travelNumber(p.y) + " Z" + travelNumber(p.z) + "\n";
      waypoints.push_back({p.x + wco[0], p.y + wco[1], p.z + wco[2]});
    }
  }
  // Without obstacles this is the only XY move.
  text += "G0 X" + travelNumber(target[0]) + " Y" + travelNumber(target[1]) + "\n";
  waypoints.push_back({target[0] + wco[0], target[1] + wco[1], height + wco[2]});

  // The route was planned at travel height, so the end of the descent needs its own test at the
  // target's Z.
  if (o.valid && isPointKeptOut(*o.keepOut, {target[0], target[1], target[2]}, o.safeHeight)) {
    showStatus(app, what + (what == "Go to zero" ? ": zero is in an avoid area"
                                                 : ": the target is in an avoid area"));
    return {};
  }
  // A descent feed below 1, zero or negative included, is written as F1.
  text +=
      "G1 Z" + travelNumber(target[2]) + " F" + formatCompact(std::max(1.0, descentFeed), 0) + "\n";
  waypoints.push_back({target[0] + wco[0], target[1] + wco[1], target[2] + wco[2]});

  // One waypoint that fails discards the whole program, so no part of it is sent.
  for (const auto& waypoint : waypoints)
    if (checkTravel(app, what, waypoint)) return {};
  return text;
}

// True means the program was posted, not that the machine has arrived.
bool travelTo(AppState& app, const std::string& what, const std::array<double, 3>& target,
              double descentFeed) {
  const std::string text = travelProgram(app, what, target, descentFeed);
  if (text.empty()) return false;
  postGcode(text, machineLink(app));
  app.redrawRequest = true;
  return true;
}

void goToZero(AppState& app) {
  if (!machineMayRun(app, maGcode)) return;
  const double top = placedStockTop(app);
  // The target's Z is the stock's top, not always 0: with a top of 18 the descent ends at Z 18,
  // and the message below tells the user why.
  if (!travelTo(app, "Go to zero", {0, 0, top}, currentMachineProfile(app).jogFeedZ)) return;
  if (top > 0) {
    const bool inches = app.settings.inches;
    showStatus(app, "Going to the work zero: Z stops on the stock's top (Z " +
                        formatNumber(toDisplayLength(app, top), inches ? 4 : 3) + " " +
                        std::string(unitsLabel(app)) + "), as the job's Z zero is the bed");
  }
}

}  // namespace torlen
