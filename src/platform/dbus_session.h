#pragma once

// The message buses through libdbus-1, loaded by name like the X libraries (this subsystem
// only: the portal's file chooser, settings and print dialog, the keep-awake inhibitors). The
// D-Bus header gives types and constants only.

#include <dbus/dbus.h>

namespace torlen {

// clang-format off
#define TORLEN_DBUS_FUNCTIONS(F)                                                                 \
  F(dbus_error_init) F(dbus_error_free) F(dbus_error_is_set) F(dbus_bus_get_private)             \
  F(dbus_connection_set_exit_on_disconnect) F(dbus_bus_get_unique_name) F(dbus_bus_add_match)    \
  F(dbus_bus_remove_match) F(dbus_connection_send_with_reply_and_block)                          \
  F(dbus_connection_read_write) F(dbus_connection_pop_message) F(dbus_connection_close)          \
  F(dbus_connection_unref) F(dbus_connection_open_private) F(dbus_bus_register)                 \
  F(dbus_message_new_method_call) F(dbus_message_unref)                                          \
  F(dbus_message_is_signal) F(dbus_message_get_path) F(dbus_message_iter_init)                   \
  F(dbus_message_iter_init_append) F(dbus_message_iter_append_basic)                             \
  F(dbus_message_iter_append_fixed_array) F(dbus_message_iter_open_container)                    \
  F(dbus_message_iter_close_container) F(dbus_message_iter_get_arg_type)                         \
  F(dbus_message_iter_get_basic) F(dbus_message_iter_recurse) F(dbus_message_iter_next)       \
  F(dbus_connection_get_unix_fd) F(dbus_connection_get_is_connected)
// clang-format on

#define TORLEN_DBUS_SLOT(name) decltype(&::name) name = nullptr;
struct DBusFunctions {
  TORLEN_DBUS_FUNCTIONS(TORLEN_DBUS_SLOT)
};
#undef TORLEN_DBUS_SLOT

// The functions when libdbus-1.so.3 could be loaded, else nil.
const DBusFunctions* dbusFunctions();

// A private connection to the session bus, opened once; nil when libdbus or the bus is absent.
DBusConnection* sessionBus();
// Closes that connection; the next sessionBus connects again (to DBUS_SESSION_BUS_ADDRESS).
void closeSessionBus();
// A new private connection to the session or system bus, at DBUS_SESSION_BUS_ADDRESS or
// DBUS_SYSTEM_BUS_ADDRESS as they are now; nil when it cannot be reached. The caller closes it
// with closeBus.
DBusConnection* openBus(DBusBusType type);
void closeBus(DBusConnection* bus);

}  // namespace torlen
