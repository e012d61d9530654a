/*
 * Drives the connection to a motion controller: it opens the transport, detects the greeting,
 * sends queued lines and realtime bytes, and turns the received text into machine state.
 * runCommand applies one command to link.work, and serviceLink makes one pass of sending, waiting,
 * reading, polling and publishing. Received bytes go through feedReceived, which cuts lines, and
 * handleLine, which sends each parsed response to its handler. A connection starts in connectLink,
 * becomes usable in onConnected and ends in dropConnection. The working state is used without a
 * lock; publishState copies it to the shared state under one.
 */
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <tuple>

#include "machine/controllerlink/controllerlink.h"
#include "machine/controllerlink/controllerlink_steps.h"
#include "machine/number_text.h"
#include "machine/realtime_bytes.h"

namespace torlen {
namespace {

// Both greeting times are seconds since the transport was opened, so the controller has 3 s after
// the soft reset before it is taken to be up.
constexpr double kGreetingResetAfter = 2.5;
constexpr double kGreetingAssumeAfter = 5.5;
// Seconds from the stop request to the soft reset that serviceLink sends while the stop is still
// pending.
constexpr double kStopResetAfter = 1.0;
// How long lines wait for the greeting of a soft reset; a controller that never sends one
// gets them after this.
constexpr double kResetGreetingWait = 2.0;
constexpr std::int64_t kFastPollMs = 100;
constexpr std::int64_t kReadLimit = 4096;
// The simulator has no descriptor to wait on, so its output is looked for at least this often.
constexpr std::int64_t kSimulatorWaitMs = 10;
constexpr double kRefreshAfter = 0.1;  // seconds between publishes of the ages alone
// What a controller's report of its receive buffer must lie within to be believed.
constexpr std::int64_t kLeastBuffer = 32;
constexpr std::int64_t kMostBuffer = 65536;
// Giving up on a controller: how long the feed hold may take to complete before the reset, and
// how often its report is asked for meanwhile.
constexpr double kGiveUpHoldWait = 0.5;
constexpr double kGiveUpQueryEvery = 0.1;

std::string oneDecimalText(double x) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", x);
  return text;
}

// Changes A to Z only and leaves other bytes alone, so the result does not depend on the locale.
std::string lowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  return lower;
}

FirmwareKind firmwareOfChoice(FirmwareChoice choice) {
  switch (choice) {
    case fcGrbl:
      return fwGrbl;
    case fcGrblHal:
      return fwGrblHal;
    case fcDetect:
      break;
  }
  return fwUnknown;
}

// A firmware chosen by the user stands: what the controller says about itself changes the kind
// only while this is true.
bool detecting(const LinkWork& w) { return w.connection.firmware == fcDetect; }

std::string connectTarget(const ConnectionParams& p) {
  if (p.demo) return "the demo controller";
  if (p.network) return p.host + ":" + std::to_string(p.tcpPort);
  return p.port + " at " + std::to_string(p.baud) + " baud";
}

bool isLineBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view stripReceived(std::string_view line) {
  while (!line.empty() && isLineBlank(line.front())) line.remove_prefix(1);
  while (!line.empty() && isLineBlank(line.back())) line.remove_suffix(1);
  return line;
}

bool isCommandBlank(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\r' || c == '\n' || c == '\f';
}

// Lines of a text cut at CR, LF or CR LF, stripped, empty ones left out.
std::vector<std::string> commandLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  auto take = [&](std::size_t end) {
    std::string_view line = text.substr(start, end - start);
    while (!line.empty() && isCommandBlank(line.front())) line.remove_prefix(1);
    while (!line.empty() && isCommandBlank(line.back())) line.remove_suffix(1);
    if (!line.empty()) lines.emplace_back(line);
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    take(i);
    // CR LF is one break, so the LF is skipped here and does not end a second line.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  take(text.size());
  return lines;
}

// Text that arrives without a connection is dropped and not kept for the next one.
void queueGcode(ControllerLink& link, const std::string& text) {
  LinkWork& w = link.work;
  if (w.state.conn != csConnected) return;
  for (std::string& line : commandLines(text)) {
    // The newest choice of work offset wins: it is remembered for a restore after a later reset,
    // and a restore still pending is called off, since it would undo this line.
    if (const int wcs = workOffsetOfLine(line); wcs >= 0) {
      w.state.wcs = wcs;
      w.restoreWcs = false;
    }
    w.outgoing.push_back(std::move(line));
  }
}

// Does nothing unless the open transport is the simulator, so the command cannot affect a real
// machine.
void demoProbe(ControllerLink& link, const LinkCommand& command) {
  const TransportPtr& t = link.work.transport;
  if (!isOpen(t) || t->kind != tkSimulator || !t->simulator) return;
  setSimProbeSurfaces(*t->simulator, command.demoSurfaces, command.radius);
}

