#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/core/core.h"
#include "machine/machineprofiles/machineprofiles.h"
#include "toolpaths/avoid/machine_moves.h"

namespace torlen {

// Moving the machine by hand: jogs within the travel and round the avoid areas, Move-to, the
// work zero, the spindle, real-time bytes, homing, unlocking, Go to zero and the frame job.
// Every command that moves the machine or changes its state passes machineMayRun first. Work
// coordinates are machine coordinates minus the controller's work offset; mm throughout.

struct AppState;
struct DocObject;

// ---- The guard ----

enum MachineAction : std::uint8_t {
  maJog = 0,     // $J= lines: Idle or Jog; refusals are silent
  maGcode = 1,   // G-code programs and commands: Idle
  maHome = 2,    // $H: Idle or Alarm
  maUnlock = 3,  // $X: Alarm or Idle
};

// Connected, the state the action needs, and no job Running or Stopping (a job paused at rest is
// Idle). Otherwise false, and but for jogs and a missing connection the status line says why:
// "Still running a job; please wait", "Still moving; please wait" (Run, Jog, Home), "The machine
// is in alarm: unlock ($X) or home ($H) first", or "Not sent: the machine is " and the state.
bool machineMayRun(AppState& app, MachineAction action);

// ---- Jog steps ----

inline constexpr std::array<double, 4> kDefaultJogSteps{0.1, 1, 10, 100};
inline constexpr std::array<double, 4> kInchJogSteps{0.0254, 0.254, 2.54, 25.4};

// The profile's steps unless empty or the defaults; else the inch steps in inch display.
std::vector<double> jogStepsOf(const AppState& app, const MachineProfile& profile);
std::vector<double> currentJogSteps(AppState& app);
double currentJogStep(AppState& app);
// The steps in display units with up to 4 decimals, joined by ", ".
std::string jogStepsText(const AppState& app, const MachineProfile& profile);
// The positive numbers of the text in mm (typed in display units); the default steps when none.
std::vector<double> parseJogStepsText(const AppState& app, std::string_view text);
std::string formatLength4(const AppState& app, double mm);

// ---- Travel and soft limits ----

// The machine's travel in machine coordinates.
struct TravelBox {
  bool valid = false;
  std::array<double, 3> min{}, max{};
  bool hasX = false, hasY = false, hasZ = false;
};

// The controller setting when its text, blanks removed, is a whole integer.
std::optional<std::int64_t> controllerSettingInteger(const AppState& app, std::int64_t number);
// Bit 0 of the controller's $22.
bool homingEnabled(const AppState& app);
TravelBox travelBox(AppState& app);
// The machine's travel is known: a homing cycle ended on this connection, and the controller's
// settings (or where homing left it) say which way each axis runs.
bool softLimitsKnown(AppState& app);
// The profile keeps jogs inside the travel and the controller homes.
bool softLimitsWanted(AppState& app);
// Both: jogs, go to zero and Start are kept inside the travel. Wanted and not known, the
// machine jogs without a guess and the Jog section says soft limits are not known.
bool softLimitsActive(AppState& app);
// "X 5 (travel -800 .. 0), Z ..." for the coordinates beyond the travel by more than margin.
std::string travelViolations(AppState& app, std::span<const double> point, double margin);
// True when the command must not run: "Soft limits: <what> goes past X, Z" is shown.
bool checkTravel(AppState& app, const std::string& what, const std::array<double, 3>& point);
// Where the next relative jog starts: the last jog's target while jogs may still run, else the
// reported machine position.
std::array<double, 3> jogBase(AppState& app);
// False while a cancelled jog may still move the machine: no position is known to start from
// until a report shows it at rest, and jogs and moves are refused silently meanwhile.
bool jogBaseKnown(AppState& app);
std::array<double, 3> clampJogToTravel(AppState& app, const std::array<double, 3>& delta);

// ---- Avoid areas ----

// The avoid areas prepared for manual moves; the keep-out is the cached one, shared.
struct JogObstacles {
  bool valid = false;
  std::shared_ptr<KeepOut> keepOut;
  double safeHeight = 0;  // work Z: the stock top plus the toolpath form's safe Z
  std::array<double, 3> wco{};
};

// The accumulator of hashAvoidObject.
struct AvoidKey {
  bool found = false;  // an avoid area was hashed
  std::uint64_t hash = 0;
};

// h := h + v; h := h + (h << 10); h := h ^ (h >> 6), wrapping.
std::uint64_t combineAvoidHash(std::uint64_t h, std::uint64_t v);
// A well-mixed 64-bit hash of a float64, -0.0 and 0.0 alike.
std::uint64_t hashAvoidFloat(double value);
// Takes in an avoid area's id, clearance, pass-over flag and closed-path vertices; a group's
// children in order; nothing for other objects.
void hashAvoidObject(const DocObject& object, AvoidKey& key);

// Valid when connected, the profile keeps out of avoid areas, the stock is placed and the
// current sheet and side have avoid areas; rebuilt only when their key changes.
JogObstacles jogObstacles(AppState& app);
bool insideAvoidAreaNow(AppState& app);

// ---- Manual moves ----

// Posts a relative jog of the delta, shortened by the travel and the avoid areas; true when one
// was posted.
bool jogBy(AppState& app, const std::array<double, 3>& delta, double feed);
// One step of currentJogStep in each direction given (-1, 0 or +1).
void jogStep(AppState& app, double dx, double dy, double dz);
// A long jog for hold-to-jog: 1000 mm, or less where the profile's travel is shorter.
void jogContinuous(AppState& app, double dx, double dy, double dz);
void jogCancel(AppState& app);
// Ends the hold-to-jog of a key held in the Machine view (heldJogKey), if one runs.
void endKeyboardJog(AppState& app);
// An absolute jog of one axis (0 X, 1 Y, 2 Z) to the work coordinate; a relative jog sent while
// it runs starts from its target.
void moveAxisTo(AppState& app, std::int64_t axis, double position);
// "G10 L20 P0" with the axes at 0, then "$#"; X or Y places the stock.
void setWorkZero(AppState& app, std::span<const std::int64_t> axes);
// "M3 S<speed>" or "M4 S<speed>"; a speed that is not a number is refused.
void spindleOn(AppState& app, bool clockwise);
void spindleOff(AppState& app);
// A real-time byte, while a connection exists.
void sendRealtime(AppState& app, std::uint8_t byte);
void homeMachine(AppState& app);
// "$X", then "G90": a probe that failed leaves the distance mode of its routine.
void unlockMachine(AppState& app);

// ---- Go to zero and the frame job ----

// The travel height of manual programs: the stock's top (0 when not above 0) plus the profile's
// safe Z, a work Z above the stock whether the Z zero is on the stock or on the bed.
double manualTravelHeight(AppState& app);
// The program that lifts to the travel height, goes round the avoid areas there, checks each
// waypoint against the soft limits and comes down on the target at the feed. Empty, with the
// refusal shown (what first: "Go to zero: ..."), when it may not run.
std::string travelProgram(AppState& app, const std::string& what,
                          const std::array<double, 3>& target, double descentFeed);
// Posts travelProgram; true when it was posted.
bool travelTo(AppState& app, const std::string& what, const std::array<double, 3>& target,
              double descentFeed);
// travelTo the work zero at the stock's top.
void goToZero(AppState& app);

// The frame program as it is built.
struct FrameProgram {
  double lowZ = 0, highZ = 0, currentZ = 0;
  std::string text;
};

// Rises before a high leg, travels, and sinks back after it; numbers with up to 3 decimals.
void addRapidTo(Vec2 point, bool high, FrameProgram& frame);
// Low: the travel height; high: the largest of it and the job's toolpaths' safe Z.
std::array<double, 2> frameHeights(AppState& app);
// The job's frame, computed once per job.
const FramePlan& frameOutlineOf(AppState& app);
// Beside the Frame job button: empty when the frame follows the job's bounds.
std::string frameNotice(AppState& app);
// The frame program: the outline traced at the low Z, rising over pass-over areas. Empty, with
// the refusal shown, when an area covers the frame or a corner lies beyond the travel.
std::string frameProgram(AppState& app);
void frameJob(AppState& app);

// ---- Pauses ----

// The job is paused and the machine Idle or Jog.
bool jobPausedAtRest(const AppState& app);
// Paused at rest for a reason that mentions a tool.
bool atToolChangePause(const AppState& app);

}  // namespace torlen
