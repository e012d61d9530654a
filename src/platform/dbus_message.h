#pragma once

// Writing D-Bus arguments and calling methods through the loaded libdbus (dbus_session.h).

#include <cstdint>
#include <functional>
#include <string>

#include "platform/dbus_session.h"

namespace torlen {

// Appends D-Bus values through one message iterator.
class DBusWriter {
 public:
  DBusWriter(const DBusFunctions& f, DBusMessageIter* iter) : f_(f), iter_(iter) {}

  void string(const std::string& s) {
    const char* text = s.c_str();
    f_.dbus_message_iter_append_basic(iter_, DBUS_TYPE_STRING, &text);
  }
  void objectPath(const std::string& s) {
    const char* text = s.c_str();
    f_.dbus_message_iter_append_basic(iter_, DBUS_TYPE_OBJECT_PATH, &text);
  }
  void uint32(std::uint32_t v) { f_.dbus_message_iter_append_basic(iter_, DBUS_TYPE_UINT32, &v); }
  void int32(std::int32_t v) { f_.dbus_message_iter_append_basic(iter_, DBUS_TYPE_INT32, &v); }
  void boolean(bool b) {
    dbus_bool_t v = b;
    f_.dbus_message_iter_append_basic(iter_, DBUS_TYPE_BOOLEAN, &v);
  }
  void bytes(const std::string& s) {  // "ay", NUL-terminated
    DBusMessageIter array;
    f_.dbus_message_iter_open_container(iter_, DBUS_TYPE_ARRAY, "y", &array);
    const char* data = s.c_str();
    f_.dbus_message_iter_append_fixed_array(&array, DBUS_TYPE_BYTE, &data,
                                            static_cast<int>(s.size() + 1));
    f_.dbus_message_iter_close_container(iter_, &array);
  }
  template <class Body>
  void container(int type, const char* signature, Body body) {
    DBusMessageIter inner;
    f_.dbus_message_iter_open_container(iter_, type, signature, &inner);
    DBusWriter writer(f_, &inner);
    body(writer);
    f_.dbus_message_iter_close_container(iter_, &inner);
  }
  // One entry of an a{sv} dictionary.
  template <class Body>
  void option(const std::string& key, const char* signature, Body body) {
    container(DBUS_TYPE_DICT_ENTRY, nullptr, [&](DBusWriter& entry) {
      entry.string(key);
      entry.container(DBUS_TYPE_VARIANT, signature, body);
    });
  }

 private:
  const DBusFunctions& f_;
  DBusMessageIter* iter_;
};

// Calls a method and waits at most timeoutMs for the answer: the reply (unref it), or nil with
// the error's message and name in error and errorName (when given).
DBusMessage* callDBusMethod(DBusConnection* bus, const char* destination, const char* path,
                            const char* interface, const char* method,
                            const std::function<void(DBusWriter&)>& arguments, int timeoutMs,
                            std::string* error = nullptr, std::string* errorName = nullptr);

// Whether an error name says that nobody on the bus answers to the name called.
bool isNoServiceError(const std::string& errorName);

// Steps into variants until a value of another type; returns its type.
int skipVariants(const DBusFunctions& f, DBusMessageIter* iter);

// Calls visit(key, value iterator) for each entry of the a{sv} dictionary at iter.
void forEachOption(
    const DBusFunctions& f, DBusMessageIter* iter,
    const std::function<void(const std::string& key, DBusMessageIter* value)>& visit);

}  // namespace torlen