// The byte goes out at once, ahead of the queued lines. Unlike cancelJogs, a jog cancel sent this
// way leaves queued jogs in place and marks none of those in flight.
void realtimeCommand(ControllerLink& link, std::uint8_t byte) {
  sendRealtimeByte(link, byte);
  if (byte == kSoftReset) afterSoftReset(link);
  if (byte == kJogCancel) link.work.jogging = false;
}

// True while a soft reset's greeting is awaited, within kResetGreetingWait.
bool awaitingResetGreeting(ControllerLink& link) {
  LinkWork& w = link.work;
  // A negative resetAt means that no greeting is awaited.
  if (w.resetAt < 0) return false;
  if (now(link) - w.resetAt < kResetGreetingWait) return true;
  // Clearing the mark lets the lines go out again. A greeting that comes later than this counts as
  // a reset the link did not ask for.
  w.resetAt = -1;
  return false;
}

// A greeting means the controller has restarted, so whatever was in flight is forgotten first.
// While connecting it completes the connection; on a live connection it may end the job, and the
// parser state and offsets are asked for again.
void onGreeting(ControllerLink& link, const ControllerResponse& r) {
  LinkWork& w = link.work;
  // The answer to a reset of ours: a job started since then waited for it and goes on.
  const bool ourReset = w.resetAt >= 0;
  w.resetAt = -1;
  // The restarted controller will not answer these lines; left here they would still count as
  // bytes in flight.
  w.sent.clear();
  clearJogState(w);
  // The restarted controller answers no query sent before it: counted as answered, and where the
  // reset left the machine shows in the next report.
  w.reportsSeen = w.pollsWritten;
  // Has an effect only on a live connection; while connecting, the function returns without
  // setting the flag.
  markJogChange(w);
  w.errorLatched = false;
  if (w.state.conn == csConnecting) {
    w.greetingSeen = true;
    if (r.firmware != fwUnknown && detecting(w)) w.state.firmware = r.firmware;
    w.state.version = r.text;
    onConnected(link);
    return;
  }
  addConsoleLine(link, clInfo, "Controller reset");
  // A running job survives a reset of ours but fails on an unexpected one. A stopping job ends as
  // stopped in both cases. While the stop's own reset is still pending, the greeting does not end
  // the job.
  if (jobActive(w.state.job) && !w.stopPending && (!ourReset || w.state.job == jsStopping)) {
    endJob(link, w.state.job == jsStopping ? jsStopped : jsFailed, "controller reset");
  }
  w.outgoing.push_back("$G");
  w.outgoing.push_back("$#");
  // Offset index 0 is not restored. For the others onStatusReport queues the offset once the
  // machine is idle and the queue is empty.
  w.restoreWcs = w.state.wcs > 0;
}

void onAlarm(ControllerLink& link, const ControllerResponse& r) {
  ControllerState& s = link.work.state;
  s.alarm = r.code;
  s.alarmDescription = r.text;
  const std::string text = "ALARM:" + std::to_string(r.code) + " " + r.text;
  addConsoleLine(link, clError, text);
  // A job that is already stopping is not turned into a failed one by an alarm.
  if (s.job == jsRunning || s.job == jsPaused) endJob(link, jsFailed, text);
}

// A full table still takes new values for keys it holds and refuses only new keys, so its size
// stays bounded whatever the controller sends.
template <typename Table, typename Value>
void storeBounded(Table& table, std::int64_t key, Value value) {
  auto found = table.find(key);
  if (found != table.end()) {
    found->second = std::move(value);
  } else if (table.size() < kMaxSettingEntries) {
    table.emplace(key, std::move(value));
  }
}

void onInfo(LinkWork& w, const ControllerResponse& r) {
  // Each tag keeps one line, and a repeated answer replaces the earlier one. The colon is part of
  // the match, so a tag that merely begins with the same letters does not match.
  const std::string prefix = r.tag + ":";
  std::string line = prefix + r.text;
  auto same = std::find_if(w.state.info.begin(), w.state.info.end(),
                           [&](const std::string& l) { return l.starts_with(prefix); });
  if (same != w.state.info.end()) {
    *same = std::move(line);
  } else if (w.state.info.size() < kMaxInfoLines) {
    w.state.info.push_back(std::move(line));
  }
  if (r.tag == "NEWOPT" && detecting(w)) w.state.firmware = fwGrblHal;
  if (r.tag == "FIRMWARE" && detecting(w) &&
      lowerAscii(r.text).find("grblhal") != std::string::npos)
    w.state.firmware = fwGrblHal;
  if (r.tag == "OPT") {
    // "VNMHL,35,1024,3,0": options, planner blocks, receive buffer, ...
    const std::size_t comma = r.text.find(',');
    if (comma == std::string::npos) return;
    // In the example the list after the first comma is 35, 1024, 3, 0, so fields[1] is 1024 and is
    // taken. A value of 16 or 70000 lies outside the limits and leaves optRx as it was.
    const std::vector<double> fields = parseNumberList(std::string_view(r.text).substr(comma + 1));
    if (fields.size() >= 2 && fields[1] >= kLeastBuffer && fields[1] <= kMostBuffer)
      w.optRx = static_cast<std::int64_t>(fields[1]);
  }
}

