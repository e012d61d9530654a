# A settings portal of version 1 on a private session bus: it has only Read, whose value comes
# wrapped in one more variant than ReadOne's. The colour scheme starts at argv[1]; each line
# written to the file argv[2] afterwards ("0", "1" or "2") is sent as a SettingChanged signal.
import os
import sys

from gi.repository import Gio, GLib

scheme, changes_path = int(sys.argv[1]), sys.argv[2]

NODE = Gio.DBusNodeInfo.new_for_xml(
    '<node><interface name="org.freedesktop.portal.Settings">'
    '<method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/>'
    '<arg type="v" direction="out"/></method>'
    '<signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>'
    '<property name="version" type="u" access="read"/></interface></node>')
bus = None
seen = 0


def on_call(connection, sender, path, interface, method, parameters, invocation):
    space, key = parameters.unpack()
    if method == 'Read' and space == 'org.freedesktop.appearance' and key == 'color-scheme':
        invocation.return_value(GLib.Variant('(v)', (GLib.Variant('v', GLib.Variant('u', scheme)),)))
    else:
        invocation.return_dbus_error('org.freedesktop.portal.Error.NotFound', 'no such setting')


def on_get(connection, sender, path, interface, name):
    return GLib.Variant('u', 1)


def look_for_changes():
    global seen, scheme
    if bus and os.path.exists(changes_path):
        with open(changes_path) as f:
            lines = f.read().splitlines()
        for line in lines[seen:]:
            scheme = int(line)
            bus.emit_signal(None, '/org/freedesktop/portal/desktop',
                            'org.freedesktop.portal.Settings', 'SettingChanged',
                            GLib.Variant('(ssv)', ('org.freedesktop.appearance', 'color-scheme',
                                                   GLib.Variant('u', scheme))))
        seen = len(lines)
    return True


def on_bus(connection, name):
    global bus
    bus = connection
    connection.register_object('/org/freedesktop/portal/desktop', NODE.interfaces[0], on_call,
                               on_get, None)


Gio.bus_own_name(Gio.BusType.SESSION, 'org.freedesktop.portal.Desktop',
                 Gio.BusNameOwnerFlags.NONE, on_bus, None, None)
GLib.timeout_add(20, look_for_changes)
GLib.MainLoop().run()
