/*
 * Turns manual movement requests into jog lines that respect the machine's travel and the avoid
 * areas. Relative jogs go through jogBy, which shortens them to fit, while moveAxisTo refuses a
 * blocked move outright. Both start from jogBase and record the new end through postRelativeJog,
 * so a jog queued behind another is checked from where that one stops. jogBy does not ask
 * machineMayRun itself: its callers here do so first. The remaining functions supply the step
 * sizes, the controller settings and the travel box that these moves depend on.
 */
#include <algorithm>
#include <cmath>

#include "base/constants.h"
#include "document/units.h"
#include "machine/grblprotocol/grblprotocol.h"
#include "machine/number_text.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "machinejobs/manualmoves/manualmoves.h"
#include "state/app_state.h"
#include "state/units/units.h"
#include "ui/widgets/expression.h"

namespace torlen {

namespace {

constexpr double kJogTiny = 0.0001;  // mm
// Reports give positions in thousandths of a millimetre, so a machine reported at the safe height
// can stand up to half a thousandth below it: jogs pass over an area only a thousandth higher.
constexpr double kReportedStep = 0.001;
constexpr double kHoldJogDistance = 1000;

// Gives nothing for a setting that is not stored and for text that is no number. travelBox then
// leaves the axis at the profile's non-positive travel, which counts as unknown.
std::optional<double> travelSettingNumber(const AppState& app, std::int64_t number) {
  const auto found = app.machine.controllerSettings.find(number);
  if (found == app.machine.controllerSettings.end()) return std::nullopt;
  return decimalNumber(stripSpace(found->second));
}

// Avoid areas are checked in work coordinates while jogBase gives machine ones: with a work offset
// of -300, machine X -250 is work X 50.
std::array<double, 3> jogWorkPoint(const std::array<double, 3>& machine,
                                   const std::array<double, 3>& wco) {
  return {machine[0] - wco[0], machine[1] - wco[1], machine[2] - wco[2]};
}

bool jogAllFinite(std::span<const double> values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

Vec3 jogVec(const std::array<double, 3>& p) { return {p[0], p[1], p[2]}; }

// A jog line carries thousandths of a millimetre: each distance goes toward its start to the
// last of them, so that a jog shortened at the travel's end or at an avoid area never ends past
// it and its target is where the controller stops. Floating-point noise just under a thousandth
// keeps that thousandth.
std::array<double, 3> jogWireDelta(const std::array<double, 3>& d) {
  // With this, 0.2999 mm becomes 0.299 and -0.2999 becomes -0.299, while 0.0029999999999 still
  // counts as 0.003.
  std::array<double, 3> out{};
  for (int axis = 0; axis < 3; ++axis) {
    const double thousandths = d[axis] * 1000;
    out[axis] = std::trunc(thousandths + (thousandths > 0 ? 1e-6 : -1e-6)) / 1000;
  }
  return out;
}

// Records the jog's end before posting it, so that jogBase can start the next jog there while this
// one runs. The delta must be the rounded one written in the line, or the recorded target drifts
// from the machine. moveAxisTo passes its absolute target as the base with a zero delta.
void postRelativeJog(AppState& app, const std::string& line, const std::array<double, 3>& base,
                     const std::array<double, 3>& delta) {
  MachineSideState& m = app.machine;
  m.jogPending = true;
  for (int i = 0; i < 3; ++i) m.jogTarget[i] = base[i] + delta[i];
  m.jogSentAt = linkClock(machineLink(app));
  postJog(line, machineLink(app));
}

// Takes a point in machine coordinates and skips axes whose travel is unknown. Each part begins
// with its axis letter, which checkTravel takes off the front for its shorter message. With a
// margin of 0.01 and a travel of -800 .. 0, -800.005 passes and -800.02 is listed.
std::vector<std::string> travelViolationParts(AppState& app, std::span<const double> point,
                                              double margin) {
  const TravelBox box = travelBox(app);
  std::vector<std::string> parts;
  if (!box.valid) return parts;
  const bool known[3] = {box.hasX, box.hasY, box.hasZ};
  for (std::size_t axis = 0; axis < std::min<std::size_t>(point.size(), 3); ++axis) {
    if (!known[axis]) continue;
    const double v = point[axis];
    // A NaN fails both comparisons and so is not listed; it has to be turned away beforehand, as
    // moveAxisTo does.
    if (!(v < box.min[axis] - margin) && !(v > box.max[axis] + margin)) continue;
    parts.push_back(std::string(1, axisLetter(static_cast<std::int64_t>(axis))) + " " +
                    formatNumber(v, 1) + " (travel " + formatNumber(box.min[axis], 1) + " .. " +
                    formatNumber(box.max[axis], 1) + ")");
  }
  return parts;
}

}  // namespace

// A profile holding exactly the default steps counts as having no choice of its own and follows
// the display unit, so its 0.1 mm becomes 0.0254 mm in inch display. The result is in mm and is
// not empty, which currentJogStep relies on.
std::vector<double> jogStepsOf(const AppState& app, const MachineProfile& profile) {
  const bool defaults = std::equal(profile.jogSteps.begin(), profile.jogSteps.end(),
                                   kDefaultJogSteps.begin(), kDefaultJogSteps.end());
  if (!profile.jogSteps.empty() && !defaults) return profile.jogSteps;
  if (app.settings.inches) return {kInchJogSteps.begin(), kInchJogSteps.end()};
  return {kDefaultJogSteps.begin(), kDefaultJogSteps.end()};
}

std::vector<double> currentJogSteps(AppState& app) {
  return jogStepsOf(app, currentMachineProfile(app));
}

double currentJogStep(AppState& app) {
  const std::vector<double> steps = currentJogSteps(app);
  const auto last = static_cast<std::int64_t>(steps.size()) - 1;
  // The index is not tied to the length of the list: with four steps, index 5 picks the last and
  // index -1 the first.
  return steps[static_cast<std::size_t>(
      std::clamp<std::int64_t>(app.machine.jogStepIndex, 0, last))];
}

// Four decimals are needed for the small inch steps: 0.0254 mm shows as 0.001 in inch display.
std::string formatLength4(const AppState& app, double mm) {
  return formatCompact(toDisplayLength(app, mm), 4);
}

std::string jogStepsText(const AppState& app, const MachineProfile& profile) {
  std::string text;
  for (double step : jogStepsOf(app, profile)) {
    if (!text.empty()) text += ", ";
    text += formatLength4(app, step);
  }
  return text;
}

// Searches for one positive finite number and leaves the full parsing to parseJogSteps. In inch
// display "0.5, 1" becomes 12.7 and 25.4 mm.
std::vector<double> parseJogStepsText(const AppState& app, std::string_view text) {
  // parseJogSteps falls back to the default steps itself: those must not be converted.
  bool anyPositive = false;
  std::size_t start = 0;
  while (start < text.size() && !anyPositive) {
    std::size_t end = text.find_first_of(" \t,;", start);
    if (end == std::string_view::npos) end = text.size();
    const std::optional<double> v = decimalNumber(stripSpace(text.substr(start, end - start)));
    anyPositive = v && *v > 0 && std::isfinite(*v);
    // After the last token this lies past the end of the text, which ends the loop.
    start = end + 1;
  }
  if (!anyPositive) return {kDefaultJogSteps.begin(), kDefaultJogSteps.end()};
  std::vector<double> steps = parseJogSteps(text);
  if (app.settings.inches)
    for (double& step : steps) step *= kMmPerInch;
  return steps;
}

std::optional<std::int64_t> controllerSettingInteger(const AppState& app, std::int64_t number) {
  const auto found = app.machine.controllerSettings.find(number);
  if (found == app.machine.controllerSettings.end()) return std::nullopt;
  const std::string_view text = stripSpace(found->second);
  // One optional sign, then digits up to the end: "1.5", "+" and an empty text give nothing, so a
  // flag test such as homingEnabled does not act on half a number.
  std::size_t i = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (i == text.size()) return std::nullopt;
  for (std::size_t j = i; j < text.size(); ++j)
    if (text[j] < '0' || text[j] > '9') return std::nullopt;
  return leadingInteger(text);
}

bool homingEnabled(const AppState& app) {
  const std::optional<std::int64_t> value = controllerSettingInteger(app, 22);
  return value && (*value & 1) != 0;
}

// The profile's travel wins where it is positive, and the controller's $130 to $132 fill in the
// other axes. X and Y must both be known for a valid box; Z may be missing. One end of each axis
// is 0: a travel of 800 gives 0 .. 800 when the axis runs upward and -800 .. 0 otherwise. The
// latter also holds while the direction is still 0, so whoever needs the true side must ask
// softLimitsKnown.
TravelBox travelBox(AppState& app) {
  const MachineProfile profile = currentMachineProfile(app);
  std::array<double, 3> travel = profile.travel;
  for (int axis = 0; axis < 3; ++axis) {
    if (travel[axis] > 0) continue;
    const std::optional<double> setting = travelSettingNumber(app, 130 + axis);
    if (setting) travel[axis] = *setting;
  }
  TravelBox box;
  // The negated comparisons turn away a NaN as well as zero and negative travel.
  if (!(travel[0] > 0) || !(travel[1] > 0)) return box;
  box.valid = box.hasX = box.hasY = true;
  box.hasZ = travel[2] > 0;
  // Z gets a range although hasZ stays false, so limit checks must look at hasZ before they use
  // it.
  if (!box.hasZ) travel[2] = 100;
  for (int axis = 0; axis < 3; ++axis) {
    const bool upward = app.machine.axisDirection[axis] > 0;
    box.min[axis] = upward ? 0 : -travel[axis];
    box.max[axis] = upward ? travel[axis] : 0;
  }
  return box;
}

// A direction of 0 means that updateAxisDirections has not learnt it yet. Z matters only when its
// travel is known.
bool softLimitsKnown(AppState& app) {
  const TravelBox box = travelBox(app);
  if (!box.valid) return false;
  const auto& d = app.machine.axisDirection;
  return d[0] != 0 && d[1] != 0 && (!box.hasZ || d[2] != 0);
}

bool softLimitsWanted(AppState& app) {
  return isConnected(app) && currentMachineProfile(app).softLimits && homingEnabled(app);
}

bool softLimitsActive(AppState& app) { return softLimitsWanted(app) && softLimitsKnown(app); }

std::string travelViolations(AppState& app, std::span<const double> point, double margin) {
  std::string text;
  for (const std::string& part : travelViolationParts(app, point, margin)) {
    if (!text.empty()) text += ", ";
    text += part;
  }
  return text;
}

// Without active soft limits nothing is checked and the command may run. The margin of a hundredth
// of a millimetre lets a target right on the limit pass despite rounding.
bool checkTravel(AppState& app, const std::string& what, const std::array<double, 3>& point) {
  if (!softLimitsActive(app)) return false;
  const std::vector<std::string> parts = travelViolationParts(app, point, 0.01);
  if (parts.empty()) return false;
  std::string axes;
  for (const std::string& part : parts) {
    if (!axes.empty()) axes += ", ";
    axes += part.front();
  }
  showStatus(app, "Soft limits: " + what + " goes past " + axes);
  return true;
}

bool jogBaseKnown(AppState& app) {
  return app.machine.jogPending || jogsSettled(app.machine.controller, machineLink(app));
}

std::array<double, 3> jogBase(AppState& app) {
  const MachineSideState& m = app.machine;
  // Jogs run one after the other in the controller's planner, so a jog posted while others may
  // still run starts where the last one ends. Once every jog has ended the report says where.
  if (m.jogPending && !jogsSettled(m.controller, machineLink(app))) return m.jogTarget;
  const auto& pos = m.controller.status.machinePos;
  return {pos[0], pos[1], pos[2]};
}

// Each axis is cut on its own, so a diagonal jog can change direction at the edge of the travel.
// With a travel of -800 .. 0, +100 from -10 is cut to +10. A machine beyond the limit may come
// back but not go further out: from 5, -10 stays -10 and +10 becomes 0.
std::array<double, 3> clampJogToTravel(AppState& app, const std::array<double, 3>& delta) {
  if (!softLimitsActive(app)) return delta;
  const TravelBox box = travelBox(app);
  const std::array<double, 3> p = jogBase(app);
  const bool known[3] = {box.hasX, box.hasY, box.hasZ};
  std::array<double, 3> out = delta;
  for (int axis = 0; axis < 3; ++axis) {
    const double d = delta[axis];
    if (!known[axis] || d == 0) continue;
    double target = p[axis] + d;
    if (d > 0) {
      if (p[axis] >= box.max[axis]) target = p[axis];
      // The inner max keeps the target from falling behind the start when the machine stands
      // beyond the limit, which would reverse the jog.
      target = std::min(target, std::max(p[axis], box.max[axis]));
    } else {
      if (p[axis] <= box.min[axis]) target = p[axis];
      target = std::max(target, std::min(p[axis], box.min[axis]));
    }
    out[axis] = target - p[axis];
    // Drops what the subtraction leaves over, because jogBy recognises an axis that does not move
    // by an exact zero.
    if (std::fabs(out[axis]) < kJogTiny) out[axis] = 0;
  }
  return out;
}

// The order of the steps matters. The travel cut comes before the avoid check, so that the
// fraction is measured along the path that will be driven, and the rounding toward the start comes
// last, just before the line is built.
bool jogBy(AppState& app, const std::array<double, 3>& delta, double feed) {
  // This must come before the clamping, since comparisons with NaN are false and would not stop
  // it.
  if (!jogAllFinite(delta) || !std::isfinite(feed)) {
    showStatus(app, "Not moved: the position is not a number");
    return false;
  }
  if (!jogBaseKnown(app)) return false;
  std::array<double, 3> d = clampJogToTravel(app, delta);
  // The request is tested before and after clamping: the first result decides whether an empty
  // line gets a message, the second whether there is a path to check against the avoid areas.
  const bool asked = delta[0] != 0 || delta[1] != 0 || delta[2] != 0;
  const bool moves = d[0] != 0 || d[1] != 0 || d[2] != 0;
  const std::array<double, 3> base = jogBase(app);
  const JogObstacles o = jogObstacles(app);
  if (o.valid && moves) {
    const std::array<double, 3> from = jogWorkPoint(base, o.wco);
    const std::array<double, 3> to = {from[0] + d[0], from[1] + d[1], from[2] + d[2]};
    const double safe = o.safeHeight + kReportedStep;
    const double f = allowedMoveFraction(*o.keepOut, jogVec(from), jogVec(to), safe);
    if (f < 1) {
      for (double& v : d) {
        // One factor for all three axes keeps the jog on its line: 100 mm in X and 40 in Y at a
        // fraction of 0.25 become 25 and 10. A negative fraction counts as no movement.
        v *= std::max(f, 0.0);
        if (std::fabs(v) < kJogTiny) v = 0;
      }
      // The starting point chooses the message, which is shown even when too little of the jog is
      // left to send.
      showStatus(app, isPointKeptOut(*o.keepOut, jogVec(from), safe)
                          ? "In an avoid area: jog up or out only"
                          : "Stopped at an avoid area");
      d = jogWireDelta(d);
      const std::string line = jogCommand(d, feed, false, true);
      if (line.empty()) return false;
      postRelativeJog(app, line, base, d);
      return true;
    }
  }
  d = jogWireDelta(d);
  const std::string line = jogCommand(d, feed, false, true);
  if (line.empty()) {
    if (asked) {
      std::string axes;
      for (int axis = 0; axis < 3; ++axis) {
        if (delta[axis] == 0) continue;
        if (!axes.empty()) axes += ", ";
        axes += axisLetter(axis);
      }
      showStatus(app, "Soft limits: " + axes + " at the end of travel");
    }
    return false;
  }
  postRelativeJog(app, line, base, d);
  return true;
}

void jogStep(AppState& app, double dx, double dy, double dz) {
  if (!machineMayRun(app, maJog)) return;
  const MachineProfile profile = currentMachineProfile(app);
  // A jog along Z alone uses the Z feed; once X or Y takes part, the XY feed applies to the whole
  // move.
  const double feed = dx == 0 && dy == 0 && dz != 0 ? profile.jogFeedZ : profile.jogFeedXY;
  const double step = currentJogStep(app);
  jogBy(app, {dx * step, dy * step, dz * step}, feed);
  app.redrawRequest = true;
}

void jogContinuous(AppState& app, double dx, double dy, double dz) {
  if (!machineMayRun(app, maJog)) return;
  const MachineProfile profile = currentMachineProfile(app);
  const double feed = dx == 0 && dy == 0 && dz != 0 ? profile.jogFeedZ : profile.jogFeedXY;
  // The shortest positive travel caps every direction: 800, 600 and 100 give 100 mm even along X.
  // A travel of 0 is passed over, so it does not reduce the jog to nothing.
  double distance = kHoldJogDistance;
  for (double travel : profile.travel)
    if (travel > 0) distance = std::min(distance, travel);
  jogBy(app, {dx * distance, dy * distance, dz * distance}, feed);
}

void jogCancel(AppState& app) {
  postJogCancel(machineLink(app));
  // The recorded target is no longer where the machine will stop. Clearing the flag makes
  // jogBaseKnown refuse new jogs until the old ones have settled.
  app.machine.jogPending = false;
  app.redrawRequest = true;
}

void endKeyboardJog(AppState& app) {
  if (app.machine.heldJogKey == 0) return;
  // Cleared along with the cancel, so that a second call returns early and does not cancel a jog
  // started some other way.
  app.machine.heldJogKey = 0;
  jogCancel(app);
}

// Refuses a move that does not fit instead of shortening it, so the axis is not sent to a position
// other than the one named. The other two axes keep their values from jogBase, which may be the
// end of a jog still running.
void moveAxisTo(AppState& app, std::int64_t axis, double position) {
  if (axis < 0 || axis > 2 || !machineMayRun(app, maJog)) return;
  const MachineProfile profile = currentMachineProfile(app);
  const double feed = axis == 2 ? profile.jogFeedZ : profile.jogFeedXY;
  if (!std::isfinite(position) || !std::isfinite(feed)) {
    showStatus(app, "Not moved: the position is not a number");
    return;
  }
  if (!jogBaseKnown(app)) return;
  const ControllerState& c = app.machine.controller;
  const auto i = static_cast<std::size_t>(axis);
  const std::array<double, 3> here = jogBase(app);
  std::array<double, 3> target = here;
  // The limits are in machine coordinates: with a work offset of -300, position 50 is machine
  // -250.
  target[i] = c.wco[i] + position;
  if (checkTravel(app, "move", target)) return;
  const JogObstacles o = jogObstacles(app);
  if (o.valid) {
    const double f =
        allowedMoveFraction(*o.keepOut, jogVec(jogWorkPoint(here, o.wco)),
                            jogVec(jogWorkPoint(target, o.wco)), o.safeHeight + kReportedStep);
    // Comparing with slightly less than 1 keeps rounding noise on a free path from refusing the
    // move.
    if (f < 0.999999999) {
      showStatus(app, "Not moved: an avoid area is in the way");
      return;
    }
  }
  // A relative jog sent while this one runs is planned behind it, so it must start from this
  // one's end, not from where the machine is reported now.
  postRelativeJog(app,
                  std::string("$J=G90 G21 ") + axisLetter(axis) + formatCompact(position, 3) +
                      " F" + formatCompact(std::max(1.0, feed), 0),
                  target, {});
  if (app.doc) {
    const JobSetup& job = app.doc->job;
    showStatus(app, std::string("Moving ") + axisLetter(axis) + " to " +
                        formatNumber(toUserUnits(job, position), 3) + " " +
                        std::string(unitSuffix(job)));
  }
  app.redrawRequest = true;
}

}  // namespace torlen
