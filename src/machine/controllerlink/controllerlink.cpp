/*
 * Runs a controller connection on one I/O thread and lets other threads post commands to it and
 * read copies of its state. The post functions fill a LinkCommand, and postCommand queues it under
 * link.lock, starting the thread if none runs. controllerThread takes the queue in batches, runs
 * the commands in the order posted and services an open transport between batches, all without
 * holding the lock. Readers copy or swap out the shared state, console lines and settings under
 * the lock, and the jog counters tell them whether posted jogs have been taken.
 */
#include "machine/controllerlink/controllerlink.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "base/errors.h"
#include "machine/controllerlink/controllerlink_steps.h"

namespace torlen {
namespace {

using Clock = std::chrono::steady_clock;

// The start of the program link's clock, taken when the module initialises.
const Clock::time_point kModuleStart = Clock::now();

// Gives seconds since start from the steady clock, so changes to the system time do not disturb
// it.
LinkClockFn clockFrom(Clock::time_point start) {
  return [start] { return std::chrono::duration<double>(Clock::now() - start).count(); };
}

// A failing command or service step ends the connection; the transports
// raise IOError for the device and ValueError for what they were given.
template <typename Step>
void guarded(ControllerLink& link, Step step) {
  // Other exception types pass through and would end the program from the I/O thread, so a step
  // that raises a new type needs a handler here.
  try {
    step();
  } catch (const IOError& e) {
    disconnectLink(link, std::string("Connection lost: ") + e.what());
  } catch (const ValueError& e) {
    disconnectLink(link, std::string("Connection lost: ") + e.what());
  }
}

void controllerThread(ControllerLink& link) {
  std::unique_lock held(link.lock);
  for (;;) {
    if (!link.commands.empty()) {
      // Leaves an empty queue behind, so posters can add commands while this batch runs unlocked.
      // The steps may also take the lock themselves, as addConsoleLine does.
      std::vector<LinkCommand> batch = std::exchange(link.commands, {});
      held.unlock();
      for (LinkCommand& command : batch)
        guarded(link, [&] { runCommand(link, std::move(command)); });
      // Servicing after each batch keeps the transport going even when new commands arrive without
      // a pause.
      if (isOpen(link.work.transport)) guarded(link, [&] { serviceLink(link); });
      held.lock();
      continue;
    }
    // Tested only once the queue is empty, so commands posted before the stop are still run.
    if (link.stopping) break;
    if (isOpen(link.work.transport)) {
      held.unlock();
      guarded(link, [&] { serviceLink(link); });
      held.lock();
      continue;
    }
    // The lock is held from the checks above until the wait begins, so no post slips in between.
    // An early wake-up just goes round the loop again.
    link.wake.wait(held);
  }
  held.unlock();
  if (isOpen(link.work.transport)) disconnectLink(link, "");
}

void startLinkThread(ControllerLink& link) {
  // Called under the link lock; std::system_error reaches the poster.
  if (link.running) return;
  link.stopping = false;
  link.thread = std::thread(controllerThread, std::ref(link));
  // Set last: if the thread cannot be created, running stays false and the next post tries again.
  link.running = true;
}

LinkCommand commandOf(LinkCommandKind kind) {
  LinkCommand c;
  c.kind = kind;
  return c;
}

}  // namespace

ControllerLink::ControllerLink(LinkOptions options)
    : clock(options.clock ? std::move(options.clock) : clockFrom(Clock::now())),
      simClock(std::move(options.simClock)),
      log(options.log ? options.log : &programConsoleLog()),
      longestWaitMs(options.longestWaitMs),
      silenceLimit(options.silenceLimit),
      wakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

ControllerLink::~ControllerLink() {
  // The thread must have ended before wakeFd is closed and the members go away.
  stopLink(*this);
  if (wakeFd >= 0) ::close(wakeFd);
}

ControllerLink& programLink() {
  // Never destroyed: the I/O thread may run until the process ends.
  static ControllerLink* link =
      new ControllerLink(LinkOptions{clockFrom(kModuleStart), {}, {}, kLongestWaitMs});
  return *link;
}

double now(ControllerLink& link) { return link.clock(); }

void postCommand(LinkCommand command, ControllerLink& link) {
  {
    std::lock_guard held(link.lock);
    // Comes before the queuing, so that a failed start leaves no command behind. The new thread
    // waits for this lock and then finds the command.
    startLinkThread(link);
    link.commands.push_back(std::move(command));
  }
  link.wake.notify_one();
  // The notification reaches a thread idle in controllerThread; the write makes wakeFd readable
  // for a wait on descriptors. An eventfd takes exactly 8 bytes, and its write fails for a full
  // counter only when it is readable already.
  if (link.wakeFd >= 0) {
    const std::uint64_t one = 1;
    (void)!::write(link.wakeFd, &one, sizeof one);
  }
}

void postConnect(const ConnectionParams& params, ControllerLink& link) {
  LinkCommand c = commandOf(lcConnect);
  c.params = params;
  postCommand(std::move(c), link);
}

void postDisconnect(ControllerLink& link) { postCommand(commandOf(lcDisconnect), link); }

void postGcode(const std::string& text, ControllerLink& link) {
  LinkCommand c = commandOf(lcGcode);
  c.text = text;
  postCommand(std::move(c), link);
}

void postRealtime(std::uint8_t byte, ControllerLink& link) {
  LinkCommand c = commandOf(lcRealtime);
  c.byteValue = byte;
  postCommand(std::move(c), link);
}

void postStartJob(const std::vector<std::string>& lines, std::int64_t jobId, ControllerLink& link) {
  LinkCommand c = commandOf(lcStartJob);
  c.lines = lines;
  c.value = jobId;
  postCommand(std::move(c), link);
}

void postHold(ControllerLink& link) { postCommand(commandOf(lcHold), link); }
void postResume(ControllerLink& link) { postCommand(commandOf(lcResume), link); }
void postStop(ControllerLink& link) { postCommand(commandOf(lcStop), link); }
void postJogCancel(ControllerLink& link) {
  // Counted before posting, so that jogsSettled cannot report a settled state while the cancel is
  // on its way.
  link.jogCancelsPosted.fetch_add(1);
  try {
    postCommand(commandOf(lcJogCancel), link);
  } catch (...) {
    link.jogCancelsPosted.fetch_sub(1);  // nothing was posted
    throw;
  }
}
void postReadSettings(ControllerLink& link) { postCommand(commandOf(lcReadSettings), link); }
void postAbort(ControllerLink& link) { postCommand(commandOf(lcAbort), link); }

void postJog(const std::string& line, ControllerLink& link) {
  LinkCommand c = commandOf(lcJog);
  c.text = line;
  // The thread may take the jog before postCommand returns, so counting afterwards could let the
  // taken count run ahead of the posted one.
  link.jogsPosted.fetch_add(1);
  try {
    postCommand(std::move(c), link);
  } catch (...) {
    link.jogsPosted.fetch_sub(1);  // nothing was posted
    throw;
  }
}

void postDemoProbe(const std::vector<SimProbeSurface>& surfaces, double radius,
                   ControllerLink& link) {
  LinkCommand c = commandOf(lcDemoProbe);
  c.demoSurfaces = surfaces;
  c.radius = radius;
  postCommand(std::move(c), link);
}

void stopLink(ControllerLink& link) {
  std::thread thread;
  {
    std::lock_guard held(link.lock);
    if (!link.running) return;
    link.stopping = true;
    // Moved out so that the join happens without the lock, which the I/O thread needs to finish.
    thread = std::move(link.thread);
  }
  link.wake.notify_one();
  thread.join();
  std::lock_guard held(link.lock);
  link.running = false;
  link.stopping = false;
}

ControllerState controllerSnapshot(ControllerLink& link) {
  ControllerState copy;
  {
    std::lock_guard held(link.lock);
    copy = link.shared;
  }
  // Changes only the copy: without a connection, the last machine state reported must not look
  // current.
  if (copy.conn == csDisconnected) copy.status.state = msDisconnected;
  return copy;
}

std::vector<ConsoleLine> takeConsoleLines(ControllerLink& link) {
  std::deque<ConsoleLine> taken;
  {
    std::lock_guard held(link.lock);
    // The swap keeps the lock short; the lines are moved into the result after it is released.
    taken.swap(link.console);
  }
  return {std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end())};
}

