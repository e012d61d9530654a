#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "machine/simcontroller/simcontroller.h"

namespace torlen {

// Steps of the simulated controller that its tests call.

// The planner's blocks: more queued than this hold back a motion line, and
// the status report counts the free ones from it.
inline constexpr std::size_t kSimPlannerBlocks = 15;

// ---- Words of a line ----
// A word starts at a letter A to Z (either case) that does not follow another
// letter; its number is the run of "+-.0123456789" right after it. A word
// whose number does not read as a decimal is skipped.
struct SimWord {
  char letter;  // upper case
  double value;
};
std::vector<SimWord> simWords(std::string_view line);

// A G or M number matches a value within 1e-6.
bool simWordIs(const SimWord& word, char letter, double value);
// G0 to G3 (with any fraction): a motion mode, its whole part. Other values,
// negative ones and those too large for an int included, are not.
bool isMotionWord(const SimWord& word);

// ---- Line tests (on the line with white space stripped) ----
bool hasXyzWord(std::string_view line);
bool needsIdlePlanner(std::string_view line);
bool changesSpindle(std::string_view line);
bool isProbeLine(std::string_view line);

// ---- Command interpreter ----
// Executes one received line and queues its replies.
void executeSimLine(SimulatedController& c, std::string_view line);
// What a 0x18 does: the queue and the received lines dropped, the state Idle, the greeting due.
void softResetSim(SimulatedController& c);
// Makes G54..G59 (0..5) active; the machine position stays.
void selectSimWorkOffset(SimulatedController& c, int index);
// The value of a setting such as "$12"; `fallback` when it is missing or its
// value does not read as a finite decimal.
double simSetting(const SimulatedController& c, std::string_view key, double fallback);
// Appends text and CR LF to the output.
void queueSimReply(SimulatedController& c, std::string_view text);

// ---- Motion ----
// The block of a stripped motion or jog line; moves plannerEnd to its target
// and updates modal state. In a G53 line X, Y and Z are machine coordinates.
SimBlock parseSimBlock(SimulatedController& c, std::string_view line);
// Parses a motion line and queues its block, or its arc's segments.
void queueSimMotion(SimulatedController& c, std::string_view line);
// Points along the XY arc of the line from start to end, the end point last;
// at most kMaxArcSegments of them.
inline constexpr std::size_t kMaxArcSegments = 100000;
std::vector<SimPoint> simArcPoints(const SimulatedController& c, std::string_view line,
                                   const SimPoint& start, const SimPoint& end, bool clockwise);
// Makes the block the current segment, starting at time t.
void startSimBlock(SimulatedController& c, const SimBlock& block, SimTime t);
// Fills the speed profile of the segment (mm, mm/s, mm/s^2).
void planSimMove(SimulatedController& c, double length, double targetSpeed, double entrySpeed,
                 double exitSpeed, double accel);
// The fraction 0..1 of the segment covered after `elapsedMs`; sets `speed`.
double simMoveFraction(SimulatedController& c, double elapsedMs);
void finishSimMove(SimulatedController& c);
double simAccelAlong(const SimulatedController& c, const SimPoint& direction);
double simJunctionSpeed(const SimulatedController& c, const SimPoint& in, const SimPoint& out,
                        double accel);
// After a feed or rapid override: a moving segment that is not a jog goes on
// from its present position and speed with the new factor.
void replanSimOverride(SimulatedController& c, SimTime now);

// ---- Reports ----
// "<Idle|MPos:...|FS:...|WCO:...|Ov:...|Bf:...>", without line end.
std::string simStatusReport(const SimulatedController& c);
// x with `decimals` (0 to 4) decimals, rounded half away from zero.
std::string formatSimNumber(double x, int decimals);

// ---- Times ----
// a + b within the SimTime range.
SimTime addSimTime(SimTime a, SimTime b);
// Milliseconds as whole microseconds, rounded up and saturated; NaN gives 0.
SimTime simMicroseconds(double ms);

}  // namespace torlen
