"""Oracles of thumbnail mode, run with Debian's /usr/bin/python3.

reference SIZE SOURCE OUTPUT
    Pillow decodes SOURCE (the thumbnail the file carries) and OUTPUT (what the program wrote);
    the reference scales SOURCE to at most SIZE pixels on its longer side (rounded, at least 1,
    never enlarged) with the box filter: each target pixel covers the source columns from
    floor(x * w / W) to max(that + 1, floor((x + 1) * w / W)) and the rows likewise, its
    colours are the alpha-weighted sums over the alpha sum (0 for no alpha), its alpha the
    plain mean. Prints "W H maxdiff" of OUTPUT against the reference.

gnome SIZE FILE SOURCE [FILE SOURCE ...]
tumbler SIZE FILE SOURCE [FILE SOURCE ...]
    The thumbnail machinery of file managers makes a "large" (256 pixel) thumbnail of each
    FILE: GNOME's thumbnail factory (gnome-desktop through gobject-introspection), or tumbler's
    org.freedesktop.thumbnails.Thumbnailer1 service on a message bus of its own. Both find the
    thumbnailer entry through XDG_DATA_HOME and store into XDG_CACHE_HOME/thumbnails/large under
    the MD5 of the file's URI. The MIME type is the one GIO finds in the MIME database. Prints
    one line per FILE: "ok <mime> W H maxdiff" against the reference of SOURCE at SIZE, or
    "failed <reason>".
"""

import hashlib
import os
import subprocess
import sys
import time

import numpy as np
from PIL import Image


def rgba(path):
    return np.asarray(Image.open(path).convert("RGBA"), dtype=np.int64)


def spans(n, m):
    begin = np.arange(m, dtype=np.int64) * n // m
    end = np.maximum(begin + 1, (np.arange(m, dtype=np.int64) + 1) * n // m)
    return begin, end


def reference(source, size):
    h, w = source.shape[:2]
    s = max(size, 1) / max(w, h)
    tw, th = (w, h) if s >= 1 else (int(w * s + 0.5), int(h * s + 0.5))
    tw, th = max(tw, 1), max(th, 1)
    a = source[:, :, 3]
    planes = [source[:, :, c] * a for c in range(3)] + [a]
    # Block sums from summed-area tables.
    tables = [np.pad(p.cumsum(0).cumsum(1), ((1, 0), (1, 0))) for p in planes]
    x0, x1 = spans(w, tw)
    y0, y1 = spans(h, th)
    Y0, X0 = np.meshgrid(y0, x0, indexing="ij")
    Y1, X1 = np.meshgrid(y1, x1, indexing="ij")
    sums = [t[Y1, X1] - t[Y0, X1] - t[Y1, X0] + t[Y0, X0] for t in tables]
    count = (Y1 - Y0) * (X1 - X0)
    alpha = sums[3]
    safe = np.where(alpha == 0, 1, alpha)
    out = np.zeros((th, tw, 4), dtype=np.int64)
    for c in range(3):
        out[:, :, c] = np.where(alpha == 0, 0, sums[c] // safe)
    out[:, :, 3] = alpha // count
    return out


def compare(size, source_path, output_path):
    want = reference(rgba(source_path), size)
    got = rgba(output_path)
    if got.shape != want.shape:
        return "%d %d 999" % (got.shape[1], got.shape[0])
    return "%d %d %d" % (got.shape[1], got.shape[0], int(np.abs(got - want).max()))


def mime_of(path):
    from gi.repository import Gio

    info = Gio.File.new_for_path(path).query_info("standard::content-type", 0, None)
    return info.get_content_type()


def uri_of(path):
    from gi.repository import Gio

    return Gio.File.new_for_path(path).get_uri()


def cached(uri):
    name = hashlib.md5(uri.encode()).hexdigest() + ".png"
    return os.path.join(os.environ["XDG_CACHE_HOME"], "thumbnails", "large", name)


def gnome(size, pairs):
    import gi

    gi.require_version("GnomeDesktop", "3.0")
    from gi.repository import GnomeDesktop, GLib

    factory = GnomeDesktop.DesktopThumbnailFactory.new(GnomeDesktop.DesktopThumbnailSize.LARGE)
    for path, source in pairs:
        uri, mime = uri_of(path), mime_of(path)
        mtime = int(os.stat(path).st_mtime)
        if not factory.can_thumbnail(uri, mime, mtime):
            print("failed no thumbnailer for " + mime)
            continue
        try:
            pixbuf = factory.generate_thumbnail(uri, mime, None)
            factory.save_thumbnail(pixbuf, uri, mtime, None)
        except GLib.Error as e:
            print("failed " + e.message.replace("\n", " "))
            continue
        if not os.path.exists(cached(uri)):
            print("failed nothing in the cache")
            continue
        print("ok " + mime + " " + compare(size, source, cached(uri)))


def tumbler(size, pairs):
    from gi.repository import Gio, GLib

    bus_process = subprocess.Popen(
        ["dbus-daemon", "--session", "--nofork", "--print-address=1"],
        stdout=subprocess.PIPE, text=True)
    address = bus_process.stdout.readline().strip()
    env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address)
    daemon = subprocess.Popen(["/usr/lib/x86_64-linux-gnu/tumbler-1/tumblerd"], env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        bus = Gio.DBusConnection.new_for_address_sync(
            address,
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        name = "org.freedesktop.thumbnails.Thumbnailer1"
        path = "/org/freedesktop/thumbnails/Thumbnailer1"
        deadline = time.monotonic() + 60
        while True:
            owned = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                  "org.freedesktop.DBus", "NameHasOwner",
                                  GLib.Variant("(s)", (name,)), None, 0, -1, None)
            if owned.unpack()[0]:
                break
            if time.monotonic() > deadline:
                for _ in pairs:
                    print("failed tumblerd did not start")
                return
            time.sleep(0.05)
        results = {}
        loop = GLib.MainLoop()

        def on_signal(connection, sender, object_path, interface, signal, params):
            values = params.unpack()
            if signal == "Ready":
                for uri in values[1]:
                    results.setdefault(uri, "ready")
            elif signal == "Error":
                for uri in values[1]:
                    results[uri] = "failed " + values[3].replace("\n", " ")
            elif signal == "Finished":
                loop.quit()

        bus.signal_subscribe(None, name, None, path, None, 0, on_signal)
        uris = [uri_of(p) for p, _ in pairs]
        mimes = [mime_of(p) for p, _ in pairs]
        bus.call_sync(name, path, name, "Queue",
                      GLib.Variant("(asasssu)", (uris, mimes, "large", "default", 0)),
                      None, 0, -1, None)
        GLib.timeout_add_seconds(120, loop.quit)  # only a hang: the program is sanitized
        loop.run()
        for (p, source), uri, mime in zip(pairs, uris, mimes):
            state = results.get(uri, "failed no answer")
            if state != "ready":
                print(state)
            elif not os.path.exists(cached(uri)):
                print("failed nothing in the cache")
            else:
                print("ok " + mime + " " + compare(size, source, cached(uri)))
    finally:
        daemon.terminate()
        daemon.wait()
        bus_process.terminate()
        bus_process.wait()


def main():
    command, size = sys.argv[1], int(sys.argv[2])
    rest = sys.argv[3:]
    if command == "reference":
        print(compare(size, rest[0], rest[1]))
        return
    pairs = list(zip(rest[0::2], rest[1::2]))
    {"gnome": gnome, "tumbler": tumbler}[command](size, pairs)


if __name__ == "__main__":
    main()