// Called while connecting without a greeting. At 2.5 s it sends one soft reset, and a greeting
// after that connects through onGreeting; past 5.5 s it connects without one. This reset does not
// set resetAt, because sendRealtimeByte does so only when connected.
void greetingDetection(ControllerLink& link) {
  LinkWork& w = link.work;
  const double since = now(link) - w.openedAt;
  if (!w.resetSent && since > kGreetingResetAfter) {
    // Once: a controller that answers neither gets no second reset.
    w.resetSent = true;
    addConsoleLine(link, clInfo, "No greeting yet, sending a soft reset");
    sendRealtimeByte(link, kSoftReset);
  }
  if (w.resetSent && since > kGreetingAssumeAfter) {
    addConsoleLine(link, clInfo, "No greeting from the controller; assuming it is up");
    onConnected(link);
  }
}

bool movingState(MachineState s) { return s == msRun || s == msHold || s == msJog || s == msHome; }

// Fast polling can only shorten the interval: a setting of 250 ms becomes 100 ms during a job or
// motion, while a setting of 50 ms stays at 50.
std::int64_t pollIntervalNow(const LinkWork& w, double t) {
  const bool fast = w.state.job == jsRunning || w.state.job == jsStopping || w.jogging ||
                    t < w.jogUntil || movingState(w.state.status.state);
  return fast ? std::min(w.pollInterval, kFastPollMs) : w.pollInterval;
}

void pollStatus(ControllerLink& link) {
  LinkWork& w = link.work;
  const double t = now(link);
  const std::int64_t interval = pollIntervalNow(w, t);
  // lastPoll is in seconds and the interval in milliseconds.
  if ((t - w.lastPoll) * 1000.0 >= static_cast<double>(interval)) {
    sendRealtimeByte(link, '?');
    w.lastPoll = t;
  }
}

// Declared ahead because waitForHold needs it before its definition.
std::string readController(ControllerLink& link, std::int64_t waitMs);

