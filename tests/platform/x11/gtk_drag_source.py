# A GTK 3 window that offers the files named on its command line as text/uri-list when dragged
# with the left button, as a file manager does. Usage: gtk_drag_source.py TITLE X Y PATH...
import sys

import gi
gi.require_version('Gtk', '3.0')
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

title, x, y, paths = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4:]
uris = [GLib.filename_to_uri(path, None) for path in paths]

window = Gtk.Window(title=title)
window.set_default_size(200, 200)
window.move(x, y)
area = Gtk.EventBox()
area.drag_source_set(Gdk.ModifierType.BUTTON1_MASK,
                     [Gtk.TargetEntry.new('text/uri-list', 0, 0)], Gdk.DragAction.COPY)
area.connect('drag-data-get', lambda widget, context, data, info, time: data.set_uris(uris))
window.add(area)
window.connect('destroy', Gtk.main_quit)
window.show_all()
Gtk.main()
