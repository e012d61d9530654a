/*
 * Runs the desktop portal's file chooser over the shared session bus connection. The method call
 * only opens the dialog; the user's choice comes later as a Response signal on a request object,
 * whose path is worked out beforehand from the connection's name and a token. runPortalFileChooser
 * subscribes, calls, then pumps the connection until that signal arrives, running the caller's
 * callback meanwhile. The first URI in the signal becomes the returned path, and the empty string
 * stands for cancel or failure.
 */
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/dbus_message.h"
#include "platform/dialogs/dialogs_steps.h"
#include "platform/uri_list.h"

namespace torlen {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kFileChooser = "org.freedesktop.portal.FileChooser";
// Limits the wait for a method's reply, not the time the user has in the dialog.
constexpr int kCallTimeoutMs = 25000;

// One filter as (sa(us)): its label and its glob patterns (type 0), the pattern split at ';'.
void writeFilter(DBusWriter& w, const FileFilter& filter) {
  // libdbus wants no signature for a struct, whose type follows from its members; an array needs
  // its element type because it may be empty.
  w.container(DBUS_TYPE_STRUCT, nullptr, [&](DBusWriter& s) {
    s.string(filterLabel(filter));
    s.container(DBUS_TYPE_ARRAY, "(us)", [&](DBusWriter& patterns) {
      for (const std::string& glob : filterPatterns(filter.second)) {
        patterns.container(DBUS_TYPE_STRUCT, nullptr, [&](DBusWriter& p) {
          p.uint32(0);
          p.string(glob);
        });
      }
    });
  });
}

// For the unique name ":1.42" and the token "torlen3" this gives
// "/org/freedesktop/portal/desktop/request/1_42/torlen3".
std::string requestPath(const DBusFunctions& f, DBusConnection* bus, const std::string& token) {
  // The portal's request object: the sender's unique name without ':' and with '.' as '_'.
  std::string sender = f.dbus_bus_get_unique_name(bus);
  if (!sender.empty() && sender[0] == ':') sender.erase(0, 1);
  for (char& c : sender)
    if (c == '.') c = '_';
  return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

// The first URI of the Response's results, or the empty string.
std::string firstUri(const DBusFunctions& f, DBusMessageIter* results) {
  if (f.dbus_message_iter_get_arg_type(results) != DBUS_TYPE_ARRAY) return "";
  DBusMessageIter entries;
  f.dbus_message_iter_recurse(results, &entries);
  for (; f.dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY;
       f.dbus_message_iter_next(&entries)) {
    DBusMessageIter entry, variant, uris;
    f.dbus_message_iter_recurse(&entries, &entry);
    const char* key = nullptr;
    if (f.dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_STRING) continue;
    f.dbus_message_iter_get_basic(&entry, &key);
    // Other entries of the dictionary are passed over; moving on within the entry leads from the
    // key to its variant value.
    if (std::string_view(key) != "uris" || !f.dbus_message_iter_next(&entry)) continue;
    f.dbus_message_iter_recurse(&entry, &variant);
    if (f.dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_ARRAY) return "";
    f.dbus_message_iter_recurse(&variant, &uris);
    // An empty array has no string at its first position and ends here too.
    if (f.dbus_message_iter_get_arg_type(&uris) != DBUS_TYPE_STRING) return "";
    const char* uri = nullptr;
    f.dbus_message_iter_get_basic(&uris, &uri);
    // Copied into the returned string, since uri points into a message that the caller releases.
    return uri;
  }
  return "";
}

}  // namespace

// Only whether a reply comes matters; the version in it is not read. An error reply and a timeout
// both mean that the portal is not available.
bool portalFileChooserAvailable() {
  const DBusFunctions* f = dbusFunctions();
  DBusConnection* bus = sessionBus();
  if (!f || !bus) return false;
  // Asking for the interface's version starts the portal when the bus can activate it.
  DBusMessage* call = f->dbus_message_new_method_call(kPortalName, kPortalPath,
                                                      "org.freedesktop.DBus.Properties", "Get");
  DBusMessageIter args;
  f->dbus_message_iter_init_append(call, &args);
  DBusWriter w(*f, &args);
  w.string(kFileChooser);
  w.string("version");
  DBusError error;
  f->dbus_error_init(&error);
  DBusMessage* reply =
      f->dbus_connection_send_with_reply_and_block(bus, call, kCallTimeoutMs, &error);
  f->dbus_message_unref(call);
  f->dbus_error_free(&error);
  if (!reply) return false;
  f->dbus_message_unref(reply);
  return true;
}

std::string runPortalFileChooser(const DialogRequest& request,
                                 const std::function<void()>& whileWaiting) {
  const DBusFunctions* f = dbusFunctions();
  DBusConnection* bus = sessionBus();
  if (!f || !bus) return "";
  // A new number for each dialog, so a late Response to an earlier one has a different path and is
  // not taken for this one's.
  static int counter = 0;
  std::string token = "torlen" + std::to_string(++counter);
  std::string expected = requestPath(*f, bus, token);
  // Listen before calling: the answer may come before the call returns.
  std::string rule = "type='signal',interface='org.freedesktop.portal.Request',member='Response'";
  DBusError error;
  f->dbus_error_init(&error);
  f->dbus_bus_add_match(bus, rule.c_str(), &error);
  f->dbus_error_free(&error);

  DBusMessage* call = f->dbus_message_new_method_call(kPortalName, kPortalPath, kFileChooser,
                                                      request.save ? "SaveFile" : "OpenFile");
  DBusMessageIter args;
  f->dbus_message_iter_init_append(call, &args);
  DBusWriter w(*f, &args);
  char parent[32] = "";
  // The portal's form for an X11 parent is the id in hexadecimal without "0x": "x11:2800007". An
  // empty string means no parent.
  if (request.parentWindow) std::snprintf(parent, sizeof parent, "x11:%lx", request.parentWindow);
  w.string(parent);
  w.string(request.title);
  w.container(DBUS_TYPE_ARRAY, "{sv}", [&](DBusWriter& options) {
    // The portal builds the request path from this token, so it must be the one that went into
    // expected.
    options.option("handle_token", "s", [&](DBusWriter& v) { v.string(token); });
    options.option("modal", "b", [&](DBusWriter& v) { v.boolean(true); });
    if (!request.filters.empty()) {
      options.option("filters", "a(sa(us))", [&](DBusWriter& v) {
        v.container(DBUS_TYPE_ARRAY, "(sa(us))", [&](DBusWriter& list) {
          for (const FileFilter& filter : request.filters) writeFilter(list, filter);
        });
      });
      // Written by the same function as the list above, so it equals the list's first entry
      // exactly.
      options.option("current_filter", "(sa(us))",
                     [&](DBusWriter& v) { writeFilter(v, request.filters.front()); });
    }
    if (request.save && !request.fileName.empty())
      options.option("current_name", "s", [&](DBusWriter& v) { v.string(request.fileName); });
    if (!request.initialFolder.empty())
      options.option("current_folder", "ay",
                     [&](DBusWriter& v) { v.bytes(request.initialFolder); });
  });
  f->dbus_error_init(&error);
  DBusMessage* reply =
      f->dbus_connection_send_with_reply_and_block(bus, call, kCallTimeoutMs, &error);
  f->dbus_message_unref(call);
  f->dbus_error_free(&error);
  // The computed path serves unless the reply names one; the path from the reply takes precedence.
  std::string handle = expected;
  if (reply) {
    DBusMessageIter answer;
    const char* path = nullptr;
    if (f->dbus_message_iter_init(reply, &answer) &&
        f->dbus_message_iter_get_arg_type(&answer) == DBUS_TYPE_OBJECT_PATH) {
      f->dbus_message_iter_get_basic(&answer, &path);
      handle = path;
    }
    f->dbus_message_unref(reply);
  }
  std::string chosen;
  bool answered = !reply;  // an error reply ends it at once
  while (!answered) {
    // Waits at most 50 ms for traffic, so whileWaiting keeps getting its turn while the user is
    // choosing.
    if (!f->dbus_connection_read_write(bus, 50)) break;  // the bus went away
    while (DBusMessage* message = f->dbus_connection_pop_message(bus)) {
      const char* path = f->dbus_message_get_path(message);
      // After the answer the loop still empties the queue, but a second Response cannot change the
      // result. Messages that do not match are dropped.
      if (!answered &&
          f->dbus_message_is_signal(message, "org.freedesktop.portal.Request", "Response") &&
          path && handle == path) {
        answered = true;
        DBusMessageIter it;
        // Starts as failed, so a signal without a leading number gives no path.
        std::uint32_t response = 2;
        if (f->dbus_message_iter_init(message, &it) &&
            f->dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_UINT32) {
          f->dbus_message_iter_get_basic(&it, &response);
          // 0 chosen, 1 cancelled, 2 failed.
          if (response == 0 && f->dbus_message_iter_next(&it))
            chosen = filePathFromUri(firstUri(*f, &it));
        }
      }
      // path belongs to the message and chosen is a copy, so releasing comes last.
      f->dbus_message_unref(message);
    }
    if (!answered && whileWaiting) whileWaiting();
  }
  f->dbus_error_init(&error);
  // Undoes the subscription made above, also when the call failed or the bus went away; the
  // connection is shared and would otherwise gather one more rule with each dialog.
  f->dbus_bus_remove_match(bus, rule.c_str(), &error);
  f->dbus_error_free(&error);
  return chosen;
}

}  // namespace torlen