// Until the controller reports its hold complete (or stands still anyway), a read fails, or
// kGiveUpHoldWait passes on the link's clock or the wall clock, whichever is first: a link whose
// clock a test holds still must not wait for ever. What comes is shown in the console.
void waitForHold(ControllerLink& link) {
  using Wall = std::chrono::steady_clock;
  const double start = now(link);
  const Wall::time_point wallStart = Wall::now();
  // Lies far enough back for the first pass to send a query at once: 0 - (-1) is more than 0.1.
  double lastQuery = -1;
  std::string pending;
  for (;;) {
    const double t = now(link) - start;
    const double wall = std::chrono::duration<double>(Wall::now() - wallStart).count();
    const double waited = std::max(t, wall);
    if (waited >= kGiveUpHoldWait) return;
    if (waited - lastQuery >= kGiveUpQueryEvery) {
      sendRealtimeByte(link, '?');
      lastQuery = waited;
    }
    const std::string bytes = readController(link, 10);
    if (bytes.empty()) {
      // The read can come back early with nothing, for example after a posted command; the pause
      // keeps the loop from spinning.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    pending += bytes;
    for (std::size_t lf; (lf = pending.find('\n')) != std::string::npos;) {
      // A copy, because the erase below would invalidate a view into pending.
      const std::string line(stripReceived(std::string_view(pending).substr(0, lf)));
      pending.erase(0, lf + 1);
      if (line.empty()) continue;
      addConsoleLine(link, clReceived, line, line.starts_with("<"));
      // In Grbl's reports Hold:0 is a completed hold and Hold:1 one that is still slowing down, so
      // the latter keeps the loop waiting.
      if (line.starts_with("<Hold:0") || line.starts_with("<Idle") || line.starts_with("<Alarm"))
        return;
    }
  }
}

// Before a connection that was given up on closes: feed hold, a short wait for the hold, then
// soft reset, so that a controller still running on its own comes to a stop. True when both
// bytes went out.
bool holdAndResetBeforeClosing(ControllerLink& link) {
  LinkWork& w = link.work;
  if (!isOpen(w.transport)) return false;
  // Turns a failed write into false and a console line, so that a failed feed hold does not keep
  // the soft reset from being tried.
  const auto sendByte = [&](std::uint8_t byte) {
    try {
      sendRealtimeByte(link, byte);
      return true;
    } catch (const std::runtime_error& e) {  // IOError or ValueError of the transport
      addConsoleLine(link, clError,
                     "Could not send " + realtimeName(byte) + " to the controller: " + e.what());
      return false;
    }
  };
  const bool held = sendByte('!');
  if (held) {
    try {
      waitForHold(link);
    } catch (const std::runtime_error&) {  // a failed read: the reset is tried all the same
    }
  }
  const bool reset = sendByte(kSoftReset);
  return held && reset;
}

std::string stoppedText(bool sent) {
  return sent ? std::string(kHoldResetSentText) : std::string(kHoldResetFailedText);
}

// Ends the connection; an active job fails with `jobText`. With `stopFirst` the controller gets
// feed hold and reset before the close, and the texts say whether they went out.
void dropConnection(ControllerLink& link, std::string reason, std::string jobText, bool stopFirst) {
  LinkWork& w = link.work;
  // Must come before the transport closes. With an empty reason the text becomes "Disconnected; "
  // and the outcome, which the test on the start of the reason below relies on.
  if (stopFirst && isOpen(w.transport)) {
    addConsoleLine(link, clInfo, "Giving up on the controller: feed hold, then soft reset");
    const std::string stopped = stoppedText(holdAndResetBeforeClosing(link));
    reason = (reason.empty() ? std::string("Disconnected") : reason) + "; " + stopped;
    jobText = (jobText.empty() ? std::string("Disconnected") : jobText) + "; " + stopped;
  }
  closeTransport(w.transport);
  w.transport.reset();
  w.state.conn = csDisconnected;
  w.state.demo = false;
  w.state.status = MachineStatus{};
  w.sent.clear();
  w.outgoing.clear();
  w.cancelledJogs = 0;
  w.resendCancel = w.awaitingJogReport = false;
  // An active job ends here as failed. Its elapsed time is set now because publishState updates it
  // only while a job is active.
  if (jobActive(w.state.job)) {
    w.state.job = jsFailed;
    w.state.jobMessage = jobText;
    w.state.jobElapsed = now(link) - w.jobStart;
  }
  w.streaming = w.finishing = w.stopPending = false;
  if (reason.empty()) {
    addConsoleLine(link, clInfo, "Disconnected");
  } else if (reason.starts_with("Disconnected")) {  // the user's, with hold and reset
    addConsoleLine(link, clInfo, reason);
  } else {
    w.state.connectError = reason;
    addConsoleLine(link, clError, reason);
  }
  publishState(link);
}

// Waits up to `waitMs` for input or a posted command, and reads what came.
std::string readController(ControllerLink& link, std::int64_t waitMs) {
  LinkWork& w = link.work;
  const int fd = inputDescriptor(w.transport);
  // A negative descriptor stands for a transport that cannot be polled. It is read at once, and if
  // nothing came the wait below ends on a posted command or the timeout, as poll ignores negative
  // descriptors.
  if (fd < 0) {
    // The simulator answers only when read.
    std::string bytes = read(w.transport, 0, kReadLimit);
    if (!bytes.empty() || waitMs <= 0) return bytes;
  }
  pollfd waits[2] = {{fd, POLLIN, 0}, {link.wakeFd, POLLIN, 0}};
  const int ready = ::poll(waits, 2, static_cast<int>(waitMs));
  if (ready > 0 && (waits[1].revents & POLLIN)) {
    // Takes the wake-up off the descriptor; otherwise the next poll would return at once.
    std::uint64_t posted = 0;
    (void)!::read(link.wakeFd, &posted, sizeof posted);
  }
  // An error of the wait itself shows in the read after it.
  if (fd < 0 || ready < 0 || waits[0].revents != 0) return read(w.transport, 0, kReadLimit);
  return {};
}

// The state with the ages of another, to tell whether anything but time changed.
bool sameButAges(ControllerState& s, const ControllerState& published) {
  // The tuple holds references, so assigning to it writes into the state. The ages are swapped for
  // the published ones, the whole states are compared, and the own ages are put back. A new field
  // that changes with time alone belongs here too, or each pass would count as a change.
  auto ages = [](ControllerState& x) {
    return std::tie(x.statusAge, x.jobElapsed, x.jobPaused, x.sinceAck);
  };
  const std::tuple<double, double, double, double> own = ages(s);
  ages(s) =
      std::tie(published.statusAge, published.jobElapsed, published.jobPaused, published.sinceAck);
  const bool same = s == published;
  ages(s) = own;
  return same;
}

}  // namespace

// A paused job is active too: it can still be resumed, and a lost connection fails it.
bool jobActive(JobState job) { return job == jsRunning || job == jsPaused || job == jsStopping; }

