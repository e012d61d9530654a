#include "platform/dbus_session.h"

#include <cstdlib>

#include "platform/system_library.h"

namespace torlen {

namespace {

DBusFunctions gDbus;
DBusConnection* gBus = nullptr;

}  // namespace

const DBusFunctions* dbusFunctions() {
  static const bool loaded = [] {
#define TORLEN_DBUS_ENTRY(name) FunctionSlot{#name, reinterpret_cast<void**>(&gDbus.name)},
    return loadOptionalLibrary({"libdbus-1.so.3", {TORLEN_DBUS_FUNCTIONS(TORLEN_DBUS_ENTRY)}});
#undef TORLEN_DBUS_ENTRY
  }();
  return loaded ? &gDbus : nullptr;
}

DBusConnection* openBus(DBusBusType type) {
  const DBusFunctions* f = dbusFunctions();
  if (!f) return nullptr;
  DBusConnection* bus = nullptr;
  DBusError error;
  f->dbus_error_init(&error);
  // libdbus reads the bus addresses only once per process; read them on every connect.
  const char* address =
      std::getenv(type == DBUS_BUS_SYSTEM ? "DBUS_SYSTEM_BUS_ADDRESS" : "DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) {
    bus = f->dbus_connection_open_private(address, &error);
    if (bus && !f->dbus_bus_register(bus, &error)) {
      f->dbus_connection_close(bus);
      f->dbus_connection_unref(bus);
      bus = nullptr;
    }
  } else {
    bus = f->dbus_bus_get_private(type, &error);
  }
  f->dbus_error_free(&error);
  // A bus that goes away must not end the program.
  if (bus) f->dbus_connection_set_exit_on_disconnect(bus, false);
  return bus;
}

void closeBus(DBusConnection* bus) {
  if (!bus) return;
  dbusFunctions()->dbus_connection_close(bus);
  dbusFunctions()->dbus_connection_unref(bus);
}

DBusConnection* sessionBus() {
  // Kept once made; a bus that could not be reached is tried again on the next call.
  if (!gBus) gBus = openBus(DBUS_BUS_SESSION);
  return gBus;
}

void closeSessionBus() {
  closeBus(gBus);
  gBus = nullptr;
}

}  // namespace torlen
