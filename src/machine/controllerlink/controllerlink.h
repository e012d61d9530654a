#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "machine/grblprotocol/grblprotocol.h"
#include "machine/machineprofiles/machineprofiles.h"
#include "machine/simcontroller/simcontroller.h"

namespace torlen {

// The controller link: one long-lived I/O thread owns the transport, the
// receive buffer, the streaming window and the job; the application posts
// command records to it and reads copies of its state back. Every time below
// is in seconds on the link's clock (linkClock).

enum ConnState : std::uint8_t { csDisconnected = 0, csConnecting = 1, csConnected = 2 };

enum JobState : std::uint8_t {
  jsIdle = 0,
  jsRunning = 1,
  jsPaused = 2,
  jsStopping = 3,
  jsDone = 4,
  jsFailed = 5,
  jsStopped = 6,
};

enum ConsoleKind : std::uint8_t { clReceived = 0, clSent = 1, clInfo = 2, clError = 3 };

struct ParamEntry {
  std::string name;  // G54, TLO, ...
  std::vector<double> values;

  bool operator==(const ParamEntry&) const = default;
};

// The controller's state as the UI sees it.
struct ControllerState {
  ConnState conn = csDisconnected;
  bool demo = false;
  std::string portText;
  FirmwareKind firmware = fwUnknown;
  std::string version;
  std::vector<std::string> info;  // "TAG:value", one per tag
  MachineStatus status;
  double statusAge = 0;
  double lastStatusAt = 0;
  std::int64_t statusCount = 0;
  std::array<double, 6> wco{};
  std::string modal;
  std::int64_t wcs = 0;  // 0..5 for G54..G59
  std::vector<ParamEntry> params;
  bool probeOk = false;
  std::vector<double> probe;  // mm
  std::int64_t probeCount = 0;
  JobState job = jsIdle;
  std::int64_t jobTotal = 0;  // non-empty lines that are not pause points
  std::int64_t jobSent = 0;
  std::int64_t jobAcked = 0;  // ok, or given up as unanswered
  std::int64_t jobErrors = 0;
  double jobElapsed = 0;
  double jobPaused = 0;
  double sinceAck = 0;
  std::int64_t lastErrorLine = -1;
  std::string jobMessage;
  std::int64_t jobId = 0;
  std::string pauseReason;
  // statusCount when the job last paused (at a pause point, when the last line before it was
  // answered): a report counted up to it may be older than the answers to the lines sent ahead of
  // the pause.
  std::int64_t pauseStatusCount = 0;
  std::string lastError;
  std::int64_t alarm = 0;  // -1 in Alarm without a known code
  std::string alarmDescription;
  std::int64_t rxBuffer = 0;
  std::int64_t inFlight = 0;
  // Jogs and jog cancels the I/O thread has taken since the link began; jogsMoving while a jog is
  // queued or unanswered, a cancel is to be sent again, the machine reports Jog, or no report has
  // come since the last jog's answer or a reset.
  std::int64_t jogsTaken = 0;
  std::int64_t jogCancelsTaken = 0;
  bool jogsMoving = false;
  bool checkMode = false;
  std::int64_t settingsVersion = 0;
  // Homing cycles ("$H") the controller answered with ok since connecting.
  std::int64_t homeCount = 0;
  std::string connectError;

  bool operator==(const ControllerState&) const = default;
};

struct ConsoleLine {
  ConsoleKind kind = clInfo;
  std::string text;
  double time = 0;
  bool isPoll = false;  // a "?" query or a status report

