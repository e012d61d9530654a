#include "platform/dbus_session.h"

#include "platform/system_library.h"

namespace torlen {

namespace {

DBusFunctions gDbus;

}  // namespace

const DBusFunctions* dbusFunctions() {
  static const bool loaded = [] {
#define TORLEN_DBUS_ENTRY(name) FunctionSlot{#name, reinterpret_cast<void**>(&gDbus.name)},
    return loadOptionalLibrary({"libdbus-1.so.3", {TORLEN_DBUS_FUNCTIONS(TORLEN_DBUS_ENTRY)}});
#undef TORLEN_DBUS_ENTRY
  }();
  return loaded ? &gDbus : nullptr;
}

DBusConnection* sessionBus() {
  // Kept once made; a bus that could not be reached is tried again on the next call.
  static DBusConnection* bus = nullptr;
  if (bus) return bus;
  const DBusFunctions* f = dbusFunctions();
  if (!f) return nullptr;
  DBusError error;
  f->dbus_error_init(&error);
  bus = f->dbus_bus_get_private(DBUS_BUS_SESSION, &error);
  f->dbus_error_free(&error);
  // A bus that goes away must not end the program.
  if (bus) f->dbus_connection_set_exit_on_disconnect(bus, false);
  return bus;
}

}  // namespace torlen
