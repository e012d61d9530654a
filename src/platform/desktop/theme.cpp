/*
 * Answers whether the desktop prefers dark, from the settings portal or, failing that, the
 * gsettings program. The first query goes through currentTheme, which reads the setting once into
 * gTheme; later queries only take in change signals waiting on the portal connection. That
 * connection is kept only when the portal answered, so a value from gsettings stays as first read
 * until forgetDesktopTheme clears the state.
 */
#include <poll.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/child_process.h"
#include "platform/dbus_message.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/desktop_steps.h"

namespace torlen {

namespace {

constexpr const char* kThemePortal = "org.freedesktop.portal.Desktop";
constexpr const char* kThemePortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
// The portal may be started by the bus on the first call.
constexpr int kThemeCallTimeoutMs = 5000;
constexpr auto kThemeLookInterval = std::chrono::milliseconds(2);

struct ThemeState {
  bool read = false;
  bool dark = false;
  bool readable = false;
  DBusConnection* bus = nullptr;  // our own connection, for the change signal
  // The socket of bus, for poll; -1 turns the look for changes off.
  int fd = -1;
  std::chrono::steady_clock::time_point lastLook;
};

ThemeState gTheme;

// color-scheme: 0 no preference, 1 dark, 2 light.
bool darkFromValue(const DBusFunctions& f, DBusMessageIter* value, bool& dark) {
  // A value of another type leaves dark as it was, so a malformed change signal does not disturb
  // the known answer.
  if (skipVariants(f, value) != DBUS_TYPE_UINT32) return false;
  std::uint32_t scheme = 0;
  f.dbus_message_iter_get_basic(value, &scheme);
  dark = scheme == 1;
  return true;
}

bool readPortal(ThemeState& s) {
  const DBusFunctions* f = dbusFunctions();
  s.bus = openBus(DBUS_BUS_SESSION);
  if (!f || !s.bus) return false;
  auto args = [](DBusWriter& w) {
    w.string(kAppearance);
    w.string("color-scheme");
  };
  DBusMessage* reply = callDBusMethod(s.bus, kThemePortal, kThemePortalPath, kSettings, "ReadOne",
                                      args, kThemeCallTimeoutMs);
  // Portals before version 2 have only Read, whose value is wrapped in one more variant.
  if (!reply)
    reply = callDBusMethod(s.bus, kThemePortal, kThemePortalPath, kSettings, "Read", args,
                           kThemeCallTimeoutMs);
  bool answered = false;
  if (reply) {
    DBusMessageIter it;
    if (f->dbus_message_iter_init(reply, &it)) answered = darkFromValue(*f, &it, s.dark);
    f->dbus_message_unref(reply);
  }
  if (!answered) {
    closeBus(s.bus);
    s.bus = nullptr;
    return false;
  }
  std::string rule =
      "type='signal',interface='" + std::string(kSettings) + "',member='SettingChanged'";
  DBusError error;
  f->dbus_error_init(&error);
  f->dbus_bus_add_match(s.bus, rule.c_str(), &error);
  // A failure to subscribe is dropped: the value just read still counts, only without updates.
  f->dbus_error_free(&error);
  if (!f->dbus_connection_get_unix_fd(s.bus, &s.fd)) s.fd = -1;
  return true;
}

// Tells "no answer" from "empty answer": "" means gsettings could not run or failed, a single
// space that it printed an empty value. The output "'prefer-dark'\n" loses its newline and then
// its quotes.
std::string gsettingsValue(const char* key) {
  ProgramResult got = runProgram({"gsettings", "get", "org.gnome.desktop.interface", key});
  if (!got.started || got.exitCode != 0) return "";
  std::string value = got.output;
  while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) value.pop_back();
  if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
    value = value.substr(1, value.size() - 2);
  return value.empty() ? " " : value;  // answered, if with nothing
}

bool readGsettings(ThemeState& s) {
  if (!programOnPath("gsettings")) return false;
  std::string scheme = gsettingsValue("color-scheme");
  if (scheme == "prefer-dark") {
    s.dark = true;
    return true;
  }
  // Without an explicit dark preference the GTK theme's name decides.
  std::string theme = gsettingsValue("gtk-theme");
  if (scheme.empty() && theme.empty()) return false;
  std::string lower;
  // ASCII only and independent of the locale: 'D' (68) becomes 'd' (100).
  for (char c : theme) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  // "adwaita-dark" has 12 characters, so the comparison starts at 7 and matches. The size test
  // keeps the subtraction from wrapping on short names.
  s.dark = lower.size() >= 5 && lower.compare(lower.size() - 5, 5, "-dark") == 0;
  return true;
}

// Takes the portal's change signals that have arrived. The socket is looked at once per
// kThemeLookInterval at most (a frame calls this every frame; a look is a system call).
void takeChanges(ThemeState& s) {
  const DBusFunctions* f = dbusFunctions();
  // Also the way out when gsettings gave the answer or the connection was lost, so f and s.bus are
  // not used then.
  if (s.fd < 0) return;
  auto now = std::chrono::steady_clock::now();
  if (now - s.lastLook < kThemeLookInterval) return;
  s.lastLook = now;
  pollfd fd{s.fd, POLLIN, 0};
  // A zero timeout: the caller, possibly drawing a frame, is never held up.
  if (::poll(&fd, 1, 0) <= 0) return;
  f->dbus_connection_read_write(s.bus, 0);
  while (DBusMessage* message = f->dbus_connection_pop_message(s.bus)) {
    if (f->dbus_message_is_signal(message, kSettings, "SettingChanged")) {
      DBusMessageIter it;
      const char* space = nullptr;
      const char* key = nullptr;
      if (f->dbus_message_iter_init(message, &it) &&
          f->dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_STRING) {
        f->dbus_message_iter_get_basic(&it, &space);
        if (f->dbus_message_iter_next(&it) &&
            f->dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_STRING) {
          f->dbus_message_iter_get_basic(&it, &key);
          if (std::string_view(space) == kAppearance && std::string_view(key) == "color-scheme" &&
              f->dbus_message_iter_next(&it))
            darkFromValue(*f, &it, s.dark);
        }
      }
    }
    // space and key point into the message, so it is released only after they were compared.
    f->dbus_message_unref(message);
  }
  // Checked after the queue is drained, so changes that arrived before the disconnect still count.
  // The last value then stands, since read remains true.
  if (!f->dbus_connection_get_is_connected(s.bus)) {
    closeBus(s.bus);
    s.bus = nullptr;
    s.fd = -1;
  }
}

ThemeState& currentTheme() {
  ThemeState& s = gTheme;
  if (!s.read) {
    // Set before reading, so a desktop that does not answer is asked once and not again on each
    // call.
    s.read = true;
    s.readable = readPortal(s) || readGsettings(s);
    if (!s.readable) s.dark = false;
  } else {
    takeChanges(s);
  }
  return s;
}

}  // namespace

bool desktopPrefersDark() { return currentTheme().dark; }

bool desktopThemeReadable() { return currentTheme().readable; }

void forgetDesktopTheme() {
  // The state holds the only pointer to the connection, so it is closed before the reset.
  closeBus(gTheme.bus);
  gTheme = ThemeState{};
}

}  // namespace torlen
