/*
 * Makes blocking D-Bus calls and reads the variants and option dictionaries found in messages,
 * through the table of loaded libdbus functions. A failed call can hand back an error name, which
 * isNoServiceError then sorts into "nobody there to answer" or another failure. The readers work
 * on message iterators, which point into a message that must stay alive meanwhile.
 */
#include "platform/dbus_message.h"

namespace torlen {

DBusMessage* callDBusMethod(DBusConnection* bus, const char* destination, const char* path,
                            const char* interface, const char* method,
                            const std::function<void(DBusWriter&)>& arguments, int timeoutMs,
                            std::string* error, std::string* errorName) {
  const DBusFunctions* f = dbusFunctions();
  if (!f || !bus) {
    if (error) *error = "no message bus";
    // A missing library or connection is reported under this name so that isNoServiceError treats
    // it like an absent service.
    if (errorName) *errorName = DBUS_ERROR_SERVICE_UNKNOWN;
    return nullptr;
  }
  DBusMessage* call = f->dbus_message_new_method_call(destination, path, interface, method);
  if (!call) return nullptr;
  if (arguments) {
    DBusMessageIter args;
    f->dbus_message_iter_init_append(call, &args);
    DBusWriter w(*f, &args);
    arguments(w);
  }
  DBusError failure;
  f->dbus_error_init(&failure);
  DBusMessage* reply = f->dbus_connection_send_with_reply_and_block(bus, call, timeoutMs, &failure);
  f->dbus_message_unref(call);
  bool set = f->dbus_error_is_set(&failure);
  // The texts are copied into the caller's strings here because dbus_error_free releases the
  // originals.
  if (!reply && error) *error = set && failure.message ? failure.message : "no answer";
  if (!reply && errorName) *errorName = set && failure.name ? failure.name : "";
  f->dbus_error_free(&failure);
  return reply;
}

bool isNoServiceError(const std::string& errorName) {
  return errorName == DBUS_ERROR_SERVICE_UNKNOWN || errorName == DBUS_ERROR_NAME_HAS_NO_OWNER ||
         errorName == DBUS_ERROR_UNKNOWN_METHOD || errorName == DBUS_ERROR_UNKNOWN_OBJECT ||
         errorName == DBUS_ERROR_UNKNOWN_INTERFACE || errorName == DBUS_ERROR_DISCONNECTED ||
         errorName == DBUS_ERROR_NO_SERVER;
}

// Moves the caller's iterator itself: a string wrapped in two variants takes two turns and leaves
// iter on the string.
int skipVariants(const DBusFunctions& f, DBusMessageIter* iter) {
  int type = f.dbus_message_iter_get_arg_type(iter);
  while (type == DBUS_TYPE_VARIANT) {
    DBusMessageIter inner;
    f.dbus_message_iter_recurse(iter, &inner);
    *iter = inner;
    type = f.dbus_message_iter_get_arg_type(iter);
  }
  return type;
}

void forEachOption(
    const DBusFunctions& f, DBusMessageIter* iter,
    const std::function<void(const std::string& key, DBusMessageIter* value)>& visit) {
  if (f.dbus_message_iter_get_arg_type(iter) != DBUS_TYPE_ARRAY) return;
  DBusMessageIter entries;
  f.dbus_message_iter_recurse(iter, &entries);
  // An empty or finished array reports an invalid type, which ends the loop. Entries whose key is
  // not a string are passed over.
  for (; f.dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY;
       f.dbus_message_iter_next(&entries)) {
    DBusMessageIter entry;
    f.dbus_message_iter_recurse(&entries, &entry);
    if (f.dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_STRING) continue;
    const char* key = nullptr;
    f.dbus_message_iter_get_basic(&entry, &key);
    if (!f.dbus_message_iter_next(&entry)) continue;
    // A copy, so that visit gets an iterator already inside the variant, standing on the plain
    // value.
    DBusMessageIter value = entry;
    skipVariants(f, &value);
    visit(key, &value);
  }
}

}  // namespace torlen