  bool operator==(const ConsoleLine&) const = default;
};

struct ControllerSettings {
  std::map<std::int64_t, std::string> values;
  std::map<std::int64_t, SettingInfo> info;
  std::map<std::int64_t, std::string> groups;
  std::int64_t version = 0;
};

struct ConnectionParams {
  bool demo = false;
  bool laser = false;
  bool network = false;
  std::string port;
  std::int64_t baud = 115200;
  std::string host;
  std::int64_t tcpPort = 23;
  FirmwareChoice firmware = fcDetect;
  std::int64_t rxBuffer = 0;  // 0: by firmware
  std::int64_t pollMs = 200;
  bool resetOnConnect = false;
  std::vector<std::string> startup;
  std::int64_t wcs = 0;
};

enum LinkCommandKind : std::uint8_t {
  lcConnect = 0,
  lcDisconnect = 1,
  lcGcode = 2,
  lcRealtime = 3,
  lcStartJob = 4,
  lcHold = 5,
  lcResume = 6,
  lcStop = 7,
  lcJog = 8,
  lcJogCancel = 9,
  lcReadSettings = 11,
  lcDemoProbe = 14,
  lcAbort = 15,
};

struct LinkCommand {
  LinkCommandKind kind = lcConnect;
  std::string text;
  std::vector<std::string> lines;
  std::int64_t byteValue = 0;  // the low byte is used
  ConnectionParams params;
  std::int64_t value = 0;
  std::vector<SimProbeSurface> demoSurfaces;
  double radius = 0;
};

// The records are values; these are the copies and releases by name.
inline LinkCommand copyLinkCommand(const LinkCommand& c) { return c; }
inline ConnectionParams copyConnectionParams(const ConnectionParams& p) { return p; }
inline ControllerState copyControllerState(const ControllerState& s) { return s; }
inline void destroyLinkCommands(std::vector<LinkCommand>& commands) { commands.clear(); }
inline void destroyConnectionParams(ConnectionParams& p) { p = {}; }
inline void destroyControllerState(ControllerState& s) { s = {}; }

// One link: its shared area, the I/O thread's own state and the thread.
// The program's link is made on first use and never destroyed, so its thread
// can never outlive it; a link made elsewhere stops and joins its thread when
// destroyed.
struct ControllerLink;
ControllerLink& programLink();

// Posting. The first post starts the link's I/O thread (a failure to start
// it is raised and nothing is posted); commands run in posting order.
void postCommand(LinkCommand command, ControllerLink& link = programLink());
void postConnect(const ConnectionParams& params, ControllerLink& link = programLink());
void postDisconnect(ControllerLink& link = programLink());
void postGcode(const std::string& text, ControllerLink& link = programLink());
void postRealtime(std::uint8_t byte, ControllerLink& link = programLink());
void postStartJob(const std::vector<std::string>& lines, std::int64_t jobId,
                  ControllerLink& link = programLink());
void postHold(ControllerLink& link = programLink());
void postResume(ControllerLink& link = programLink());
void postStop(ControllerLink& link = programLink());
void postJog(const std::string& line, ControllerLink& link = programLink());
void postJogCancel(ControllerLink& link = programLink());
void postReadSettings(ControllerLink& link = programLink());
void postAbort(ControllerLink& link = programLink());
void postDemoProbe(const std::vector<SimProbeSurface>& surfaces, double radius,
                   ControllerLink& link = programLink());

// Stops the I/O thread after the commands already posted and joins it; the
// shell calls it after posting the disconnect at shutdown. Posting again
// starts a new thread.
void stopLink(ControllerLink& link = programLink());

// Copies for the UI. In a disconnected snapshot the status state is
// msDisconnected.
ControllerState controllerSnapshot(ControllerLink& link = programLink());
std::vector<ConsoleLine> takeConsoleLines(ControllerLink& link = programLink());
bool hasConsoleLines(ControllerLink& link = programLink());
ControllerSettings settingsSnapshot(ControllerLink& link = programLink());
// Jogs posted and not yet taken by the thread, plus those it holds queued or
// unacknowledged; never negative.
std::int64_t pendingJogs(ControllerLink& link = programLink());
// Every jog and jog cancel posted so far has ended in `state` (a snapshot of this link): its
// reported position is where the machine came to rest, so a relative jog may start from it.
bool jogsSettled(const ControllerState& state, ControllerLink& link = programLink());

// Seconds since the link's clock started (monotonic).
double linkClock(ControllerLink& link = programLink());

// "csDisconnected"...; "Idle", "Running"...; the empty text for other values.
std::string connStateText(std::int64_t state);
std::string jobStateText(std::int64_t state);

// ---- Machine console log ----------------------------------------------------------------------
//
// A writer thread of its own appends console lines to console.log in the
// logs folder, rotating it to console.1.log at half the size limit. The
// program's log is made on first use and never destroyed.

struct ConsoleLog;
ConsoleLog& programConsoleLog();

// Sets the logs folder and the size limit; 0, below 0 or NaN turns logging
// off (no file, no writer thread).
void setConsoleLog(const std::string& folder, double sizeMB, ConsoleLog& log = programConsoleLog());

// Queues a marker line (a connection's first), appended after the earlier connections' lines.
void logMarker(const std::string& text, ConsoleLog& log = programConsoleLog());

std::string consoleLogPath(const std::string& folder);

}  // namespace torlen
