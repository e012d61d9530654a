#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "machine/controllerlink/controllerlink.h"
#include "machine/serial/serial.h"

namespace torlen {

// Steps of the controller link that its tests call.

// ---- Console log ----

struct LogRecord {
  bool marker = false;
  double time = 0;  // wall clock, seconds since 1970-01-01 UTC
  char letter = ' ';
  std::string text;
};

inline constexpr std::size_t kLogQueueLimit = 50000;
inline constexpr std::size_t kLogQueueCut = 1000;

// The writer thread's own state.
struct LogWriter {
  int fd = -1;
  std::int64_t bytes = 0;
  std::string folder;
  std::string buffer;
};

struct ConsoleLog {
  ConsoleLog() = default;
  // A log whose writer never starts by itself (tests run its steps).
  explicit ConsoleLog(bool manualWriter) : manual(manualWriter) {}
  ConsoleLog(const ConsoleLog&) = delete;
  ConsoleLog& operator=(const ConsoleLog&) = delete;
  ~ConsoleLog();

  std::mutex lock;
  std::condition_variable wake;  // only to end the writer's sleep when stopping
  std::deque<LogRecord> queue;
  std::int64_t dropped = 0;
  std::string folder;
  std::int64_t limit = 0;
  bool running = false;
  bool stopping = false;
  bool manual = false;
  std::thread thread;
  LogWriter writer;  // the writer thread's only
};

void addLogRecord(ConsoleLog& log, LogRecord record);
void logLine(ConsoleLog& log, char letter, std::string_view text);
// One batch of the writer: takes the queue and writes it out.
void writeLogBatch(ConsoleLog& log);
// Writes out the last batch and ends the writer thread; a later record
// starts it again.
void stopConsoleLog(ConsoleLog& log);
// "yyyy-MM-dd HH:mm:ss.mmm" in the local time zone.
std::string consoleLogStamp(double time);
char consoleLetter(ConsoleKind kind);

// A console line's text as shown and logged: invalid UTF-8 replaced, cut at
// kConsoleTextLimit bytes with a note of the full length.
inline constexpr std::size_t kConsoleTextLimit = 4096;
std::string consoleText(std::string_view raw);

// ---- Link state ----

enum SentKind : std::uint8_t {
  slJob = 0,
  slCommand = 1,
  slJog = 3,
  slSettings = 5,
  slSettingInfo = 6,
  slParams = 7,
  slModal = 8,
  slBuildInfo = 9,
  slClearError = 10,  // the empty line that clears grblHAL's error latch
};

struct SentLine {
  std::string text;
  std::int64_t bytes = 0;
  SentKind kind = slCommand;
  std::int64_t lineIndex = -1;
  double sentAt = 0;
  std::int64_t seq = 0;
  bool settingsWrite = false;    // isEepromWrite of the line
  std::int64_t pollsBefore = 0;  // LinkWork::pollsWritten when the line went out
};

// Bounds of what a controller's answers may add to the tables.
inline constexpr std::size_t kMaxParamEntries = 256;
inline constexpr std::size_t kMaxInfoLines = 256;
inline constexpr std::size_t kMaxSettingEntries = 4096;
inline constexpr std::size_t kReceiveLimit = 65536;

// With no byte from the controller for this long while connected, the link
// gives up on it; during a job the longest dwell or probe of its lines is added.
// Before the close it sends feed hold and soft reset, and says whether they went out.
inline constexpr double kSilenceLimit = 5.0;
inline constexpr std::string_view kHoldResetSentText = "Torlen sent feed hold and reset";
inline constexpr std::string_view kHoldResetFailedText = "feed hold and reset could not be sent";
inline constexpr std::string_view kSilenceText = "The controller stopped answering";

using LinkClockFn = std::function<double()>;

// The longest wait of a service step for input when nothing falls due
// sooner, in milliseconds of the wall clock. Deadlines are reckoned on the
// link's clock, so a test whose clock runs fast waits less.
inline constexpr std::int64_t kLongestWaitMs = 500;

struct LinkOptions {
  LinkClockFn clock;          // empty: the monotonic clock from the link's creation
  SimClock simClock;          // the simulated controller's clock; empty: its own
  ConsoleLog* log = nullptr;  // empty: the program's log
  std::int64_t longestWaitMs = kLongestWaitMs;
  // On the link's clock; a test whose clock runs fast widens it to stay clear of stalls of a
  // loaded machine.
  double silenceLimit = kSilenceLimit;
};

// The I/O thread's own state; nothing here is shared.
struct LinkWork {
  ControllerState state;
  ConnectionParams connection;
  TransportPtr transport;
  std::string received;
  bool discardingLine = false;  // the rest of an overlong line is dropped up to its LF
  std::deque<std::string> outgoing;
  std::deque<SentLine> sent;
  std::string wireOut;  // lines recorded as sent, written at the end of the pump
  std::int64_t pollInterval = 200;
  double lastPoll = 0;
  double openedAt = 0;
  bool greetingSeen = false;
  bool resetSent = false;
  double lastStatus = 0;
  double lastReceived = 0;  // any byte from the controller
  double idleSince = -1;
  bool restoreWcs = false;
  bool inches = false;
  std::map<std::int64_t, std::string> values;
  std::map<std::int64_t, SettingInfo> info;
  std::map<std::int64_t, std::string> groups;
  std::vector<ParamEntry> collectedParams;
  std::int64_t seq = 0;
  // What the controller said of its receive buffer: the most free bytes of
  // an Idle report with nothing in flight, and the size in [OPT:]; 0 unknown.
  std::int64_t idleRxFree = 0;
  std::int64_t optRx = 0;
  // grblHAL rejects every line after an error until an empty line clears it.
  bool errorLatched = false;
  // Job.
  std::vector<std::string> program;
  double jobLongestWait = 0;  // the longest dwell or probe of the program's lines, seconds
  std::size_t pos = 0;
  bool streaming = false;
  bool finishing = false;
  bool stopPending = false;
  double stopAt = 0;
  // When a soft reset went out and its greeting has not come back, else -1: the controller
  // drops what it receives while it restarts, so no line goes out until then.
  double resetAt = -1;
  double jobStart = 0, lastAck = 0, lastResume = -1e9;
  // statusCount when the job started or its last program line was answered. The controller
  // answers a query as soon as it reads it, ahead of the lines it has not run yet, so a report
  // that came before the answer can say Idle while that line's move is still to start.
  std::int64_t statusCountAtAck = 0;
  double pauseStart = -1, pausedTotal = 0;
  std::int64_t lastAckSeq = 0;
  std::vector<std::pair<std::int64_t, std::int64_t>> m6Sent;  // (seq, line index)
  std::set<std::int64_t> announcedM6;
  std::set<std::int64_t> handledM6;
  // A pause for an error answer: the failed line's message, and the program
  // lines the latched controller rejected behind it, to be sent again.
  bool errorPause = false;
  std::string failedLine;
  std::deque<std::size_t> resend;
  std::int64_t rejected = 0;
  // Jogs.
  bool jogging = false;
  double jogUntil = 0;
  std::int64_t cancelledJogs = 0;
  bool resendCancel = false;
  std::int64_t jogsTaken = 0;
  std::int64_t jogCancelsTaken = 0;
  // Status reports answer "?" queries in order: the report counted reportsSeen answers the query
  // counted so, unless queries were lost or answered by one report, which only makes a report
  // look older than it is.
  std::int64_t pollsWritten = 0;
  std::int64_t reportsSeen = 0;
  // After a jog's answer or a reset, until the next report: the controller sends its answers and
  // reports in the order it makes them, and it is in Jog before it answers a jog, so a report
  // read after the answer shows the jog running or ended.
  bool awaitingJogReport = false;
};

struct ControllerLink {
  explicit ControllerLink(LinkOptions options = {});
  ControllerLink(const ControllerLink&) = delete;
  ControllerLink& operator=(const ControllerLink&) = delete;
  ~ControllerLink();

