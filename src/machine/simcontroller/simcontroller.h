#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace torlen {

// The built-in controller: it speaks Grbl 1.1h, or grblHAL 1.1f, and moves
// in real time, so every machine function can run with no machine attached.
// It has no thread: it advances only when serviced, which the simulator
// transport does on every read. Positions are in mm, work coordinates unless
// said otherwise.

// Microseconds of a monotonic clock.
using SimTime = std::int64_t;
using SimClock = std::function<SimTime()>;
using SimPoint = std::array<double, 3>;

// One planner block.
struct SimBlock {
  std::string source;  // the line; "$J=..." for a jog, "$H" for the homing move
  SimPoint target{};   // work coordinates
  double feed = 0;     // mm/min
  bool probe = false;  // a G38.x move
  bool jog = false;
  bool rapid = false;  // G0 or homing: the rapid override applies
};

// A face that probe moves can touch, in machine coordinates. The other axes
// are taken in X, Y, Z order (Y and Z for an X face, X and Y for a Z face).
struct SimProbeSurface {
  std::int64_t axis = 2;        // 0 X, 1 Y, 2 Z: the axis the face is perpendicular to
  std::int64_t direction = -1;  // travel along `axis` that meets the face
  double plane = 0;
  double lo1 = 0, lo2 = 0;
  double hi1 = 0, hi2 = 0;
};

struct SimulatedController {
  SimClock clock;
  std::string input;                     // bytes of a line not yet ended
  std::string output;                    // replies waiting to be read
  std::deque<std::string> pendingLines;  // complete lines with their line feed
  std::size_t pendingBytes = 0;          // total length of pendingLines
  SimPoint workPos{0, 0, 25};
  SimPoint workOffset{};                  // machine position = workPos + workOffset
  std::array<SimPoint, 6> offsetTable{};  // G54..G59, machine coordinates of work zero
  int offsetIndex = 0;
  std::string stateText = "Idle";
  std::deque<SimBlock> queue;
  std::int64_t rxUsed = 0;
  bool greeted = false;
  SimTime greetingDue = 0;
  bool greetingPending = false;
  std::vector<std::string> settings;  // "$n=value", in "$$" order
  double feedRate = 1000;             // modal F, mm/min
  double rapidRate = 5000;            // G0 without F, jogs without F, homing
  double spindleSpeed = 0;
  char spindleDir = 0;  // 'S' after M3, 'C' after M4, 0 after M5
  std::int64_t rxSize = 128;
  bool laser = false;
  // grblHAL: its greeting and build info, a receive buffer of 1023 bytes, and
  // an error latch: after an error every line is answered with the same error
  // and not run, until an empty line, a $ command that succeeds or a reset.
  bool grblHal = false;
  std::int64_t latchedError = 0;  // the code while latched, else 0
  // A fault for tests: while set, nothing is answered (a hung controller).
  bool silent = false;
  bool relative = false;
  int motionMode = 0;
  double probeTravel = 3.0;
  std::vector<SimProbeSurface> probeSurfaces;
  double probeRadius = 0;
  SimPoint plannerEnd{0, 0, 25};
  bool probeHit = false;
  int overrideFeed = 100;
  int overrideRapid = 100;
  int overrideSpindle = 100;
  SimPoint probeMachinePos{};
  // How far a probe move runs on past its contact before it stands still, as a machine does
  // while it brakes: `probeOvershoot` mm, and with `probeBraking` also the distance covered in
  // `probeLatency` seconds at the contact speed and the braking distance at the axis'
  // acceleration. The report gives the contact; the machine rests further on.
  double probeOvershoot = 0;
  bool probeBraking = false;
  double probeLatency = 0;
  SimPoint probeContact{};  // work coordinates of the running probe move's contact
  bool moving = false;
  bool segProbe = false;
  bool segJog = false;
  bool segHoming = false;
  bool dwelling = false;
  SimTime dwellEnd = 0;
  SimPoint segStart{};
  SimPoint segEnd{};
  SimTime segStartTime = 0;
  double segDurationMs = 0;
  SimTime segDurationUs = 0;  // segDurationMs rounded up to whole microseconds, saturated
  double segFeed = 0;
  double segFactor = 1;
  bool segRapid = false;
  SimTime lastService = 0;
  double entrySpeed = 0, cruiseSpeed = 0, exitSpeed = 0;  // mm/s
  double accel = 0;                                       // mm/s^2
  double accelTime = 0, cruiseTime = 0, decelTime = 0;    // s
  double segLength = 0;
  double nextEntrySpeed = 0;
  double speed = 0;  // mm/s, reported as the FS feed
};

using SimulatedControllerPtr = std::shared_ptr<SimulatedController>;

// The monotonic clock of the product.
SimTime steadySimClock();

// "Demo CNC" (laser false) or "Demo laser" defaults; `clock` replaces the
// monotonic clock (tests).
SimulatedControllerPtr newSimulatedController(bool laser, SimClock clock = {});

// Makes a fresh controller speak grblHAL.
void speakGrblHal(SimulatedController& c);

// Bytes written by the link: real-time bytes act at once, others build lines.
void receiveSimBytes(SimulatedController& c, std::string_view bytes);

// Executes due lines, sends a due greeting and advances motion to the present.
void serviceSimulator(SimulatedController& c);

// Removes and gives the first `limit` bytes of the output; all of it when
// `limit` is negative or not smaller than its length. A silent controller's
// output is dropped.
std::string takeSimOutput(SimulatedController& c, std::int64_t limit);

// The faces that probe moves can touch, and the probe tip's radius.
void setSimProbeSurfaces(SimulatedController& c, std::vector<SimProbeSurface> surfaces,
                         double radius);

}  // namespace torlen
