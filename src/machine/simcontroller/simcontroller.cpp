/*
 * Runs the simulated controller in time: it takes bytes from the link, executes lines when the
 * planner permits, and moves the position along the queued blocks. receiveSimBytes acts on
 * real-time bytes at once and collects the others into pendingLines. serviceSimulator then does
 * the timed work in a fixed order: end of dwell, pending lines, greeting, motion. Replies gather
 * in `output` until takeSimOutput removes them. Everything rests on the controller's clock and on
 * lastService, which lets a hold, an open door or an alarm stop time for the running move and
 * dwell.
 */
#include "machine/simcontroller/simcontroller.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

#include "machine/number_text.h"
#include "machine/realtime_bytes.h"
#include "machine/simcontroller/simcontroller_steps.h"

namespace torlen {
namespace {

constexpr std::string_view kGreeting = "\r\nGrbl 1.1h ['$' for help]\r\n";
constexpr std::string_view kHalGreeting = "\r\nGrblHAL 1.1f ['$' or '$HELP' for help]\r\n";
// grblHAL's ring buffer of 1024 bytes keeps one free.
constexpr std::int64_t kHalRxSize = 1023;
// Counted from the first ordinary byte received; a controller that has had only real-time bytes
// does not greet unless one of them was a reset.
constexpr SimTime kGreetingDelayUs = 80000;
constexpr SimTime kResetGreetingDelayUs = 60000;

// One row holds the same setting for both machine types. The text is stored as it stands and
// parsed by simSetting at each use, so the key before '=' must match in both columns.
struct DefaultSetting {
  std::string_view cnc;
  std::string_view laser;
};

// In "$$" order.
constexpr DefaultSetting kDefaultSettings[] = {
    {"$0=10", "$0=10"},
    {"$1=25", "$1=25"},
    {"$10=1", "$10=1"},
    {"$11=0.010", "$11=0.010"},
    {"$12=0.002", "$12=0.002"},
    {"$13=0", "$13=0"},
    {"$22=1", "$22=1"},
    {"$23=3", "$23=3"},
    {"$27=1.000", "$27=1.000"},
    {"$32=0", "$32=1"},
    {"$110=5000.000", "$110=5000.000"},
    {"$111=5000.000", "$111=5000.000"},
    {"$112=1000.000", "$112=1000.000"},
    {"$120=500.000", "$120=1500.000"},
    {"$121=500.000", "$121=1500.000"},
    {"$122=200.000", "$122=200.000"},
    {"$130=800.000", "$130=400.000"},
    {"$131=760.000", "$131=400.000"},
    {"$132=100.000", "$132=50.000"},
};

bool isHeld(const std::string& state) {
  return state.starts_with("Hold") || state.starts_with("Door");
}

// In these states serviceSimulator shifts the start of the running move instead of advancing it.
bool isFrozen(const std::string& state) { return isHeld(state) || state == "Alarm"; }

SimTime now(const SimulatedController& c) { return c.clock(); }

// Stops the machine at the position the last service gave it and drops everything queued or half
// received. Settings, offsets and `output` stay, so replies queued before the reset are still
// delivered ahead of the new greeting.
void softReset(SimulatedController& c) {
  c.queue.clear();
  c.moving = false;
  c.plannerEnd = c.workPos;
  c.dwelling = false;
  c.rxUsed = 0;
  c.input.clear();
  c.pendingLines.clear();
  c.pendingBytes = 0;
  // Back to G54. This also rewrites workPos and plannerEnd, so it must come after the queue is
  // emptied and motion stopped.
  selectSimWorkOffset(c, 0);
  c.nextEntrySpeed = 0;
  c.speed = 0;
  c.spindleDir = 0;    // a reset stops the spindle (M5), as the firmware does
  c.relative = false;  // and the parser starts again in G90 G0
  c.motionMode = 0;
  c.stateText = "Idle";
  c.latchedError = 0;
  c.greetingPending = true;
  c.greetingDue = addSimTime(now(c), kResetGreetingDelayUs);
}

// Removes jog motion only; other blocks stay queued. A running jog stops where the last service
// left it.
void jogCancel(SimulatedController& c) {
  if (c.moving && c.segJog) {
    c.moving = false;
    c.nextEntrySpeed = 0;
    c.speed = 0;
  }
  std::erase_if(c.queue, [](const SimBlock& b) { return b.jog; });
  // New blocks are planned from plannerEnd, so it must name the place where the remaining motion
  // ends: the last queued block, else the running move, else the current position.
  if (!c.queue.empty()) {
    c.plannerEnd = c.queue.back().target;
  } else if (c.moving) {
    c.plannerEnd = c.segEnd;
  } else {
    c.plannerEnd = c.workPos;
  }
  c.rxUsed = 0;
  if (c.stateText == "Jog") c.stateText = "Idle";
}

// Feed and rapid overrides (0x90 to 0x97) and spindle overrides (0x99 to
// 0x9D), kept within 10..200 percent; gives whether the byte was one of the
// feed or rapid group.
bool applyOverride(SimulatedController& c, std::uint8_t byte) {
  auto clampPercent = [](int v) { return std::clamp(v, 10, 200); };
  switch (byte) {
    case 0x90:
      c.overrideFeed = 100;
      return true;
    case 0x91:
      c.overrideFeed = clampPercent(c.overrideFeed + 10);
      return true;
    case 0x92:
      c.overrideFeed = clampPercent(c.overrideFeed - 10);
      return true;
    case 0x93:
      c.overrideFeed = clampPercent(c.overrideFeed + 1);
      return true;
    case 0x94:
      c.overrideFeed = clampPercent(c.overrideFeed - 1);
      return true;
    case 0x95:
      c.overrideRapid = 100;
      return true;
    case 0x96:
      c.overrideRapid = 50;
      return true;
    case 0x97:
      c.overrideRapid = 25;
      return true;
    case 0x99:
      c.overrideSpindle = 100;
      return false;
    case 0x9A:
      c.overrideSpindle = clampPercent(c.overrideSpindle + 10);
      return false;
    case 0x9B:
      c.overrideSpindle = clampPercent(c.overrideSpindle - 10);
      return false;
    case 0x9C:
      c.overrideSpindle = clampPercent(c.overrideSpindle + 1);
      return false;
    case 0x9D:
      c.overrideSpindle = clampPercent(c.overrideSpindle - 1);
      return false;
    default:
      return false;
  }
}

void receiveRealtime(SimulatedController& c, std::uint8_t byte) {
  switch (byte) {
    case '~':
      // Blocks accepted during the hold count as motion too, so the state becomes Run even if
      // nothing was moving.
      if (isHeld(c.stateText)) c.stateText = c.moving || !c.queue.empty() ? "Run" : "Idle";
      return;
    case '!':
      if (c.stateText == "Run" || c.stateText == "Jog") {
        c.stateText = "Hold:1";
      } else if (c.stateText == "Idle") {
        c.stateText = "Hold:0";
      }
      return;
    case '?':
      // The receive buffer as it stands now, with the bytes that came before this one: a report
      // that says the buffer is empty while a line waits in it would pass that line for lost.
      c.rxUsed = static_cast<std::int64_t>(c.input.size() + c.pendingBytes);
      c.output += simStatusReport(c);
      c.output += "\r\n";
      return;
    case kSoftReset:
      softReset(c);
      return;
    case kSafetyDoor:
      if (c.stateText != "Alarm") c.stateText = c.moving ? "Door:1" : "Door:0";
      return;
    case kJogCancel:
      jogCancel(c);
      return;
    default:
      // Only feed and rapid changes alter the timing of moves; a spindle override leaves the plan
      // as it is.
      if (applyOverride(c, byte)) replanSimOverride(c, now(c));
      return;
  }
}

// Bytes from 0x80 up are taken out of the stream even when no action belongs to them, so non-ASCII
// text never ends up in a line.
bool isRealtime(std::uint8_t byte) {
  return byte == '~' || byte == '!' || byte == '?' || byte == kSoftReset || byte >= 0x80;
}

void computeRxUsed(SimulatedController& c) {
  c.rxUsed = static_cast<std::int64_t>(c.input.size() + c.pendingBytes);
}

// Executes the pending lines that may run now.
void runPendingLines(SimulatedController& c) {
  // Lines run strictly in order: when the first one has to wait, the function returns and those
  // behind it wait as well. Their bytes stay counted in pendingBytes, so the receive buffer looks
  // full to the sender.
  while (!c.pendingLines.empty() && !c.dwelling) {
    // A probe runs alone, as the firmware's parser waits for it: the lines after it are read
    // from where it stopped.
    const bool probing =
        (c.moving && c.segProbe) ||
        std::any_of(c.queue.begin(), c.queue.end(), [](const SimBlock& b) { return b.probe; });
    if (probing) return;
    std::string_view line = stripSpace(c.pendingLines.front());
    const bool busy = c.moving || !c.queue.empty();
    if (hasXyzWord(line) && c.queue.size() >= kSimPlannerBlocks) return;
    if (needsIdlePlanner(line) && busy) return;
    // Without laser mode a spindle change waits until motion has ended; on a laser it runs while
    // blocks are still queued.
    if (!c.laser && changesSpindle(line) && busy) return;
    // `line` looks into the string that is moved from here, so it must not be used below; the text
    // is stripped again from `taken`.
    std::string taken = std::move(c.pendingLines.front());
    c.pendingLines.pop_front();
    // Must come before the line is executed: "$C" can soft-reset the controller, which sets
    // pendingBytes to zero, and a later subtraction would wrap round.
    c.pendingBytes -= taken.size();
    executeSimLine(c, stripSpace(taken));
  }
}

// Advances motion from the last service step to `present`, chaining blocks
// at their exact end times.
void advanceMotion(SimulatedController& c, SimTime present) {
  // The moment at which the next block starts: now, or the exact end of the move just finished. A
  // move begun at 1000 us that lasts 500 us, serviced at 1800 us, ends at 1500 us; the next block
  // starts there and is already 300 us old, so late servicing does not slow a program.
  SimTime t = present;
  for (;;) {
    if (c.moving) {
      const SimTime elapsed = present - c.segStartTime;
      if (elapsed >= c.segDurationUs) {
        t = addSimTime(c.segStartTime, c.segDurationUs);
        finishSimMove(c);
        // An alarm leaves the rest of the queue unstarted.
        if (c.stateText == "Alarm") break;
        continue;
      }
      const double fraction = simMoveFraction(c, static_cast<double>(elapsed) / 1000.0);
      for (int i = 0; i < 3; ++i) {
        c.workPos[i] = c.segStart[i] + (c.segEnd[i] - c.segStart[i]) * fraction;
      }
      break;
    }
    if (!c.queue.empty()) {
      SimBlock block = std::move(c.queue.front());
      c.queue.pop_front();
      startSimBlock(c, block, t);
      continue;
    }
    if (c.stateText == "Run" || c.stateText == "Jog" || c.stateText == "Home") c.stateText = "Idle";
    break;
  }
  // A jog line is queued without touching the state, so this is where it becomes "Jog", once its
  // block is moving.
  if (c.moving && c.stateText == "Idle") c.stateText = c.segJog ? "Jog" : "Run";
}

}  // namespace

// A steady clock does not run backwards, so the time since lastService cannot be negative.
SimTime steadySimClock() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

SimTime addSimTime(SimTime a, SimTime b) {
  SimTime sum;
  // A sum can overflow only when both terms have the same sign, so the sign of b tells which limit
  // to return.
  if (__builtin_add_overflow(a, b, &sum)) {
    return b > 0 ? std::numeric_limits<SimTime>::max() : std::numeric_limits<SimTime>::min();
  }
  return sum;
}

// Rounds up, so a tiny positive duration still takes time: 0.0004 ms becomes 1 us, and 1.2345 ms
// becomes 1235 us.
SimTime simMicroseconds(double ms) {
  if (!(ms > 0)) return 0;  // also NaN: a segment without a duration ends at once
  return truncateToInt64(std::ceil(ms * 1000.0));
}

SimulatedControllerPtr newSimulatedController(bool laser, SimClock clock) {
  auto c = std::make_shared<SimulatedController>();
  c->clock = clock ? std::move(clock) : SimClock(steadySimClock);
  c->laser = laser;
  c->workOffset = laser ? SimPoint{-300, -250, -30} : SimPoint{-600, -500, -40};
  // The six work offsets start out equal, so switching between G54 and G59 moves nothing until one
  // is set.
  c->offsetTable.fill(c->workOffset);
  for (const DefaultSetting& s : kDefaultSettings) {
    c->settings.emplace_back(laser ? s.laser : s.cnc);
  }
  // Without this the first service would count all the time since the clock's zero as passed.
  c->lastService = c->clock();
  return c;
}

void receiveSimBytes(SimulatedController& c, std::string_view bytes) {
  for (char ch : bytes) {
    // char may be signed, in which case 0x90 would be negative and fail the comparison with 0x80.
    const auto byte = static_cast<std::uint8_t>(ch);
    // Handled in stream order: a soft reset drops the line bytes before it, while those after it
    // still build new lines.
    if (isRealtime(byte)) {
      receiveRealtime(c, byte);
      continue;
    }
    c.input += ch;
    if (!c.greeted && !c.greetingPending) {
      c.greetingPending = true;
      c.greetingDue = addSimTime(now(c), kGreetingDelayUs);
    }
  }
  std::size_t start = 0;
  for (std::size_t lf; (lf = c.input.find('\n', start)) != std::string::npos; start = lf + 1) {
    // The line feed is kept because it takes up buffer space too. "G0X1\nG0" adds 5 to
    // pendingBytes and leaves "G0" in `input`.
    c.pendingLines.emplace_back(c.input, start, lf + 1 - start);
    c.pendingBytes += lf + 1 - start;
  }
  c.input.erase(0, start);
}

void serviceSimulator(SimulatedController& c) {
  const SimTime present = now(c);
  computeRxUsed(c);
  if (c.dwelling) {
    if (isFrozen(c.stateText)) {
      // Frozen time is added to the end of the dwell, so the part still to run stays the same.
      c.dwellEnd = addSimTime(c.dwellEnd, present - c.lastService);
    } else if (present >= c.dwellEnd) {
      c.dwelling = false;
      // This is the delayed answer to G4. The lines behind it can run in this same service, as
      // `dwelling` is now false.
      queueSimReply(c, "ok");
    }
  }
  runPendingLines(c);
  // Counted again, since the lines just executed have left the buffer.
  computeRxUsed(c);
  if (c.greetingPending && present >= c.greetingDue) {
    c.output += c.grblHal ? kHalGreeting : kGreeting;
    c.greeted = true;
    c.greetingPending = false;
  }
  if (isFrozen(c.stateText)) {
    // The whole interval since the last service counts as frozen. With a start at 100, a last
    // service at 300 and now 500, the start moves to 300, so the elapsed time stays 200 and the
    // move later goes on from the same point.
    if (c.moving) c.segStartTime = addSimTime(c.segStartTime, present - c.lastService);
  } else {
    advanceMotion(c, present);
  }
  c.lastService = present;
}

void speakGrblHal(SimulatedController& c) {
  c.grblHal = true;
  c.rxSize = kHalRxSize;
}

// Cuts by bytes and not by lines: with "ok\r\nok\r\n" waiting, a limit of 4 gives the first reply
// and keeps the second, while a limit of 3 splits the first.
std::string takeSimOutput(SimulatedController& c, std::int64_t limit) {
  if (c.silent) c.output.clear();
  if (limit < 0 || static_cast<std::uint64_t>(limit) >= c.output.size()) {
    return std::exchange(c.output, std::string());
  }
  std::string taken = c.output.substr(0, static_cast<std::size_t>(limit));
  c.output.erase(0, static_cast<std::size_t>(limit));
  return taken;
}

void setSimProbeSurfaces(SimulatedController& c, std::vector<SimProbeSurface> surfaces,
                         double radius) {
  c.probeSurfaces = std::move(surfaces);
  c.probeRadius = radius;
}

void queueSimReply(SimulatedController& c, std::string_view text) {
  c.output += text;
  c.output += "\r\n";
}

// Lets the interpreter, which needs a reset when check mode ends, reach the file-local function.
void softResetSim(SimulatedController& c) { softReset(c); }

}  // namespace torlen
