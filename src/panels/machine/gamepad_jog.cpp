#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>

#include "machinejobs/machinecontrol/machinecontrol.h"
#include "machinejobs/manualmoves/manualmoves.h"
#include "panels/machine/machine.h"
#include "platform/platform.h"
#include "state/app_state.h"
#include "state/toolpathform/time_estimate.h"

namespace torlen {

namespace {

// Short jogs keep the controller's planner just full enough to hold the feed, so that letting go
// of the stick stops the machine at once: each jog lasts dt = max(25 ms, v² / (2 a (N - 1)))
// with N planner blocks, and a new one goes out only while fewer than two wait.
constexpr double kShortestJog = 0.025;  // s
constexpr double kPlannerBlocks = 15;
constexpr double kFallbackAccel = 100;  // mm/s², while the controller's limits are unknown
constexpr std::int64_t kJogsAhead = 2;
constexpr double kRescanSeconds = 2;

constexpr std::size_t kAxisX = 0, kAxisY = 1, kAxisRY = 4, kHatX = 6, kHatY = 7;

double steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool anyWindowFocused(AppState& app) {
  if (!app.window) return true;
  if (hasInputFocus(*app.window)) return true;
  for (const OwnWindowRef& own : app.ownWindows)
    if (own && own->window && hasInputFocus(*own->window)) return true;
  return false;
}

double shaped(double magnitude, double expo) {
  return (1 - expo) * magnitude + expo * magnitude * magnitude * magnitude;
}

// How far past its deadzone a magnitude in 0..1 lies, stretched back to 0..1.
double pastDeadzone(double magnitude, double deadzone) {
  if (magnitude <= deadzone) return 0;
  return std::min(1.0, (magnitude - deadzone) / (1 - deadzone));
}

void stopGamepadJog(AppState& app) {
  GamepadState& g = app.gamepad;
  if (!g.jogging) return;
  g.jogging = false;
  g.jogSpeed = 0;
  jogCancel(app);
}

// The smallest acceleration of the axes the direction moves.
double jogAcceleration(AppState& app, const std::array<double, 3>& direction) {
  const MotionLimits limits = currentMotionLimits(app);
  const double accel[] = {limits.accelX, limits.accelY, limits.accelZ};
  double least = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    if (direction[i] == 0) continue;
    if (!(accel[i] > 0)) return kFallbackAccel;
    least = least == 0 ? accel[i] : std::min(least, accel[i]);
  }
  return least > 0 ? least : kFallbackAccel;
}

void stickJog(AppState& app, const PadDescription& pad, const PadInput& input, bool fine) {
  GamepadState& g = app.gamepad;
  const GamepadSettings& s = app.settings.gamepad;
  const double x = gamepadAxisValue(pad, s, input, kAxisX);
  const double y = -gamepadAxisValue(pad, s, input, kAxisY);
  const double z = -gamepadAxisValue(pad, s, input, kAxisRY);
  // A radial deadzone for the left stick, and one of its own for Z.
  const double r = std::hypot(x, y);
  const double xy = shaped(pastDeadzone(std::min(r, 1.0), s.deadzone), s.expo);
  const double zMag = shaped(pastDeadzone(std::min(std::fabs(z), 1.0), s.deadzone), s.expo);
  std::array<double, 3> stick = {r > 0 ? x / r * xy : 0, r > 0 ? y / r * xy : 0,
                                 std::copysign(zMag, z)};
  const double magnitude = std::min(1.0, std::hypot(stick[0], stick[1], stick[2]));
  if (magnitude <= 0) {
    stopGamepadJog(app);
    return;
  }
  const MachineProfile profile = currentMachineProfile(app);
  const bool onlyZ = stick[0] == 0 && stick[1] == 0;
  const double feed = onlyZ ? profile.jogFeedZ : profile.jogFeedXY;  // mm/min
  const double v = magnitude * s.speed * (fine ? s.fine : 1) * feed / 60;
  if (!(v > 0) || !std::isfinite(v)) return;
  const double length = std::hypot(stick[0], stick[1], stick[2]);
  const std::array<double, 3> direction = {stick[0] / length, stick[1] / length, stick[2] / length};
  if (g.jogging) {
    // The machine follows the stick: a turn past 45° or a change of speed by more than half
    // drops what is queued before the new direction or speed goes out.
    const double dot = direction[0] * g.jogDirection[0] + direction[1] * g.jogDirection[1] +
                       direction[2] * g.jogDirection[2];
    if (dot < std::cos(M_PI / 4) || std::fabs(v - g.jogSpeed) > 0.5 * g.jogSpeed)
      stopGamepadJog(app);
  }
  if (pendingJogs(machineLink(app)) >= kJogsAhead) return;
  const double a = jogAcceleration(app, direction);
  const double dt = std::max(kShortestJog, v * v / (2 * a * (kPlannerBlocks - 1)));
  const double step = v * dt;
  if (jogBy(app, {direction[0] * step, direction[1] * step, direction[2] * step}, v * 60)) {
    g.jogging = true;
    g.jogDirection = direction;
    g.jogSpeed = v;
  }
}

void buttonAction(AppState& app, GamepadAction action) {
  static constexpr std::int64_t kXY[] = {0, 1}, kZ[] = {2};
  switch (action) {
    case gaHold:
      holdMachine(app);
      break;
    case gaStart:
      if (machineJobState(app) == 2)
        resumeJob(app);
      else
        sendRealtime(app, '~');
      break;
    case gaZero:
      goToZero(app);
      break;
    case gaZeroXY:
      setWorkZero(app, kXY);
      break;
    case gaZeroZ:
      setWorkZero(app, kZ);
      break;
    case gaNone:
    case gaFine:
    case gaCount:
      break;
  }
}

// The hat's press in X or Y: one jog step.
void hatSteps(AppState& app, const PadInput& input) {
  GamepadState& g = app.gamepad;
  const std::array<std::int32_t, 2> hat = {std::clamp(input.axes[kHatX], -1, 1),
                                           std::clamp(input.axes[kHatY], -1, 1)};
  const std::array<std::int32_t, 2> before = g.hat;
  g.hat = hat;
  const double step = currentJogStep(app);
  if (hat[0] != 0 && hat[0] != before[0]) jogStep(app, hat[0] * step, 0, 0);
  if (hat[1] != 0 && hat[1] != before[1]) jogStep(app, 0, -hat[1] * step, 0);
}

}  // namespace

