/*
 * Holds off sleep and the screen saver by asking logind on the system bus, the desktop's screen
 * saver on the session bus, or the xdg-screensaver program. setKeepAwakeMode first releases what
 * the previous mode held, then acquire tries the services in turn and records in gAwake what must
 * be given back later. The same state carries the last error, the explanation text and the two bus
 * connections, which are opened on first need. The queries about support and mechanism share those
 * connections but take no inhibitor.
 */
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/child_process.h"
#include "platform/dbus_message.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/desktop_steps.h"

namespace torlen {

namespace {

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";
constexpr const char* kLogindManager = "org.freedesktop.login1.Manager";
constexpr const char* kScreenSaver = "org.freedesktop.ScreenSaver";
constexpr const char* kScreenSaverPath = "/org/freedesktop/ScreenSaver";
constexpr int kInhibitTimeoutMs = 5000;

// What is held now and how to give it back: the descriptor, the cookie and the window are each
// released separately by releaseAll. Both connections belong to this state and are closed in
// forgetKeepAwake.
struct KeepAwakeState {
  int mode = 0;
  std::string error;
  DBusConnection* system = nullptr;
  DBusConnection* session = nullptr;
  int sleepLock = -1;  // logind's inhibitor: held while the descriptor is open
  // A separate flag, so that no cookie value, 0 included, has to mean "none".
  bool cookieHeld = false;
  std::uint32_t cookie = 0;
  unsigned long suspendedWindow = 0;  // xdg-screensaver suspend is in force for it
  std::string mechanism;
};

KeepAwakeState gAwake;

enum class Outcome { done, noService, refused };

DBusConnection* systemBus(KeepAwakeState& s) {
  // A failed open leaves the pointer null, so the next call tries to connect again.
  if (!s.system) s.system = openBus(DBUS_BUS_SYSTEM);
  return s.system;
}

DBusConnection* userBus(KeepAwakeState& s) {
  if (!s.session) s.session = openBus(DBUS_BUS_SESSION);
  return s.session;
}

Outcome inhibitSleep(KeepAwakeState& s, std::string_view reason) {
  const DBusFunctions* f = dbusFunctions();
  std::string error, name;
  DBusMessage* reply = callDBusMethod(
      systemBus(s), kLogind, kLogindPath, kLogindManager, "Inhibit",
      [&](DBusWriter& w) {
        // logind takes a colon-separated list here: both explicit sleep and the idle action are
        // covered. "block" below holds them off entirely, where "delay" would only postpone them.
        w.string("sleep:idle");
        w.string("Torlen");
        w.string(std::string(reason));
        w.string("block");
      },
      kInhibitTimeoutMs, &error, &name);
  if (!reply) {
    // s.error stays untouched here: a missing service is a failure only if acquire finds nothing
    // else, and acquire then writes the text.
    if (isNoServiceError(name)) return Outcome::noService;
    s.error = "logind refused the sleep inhibitor: " + error;
    return Outcome::refused;
  }
  DBusMessageIter it;
  int fd = -1;
  if (f->dbus_message_iter_init(reply, &it) &&
      f->dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_UNIX_FD)
    f->dbus_message_iter_get_basic(&it, &fd);
  f->dbus_message_unref(reply);
  if (fd < 0) {
    s.error = "logind refused the sleep inhibitor: no descriptor came back";
    return Outcome::refused;
  }
  s.sleepLock = fd;
  return Outcome::done;
}

Outcome inhibitScreenSaver(KeepAwakeState& s, std::string_view reason) {
  const DBusFunctions* f = dbusFunctions();
  std::string error, name;
  DBusMessage* reply = callDBusMethod(
      userBus(s), kScreenSaver, kScreenSaverPath, kScreenSaver, "Inhibit",
      [&](DBusWriter& w) {
        w.string("Torlen");
        w.string(std::string(reason));
      },
      kInhibitTimeoutMs, &error, &name);
  if (!reply) {
    if (isNoServiceError(name)) return Outcome::noService;
    s.error = "the screen saver refused the inhibitor: " + error;
    return Outcome::refused;
  }
  DBusMessageIter it;
  if (f->dbus_message_iter_init(reply, &it) &&
      f->dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_UINT32) {
    f->dbus_message_iter_get_basic(&it, &s.cookie);
    s.cookieHeld = true;
  }
  f->dbus_message_unref(reply);
  return Outcome::done;
}

std::string windowId(unsigned long window) {
  char text[32];
  // The hexadecimal form of the X window id: 41943047 becomes "0x2800007". suspend and resume both
  // use it, so they name the window identically.
  std::snprintf(text, sizeof text, "0x%lx", window);
  return text;
}

// Gives back each thing that is held and marks it as released, so a second call does nothing. It
// also cleans up after an acquire that got only part of what it needed.
void releaseAll(KeepAwakeState& s) {
  // Closing the descriptor is the release itself; logind needs no further call.
  if (s.sleepLock >= 0) ::close(s.sleepLock);
  s.sleepLock = -1;
  if (s.cookieHeld) {
    std::uint32_t cookie = s.cookie;
    DBusMessage* reply = callDBusMethod(
        userBus(s), kScreenSaver, kScreenSaverPath, kScreenSaver, "UnInhibit",
        [&](DBusWriter& w) { w.uint32(cookie); }, kInhibitTimeoutMs);
    // The reply is only freed. Whatever the answer, the cookie counts as released and is not sent
    // again.
    if (reply) dbusFunctions()->dbus_message_unref(reply);
    s.cookieHeld = false;
  }
  if (s.suspendedWindow) {
    startDetached({"xdg-screensaver", "resume", windowId(s.suspendedWindow)});
    s.suspendedWindow = 0;
  }
}

// Expects mode 1 or 2 and nothing held. On false a sleep lock may already be in s, so the caller
// must run releaseAll.
bool acquire(KeepAwakeState& s, int mode, std::string_view reason, unsigned long window) {
  Outcome sleep = inhibitSleep(s, reason);
  if (sleep == Outcome::refused) return false;
  // Mode 1 needs logind alone, so a missing logind is final here, while mode 2 can still succeed
  // through the screen saver.
  if (mode == 1) {
    if (sleep == Outcome::noService) {
      s.error = "no sleep inhibitor is running (logind)";
      return false;
    }
    s.mechanism = "sleep is held off (logind)";
    return true;
  }
  Outcome screen = inhibitScreenSaver(s, reason);
  if (screen == Outcome::refused) return false;
  if (screen == Outcome::done) {
    // Mode 2 also succeeds without logind; the text then claims only the screen saver.
    s.mechanism = sleep == Outcome::done
                      ? "sleep and the screen saver are held off (logind and the desktop's "
                        "screen saver)"
                      : "the screen saver is held off (the desktop's screen saver)";
    return true;
  }
  if (sleep == Outcome::noService && window && programOnPath("xdg-screensaver") &&
      startDetached({"xdg-screensaver", "suspend", windowId(window)})) {
    // Kept so that releaseAll can resume the same window.
    s.suspendedWindow = window;
    s.mechanism = "the screen saver is held off (xdg-screensaver)";
    return true;
  }
  s.error = "no screen-saver inhibitor is running";
  return false;
}

bool busNameOwned(DBusConnection* bus, const char* service) {
  const DBusFunctions* f = dbusFunctions();
  DBusMessage* reply = callDBusMethod(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      [&](DBusWriter& w) { w.string(service); }, kInhibitTimeoutMs);
  if (!reply) return false;
  // libdbus writes a boolean as a four-byte dbus_bool_t, so a C++ bool would be too small to
  // receive it.
  dbus_bool_t owned = false;
  DBusMessageIter it;
  if (f->dbus_message_iter_init(reply, &it) &&
      f->dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_BOOLEAN)
    f->dbus_message_iter_get_basic(&it, &owned);
  f->dbus_message_unref(reply);
  return owned != 0;
}

// logind or the desktop's screen saver is on its bus.
bool inhibitorsOnBuses(KeepAwakeState& s) {
  // The session bus is asked only when logind was not found.
  return busNameOwned(systemBus(s), kLogind) || busNameOwned(userBus(s), kScreenSaver);
}

}  // namespace

bool setKeepAwakeMode(int mode, std::string_view reason, unsigned long window) {
  KeepAwakeState& s = gAwake;
  // Out-of-range modes are pulled in: 5 becomes 2 and -1 becomes 0.
  mode = std::clamp(mode, 0, 2);
  // Only the mode is compared: a new reason or window with an unchanged mode has no effect.
  if (mode == s.mode) return true;
  releaseAll(s);
  // Set before acquire, so that after a failure the state says normal behaviour and the same
  // request is not taken for one already in force. Going from 1 to 2 therefore drops the sleep
  // lock and takes a new one.
  s.mode = 0;
  if (mode == 0) return true;
  if (!acquire(s, mode, reason, window)) {
    // Nothing stays held, and the next request for the mode asks again.
    releaseAll(s);
    return false;
  }
  s.mode = mode;
  return true;
}

std::string keepAwakeError() { return gAwake.error; }

bool keepAwakeSupported() {
  KeepAwakeState& s = gAwake;
  // A mode in force is proof enough and saves the bus calls, each of which may wait up to
  // kInhibitTimeoutMs.
  return s.mode != 0 || inhibitorsOnBuses(s) || programOnPath("xdg-screensaver");
}

std::string keepAwakeMechanism() {
  KeepAwakeState& s = gAwake;
  // Text from a successful acquire wins; until there is one, the answer is a forecast from what
  // can be found.
  if (!s.mechanism.empty()) return s.mechanism;
  if (inhibitorsOnBuses(s))
    return "sleep and the screen saver are held off (logind and the desktop's screen saver)";
  if (programOnPath("xdg-screensaver")) return "the screen saver is held off (xdg-screensaver)";
  return "nothing can hold the computer awake here";
}

void forgetKeepAwake() {
  KeepAwakeState& s = gAwake;
  // Must come before the connections are closed, because UnInhibit is sent over the session bus.
  releaseAll(s);
  closeBus(s.system);
  closeBus(s.session);
  s = KeepAwakeState{};
}

}  // namespace torlen
