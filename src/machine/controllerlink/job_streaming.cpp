/*
 * Feeds a G-code program to the controller by counting the bytes it has not yet answered, and
 * carries the job from start through pauses to its end. fillWindow moves queued commands and
 * program lines into `sent` and the wire buffer, flushLines writes them, and onAck matches each
 * answer with the oldest entry of `sent`. Once the last line is answered the job goes from
 * streaming to finishing, and an Idle or Check report ends it in jobStatusReactions. All of this
 * works on LinkWork without taking a lock, so it belongs on the I/O thread.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "machine/controllerlink/controllerlink.h"
#include "machine/controllerlink/controllerlink_steps.h"
#include "machine/machinejob/program_lines.h"
#include "machine/number_text.h"
#include "machine/realtime_bytes.h"

namespace torlen {
namespace {

// A program line that starts with this byte stays on this side: the rest of it is the pause
// reason, so "\x01Tool change T2" pauses the job with "Tool change T2".
constexpr char kPausePoint = '\x01';
// Seconds after which a status report is too old to prove that the machine is at rest.
constexpr double kPausePointStatusAge = 0.5;
constexpr double kHoldAfterResume = 1.0;
constexpr double kToolChangeAfterResume = 1.0;
// Seconds after a resume before a tool change already dealt with may pause the job again.
constexpr double kToolStillHeldAfter = 5.0;
constexpr double kJogMotionTime = 0.6;  // a jog just written counts as moving this long
constexpr std::int64_t kHalWindow = 1023;
constexpr std::int64_t kGrblWindow = 127;

// These helpers know ASCII only, so neither the locale nor a negative char value matters to them.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isNumberChar(char c) { return isDigit(c) || c == '+' || c == '-' || c == '.'; }

struct Word {
  char letter;  // upper case
  double value;
};

// Letters not preceded by another letter, with the number right after them.
std::vector<Word> wordsOf(std::string_view line) {
  // "G4 P2.5" gives (G, 4) and (P, 2.5). A letter whose number cannot be read adds no word.
  std::vector<Word> words;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (!isLetter(line[i]) || (i > 0 && isLetter(line[i - 1]))) continue;
    std::size_t end = i + 1;
    while (end < line.size() && isNumberChar(line[end])) ++end;
    if (auto value = decimalNumber(line.substr(i + 1, end - i - 1))) {
      words.push_back({upper(line[i]), *value});
    }
    // The loop's own increment then lands on the first byte after the number.
    i = end - 1;
  }
  return words;
}

bool hasWord(const std::vector<Word>& words, char letter, double value) {
  return std::any_of(words.begin(), words.end(), [&](const Word& w) {
    // Values are compared, not text, so "G04" matches 4. The tolerance absorbs decimal rounding
    // yet keeps 38.2 and 38.3 apart.
    return w.letter == letter && std::fabs(w.value - value) < 1e-6;
  });
}

// Calls `visit` with each byte of the line outside parenthesised comments
// and before a semicolon, with its position.
template <typename Visit>
void forEachCodeByte(std::string_view line, Visit visit) {
  int depth = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      // A stray ")" leaves the depth at 0; a negative depth would hide the rest of the line from
      // `visit`.
      depth = std::max(depth - 1, 0);
    } else if (depth == 0) {
      if (c == ';') return;
      // `visit` returns false to end the scan early.
      if (!visit(i)) return;
    }
  }
}

bool isPausePoint(const std::string& line) { return !line.empty() && line[0] == kPausePoint; }

bool jobLineInFlight(const LinkWork& w) {
  return std::any_of(w.sent.begin(), w.sent.end(),
                     [](const SentLine& l) { return l.kind == slJob; });
}

// Decides between an immediate soft reset and a feed hold first. Hold counts as moving because the
// machine may still be slowing down.
bool machineMoving(MachineState s) {
  return s == msRun || s == msHold || s == msJog || s == msDoor;
}

// The feed hold of a stop; the soft reset follows when the hold is complete.
void holdThenReset(ControllerLink& link) {
  LinkWork& w = link.work;
  sendRealtimeByte(link, '!');
  // Arms jobStatusReactions, which sends the soft reset once a report shows the hold complete.
  // Until then Hold and Door reports do not turn the stop into a pause.
  w.stopPending = true;
  w.stopAt = now(link);
}

void resetNow(ControllerLink& link) {
  LinkWork& w = link.work;
  sendRealtimeByte(link, kSoftReset);
  // After a reset the controller no longer answers the lines it held. Entries left here would be
  // matched with the answers to later lines. Commands still in `outgoing` are kept.
  w.sent.clear();
  w.cancelledJogs = 0;
  w.errorLatched = false;
}

// `pos` can be at the end while rejected lines still wait in `resend`, so both are checked.
bool programLinesLeft(const LinkWork& w) { return w.pos < w.program.size() || !w.resend.empty(); }

// An ok means the line was accepted, not that its motion is over, so the job becomes finishing
// here and not done. While the job is paused `streaming` is off and nothing changes; resumeJob
// then makes the choice.
void finishWhenAllAnswered(LinkWork& w) {
  if (w.streaming && !programLinesLeft(w) && !jobLineInFlight(w)) {
    w.streaming = false;
    w.finishing = true;
  }
}

std::string oneDecimal(double x) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", x);
  return text;
}

// onAck builds this text again for each further rejected line, so the count shown grows while the
// job is paused.
std::string errorPauseText(const LinkWork& w) {
  std::string text = "Error on " + w.failedLine;
  if (w.rejected == 0) return text + ". Resume skips it, Stop ends the job.";
  text += ". Resume skips that line (";
  text += w.rejected == 1 ? std::string("1 line after it was")
                          : std::to_string(w.rejected) + " lines after it were";
  return text + " not run and will be sent again), Stop ends the job.";
}

// Grbl 1.1 has no tool changer: it refuses M6 (error:20) and a tool number above 255
// (error:38). The program makes the change itself at its pause before the line, so those words
// are left out; a line left with nothing to run becomes a comment, so that the count of lines
// stays.
constexpr std::int64_t kGrblMaxTool = 255;

// `changed` is set but never cleared here, so one flag can gather the result over a whole program.
// On "T300 M6" both words go, nothing is left to run, and the line becomes a comment that quotes
// them.
std::string lineGrblRuns(const std::string& line, bool& changed) {
  std::string kept = line;
  // The qualifier is needed: the hasWord above, which takes a word list, hides the one for text.
  while (torlen::hasWord(kept, "M6")) {
    std::string next = removeWord(kept, "M6");
    // Ends the loop when removeWord could not take the word out, which would otherwise repeat
    // forever.
    if (next == kept) break;
    kept = std::move(next);
  }
  if (const std::int64_t tool = toolWordNumber(lineCode(kept)); tool > kGrblMaxTool)
    kept = removeWord(kept, "T" + std::to_string(tool));
  if (kept == line) return line;
  changed = true;
  if (!lineCode(kept).empty()) return kept;
  std::string note;
  // A ")" inside the note would close the comment early and leave the rest as code, so parentheses
  // become blanks.
  for (char c : lineCode(line)) note += c == '(' || c == ')' ? ' ' : c;
  return "(" + note + " not sent: the controller has no tool changer)";
}

}  // namespace

std::int64_t windowSize(const LinkWork& w) {
  // A configured size is a wish, not an override: 4096 set for a controller whose [OPT:] says 1024
  // still gives 1023.
  std::int64_t rx = w.connection.rxBuffer > 0       ? w.connection.rxBuffer
                    : w.state.firmware == fwGrblHal ? kHalWindow
                                                    : kGrblWindow;
  if (w.idleRxFree > 0) rx = std::min(rx, w.idleRxFree);
  // 0 means unknown, and a size of 1 would leave a window of 0 in which no line fits.
  if (w.optRx > 1) rx = std::min(rx, w.optRx - 1);
  return rx;
}

bool latchesErrors(const LinkWork& w) { return w.state.firmware == fwGrblHal; }

std::int64_t bytesInFlight(const LinkWork& w) {
  std::int64_t sum = 0;
  for (const SentLine& l : w.sent) sum += l.bytes;
  return sum;
}

// The extra 1 is the line feed. With a window of 127 and 100 bytes in flight, a line of 26
// characters fits and one of 27 does not.
bool fitsWindow(const LinkWork& w, std::size_t length) {
  return bytesInFlight(w) + static_cast<std::int64_t>(length) + 1 <= windowSize(w);
}

void appendForWire(std::string& out, std::string_view line) {
  const std::size_t start = out.size();
  out += line;
  // Starts at the appended part: the line feeds of lines already in `out` are control bytes and
  // would be blanked too.
  for (std::size_t i = start; i < out.size(); ++i) {
    // Unsigned, so that bytes from 0x80 up compare as large values and not as negative ones.
    const auto byte = static_cast<unsigned char>(out[i]);
    const bool realtime =
        byte == '?' || byte == '!' || byte == '~' || byte >= 0x7F || (byte < 0x20 && byte != '\t');
    // One blank for one byte keeps the length, which sendLine relies on when it counts the bytes
    // from the unaltered line.
    if (realtime) out[i] = ' ';
  }
}

std::string lineForWire(std::string_view line) {
  std::string wire;
  appendForWire(wire, line);
  return wire;
}

void sendLine(ControllerLink& link, const std::string& line, SentKind kind,
              std::int64_t lineIndex) {
  LinkWork& w = link.work;
  appendForWire(w.wireOut, line);
  w.wireOut += '\n';
  ++w.seq;
  // Recorded in the same order as the bytes go into wireOut, since answers carry no line number
  // and are matched by order alone. The byte count includes the line feed.
  w.sent.push_back({line, static_cast<std::int64_t>(line.size()) + 1, kind, lineIndex, now(link),
                    w.seq, isEepromWrite(line), w.pollsWritten});
  addConsoleLine(link, clSent, line);
}

void flushLines(ControllerLink& link) {
  LinkWork& w = link.work;
  if (w.wireOut.empty()) return;
  // Cleared first: after a failed write the connection is gone anyway.
  const std::string bytes = std::exchange(w.wireOut, {});
  write(w.transport, bytes);
}

void pumpLines(ControllerLink& link) {
  fillWindow(link);
  flushLines(link);
}

// Order of service: the empty line that clears an error latch, then queued commands, then rejected
// program lines, then the rest of the program. A line that does not fit ends the call instead of
// letting a shorter one behind it overtake.
void fillWindow(ControllerLink& link) {
  LinkWork& w = link.work;
  const std::int64_t rx = windowSize(w);
  // Kept as a running sum here, so that `sent` is not added up again for every line.
  std::int64_t inFlight = bytesInFlight(w);
  auto fits = [&](const std::string& line) {
    return inFlight + static_cast<std::int64_t>(line.size()) + 1 <= rx;
  };
  if (w.errorLatched) {
    // Nothing goes into the latch: the empty line clears it first, and
    // nothing follows until it is answered.
    const bool clearing = std::any_of(w.sent.begin(), w.sent.end(),
                                      [](const SentLine& l) { return l.kind == slClearError; });
    // The latch is left alone while its clearing line is unanswered, while there is nothing to
    // send after it, or while not even one byte of the window is free.
    if (clearing || (w.outgoing.empty() && !w.streaming) || !fits("")) return;
    sendLine(link, "", slClearError, -1);
    return;
  }
  // Returns false when the line writes settings on a controller other than grblHAL, which ends
  // this call's sending. sendLine has just raised `seq`, so m6Sent pairs the line's own number
  // with its index.
  auto sendProgramLine = [&](std::size_t index) {
    const std::string& line = w.program[index];
    sendLine(link, line, slJob, static_cast<std::int64_t>(index));
    if (isToolChangeLine(line)) w.m6Sent.emplace_back(w.seq, static_cast<std::int64_t>(index));
    ++w.state.jobSent;
    inFlight += static_cast<std::int64_t>(line.size()) + 1;
    return !(w.sent.back().settingsWrite && eepromWriteInFlight(w));
  };
  while (!w.outgoing.empty()) {
    const std::string& first = w.outgoing.front();
    // With the line feed a line of exactly `rx` characters is one byte over: 127 characters need
    // 128 bytes of a 127-byte window.
    if (static_cast<std::int64_t>(first.size()) >= rx) {
      // It could never fit and would hold up everything behind it.
      addConsoleLine(link, clError,
                     "'" + first + "' is too long for the controller's receive buffer (" +
                         std::to_string(rx) + " bytes): not sent");
      w.outgoing.pop_front();
      continue;
    }
    if (!fits(first)) return;
    // A new jog waits while answers to cancelled jogs are outstanding, and everything behind it
    // waits as well.
    if (w.cancelledJogs > 0 && first.starts_with("$J=")) return;
    // `first` refers to this element, so it must not be used after the move and the pop.
    const std::string line = std::move(w.outgoing.front());
    w.outgoing.pop_front();
    const SentKind kind = classifyLine(line);
    if (kind == slJog) {
      w.jogging = true;
      w.jogUntil = now(link) + kJogMotionTime;
    }
    sendLine(link, line, kind, -1);
    inFlight += static_cast<std::int64_t>(line.size()) + 1;
    if (w.sent.back().settingsWrite && eepromWriteInFlight(w)) return;
  }
  // These come before the rest of the program because `pos` has already passed them.
  while (w.streaming && !w.resend.empty()) {
    // Lines the controller rejected behind a failed one, oldest first.
    const std::size_t index = w.resend.front();
    if (!fits(w.program[index])) return;
    w.resend.pop_front();
    if (!sendProgramLine(index)) return;
  }
  while (w.streaming) {
    if (w.pos >= w.program.size()) {
      // Needed beside finishWhenAllAnswered: blank lines at the end of a program still count as
      // lines left when the last answer comes, and are passed over only here.
      if (!jobLineInFlight(w)) {
        w.streaming = false;
        w.finishing = true;
      }
      return;
    }
    const std::string& line = w.program[w.pos];
    if (line.empty()) {  // not counted in jobTotal, so never sent
      ++w.pos;
      continue;
    }
    if (isPausePoint(line)) {
      // At rest on a recent report that came after the answers to the lines before the point.
      const MachineState st = w.state.status.state;
      // With statusCountAtAck at 40, report 41 is the first that counts. Until the conditions
      // hold, each call returns here and the point is tried again on the next one.
      if (jobLineInFlight(w) || (st != msIdle && st != msCheck) ||
          w.state.statusCount <= w.statusCountAtAck ||
          now(link) - w.lastStatus > kPausePointStatusAge) {
        return;
      }
      // Moved past the point before pausing, otherwise Resume would meet the same pause again.
      ++w.pos;
      pauseJob(link, line.substr(1), true);
      // The report it paused on came after those answers: the machine's rest is known from it.
      w.state.pauseStatusCount = w.statusCountAtAck;
      return;
    }
    if (!fits(line)) return;
    const std::size_t index = w.pos++;
    if (!sendProgramLine(index)) return;
  }
}

// Every refusal comes before the first change to the job's state, so a refused start leaves the
// previous job's result on show.
void startJob(ControllerLink& link, std::vector<std::string> lines, std::int64_t jobId) {
  LinkWork& w = link.work;
  ControllerState& s = w.state;
  if (s.conn != csConnected) {
    addConsoleLine(link, clError, "Not connected");
    return;
  }
  if (jobActive(s.job)) {
    addConsoleLine(link, clError, "A job is already running");
    return;
  }
  if (s.firmware == fwGrbl) {
    bool changed = false;
    for (std::string& line : lines)
      if (!line.empty() && !isPausePoint(line)) line = lineGrblRuns(line, changed);
    if (changed)
      addConsoleLine(link, clInfo,
                     "Grbl has no tool changer: M6 (and a tool number above 255) is left out of "
                     "the job's lines; the tool is changed at the job's pause");
  }
  // Checked after the Grbl rewrite, whose comment can be longer than the line it replaces. A line
  // that can never fit would stall the stream halfway, so the whole job is refused at the start.
  const std::int64_t rx = windowSize(w);
  std::int64_t total = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty() || isPausePoint(lines[i])) continue;
    ++total;
    if (static_cast<std::int64_t>(lines[i].size()) >= rx) {
      addConsoleLine(link, clError,
                     "Line " + std::to_string(i + 1) + " is too long for the controller's " +
                         "receive buffer (" + std::to_string(lines[i].size()) +
                         " characters; it holds " + std::to_string(rx) +
                         "): the job was not started");
      return;
    }
  }
  w.pos = 0;
  w.streaming = true;
  w.finishing = false;
  w.stopPending = false;
  s.job = jsRunning;
  w.jobStart = w.lastAck = now(link);
  // Reports up to now do not count as rest for a pause point at the head of the program.
  w.statusCountAtAck = s.statusCount;
  w.pauseStart = -1;
  w.pausedTotal = 0;
  s.jobId = jobId;
  s.jobTotal = total;
  s.jobSent = s.jobAcked = s.jobErrors = 0;
  s.jobPaused = s.sinceAck = s.jobElapsed = 0;
  s.lastErrorLine = -1;
  s.jobMessage.clear();
  s.pauseReason.clear();
  w.announcedM6.clear();
  w.handledM6.clear();
  w.m6Sent.clear();
  w.errorPause = false;
  w.failedLine.clear();
  w.resend.clear();
  w.rejected = 0;
  // An M6 is announced when a "Tool change" pause point precedes it with no axis word, other pause
  // point or other M6 between. After "\x01Tool change T2" the line "T2 M6" is announced; with "G0
  // X10" in between it is not. Starting as true makes an M6 ahead of the first move count as
  // announced.
  bool announced = true;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (isPausePoint(line)) {
      announced = std::string_view(line).substr(1).starts_with("Tool change");
      continue;
    }
    if (isToolChangeLine(line)) {
      if (announced) w.announcedM6.insert(static_cast<std::int64_t>(i));
      announced = false;
    }
    if (hasAxisWord(line)) announced = false;
  }
  w.jobLongestWait = 0;
  for (const std::string& line : lines) {
    if (!line.empty() && !isPausePoint(line))
      w.jobLongestWait = std::max(w.jobLongestWait, lineWaitSeconds(line));
  }
  w.program = std::move(lines);
  // Pause points and the end of the job wait for a status report, so polling at least every 100 ms
  // shortens those waits. A shorter interval is kept.
  w.pollInterval = std::min<std::int64_t>(w.pollInterval, 100);
  addConsoleLine(link, clInfo, "Job started: " + std::to_string(total) + " lines");
}

// Sends nothing to the controller, so lines in flight still run unless the caller also sends a
// feed hold.
void pauseJob(ControllerLink& link, const std::string& reason, bool announce) {
  LinkWork& w = link.work;
  w.streaming = false;
  // A second pause on top of the first replaces the reason but keeps the start time, so no paused
  // time is lost.
  if (w.state.job != jsPaused) {
    w.pauseStart = now(link);
    w.state.pauseStatusCount = w.state.statusCount;
  }
  w.state.job = jsPaused;
  w.state.pauseReason = reason;
  if (announce) addConsoleLine(link, clInfo, "Paused: " + reason);
}

void onAck(ControllerLink& link, bool ok, std::int64_t code, const std::string& description) {
  LinkWork& w = link.work;
  ControllerState& s = w.state;
  const std::string answer = "error:" + std::to_string(code) + " " + description;
  // An answer with no line waiting for it is matched with nothing; just an error is worth showing.
  if (w.sent.empty()) {
    if (!ok) addConsoleLine(link, clError, answer);
    return;
  }
  const SentLine line = std::move(w.sent.front());
  w.sent.pop_front();
  // checkToolChange uses this to tell which M6 the controller is holding for.
  w.lastAckSeq = line.seq;
  switch (line.kind) {
    case slJob:
      w.lastAck = now(link);
      w.statusCountAtAck = s.statusCount;
      if (ok) {
        ++s.jobAcked;
        break;
      }
      if (!jobActive(s.job)) {
        // Refused after the job ended (an alarm, say): the job's message stays the one it
        // ended with.
        addConsoleLine(
            link, clError,
            "line " + std::to_string(line.lineIndex + 1) + " '" + line.text + "': " + answer);
        break;
      }
      if (w.errorLatched) {
        // Rejected behind the failed line without running: sent again later.
        w.resend.push_back(static_cast<std::size_t>(line.lineIndex));
        // The line will be counted again when it is resent. With 10 lines sent, the sixth failing
        // and four rejected behind it, jobSent falls to 6 and climbs back to 10.
        --s.jobSent;
        ++w.rejected;
        if (w.errorPause && s.job == jsPaused) s.pauseReason = errorPauseText(w);
        break;
      }
      ++s.jobErrors;
      s.lastErrorLine = line.lineIndex;
      s.jobMessage =
          "line " + std::to_string(line.lineIndex + 1) + " '" + line.text + "': " + answer;
      s.lastError = s.jobMessage;
      addConsoleLine(link, clError, s.jobMessage);
      // Set after the failing line is handled, so that the error answers following it take the
      // rejected branch above.
      if (latchesErrors(w)) w.errorLatched = true;
      // A job paused for another reason takes on the error's reason as well, but gets no second
      // feed hold. Further errors during an error pause leave failedLine at the first one.
      if (w.streaming || (s.job == jsPaused && !w.errorPause)) {
        if (w.streaming) sendRealtimeByte(link, '!');
        w.errorPause = true;
        w.failedLine = s.jobMessage;
        w.rejected = 0;
        pauseJob(link, errorPauseText(w), false);
      }
      break;
    case slClearError:
      // Any answer releases the latch, not just ok; sending goes on at the next fillWindow.
      w.errorLatched = false;
      break;
    case slSettings:
    case slSettingInfo:
      if (ok) publishSettings(link);
      break;
    case slParams:
      // Takes the collected entries and leaves the list empty for the next "$#". On an error the
      // values shown before stay.
      if (ok) s.params = std::exchange(w.collectedParams, {});
      break;
    default:
      if (ok && line.text == "$H") ++s.homeCount;  // Grbl answers once the cycle is done
      if (!ok) {
        s.lastError = "'" + line.text + "': " + answer;
        addConsoleLine(link, clError, s.lastError);
      }
      break;
  }
  if (line.kind == slJog) onJogAnswer(link, ok);
  // Comes last: if the final line failed, the pause above has already turned `streaming` off, so
  // the job cannot slip into finishing past the error.
  finishWhenAllAnswered(w);
}

void endJob(ControllerLink& link, JobState state, const std::string& text) {
  LinkWork& w = link.work;
  ControllerState& s = w.state;
  const double t = now(link);
  w.stopPending = w.streaming = w.finishing = false;
  // Closes a pause still open. A job started at 0, paused from 20 and stopped at 50 gets jobPaused
  // 30 and jobElapsed 50, as the elapsed time includes pauses.
  if (w.pauseStart >= 0) {
    w.pausedTotal += t - w.pauseStart;
    w.pauseStart = -1;
  }
  s.jobPaused = w.pausedTotal;
  s.job = state;
  s.pauseReason.clear();  // the pause ended with the job
  // An empty text keeps the message already there, such as that of the last failed line.
  if (!text.empty()) s.jobMessage = text;
  s.jobElapsed = t - w.jobStart;
  // Grbl falls back to G54 (0) after a reset or a program end, so just the other systems need
  // selecting again.
  w.restoreWcs = s.wcs > 0;
  if (state == jsFailed) {
    addConsoleLine(link, clError, "Job failed: " + text);
  } else if (state == jsStopped) {
    addConsoleLine(link, clInfo, "Job stopped");
  } else if (state == jsDone) {
    addConsoleLine(link, clInfo, "Job finished in " + oneDecimal(s.jobElapsed) + " s");
  }
}

// Expects an active job: pauseJob sets jsPaused whatever the state was before.
void holdJob(ControllerLink& link) {
  sendRealtimeByte(link, '!');
  pauseJob(link, "Paused by the operator", false);
}

void resumeJob(ControllerLink& link) {
  LinkWork& w = link.work;
  sendRealtimeByte(link, '~');
  const double t = now(link);
  // Starts the period in which Hold, Door and Tool reports are taken as older than the resume and
  // ignored.
  w.lastResume = t;
  if (w.pauseStart >= 0) {
    w.pausedTotal += t - w.pauseStart;
    w.pauseStart = -1;
  }
  w.state.pauseReason.clear();
  w.state.job = jsRunning;
  // An error after this counts as a new pause, with its own failed line and rejected count.
  w.errorPause = false;
  // Lines still in flight keep the stream open until their answers come.
  if (programLinesLeft(w) || jobLineInFlight(w)) {
    w.streaming = true;
  } else {
    w.finishing = true;
  }
}

void stopJob(ControllerLink& link) {
  LinkWork& w = link.work;
  // A stopped job never ends as done, even when every line had been answered.
  w.streaming = w.finishing = false;
  w.state.job = jsStopping;
  // A soft reset during motion makes Grbl lose its position, so a moving machine is brought to a
  // hold first and the job stays in jsStopping meanwhile.
  if (machineMoving(w.state.status.state)) {
    holdThenReset(link);
    return;
  }
  resetNow(link);
  endJob(link, jsStopped, "");
}

// Unlike stopJob it also works with no job running, and drops the queued commands first so that
// none goes out after the reset.
void abortLink(ControllerLink& link) {
  LinkWork& w = link.work;
  w.outgoing.clear();
  if (w.state.job == jsRunning || w.state.job == jsPaused) {
    w.state.job = jsStopping;
    w.streaming = w.finishing = false;
  }
  if (machineMoving(w.state.status.state)) {
    holdThenReset(link);
    return;
  }
  resetNow(link);
  // Without a job there is nothing to end, and the result of an earlier one stays as it was.
  if (w.state.job == jsStopping) endJob(link, jsStopped, "");
}

void afterSoftReset(ControllerLink& link) {
  LinkWork& w = link.work;
  w.sent.clear();
  // resetNow leaves this queue alone; here the commands written for the controller's earlier state
  // go too.
  w.outgoing.clear();
  w.cancelledJogs = 0;
  w.errorLatched = false;
  if (jobActive(w.state.job)) endJob(link, jsStopped, "");
}

void jobStatusReactions(ControllerLink& link, const MachineStatus& status) {
  LinkWork& w = link.work;
  const JobState job = w.state.job;
  const MachineState st = status.state;
  // A report sent before the controller took the resume still shows the
  // old state: the door, like a hold, pauses again only after a second.
  const bool settled = now(link) - w.lastResume >= kHoldAfterResume;
  if (st == msDoor && job == jsRunning && !w.stopPending && settled) {
    pauseJob(link, "The safety door is open: close it, then Resume.", true);
  } else if (st == msHold && job == jsRunning && !w.stopPending && settled) {
    pauseJob(link, "The controller holds the job (a feed hold there). Resume carries on.", true);
  } else if (st == msTool && job == jsRunning) {
    checkToolChange(link);
  }
  // In check mode the controller runs no motion and reports Check instead of Idle, so either one
  // ends the job.
  if ((st == msIdle || st == msCheck) && w.finishing) {
    endJob(link, jsDone, "");
  } else if (st == msAlarm && w.finishing) {
    endJob(link, jsFailed, "alarm");
  }
  // Substate 0 is a completed hold; 1 means the machine is still slowing down. The flag is cleared
  // first so that the next Hold report does not send a second reset.
  if (st == msHold && w.stopPending && status.subState == 0) {
    w.stopPending = false;
    sendRealtimeByte(link, kSoftReset);
  }
}

void checkToolChange(ControllerLink& link) {
  LinkWork& w = link.work;
  const double t = now(link);
  if (t - w.lastResume < kToolChangeAfterResume) return;
  // The controller holds at an M6 it has just answered or not answered yet. With M6 lines sent as
  // 12 and 30, a last answer of 12 finds the first and one of 13 finds the second.
  auto entry = std::find_if(w.m6Sent.begin(), w.m6Sent.end(),
                            [&](const auto& e) { return e.first >= w.lastAckSeq; });
  if (entry == w.m6Sent.end()) return;
  const std::int64_t index = entry->second;
  // This M6 was already resumed or carried on once. A brief Tool report is ignored; one that lasts
  // pauses the job again.
  if (w.handledM6.contains(index)) {
    if (t - w.lastResume > kToolStillHeldAfter) {
      pauseJob(link, "Tool change: the controller still holds for it (M6). Resume carries on.",
               true);
    }
    return;
  }
  w.handledM6.insert(index);
  auto mode = w.values.find(341);
  const std::string_view setting =
      mode == w.values.end() ? std::string_view("0") : stripSpace(mode->second);
  // The job already paused for this change before the line was sent, so the operator is not asked
  // twice. This applies when setting 341 is 0, empty or not known.
  if (w.announcedM6.contains(index) && (setting.empty() || setting == "0")) {
    sendRealtimeByte(link, '~');
    w.lastResume = t;
    addConsoleLine(link, clInfo,
                   "The controller held for the tool change (" +
                       w.program[static_cast<std::size_t>(index)] +
                       "): the tool is in, carrying on");
    return;
  }
  pauseJob(link, "Tool change: the controller holds for it (M6). Change the tool, then Resume.",
           true);
}

void dropUnansweredLines(ControllerLink& link, const MachineStatus& status) {
  LinkWork& w = link.work;
  ControllerState& s = w.state;
  if (w.sent.empty() || w.idleSince < 0) return;
  // Bytes still in the controller's buffer mean the lines arrived. Two bytes of slack are allowed:
  // of 128, a free count of 126 passes as empty and 125 does not.
  if (status.hasBuffer && s.rxBuffer > 0 && status.rxFree < s.rxBuffer - 2) return;
  const double t = now(link);
  for (const SentLine& l : w.sent) {
    // The wait runs from the later of going idle and sending. Idle since 100 and sent at 104, a
    // line with an allowance of 10 is given up after 114. One line still within its time keeps
    // them all.
    if (t - std::max(w.idleSince, l.sentAt) <= lineAllowance(l.text)) return;
  }
  std::int64_t jobLines = 0;
  std::int64_t firstJobLine = -1;
  for (const SentLine& l : w.sent) {
    if (l.kind != slJob) continue;
    if (jobLines++ == 0) firstJobLine = l.lineIndex;
  }
  const std::size_t count = w.sent.size();
  // Counted as answered so that the progress can still reach the total.
  s.jobAcked += jobLines;
  w.sent.clear();
  clearJogState(w);
  std::string text = count == 1 ? "A line was" : std::to_string(count) + " lines were";
  text += " not answered by the controller (lost on the line?): carrying on without";
  if (jobLines > 0) text += " (" + std::to_string(jobLines) + " of the job's)";
  addConsoleLine(link, clInfo, text);
  if (jobLines > 0 && (s.job == jsRunning || s.job == jsPaused)) {
    // Moves that never ran must not end the job as Done.
    const std::string reason = (jobLines == 1 ? std::string("1 program line was")
                                              : std::to_string(jobLines) + " program lines were") +
                               " not answered by the controller, from line " +
                               std::to_string(firstJobLine + 1) +
                               ": they may not have run. Resume carries on.";
    s.jobMessage = reason;
    pauseJob(link, reason, true);
    return;
  }
  finishWhenAllAnswered(w);
}

// Matches are exact, so "$$" followed by a blank is a plain command. The kind decides what onAck
// does with the answer.
SentKind classifyLine(std::string_view line) {
  if (line.starts_with("$J=")) return slJog;
  if (line == "$$") return slSettings;
  if (line == "$ES" || line == "$EG") return slSettingInfo;
  if (line == "$#") return slParams;
  if (line == "$G") return slModal;
  if (line == "$I") return slBuildInfo;
  return slCommand;
}

bool isToolChangeLine(std::string_view line) {
  bool found = false;
  forEachCodeByte(line, [&](std::size_t i) {
    if (upper(line[i]) != 'M') return true;
    std::size_t j = i + 1;
    while (j < line.size() && line[j] == ' ') ++j;
    while (j < line.size() && line[j] == '0') ++j;
    if (j >= line.size() || line[j] != '6') return true;
    ++j;
    // "M6", "m 06" and "T2M6" match; "M60" and "M6.1" do not.
    found = j >= line.size() || (!isDigit(line[j]) && line[j] != '.');
    return !found;
  });
  return found;
}

bool hasAxisWord(std::string_view line) {
  bool found = false;
  forEachCodeByte(line, [&](std::size_t i) {
    const char c = upper(line[i]);
    if (c != 'X' && c != 'Y' && c != 'Z' && c != 'A' && c != 'B' && c != 'C') return true;
    if (i + 1 >= line.size()) return true;
    const char next = line[i + 1];
    // The letter needs a number or a blank after it, so "X 10" and "Y-.5" count as axis words.
    found = next == ' ' || next == '+' || next == '-' || next == '.' || isDigit(next);
    return !found;
  });
  return found;
}

bool isEepromWrite(std::string_view line) {
  line = stripSpace(line);
  if (!line.empty() && line[0] == '$') {
    // "$J=" contains "=" but stores nothing, while "$120=500" does.
    const bool jog = line.size() >= 3 && upper(line[1]) == 'J' && line[2] == '=';
    return !jog && line.find('=') != std::string_view::npos;
  }
  // Only the G and L words matter; the rest are skipped unread.
  bool g10 = false, l2 = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (!isLetter(line[i]) || (i > 0 && isLetter(line[i - 1]))) continue;
    const char letter = upper(line[i]);
    std::size_t end = i + 1;
    while (end < line.size() && isNumberChar(line[end])) ++end;
    if (letter == 'G' || letter == 'L') {
      if (auto value = decimalNumber(line.substr(i + 1, end - i - 1))) {
        const double v = *value;
        if (letter == 'G' && (std::fabs(v - 28.1) < 1e-6 || std::fabs(v - 30.1) < 1e-6)) {
          return true;
        }
        if (letter == 'G' && std::fabs(v - 10) < 1e-6) g10 = true;
        if (letter == 'L' && (std::round(v) == 2 || std::round(v) == 20)) l2 = true;
      }
    }
    i = end - 1;
  }
  // G10 writes only together with L2 or L20, in either order on the line: "G10 L20 P1 X0" counts,
  // a lone "G10" does not.
  return g10 && l2;
}

bool eepromWriteInFlight(const LinkWork& w) {
  // On grblHAL settings writes hold nothing back, so they are not looked for.
  if (w.state.firmware == fwGrblHal) return false;
  return std::any_of(w.sent.begin(), w.sent.end(),
                     [](const SentLine& l) { return l.settingsWrite; });
}

double lineWaitSeconds(std::string_view line) {
  const std::vector<Word> words = wordsOf(lineCode(line));
  double wait = 0;
  if (hasWord(words, 'G', 4)) {
    for (const Word& w : words) {
      if (w.letter == 'P' && w.value > 0) wait = std::max(wait, w.value);
    }
  }
  const bool probe = std::any_of(words.begin(), words.end(), [](const Word& w) {
    // The range covers G38.2 to G38.5 with room for rounding.
    return w.letter == 'G' && w.value > 38.05 && w.value < 38.55;
  });
  // "G38.2 Z-25 F50" gives 25 / 50 * 60 = 30 s; without the F word it gives 150 s.
  if (probe) {
    double distance = 0, feed = 0;
    for (const Word& w : words) {
      if (w.letter == 'X' || w.letter == 'Y' || w.letter == 'Z')
        distance = std::max(distance, std::fabs(w.value));
      if (w.letter == 'F') feed = w.value;
    }
    // Without a feed on the line the modal one is not known here: a slow 10 mm/min is taken.
    wait = std::max(wait, distance / (feed > 1 ? feed : 10.0) * 60.0);
  }
  // An infinite wait would carry over into the job's longest wait, so it counts as none.
  return std::isfinite(wait) ? wait : 0;
}

// Seconds an unanswered line is given on an idle machine before it counts as lost. A spindle start
// raises the base from 10 to 30, and a dwell is added on top: "G4 P20" gets 30, "M3 G4 P5" gets
// 35.
double lineAllowance(std::string_view line) {
  const std::vector<Word> words = wordsOf(lineCode(line));
  double allowance = 10;
  if (hasWord(words, 'M', 3) || hasWord(words, 'M', 4)) allowance = std::max(allowance, 30.0);
  if (hasWord(words, 'G', 4)) {
    for (const Word& w : words) {
      if (w.letter == 'P' && w.value > 0) allowance += w.value;
    }
  }
  return allowance;
}

}  // namespace torlen