  LinkClockFn clock;
  SimClock simClock;
  ConsoleLog* log;
  std::int64_t longestWaitMs;
  double silenceLimit;

  // Shared, under `lock`.
  std::mutex lock;
  std::condition_variable wake;
  std::vector<LinkCommand> commands;
  ControllerState shared;
  std::deque<ConsoleLine> console;
  ControllerSettings settings;
  std::int64_t jogsTakenShared = 0;
  std::int64_t jogsHeldShared = 0;
  double publishedAt = -1e9;  // the I/O thread's only
  // Posting a command makes this readable, so the thread's wait for input
  // ends at once; -1 when the system could not make one.
  int wakeFd = -1;
  bool running = false;
  bool stopping = false;
  std::thread thread;

  std::atomic<std::int64_t> jogsPosted{0};
  std::atomic<std::int64_t> jogCancelsPosted{0};

  LinkWork work;  // the I/O thread's only
};

inline constexpr std::size_t kConsoleListLimit = 20000;
inline constexpr std::size_t kConsoleListCut = 1000;

double now(ControllerLink& link);
void addConsoleLine(ControllerLink& link, ConsoleKind kind, std::string_view text,
                    bool isPoll = false);

// ---- I/O thread ----
void runCommand(ControllerLink& link, LinkCommand command);
void serviceLink(ControllerLink& link);
void connectLink(ControllerLink& link, const ConnectionParams& params);
// Closes the connection; a fault (a reason given), or the user's disconnect while a job runs
// or the machine moves, sends feed hold and reset first.
void disconnectLink(ControllerLink& link, const std::string& reason);
// The silence after which the link gives the controller up, on the link's clock.
double silenceLimitNow(const ControllerLink& link);
void onConnected(ControllerLink& link);
void feedReceived(ControllerLink& link, std::string_view bytes);
void handleLine(ControllerLink& link, std::string_view line);
void onStatusReport(ControllerLink& link, MachineStatus status);
void sendRealtimeByte(ControllerLink& link, std::uint8_t byte);
// Publishes when the state changed, and at least every 0.1 s for its ages.
void publishState(ControllerLink& link);
// How long a service step may wait for input: until the next poll or other
// deadline, at most the link's longest wait (10 ms for the simulator, which
// answers only when read).
std::int64_t serviceWaitMs(ControllerLink& link);

// ---- Job streaming ----
// The configured receive buffer, else 1023 bytes on grblHAL and 127 on Grbl;
// never more than the controller's idle free count or its [OPT:] size less one.
std::int64_t windowSize(const LinkWork& w);
// The controller answers every line after an error with that error (grblHAL).
bool latchesErrors(const LinkWork& w);
std::int64_t bytesInFlight(const LinkWork& w);
bool fitsWindow(const LinkWork& w, std::size_t length);
// Queues the line and a line feed for flushLines; real-time bytes inside it
// ("?", "!", "~", control bytes but tab, bytes from 0x7F up) go out as blanks.
void sendLine(ControllerLink& link, const std::string& line, SentKind kind, std::int64_t lineIndex);
std::string lineForWire(std::string_view line);
void appendForWire(std::string& out, std::string_view line);
// Sends what fits into the window: fillWindow records the lines, flushLines
// writes them in one piece.
void pumpLines(ControllerLink& link);
void fillWindow(ControllerLink& link);
void flushLines(ControllerLink& link);
void startJob(ControllerLink& link, std::vector<std::string> lines, std::int64_t jobId);
void onAck(ControllerLink& link, bool ok, std::int64_t code, const std::string& description);
void endJob(ControllerLink& link, JobState state, const std::string& text);
void holdJob(ControllerLink& link);
void resumeJob(ControllerLink& link);
void stopJob(ControllerLink& link);
void abortLink(ControllerLink& link);
void afterSoftReset(ControllerLink& link);
// Pauses a running job: streaming stops and the reason is shown; with
// `announce` the console says "Paused: " and the reason.
void pauseJob(ControllerLink& link, const std::string& reason, bool announce);
void jobStatusReactions(ControllerLink& link, const MachineStatus& status);
void checkToolChange(ControllerLink& link);
void dropUnansweredLines(ControllerLink& link, const MachineStatus& status);
SentKind classifyLine(std::string_view line);
bool isToolChangeLine(std::string_view line);
bool hasAxisWord(std::string_view line);
bool isEepromWrite(std::string_view line);
bool eepromWriteInFlight(const LinkWork& w);
double lineAllowance(std::string_view line);
// How long the controller may be busy with the line alone: a dwell's P seconds, or a probe's
// distance at its feed; 0 for other lines.
double lineWaitSeconds(std::string_view line);
bool jobActive(JobState job);

// ---- Jogs and queries ----
void takeJog(ControllerLink& link, const std::string& line);
void cancelJogs(ControllerLink& link);
void onJogAnswer(ControllerLink& link, bool ok);
void dropLostJogs(ControllerLink& link, const MachineStatus& status);
void clearJogState(LinkWork& w);
// A jog's answer, a jog given up as lost or a reset: the machine's position is known again from
// the next report on.
void markJogChange(LinkWork& w);
bool jogsMoving(const LinkWork& w);
void sendQueries(ControllerLink& link);
void readSettings(ControllerLink& link);
void publishSettings(ControllerLink& link);

}  // namespace torlen
