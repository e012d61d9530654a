/*
 * Keeps account of jog moves from the command to the controller's answer, so that a cancel also
 * covers jogs still queued or unanswered. takeJog queues a line, cancelJogs marks those already
 * sent, and onJogAnswer or dropLostJogs settles them one by one. After an answer or a loss,
 * jogsMoving reports motion until a fresh status report arrives. The rest queues settings queries
 * and copies the collected tables under the lock.
 */
#include <algorithm>

#include "machine/controllerlink/controllerlink.h"
#include "machine/controllerlink/controllerlink_steps.h"
#include "machine/realtime_bytes.h"

namespace torlen {
namespace {

// Seconds a sent jog may stay unanswered, on the link's clock.
constexpr double kLostJogAfter = 0.5;

}  // namespace

void takeJog(ControllerLink& link, const std::string& line) {
  LinkWork& w = link.work;
  ++w.jogsTaken;
  // A jog refused here is still in the count, which tells that the command was handled, not that
  // the machine will move.
  if (w.state.conn == csConnected && w.state.job != jsRunning) w.outgoing.push_back(line);
}

void cancelJogs(ControllerLink& link) {
  LinkWork& w = link.work;
  ++w.jogCancelsTaken;
  sendRealtimeByte(link, kJogCancel);
  w.jogging = false;
  // Counted anew from the lines in flight, so two cancels in a row do not count a jog twice.
  w.cancelledJogs = std::count_if(w.sent.begin(), w.sent.end(),
                                  [](const SentLine& l) { return l.kind == slJog; });
  std::erase_if(w.outgoing, [](const std::string& l) { return l.starts_with("$J="); });
}

void onJogAnswer(ControllerLink& link, bool ok) {
  LinkWork& w = link.work;
  markJogChange(w);
  w.jogging = !w.sent.empty();
  if (w.cancelledJogs > 0) {
    --w.cancelledJogs;
    if (ok) {
      // The controller took this jog after the first cancel.
      w.resendCancel = true;
      w.jogging = false;
    }
  }
}

void dropLostJogs(ControllerLink& link, const MachineStatus& status) {
  LinkWork& w = link.work;
  // With a 128 byte buffer, 125 free means bytes are still held and the jogs stay; 126 or more
  // passes as empty.
  if (status.hasBuffer && w.state.rxBuffer > 0 && status.rxFree < w.state.rxBuffer - 2) return;
  const double t = now(link);
  std::int64_t taken = 0;
  // Only a report to a query sent after the jog can tell that the controller does not hold it.
  while (!w.sent.empty() && w.sent.front().kind == slJog &&
         t - w.sent.front().sentAt > kLostJogAfter && w.reportsSeen > w.sent.front().pollsBefore) {
    w.sent.pop_front();
    ++taken;
    if (w.cancelledJogs > 0) --w.cancelledJogs;
  }
  if (taken == 0) return;
  markJogChange(w);
  w.jogging = false;
  const std::string count = taken == 1 ? "A jog was" : std::to_string(taken) + " jogs were";
  addConsoleLine(link, clInfo,
                 count + " not acknowledged (dropped by the controller): carrying on without");
}

void clearJogState(LinkWork& w) {
  w.jogging = false;
  w.cancelledJogs = 0;
}

void markJogChange(LinkWork& w) {
  if (w.state.conn != csConnected) return;  // nothing moves, and no report will come
  w.awaitingJogReport = true;
}

bool jogsMoving(const LinkWork& w) {
  if (w.resendCancel || w.awaitingJogReport || w.state.status.state == msJog) return true;
  const auto isJog = [](const std::string& l) { return l.starts_with("$J="); };
  return std::any_of(w.sent.begin(), w.sent.end(),
                     [](const SentLine& l) { return l.kind == slJog; }) ||
         std::any_of(w.outgoing.begin(), w.outgoing.end(), isJog);
}

void sendQueries(ControllerLink& link) {
  LinkWork& w = link.work;
  w.outgoing.push_back("$I");
  w.outgoing.push_back("$$");
  if (w.state.firmware == fwGrblHal) {
    w.outgoing.push_back("$EG");
    w.outgoing.push_back("$ES");
  }
  w.outgoing.push_back("$#");
  w.outgoing.push_back("$G");
}

void readSettings(ControllerLink& link) {
  LinkWork& w = link.work;
  w.outgoing.push_back("$$");
  if (w.state.firmware == fwGrblHal) w.outgoing.push_back("$ES");
}

void publishSettings(ControllerLink& link) {
  LinkWork& w = link.work;
  std::lock_guard held(link.lock);
  link.settings.values = w.values;
  link.settings.info = w.info;
  link.settings.groups = w.groups;
  // The number reaches readers with a later publishState, when the tables it stands for are
  // already in place.
  w.state.settingsVersion = ++link.settings.version;
}

}  // namespace torlen
