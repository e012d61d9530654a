/*
 * Interprets the lines that runPendingLines hands over and answers them as the firmware would.
 * executeSimLine sorts a line into an error repeat, a "$" command, a jog or G-code, and
 * runGcodeLine then picks one action for the G-code. Motion is only queued here; it is carried out
 * when the controller is serviced. The predicates on lines, such as needsIdlePlanner, are asked
 * before execution, and the code that changes offsets relies on them: it sets plannerEnd to the
 * current position, which is right only while no motion is left.
 */
#include <algorithm>
#include <cmath>

#include "machine/grblprotocol/grblprotocol.h"
#include "machine/number_text.h"
#include "machine/simcontroller/simcontroller.h"
#include "machine/simcontroller/simcontroller_steps.h"

namespace torlen {
namespace {

// Values such as 38.2 have no exact binary form, so words are compared with a tolerance far
// smaller than the step between two codes.
constexpr double kWordMatch = 1e-6;
constexpr std::int64_t kUnsupportedCommand = 20;
constexpr std::int64_t kInvalidOffsetSlot = 29;

// An error answer; grblHAL latches it.
void replySimError(SimulatedController& c, std::int64_t code) {
  queueSimReply(c, "error:" + std::to_string(code));
  if (c.grblHal) c.latchedError = code;
}

bool isWordLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char upperWordChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool isWordNumberChar(char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

std::string upperCopy(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upperWordChar(c);
  return out;
}

bool hasWord(const std::vector<SimWord>& words, char letter, double value) {
  return std::any_of(words.begin(), words.end(),
                     [&](const SimWord& w) { return simWordIs(w, letter, value); });
}

bool hasAxisWord(const std::vector<SimWord>& words) {
  return std::any_of(words.begin(), words.end(), [](const SimWord& w) {
    return w.letter == 'X' || w.letter == 'Y' || w.letter == 'Z';
  });
}

// The first word with the letter wins. The pointer is valid only as long as the vector is neither
// changed nor destroyed.
const SimWord* findWord(const std::vector<SimWord>& words, char letter) {
  for (const SimWord& w : words) {
    if (w.letter == letter) return &w;
  }
  return nullptr;
}

SimPoint machinePosition(const SimulatedController& c) {
  return {c.workPos[0] + c.workOffset[0], c.workPos[1] + c.workOffset[1],
          c.workPos[2] + c.workOffset[2]};
}

std::string pointText(const SimPoint& p) {
  return formatSimNumber(p[0], 3) + "," + formatSimNumber(p[1], 3) + "," + formatSimNumber(p[2], 3);
}

void reportOffsets(SimulatedController& c) {
  // workOffset is the live copy of the active slot, so it is written back before the table is
  // printed.
  c.offsetTable[c.offsetIndex] = c.workOffset;
  for (int i = 0; i < 6; ++i) {
    queueSimReply(c,
                  "[" + std::string(workOffsetName(i)) + ":" + pointText(c.offsetTable[i]) + "]");
  }
  queueSimReply(c, "[G28:0.000,0.000,0.000]");
  queueSimReply(c, "[G92:0.000,0.000,0.000]");
  queueSimReply(c, "[TLO:0.000]");
  queueSimReply(c, "[PRB:" + pointText(c.probeMachinePos) + ":" + (c.probeHit ? "1" : "0") + "]");
  queueSimReply(c, "ok");
}

// G17, G21, G94, M9 and T0 are fixed text; the other words come from the controller's state.
void reportParserState(SimulatedController& c) {
  std::string text = "[GC:G" + std::to_string(c.motionMode) + " ";
  text += workOffsetName(c.offsetIndex);
  text += " G17 G21 ";
  text += c.relative ? "G91" : "G90";
  text += " G94 ";
  text += c.spindleDir == 'S' ? "M3" : c.spindleDir == 'C' ? "M4" : "M5";
  text +=
      " M9 T0 F" + formatSimNumber(c.feedRate, 0) + " S" + formatSimNumber(c.spindleSpeed, 0) + "]";
  queueSimReply(c, text);
  queueSimReply(c, "ok");
}

void startHoming(SimulatedController& c) {
  const std::int64_t mask = truncateToInt64(simSetting(c, "$23", 0));
  const double pullOff = simSetting(c, "$27", 1);
  const double travel[] = {simSetting(c, "$130", 800), simSetting(c, "$131", 760),
                           simSetting(c, "$132", 100)};
  SimBlock block;
  block.source = "$H";
  for (int i = 0; i < 3; ++i) {
    // Machine coordinates run from -travel to 0. A set bit in $23 homes that axis to the negative
    // end, a clear bit to zero, and both back off by $27. With the CNC defaults (mask 3, pull-off
    // 1) X goes to 1 - 800 = -799 and Z to -1; less the work offsets of -600 and -40 the targets
    // are -199 and 39.
    const double machine = (mask & (std::int64_t{1} << i)) ? pullOff - travel[i] : -pullOff;
    block.target[i] = machine - c.workOffset[i];
  }
  block.feed = c.rapidRate;
  block.rapid = true;
  c.queue.clear();
  c.plannerEnd = block.target;
  c.queue.push_back(std::move(block));
  // Overwrites an alarm as well, which lets the homing move run. No "ok" is queued here, unlike in
  // the other commands.
  c.stateText = "Home";
}

// "$C": Idle enters the check mode, in which G-code is read and answered but nothing moves;
// leaving it resets the controller, as the firmware does. Other states refuse it (error 8).
void toggleCheckMode(SimulatedController& c) {
  if (c.stateText == "Check") {
    queueSimReply(c, "[MSG:Disabled]");
    queueSimReply(c, "ok");
    // The replies above are not lost, since a soft reset keeps the output; the greeting follows
    // them.
    softResetSim(c);
  } else if (c.stateText == "Idle" && !c.moving && c.queue.empty()) {
    c.stateText = "Check";
    queueSimReply(c, "[MSG:Enabled]");
    queueSimReply(c, "ok");
  } else {
    queueSimReply(c, "error:8");
  }
}

// "$..." lines of two characters; false when the line is not one of them.
bool runSystemCommand(SimulatedController& c, std::string_view line) {
  if (line == "$I" && c.grblHal) {
    queueSimReply(c, "[VER:1.1f.20230101:]");
    queueSimReply(c, "[OPT:VNMHL,35,1024,3,0]");
    queueSimReply(c, "[FIRMWARE:grblHAL]");
    queueSimReply(c, "ok");
  } else if (line == "$I") {
    queueSimReply(c, "[VER:1.1h.20190825:]");
    queueSimReply(c, "[OPT:V,15,128]");
    queueSimReply(c, "ok");
  } else if (line == "$$") {
    for (const std::string& s : c.settings) queueSimReply(c, s);
    queueSimReply(c, "ok");
  } else if (line == "$#") {
    reportOffsets(c);
  } else if (line == "$G") {
    reportParserState(c);
  } else if (line == "$X") {
    // Only an alarm is lifted; the answer is the same in the other states.
    if (c.stateText == "Alarm") c.stateText = "Idle";
    queueSimReply(c, "[MSG:Caution: Unlocked]");
    queueSimReply(c, "ok");
  } else if (line == "$H" && c.stateText == "Check") {
    queueSimReply(c, "error:8");
  } else if (line == "$H") {
    startHoming(c);
  } else if (line == "$C") {
    toggleCheckMode(c);
  } else {
    return false;
  }
  return true;
}

void writeSetting(SimulatedController& c, std::string_view line) {
  // The '=' belongs to the prefix, so "$1=30" replaces "$1=25" and leaves "$10=1" and
  // "$110=5000.000" alone.
  const std::string prefix = std::string(line.substr(0, line.find('=') + 1));
  bool replaced = false;
  for (std::string& s : c.settings) {
    if (s.starts_with(prefix)) {
      // Stored without checking the value; simSetting uses its caller's fallback when the text is
      // not a number.
      s = std::string(line);
      replaced = true;
    }
  }
  if (!replaced) c.settings.emplace_back(line);
  queueSimReply(c, "ok");
}

// L2 stores the given numbers as the offset itself; L20 chooses the offset so that the current
// position reads as the given numbers. At machine X -600, "G10 L20 P1 X10" stores -610, and the
// work position becomes 10. Axes not named keep their offset, and another L is answered "ok"
// without effect.
void runG10(SimulatedController& c, const std::vector<SimWord>& words) {
  const SimWord* lWord = findWord(words, 'L');
  const SimWord* pWord = findWord(words, 'P');
  const double l = lWord ? lWord->value : 0;
  const double p = pWord ? pWord->value : 0;
  const bool l2 = std::fabs(l - 2) <= kWordMatch;
  const bool l20 = std::fabs(l - 20) <= kWordMatch;
  if (!l2 && !l20) {
    queueSimReply(c, "ok");
    return;
  }
  if (p > 6 || p < 0) {
    replySimError(c, kInvalidOffsetSlot);
    return;
  }
  const int whole = static_cast<int>(p);
  // P1 to P6 are slots 0 to 5; P0 or a missing P means the active slot.
  const int slot = whole >= 1 ? whole - 1 : c.offsetIndex;
  c.offsetTable[c.offsetIndex] = c.workOffset;
  // Taken before any offset changes: the machine does not move, so the new work position is
  // derived from this point.
  const SimPoint machine = machinePosition(c);
  for (const SimWord& w : words) {
    if (w.letter < 'X' || w.letter > 'Z') continue;
    const int axis = w.letter - 'X';
    c.offsetTable[slot][axis] = l20 ? machine[axis] - w.value : w.value;
  }
  // A change to another slot shows only when that slot is selected.
  if (slot == c.offsetIndex) {
    c.workOffset = c.offsetTable[slot];
    for (int i = 0; i < 3; ++i) c.workPos[i] = machine[i] - c.workOffset[i];
  }
  c.plannerEnd = c.workPos;
  queueSimReply(c, "ok");
}

// A G4 dwell of P seconds; the times saturate, so a dwell of a 20-digit P
// lasts until a soft reset.
void startDwell(SimulatedController& c, const std::vector<SimWord>& words) {
  // Without a positive P the dwell lasts no time and ends at the next service. P0.5 gives 500 ms,
  // or 500000 us. The "ok" is not sent here but by serviceSimulator when the dwell ends.
  const SimWord* pWord = findWord(words, 'P');
  const double seconds = pWord && pWord->value > 0 ? pWord->value : 0;
  c.dwelling = true;
  c.dwellEnd = addSimTime(c.clock(), simMicroseconds(seconds * 1000));
}

// Words apply from left to right, so of two contradicting ones the last stays in force. Codes not
// handled here are passed over without an error.
void runModalWords(SimulatedController& c, const std::vector<SimWord>& words) {
  for (const SimWord& w : words) {
    switch (w.letter) {
      case 'F':
        c.feedRate = w.value;
        break;
      case 'S':
        c.spindleSpeed = w.value;
        break;
      case 'G':
        if (simWordIs(w, 'G', 90)) {
          c.relative = false;
        } else if (simWordIs(w, 'G', 91)) {
          c.relative = true;
        } else if (isMotionWord(w)) {
          c.motionMode = static_cast<int>(w.value);
        }
        break;
      case 'M':
        if (simWordIs(w, 'M', 3)) {
          c.spindleDir = 'S';
        } else if (simWordIs(w, 'M', 4)) {
          c.spindleDir = 'C';
        } else if (simWordIs(w, 'M', 5)) {
          c.spindleDir = 0;
        } else if (simWordIs(w, 'M', 2) || simWordIs(w, 'M', 30)) {
          // The end of a program returns to G54, absolute mode and a stopped spindle; feed and
          // speed values remain.
          selectSimWorkOffset(c, 0);
          c.relative = false;
          c.spindleDir = 0;
        }
        break;
      default:
        break;
    }
  }
}

void runGcodeLine(SimulatedController& c, std::string_view stripped) {
  // The searches below are case-sensitive, so the line is brought to capitals first.
  const std::string line = upperCopy(stripped);
  if (line.find("M6") != std::string::npos || line.find("M06") != std::string::npos) {
    replySimError(c, kUnsupportedCommand);
    return;
  }
  const std::vector<SimWord> words = simWords(line);
  // Neither firmware knows an M code from 100 up.
  for (const SimWord& w : words) {
    if (w.letter == 'M' && w.value >= 100) {
      replySimError(c, kUnsupportedCommand);
      return;
    }
  }
  // Must precede the axis test: the X, Y and Z of a G10 line are offsets and would otherwise be
  // queued as a move.
  if (hasWord(words, 'G', 10)) {
    runG10(c, words);
    return;
  }
  // Selected before anything else on the line is used, so in "G55 X10" the 10 is measured in G55.
  if (int index = workOffsetOfLine(line); index >= 0) selectSimWorkOffset(c, index);
  if (c.stateText == "Check") {
    // Read, never carried out: the modes change, nothing moves, dwells or holds.
    runModalWords(c, words);
    queueSimReply(c, "ok");
    return;
  }
  // Only one of these branches runs. A line with an axis word goes whole to queueSimMotion, and
  // runModalWords does not see it.
  if (hasAxisWord(words)) {
    queueSimMotion(c, line);
    const std::string& s = c.stateText;
    // Motion accepted during a hold or with the door open is queued but does not resume the
    // machine; '~' sets Run later.
    if (!s.starts_with("Hold") && !s.starts_with("Door") && s != "Alarm" && s != "Jog") {
      c.stateText = "Run";
    }
    queueSimReply(c, "ok");
  } else if (hasWord(words, 'G', 4)) {
    startDwell(c, words);
  } else if (hasWord(words, 'M', 0) || hasWord(words, 'M', 1)) {
    // Answered at once, yet the state freezes motion until '~' arrives.
    c.stateText = "Hold:0";
    queueSimReply(c, "ok");
  } else {
    runModalWords(c, words);
    queueSimReply(c, "ok");
  }
}

}  // namespace

// Splits a line into letter and number pairs: "G1X-2.5" gives G 1 and X -2.5. The number must
// follow its letter directly. A letter straight after another letter starts no word, so "XY10"
// gives nothing, and neither does a letter whose number cannot be read.
std::vector<SimWord> simWords(std::string_view line) {
  std::vector<SimWord> words;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (!isWordLetter(line[i]) || (i > 0 && isWordLetter(line[i - 1]))) continue;
    std::size_t end = i + 1;
    while (end < line.size() && isWordNumberChar(line[end])) ++end;
    if (auto value = decimalNumber(line.substr(i + 1, end - i - 1))) {
      words.push_back({upperWordChar(line[i]), *value});
    }
    i = end - 1;
  }
  return words;
}

bool simWordIs(const SimWord& word, char letter, double value) {
  return word.letter == letter && std::fabs(word.value - value) <= kWordMatch;
}

// Covers G0 to G3. G38.x falls outside, so a probe word does not become the modal motion mode.
bool isMotionWord(const SimWord& word) {
  return word.letter == 'G' && word.value >= 0 && word.value < 4;
}

bool hasXyzWord(std::string_view line) { return hasAxisWord(simWords(line)); }

// True for lines that must wait until the queue is empty and the machine stands still, because
// they act on the position or the state at that moment. Jogs are exempt from the rule for "$"
// lines, since they are queued like moves.
bool needsIdlePlanner(std::string_view line) {
  if (line.empty()) return false;
  if (line[0] == '$') return !line.starts_with("$J=");
  const std::vector<SimWord> words = simWords(line);
  for (const SimWord& w : words) {
    if (w.letter == 'G' &&
        (simWordIs(w, 'G', 4) || simWordIs(w, 'G', 10) || simWordIs(w, 'G', 28) ||
         simWordIs(w, 'G', 30) || (w.value >= 38 && w.value < 39))) {
      return true;
    }
    if (w.letter == 'M' && (simWordIs(w, 'M', 0) || simWordIs(w, 'M', 1) || simWordIs(w, 'M', 2) ||
                            simWordIs(w, 'M', 6) || simWordIs(w, 'M', 30))) {
      return true;
    }
  }
  // Selecting an offset rewrites plannerEnd, which would be wrong with blocks still queued.
  return workOffsetOfLine(line) >= 0;
}

bool changesSpindle(std::string_view line) {
  const std::vector<SimWord> words = simWords(line);
  if (hasWord(words, 'M', 3) || hasWord(words, 'M', 4) || hasWord(words, 'M', 5)) return true;
  // An S on its own line counts as a change; an S beside an axis word, as in "G1 X5 S500", does
  // not and need not wait.
  return findWord(words, 'S') != nullptr && !hasAxisWord(words);
}

bool isProbeLine(std::string_view line) {
  const std::vector<SimWord> words = simWords(line);
  return hasWord(words, 'G', 38.2) || hasWord(words, 'G', 38.3) || hasWord(words, 'G', 38.4) ||
         hasWord(words, 'G', 38.5);
}

void executeSimLine(SimulatedController& c, std::string_view line) {
  line = stripSpace(line);
  if (c.latchedError != 0) {
    // Every $ command of the simulator succeeds, so it clears the latch too.
    if (line.empty() || line[0] == '$') {
      c.latchedError = 0;
    } else {
      // The line is dropped, and the code that first latched is repeated.
      queueSimReply(c, "error:" + std::to_string(c.latchedError));
      return;
    }
  }
  if (line.empty()) {
    queueSimReply(c, "ok");
    return;
  }
  // A two-character line that is not recognised goes on through the checks below; an unknown "$"
  // command ends with a plain "ok".
  if (line.size() == 2 && runSystemCommand(c, line)) return;
  if (line.starts_with("$J=") && c.stateText == "Check") {
    queueSimReply(c, "error:8");
    return;
  }
  if (line.starts_with("$J=")) {
    // Answered as soon as it is queued. The state stays as it is until advanceMotion sees the
    // block moving.
    c.queue.push_back(parseSimBlock(c, line));
    queueSimReply(c, "ok");
    return;
  }
  if (line[0] == '$') {
    if (line.find('=') != std::string_view::npos) {
      writeSetting(c, line);
    } else {
      queueSimReply(c, "ok");
    }
    return;
  }
  // G-code is locked out during an alarm or a jog (error 9), and the line is not run.
  if (c.stateText == "Alarm" || c.stateText == "Jog") {
    queueSimReply(c, "error:9");
    return;
  }
  runGcodeLine(c, line);
}

// Changes the coordinate system without moving the machine: the difference between the offsets
// goes into workPos. From offset -600 to -500, work X 0 becomes -100, and the machine position is
// -600 both before and after. Indexes outside 0 to 5 are clamped.
void selectSimWorkOffset(SimulatedController& c, int index) {
  index = std::clamp(index, 0, 5);
  // Saves the live offset in its slot before leaving it. This must come before the new one is
  // read, so that selecting the active slot again changes nothing.
  c.offsetTable[c.offsetIndex] = c.workOffset;
  const SimPoint old = c.workOffset;
  c.offsetIndex = index;
  c.workOffset = c.offsetTable[index];
  for (int i = 0; i < 3; ++i) c.workPos[i] += old[i] - c.workOffset[i];
  c.plannerEnd = c.workPos;
}

// The whole key is compared, so "$13" does not find "$130". The first entry with the key decides,
// and the fallback serves both a missing key and a value that is not a number.
double simSetting(const SimulatedController& c, std::string_view key, double fallback) {
  for (const std::string& s : c.settings) {
    const std::size_t equals = s.find('=');
    if (equals == 0 || equals == std::string::npos) continue;
    if (std::string_view(s).substr(0, equals) != key) continue;
    return decimalNumber(stripSpace(std::string_view(s).substr(equals + 1))).value_or(fallback);
  }
  return fallback;
}

}  // namespace torlen