// Hold, resume and stop are ignored without a message when the job is not in a state that fits
// them. The command is taken by value so that the lines of a job can be moved out of it.
void runCommand(ControllerLink& link, LinkCommand command) {
  LinkWork& w = link.work;
  switch (command.kind) {
    case lcConnect:
      connectLink(link, command.params);
      return;
    case lcDisconnect:
      disconnectLink(link, "");
      return;
    case lcGcode:
      queueGcode(link, command.text);
      return;
    case lcRealtime:
      realtimeCommand(link, static_cast<std::uint8_t>(command.byteValue & 0xFF));
      return;
    case lcStartJob:
      startJob(link, std::move(command.lines), command.value);
      return;
    case lcHold:
      if (w.state.job == jsRunning) holdJob(link);
      return;
    case lcResume:
      if (w.state.job == jsPaused) resumeJob(link);
      return;
    case lcStop:
      if (w.state.job == jsRunning || w.state.job == jsPaused) stopJob(link);
      return;
    case lcJog:
      takeJog(link, command.text);
      return;
    case lcJogCancel:
      cancelJogs(link);
      return;
    case lcReadSettings:
      readSettings(link);
      return;
    case lcDemoProbe:
      demoProbe(link, command);
      return;
    case lcAbort:
      abortLink(link);
      return;
  }
}