double gamepadAxisValue(const PadDescription& pad, const GamepadSettings& settings,
                        const PadInput& input, std::size_t axis) {
  if (axis >= kPadAxes || !pad.axes[axis].present) return 0;
  const AxisCalibration& c = settings.calibration[axis];
  double lo = pad.axes[axis].min, hi = pad.axes[axis].max, centre = (lo + hi) / 2;
  if (c.valid) {
    lo = c.min;
    hi = c.max;
    centre = c.centre;
  }
  const double v = input.axes[axis];
  double n = 0;
  if (v > centre && hi > centre) n = (v - centre) / (hi - centre);
  if (v < centre && centre > lo) n = (v - centre) / (centre - lo);
  return std::clamp(n, -1.0, 1.0);
}

bool pollGamepads(AppState& app) {
  GamepadState& g = app.gamepad;
  const double now = steadySeconds();
  if (g.pads.empty() && now - g.lastScan >= kRescanSeconds) {
    g.lastScan = now;
    PadScan scan = scanGamepads(g.folder);
    g.pads = std::move(scan.pads);
    g.notes = std::move(scan.notes);
  }
  if (g.pads.empty()) {
    stopGamepadJog(app);
    return false;
  }
  std::int64_t events = 0;
  bool lost = false;
  for (Gamepad& pad : g.pads) {
    events += pad.read();
    lost |= pad.gone();
  }
  if (lost) {
    // The chosen pad stays chosen by its place among the rest; a new look follows at once.
    std::erase_if(g.pads, [](const Gamepad& pad) { return pad.gone(); });
    if (g.pads.empty()) g.lastScan = -1e9;
    stopGamepadJog(app);
  }
  g.chosenPad =
      std::clamp<std::int64_t>(g.chosenPad, 0, std::max<std::int64_t>(0, std::ssize(g.pads) - 1));
  if (g.pads.empty()) {
    stopGamepadJog(app);
    return true;
  }
  Gamepad& pad = g.pads[static_cast<std::size_t>(g.chosenPad)];
  const PadInput& input = pad.state();
  const std::uint16_t presses = pad.takePresses();
  for (Gamepad& other : g.pads)
    if (&other != &pad) other.takePresses();
  if (g.calibrating) {
    for (std::size_t i = 0; i < kPadAxes; ++i) {
      g.calibrationMin[i] = std::min(g.calibrationMin[i], input.axes[i]);
      g.calibrationMax[i] = std::max(g.calibrationMax[i], input.axes[i]);
    }
  }
  const GamepadSettings& s = app.settings.gamepad;
  if (g.capture >= 0 && g.capture < gaCount) {
    // Gamepad Setup takes the next press for the action it sets; nothing acts meanwhile.
    stopGamepadJog(app);
    for (std::size_t b = 0; b < kPadButtons; ++b) {
      if (!(presses & (1u << b))) continue;
      GamepadSettings& edited = app.settings.gamepad;
      const auto action = static_cast<GamepadAction>(g.capture);
      for (GamepadAction& a : edited.buttons)
        if (a == action) a = gaNone;
      edited.buttons[b] = action;
      g.capture = -1;
      saveSettings(app);
      break;
    }
    g.hat = {std::clamp(input.axes[kHatX], -1, 1), std::clamp(input.axes[kHatY], -1, 1)};
    return events > 0;
  }
  if (!s.enabled) {
    stopGamepadJog(app);
    return events > 0;
  }
  const bool focused = !s.onlyFocused || anyWindowFocused(app);
  for (std::size_t b = 0; b < kPadButtons; ++b) {
    if (!(presses & (1u << b))) continue;
    // Stopping is always allowed; the rest only while the program has the focus.
    if (s.buttons[b] == gaHold || focused) buttonAction(app, s.buttons[b]);
  }
  const std::int64_t job = machineJobState(app);
  if (!focused || !canJog(app) || job == 1 || job == 3) {
    stopGamepadJog(app);
    g.hat = {std::clamp(input.axes[kHatX], -1, 1), std::clamp(input.axes[kHatY], -1, 1)};
    return events > 0;
  }
  bool fine = false;
  for (std::size_t b = 0; b < kPadButtons; ++b)
    fine |= s.buttons[b] == gaFine && (input.buttons & (1u << b));
  hatSteps(app, input);
  stickJog(app, pad.description(), input, fine);
  return events > 0;
}

}  // namespace torlen