bool hasConsoleLines(ControllerLink& link) {
  std::lock_guard held(link.lock);
  return !link.console.empty();
}

ControllerSettings settingsSnapshot(ControllerLink& link) {
  std::lock_guard held(link.lock);
  return link.settings;
}

std::int64_t pendingJogs(ControllerLink& link) {
  std::lock_guard held(link.lock);
  // Jogs still in the queue plus those the thread holds: 7 posted, 5 taken and 1 held give 3. Each
  // part is kept from going below 0.
  const std::int64_t notTaken =
      std::max<std::int64_t>(link.jogsPosted.load() - link.jogsTakenShared, 0);
  return notTaken + std::max<std::int64_t>(link.jogsHeldShared, 0);
}

// The state must be a snapshot of this same link; a jog or cancel posted after it was taken makes
// the answer false.
bool jogsSettled(const ControllerState& state, ControllerLink& link) {
  // The counts posted are read after the snapshot was taken, so they are never behind it.
  return !state.jogsMoving && link.jogsPosted.load() <= state.jogsTaken &&
         link.jogCancelsPosted.load() <= state.jogCancelsTaken;
}

double linkClock(ControllerLink& link) { return link.clock(); }

std::string connStateText(std::int64_t state) {
  switch (state) {
    case csDisconnected:
      return "csDisconnected";
    case csConnecting:
      return "csConnecting";
    case csConnected:
      return "csConnected";
    default:
      return {};
  }
}

std::string jobStateText(std::int64_t state) {
  // Indexed by the state number, so the order must follow the job states; numbers outside the
  // table give an empty text.
  static constexpr const char* kTexts[] = {"Idle", "Running", "Paused", "Stopping",
                                           "Done", "Failed",  "Stopped"};
  if (state < 0 || state >= static_cast<std::int64_t>(std::size(kTexts))) return {};
  return kTexts[state];
}

void addConsoleLine(ControllerLink& link, ConsoleKind kind, std::string_view text, bool isPoll) {
  ConsoleLine line{kind, consoleText(text), now(link), isPoll};
  // Copied now because the line is moved into the console list before it is logged.
  std::string logged = line.text;
  {
    std::lock_guard held(link.lock);
    if (link.console.size() >= kConsoleListLimit) {
      // Drops the oldest lines in one block, so a list nobody empties stays bounded without an
      // erase for every line.
      link.console.erase(link.console.begin(), link.console.begin() + kConsoleListCut);
    }
    link.console.push_back(std::move(line));
  }
  // The log lock is taken only after the link lock is released.
  logLine(*link.log, consoleLetter(kind), logged);
}

}  // namespace torlen