// Starts from a blank state so that nothing of an earlier controller carries over, then opens the
// transport. Success leaves the link connecting, and the greeting or its timeout completes it in
// onConnected. A failure to open ends in csDisconnected with the text in connectError, and no
// exception of that kind leaves the function.
void connectLink(ControllerLink& link, const ConnectionParams& params) {
  LinkWork& w = link.work;
  // Comes before the state is replaced, because disconnectLink decides from the old state whether
  // the machine has to be stopped.
  if (isOpen(w.transport)) disconnectLink(link, "");
  w.connection = params;
  logMarker("Connecting to " + connectTarget(params), *link.log);
  // A setting below 50 ms, zero and negative ones included, is raised to 50.
  w.pollInterval = std::max<std::int64_t>(params.pollMs, 50);
  w.state = ControllerState{};
  // Kept within the six offsets 0 to 5, and set after the state was replaced, which would
  // otherwise clear it.
  w.state.wcs = std::clamp<std::int64_t>(params.wcs, 0, 5);
  w.pollsWritten = w.reportsSeen = 0;
  w.resendCancel = w.awaitingJogReport = false;
  w.state.conn = csConnecting;
  w.state.firmware = firmwareOfChoice(params.firmware);
  w.greetingSeen = false;
  w.resetAt = -1;
  w.resetSent = false;
  w.idleSince = -1;
  w.lastStatus = 0;
  w.idleRxFree = 0;
  w.optRx = 0;
  w.errorLatched = false;
  w.values.clear();
  w.info.clear();
  w.groups.clear();
  w.collectedParams.clear();
  w.inches = false;
  w.received.clear();
  w.discardingLine = false;
  w.streaming = w.finishing = w.stopPending = false;
  w.program.clear();
  w.pos = 0;
  try {
    if (params.demo) {
      w.transport =
          newSimulatorTransport(params.laser, link.simClock, params.firmware == fcGrblHal);
    } else if (params.network) {
      w.transport = openTcpTransport(params.host, params.tcpPort, 3000);
    } else {
      w.transport = openSerialTransport(params.port, params.baud);
      if (params.resetOnConnect) {
        // Dropping DTR and raising it again restarts boards that have this line wired to their
        // reset; others are unaffected.
        setDtr(w.transport, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        setDtr(w.transport, true);
      }
    }
    w.state.demo = w.transport->kind == tkSimulator;
    w.state.portText = describeTransport(w.transport);
    // Old input is thrown away before anything is sent, so that leftovers of an earlier session
    // are not taken for answers.
    flushInput(w.transport);
    w.openedAt = now(link);
    addConsoleLine(link, clInfo, "Opened " + w.state.portText + ", waiting for the controller...");
    // The line ends close a half line the controller may still hold, which would otherwise run
    // together with the first query.
    write(w.transport, "\r\n\r\n");
  } catch (const std::runtime_error& e) {  // IOError or ValueError of the transport
    // The failure may come after the transport was opened, for instance in the first write, so it
    // is closed here too.
    closeTransport(w.transport);
    w.transport.reset();
    w.state.conn = csDisconnected;
    w.state.demo = false;
    w.state.connectError = e.what();
    addConsoleLine(link, clError, e.what());
  }
  publishState(link);
}

void onConnected(ControllerLink& link) {
  LinkWork& w = link.work;
  ControllerState& s = w.state;
  s.conn = csConnected;
  s.connectError.clear();
  // A size given by the user wins. Otherwise it is 1024 for grblHAL and 128 for other firmware,
  // and onStatusReport may raise that later.
  s.rxBuffer = w.connection.rxBuffer > 0 ? w.connection.rxBuffer
               : s.firmware == fwGrblHal ? 1024
                                         : 128;
  addConsoleLine(
      link, clInfo,
      "Connected to " + s.portText + " (" + firmwareVersionText(s.firmware, s.version) + ")");
  // The queries are queued first, so they go out ahead of the user's startup lines.
  sendQueries(link);
  for (const std::string& line : w.connection.startup) {
    std::string code = lineCode(line);
    if (!code.empty()) w.outgoing.push_back(std::move(code));
  }
  w.lastPoll = -1e9;  // poll at the next step
  // Silence is counted from here, since a controller that was only assumed to be up may not have
  // sent anything yet.
  w.lastReceived = now(link);
  w.restoreWcs = s.wcs > 0;
  publishState(link);
}

void disconnectLink(ControllerLink& link, const std::string& reason) {
  LinkWork& w = link.work;
  // A fault gives the controller up; the user's disconnect stops it when it may be moving.
  const bool connected = w.state.conn == csConnected;
  // With an empty reason, an idle machine without a job is left alone, and a running job or a
  // moving state gets hold and reset. Any other reason stops a connected controller whatever its
  // state.
  const bool stop =
      connected && (!reason.empty() || jobActive(w.state.job) || movingState(w.state.status.state));
  if (reason.empty()) {
    dropConnection(link, "", jobActive(w.state.job) ? "Disconnected during the job" : "", stop);
    return;
  }
  dropConnection(link, reason, "Connection lost", stop);
}

// For instance, with a limit of 5 s and a job whose longest wait is 10 s, the link is given up
// after 15 s of silence.
double silenceLimitNow(const ControllerLink& link) {
  const LinkWork& w = link.work;
  // A dwell or a probe of the job may keep a controller from answering that long.
  return jobActive(w.state.job) ? link.silenceLimit + w.jobLongestWait : link.silenceLimit;
}

// Finds the earliest moment at which serviceLink has something to do without input, and waits no
// longer than that. A new timed action in serviceLink needs its due time here, or it runs late by
// up to the longest wait.
std::int64_t serviceWaitMs(ControllerLink& link) {
  LinkWork& w = link.work;
  const double t = now(link);
  std::int64_t longest = std::max<std::int64_t>(link.longestWaitMs, 0);
  if (inputDescriptor(w.transport) < 0) longest = std::min(longest, kSimulatorWaitMs);
  double due = t + static_cast<double>(longest) / 1000.0;
  if (w.state.conn == csConnecting && !w.greetingSeen) {
    due = std::min(due, w.openedAt + (w.resetSent ? kGreetingAssumeAfter : kGreetingResetAfter));
  }
  if (w.state.conn == csConnected) {
    due = std::min(due, w.lastPoll + static_cast<double>(pollIntervalNow(w, t)) / 1000.0);
    due = std::min(due, w.lastReceived + silenceLimitNow(link));
    if (w.stopPending) due = std::min(due, w.stopAt + kStopResetAfter);
    if (w.resetAt >= 0) due = std::min(due, w.resetAt + kResetGreetingWait);
  }
  // Rounded up so that the wait does not end just short of the due time: 2.3 ms left gives a wait
  // of 3. A time already past gives 0.
  const double ms = std::ceil((due - t) * 1000.0);
  return ms > 0 ? std::min(static_cast<std::int64_t>(ms), longest) : 0;
}

// One pass of the link. Input is handled before the silence check and before the second round of
// sending, so both work from what has just arrived.
void serviceLink(ControllerLink& link) {
  LinkWork& w = link.work;
  // What the commands just queued goes out before the wait.
  if (w.state.conn == csConnected && !eepromWriteInFlight(w) && !awaitingResetGreeting(link))
    pumpLines(link);
  const std::string bytes = readController(link, serviceWaitMs(link));
  if (!bytes.empty()) feedReceived(link, bytes);
  // Handling the input may have closed the connection.
  if (!isOpen(w.transport)) return;
  if (w.resendCancel) {
    // Cleared before the send, so the cancel is sent once for each pass that asked for it.
    w.resendCancel = false;
    sendRealtimeByte(link, kJogCancel);
  }
  if (w.state.conn == csConnecting) {
    // While connecting no queued line and no status query is sent; only the greeting is waited
    // for.
    if (!w.greetingSeen) greetingDetection(link);
    publishState(link);
    return;
  }
  if (w.state.conn != csConnected) return;
  if (const double silent = now(link) - w.lastReceived; silent > silenceLimitNow(link)) {
    addConsoleLine(link, clError,
                   "No reply from the controller for " + oneDecimalText(silent) + " s");
    dropConnection(link, std::string(kSilenceText), std::string(kSilenceText), true);
    return;
  }
  // The answers just read may have made room in the controller's buffer, or ended a wait for a
  // greeting or an EEPROM write.
  if (!eepromWriteInFlight(w) && !awaitingResetGreeting(link)) pumpLines(link);
  if (w.stopPending && now(link) - w.stopAt > kStopResetAfter) {
    // Cleared first: the greeting that follows then finds no stop pending, and onGreeting can end
    // the job as stopped.
    w.stopPending = false;
    sendRealtimeByte(link, kSoftReset);
  }
  pollStatus(link);
  publishState(link);
}

// Input may be cut anywhere, so the unfinished tail stays in received until its LF comes. From
// "ok", LF, "<Id" the line "ok" is handled and "<Id" is kept.
void feedReceived(ControllerLink& link, std::string_view bytes) {
  LinkWork& w = link.work;
  // Any byte counts as a sign of life, also one that belongs to a discarded line.
  if (!bytes.empty()) w.lastReceived = now(link);
  if (w.discardingLine) {
    const std::size_t lf = bytes.find('\n');
    if (lf == std::string_view::npos) return;
    bytes.remove_prefix(lf + 1);
    w.discardingLine = false;
  }
  w.received.append(bytes);
  std::size_t start = 0;
  for (std::size_t lf; (lf = w.received.find('\n', start)) != std::string::npos; start = lf + 1) {
    const std::string line(stripReceived(std::string_view(w.received).substr(start, lf - start)));
    if (!line.empty()) handleLine(link, line);
  }
  // The handled lines are removed in one go, after the loop that walks over them by offset.
  w.received.erase(0, start);
  if (w.received.size() > kReceiveLimit) {
    // The rest of this line, up to its LF, must not read as a line of its own.
    w.received.clear();
    w.discardingLine = true;
  }
}

// Each line is shown in the console first, then handled by its kind. An ok or error goes to onAck,
// which settles it against the lines sent.
void handleLine(ControllerLink& link, std::string_view line) {
  LinkWork& w = link.work;
  ControllerState& s = w.state;
  ControllerResponse r = parseResponseLine(line);
  addConsoleLine(link, clReceived, line, r.kind == rkStatus);
  switch (r.kind) {
    case rkOk:
      onAck(link, true, 0, "");
      break;
    case rkError:
      onAck(link, false, r.code, r.text);
      break;
    case rkAlarm:
      onAlarm(link, r);
      break;
    case rkStatus:
      // The report is parsed a second time when the controller reports in inches, because the
      // first parse did not know the unit.
      onStatusReport(link, w.inches ? parseStatusReport(line, true) : r.status);
      break;
    case rkGreeting:
      onGreeting(link, r);
      break;
    case rkMessage:
      addConsoleLine(link, clInfo, r.text);
      break;
    case rkSetting:
      storeBounded(w.values, r.settingNumber, r.settingValue);
      // Setting 13 selects reports in inches in Grbl. It affects reports and probe results that
      // arrive after this answer.
      if (r.settingNumber == 13) w.inches = stripSpace(r.settingValue) == "1";
      break;
    case rkParserState:
      s.modal = r.text;
      s.checkMode = s.checkMode || s.status.state == msCheck;
      break;
    case rkProbe:
      s.probeOk = r.probeOk;
      s.probe = r.values;
      if (w.inches) {
        // The state holds millimetres, so a probed 2 in becomes 50.8.
        for (double& v : s.probe) v *= 25.4;
      }
      // Every "$#" answer repeats the last probe: only results of probing moves count.
      if (w.sent.empty() || w.sent.front().kind != slParams) ++s.probeCount;
      break;
    case rkVersion: {
      s.version = r.text;
      if (detecting(w) && lowerAscii(r.text).find("grblhal") != std::string::npos)
        s.firmware = fwGrblHal;
      break;
    }
    case rkInfo:
      onInfo(w, r);
      break;
    case rkOffset:
      if (w.collectedParams.size() < kMaxParamEntries)
        w.collectedParams.push_back({r.tag, r.values});
      break;
    case rkSettingInfo:
      storeBounded(w.info, r.info.number, r.info);
      break;
    case rkSettingGroup:
      storeBounded(w.groups, r.info.number, r.info.name);
      break;
    case rkStartupLine:
    case rkHelp:
    case rkEcho:
    case rkOther:
      break;
  }
}

void onStatusReport(ControllerLink& link, MachineStatus status) {
  LinkWork& w = link.work;
  ControllerState& s = w.state;
  // Grbl leaves the work offset out of many reports, so the last one received fills the gap.
  if (status.hasWorkOffset) {
    s.wco = status.workOffset;
  } else {
    fillFromLastWco(status, s.wco);
  }
  // Must run before s.status is overwritten, as it takes missing overrides from the previous
  // report.
  keepLastOverrides(status, s.status);
  s.status = status;
  const double t = now(link);
  w.lastStatus = s.lastStatusAt = t;
  ++s.statusCount;
  // Counted before the lost jogs are looked for below, as dropLostJogs compares this count with
  // the queries sent before each jog.
  ++w.reportsSeen;
  w.awaitingJogReport = false;
  s.checkMode = status.state == msCheck;
  if (status.state == msAlarm) {
    if (status.subState > 0 && s.alarm <= 0) {
      // grblHAL gives the alarm's number in its report ("Alarm:11"), also at connect.
      s.alarm = status.subState;
      s.alarmDescription = alarmText(status.subState);
    }
    // Minus one marks an alarm whose number is not known. A number already received in an ALARM
    // line is kept.
    if (s.alarm == 0) s.alarm = -1;
  } else if (status.state != msUnknown) {
    s.alarm = 0;
    s.alarmDescription.clear();
  }
  // With nothing in flight the free space shows the size of the buffer. The size only grows here
  // and a size set by the user is left alone: 1023 free raises an assumed 128 to 1023, while 100
  // free changes nothing.
  if (status.hasBuffer && w.sent.empty() && status.rxFree >= 64 && status.rxFree <= 8192 &&
      w.connection.rxBuffer == 0 && status.rxFree > s.rxBuffer) {
    s.rxBuffer = status.rxFree;
  }
  if (status.state == msIdle && status.hasBuffer && w.sent.empty() &&
      status.rxFree >= kLeastBuffer && status.rxFree <= kMostBuffer) {
    // The largest free space seen with the machine idle and no line unanswered.
    w.idleRxFree = std::max(w.idleRxFree, status.rxFree);
  }
  if (status.state == msIdle) {
    // Holds the start of an unbroken idle stretch; any report of another state ends it.
    if (w.idleSince < 0) w.idleSince = t;
    dropLostJogs(link, status);
    dropUnansweredLines(link, status);
  } else {
    w.idleSince = -1;
  }
  // Runs after the lost lines were dropped, so the job logic sees what is really still in flight.
  jobStatusReactions(link, status);
  // The offset is restored only at rest and with an empty queue, so that it cannot get in between
  // the lines of a job or of the user. The "$G" after it reads the resulting parser state back.
  if (w.restoreWcs && status.state == msIdle && !jobActive(s.job) && !w.finishing &&
      w.outgoing.empty()) {
    w.restoreWcs = false;
    w.outgoing.emplace_back(workOffsetName(s.wcs));
    w.outgoing.push_back("$G");
  }
}

// Writes past the queue, since realtime bytes get no ok and do not appear among the sent lines.
// Without an open transport nothing is sent or counted.
void sendRealtimeByte(ControllerLink& link, std::uint8_t byte) {
  LinkWork& w = link.work;
  if (!isOpen(w.transport)) return;
  const char c = static_cast<char>(byte);
  write(w.transport, std::string_view(&c, 1));
  // From this time on awaitingResetGreeting holds the lines back, and a greeting is recognised as
  // the answer to a reset of ours.
  if (byte == kSoftReset && w.state.conn == csConnected) w.resetAt = now(link);
  // Kept in step with reportsSeen, so that a report can be matched to queries sent after a given
  // jog.
  if (byte == '?') ++w.pollsWritten;
  if (byte == '?') {
    addConsoleLine(link, clSent, "?", true);
  } else {
    addConsoleLine(link, clSent, realtimeName(byte));
  }
}

// Brings the derived fields up to date, then shares the state if something changed. Changes of the
// ages alone are shared at most every 0.1 s, other changes at once.
void publishState(ControllerLink& link) {
  LinkWork& w = link.work;
  ControllerState& s = w.state;
  const double t = now(link);
  s.statusAge = t - w.lastStatus;
  if (!w.program.empty() && jobActive(s.job)) {
    s.jobElapsed = t - w.jobStart;
    if (s.job == jsPaused) {
      // Pauses are found by comparing passes: one first seen at 10 s and over at 14 s adds 4 s to
      // pausedTotal. While it lasts, the running part is added to jobPaused only.
      if (w.pauseStart < 0) w.pauseStart = t;
    } else if (w.pauseStart >= 0) {
      w.pausedTotal += t - w.pauseStart;
      w.pauseStart = -1;
    }
    s.jobPaused = w.pausedTotal + (w.pauseStart >= 0 ? t - w.pauseStart : 0);
    s.sinceAck = t - w.lastAck;
  }
  s.inFlight = bytesInFlight(w);
  s.jogsTaken = w.jogsTaken;
  s.jogCancelsTaken = w.jogCancelsTaken;
  s.jogsMoving = jogsMoving(w);
  std::int64_t jogsHeld = 0;
  // Jogs in flight and jogs still queued both count as held; each comparison adds 0 or 1.
  for (const SentLine& l : w.sent) jogsHeld += l.kind == slJog;
  for (const std::string& l : w.outgoing) jogsHeld += l.starts_with("$J=");
  // Only this thread writes the shared copy, so it reads it without the lock.
  if (t - link.publishedAt < kRefreshAfter && jogsHeld == link.jogsHeldShared &&
      w.jogsTaken == link.jogsTakenShared && sameButAges(s, link.shared)) {
    return;
  }
  link.publishedAt = t;
  // Taken for the copy alone, so a reader waits only briefly, and the state and both jog counts
  // change together.
  std::lock_guard held(link.lock);
  link.shared = s;
  link.jogsTakenShared = w.jogsTaken;
  link.jogsHeldShared = jogsHeld;
}

}  // namespace torlen
