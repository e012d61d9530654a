# A GTK 3 program that puts a file's text (text FILE) or a picture (image FILE) on the
# clipboard, with every target GTK offers for it, and serves it until killed. Writes READY
# once it owns the clipboard. Usage: gtk_clipboard_owner.py text|image FILE READY
import sys

import gi
gi.require_version('Gtk', '3.0')
from gi.repository import Gdk, GdkPixbuf, GLib, Gtk  # noqa: E402

kind, path, ready = sys.argv[1], sys.argv[2], sys.argv[3]
clipboard = Gtk.Clipboard.get_default(Gtk.Window().get_display())


def offer():
    if kind == 'text':
        with open(path, encoding='utf-8') as f:
            text = f.read()
        clipboard.set_text(text, len(text.encode('utf-8')))
    else:
        clipboard.set_image(GdkPixbuf.Pixbuf.new_from_file(path))
    Gdk.Display.get_default().sync()  # the server holds the ownership before READY says so
    open(ready, 'w').close()
    return False


GLib.idle_add(offer)
Gtk.main()
