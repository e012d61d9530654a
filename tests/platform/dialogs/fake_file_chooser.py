# A stand-in for the desktop portal's file chooser on a private session bus: it appends each
# call to a log as one JSON line and answers it with the first line of an answers file,
# "<response code> <uri>" (the uri may be empty).
import json
import sys

from gi.repository import Gio, GLib

log_path, answers_path = sys.argv[1], sys.argv[2]

CALL = ('<arg type="s" direction="in"/><arg type="s" direction="in"/>'
        '<arg type="a{sv}" direction="in"/><arg type="o" direction="out"/>')
NODE = Gio.DBusNodeInfo.new_for_xml(
    '<node><interface name="org.freedesktop.portal.FileChooser">'
    f'<method name="OpenFile">{CALL}</method><method name="SaveFile">{CALL}</method>'
    '<property name="version" type="u" access="read"/></interface></node>')


def plain(value):
    if isinstance(value, (bytes, bytearray)):
        return value.decode('utf-8', 'replace')
    if isinstance(value, (list, tuple)):
        if value and all(isinstance(v, int) and 0 <= v < 256 for v in value):
            return bytes(value).decode('utf-8', 'replace')
        return [plain(v) for v in value]
    return value


def on_call(connection, sender, path, interface, method, parameters, invocation):
    parent, title, options = parameters.unpack()
    record = {'method': method, 'parent': parent, 'title': title,
              'options': {key: plain(value) for key, value in options.items()}}
    with open(log_path, 'a') as log:
        log.write(json.dumps(record, sort_keys=True) + '\n')
    with open(answers_path) as f:
        lines = f.read().splitlines()
    with open(answers_path, 'w') as f:
        f.write(''.join(line + '\n' for line in lines[1:]))
    code, _, uri = (lines[0] if lines else '2 ').partition(' ')
    token = options.get('handle_token', 'request')
    handle = ('/org/freedesktop/portal/desktop/request/' +
              sender[1:].replace('.', '_') + '/' + token)
    invocation.return_value(GLib.Variant('(o)', (handle,)))
    results = {'uris': GLib.Variant('as', [uri])} if uri else {}

    def respond():
        connection.emit_signal(None, handle, 'org.freedesktop.portal.Request', 'Response',
                               GLib.Variant('(ua{sv})', (int(code), results)))
        return False
    GLib.timeout_add(20, respond)


def on_get(connection, sender, path, interface, name):
    return GLib.Variant('u', 3)


def on_bus(connection, name):
    connection.register_object('/org/freedesktop/portal/desktop', NODE.interfaces[0], on_call,
                               on_get, None)


Gio.bus_own_name(Gio.BusType.SESSION, 'org.freedesktop.portal.Desktop',
                 Gio.BusNameOwnerFlags.NONE, on_bus, None, None)
GLib.MainLoop().run()
