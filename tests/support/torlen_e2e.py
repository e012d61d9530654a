"""End-to-end roads: the real, sanitized torlen binary of the test build on a private X server,
driven with xdotool like a user would, and checked by what it shows and what it writes.

Writing a road
--------------
A road is one file, tests/app/e2e/<name>_road.py; tests/app/CMakeLists.txt registers every such
file as the CTest test "e2e_<name>" with the label "e2e", so adding the file adds the road. A road
runs under /usr/bin/python3 with the environment CTest gives it (TORLEN_BINARY, TORLEN_SOURCE_DIR,
TORLEN_E2E_OUT) and fails by raising (an assert is enough):

    import torlen_e2e as e2e

    with e2e.Desktop("my_road") as s:       # an X server and a fresh home, both private
        app = s.start()                     # one copy of the program (arguments, env=...)
        app.wait_title(r"Torlen - Welcome")
        app.wait_splash()                   # input is ignored until the splash has gone
        app.click("welcome.new")            # a place of LAYOUT, or app.click(x, y)
        app.close()                         # the window manager's close (WM_DELETE_WINDOW)
        assert app.exit_code(timeout=5) == 0

Keep a road under 30 s, the splash included, and let steps share one start where they can. A
road that does not look at the splash starts its copies without it (Desktop(splash=False), a seam
of the test build): wait_splash() then waits for the first frame instead of 5.3 s. When a road
fails, the last screenshot of each name of its copies and every copy's standard error are kept in
TORLEN_E2E_OUT/<road>/ and named in the output (a road that passes writes no pictures: writing
them took a second of a long road's end). TORLEN_E2E_TRACE=1 prints every wait, start and end with the
road's clock, to see where its time goes.

A poll looks through grab() or screenshot() (both read the window through libX11's XGetImage)
and counts pixels with numpy (pixels_apart): a loop over a whole picture's pixels in Python, or a
capture by ImageMagick, takes the core from the program the road waits for; a poll that looks at
a few pixels grabs only those (grab(box), pixel()). A step waits for what the screen shows before
the next press (held_still, shown_after, menu_item, scroll_form_to_end), never a fixed sleep: a
menu's item is pressed once its row is drawn, a window's once its first frames hold still.

What a desktop gives every copy it starts
-----------------------------------------
- its own Xvfb (-displayfd, 2560 x 1600 x 24) with Mesa's software OpenGL, no window manager;
- a fresh home: XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME and XDG_STATE_HOME under a
  temporary folder, XDG_RUNTIME_DIR there with mode 0700 (the running.lock folder);
- no D-Bus bus and no zenity on the PATH, so the program's own file chooser is used;
- settings.json seeded with softwareWarned = the renderer glxinfo -B reports, so the
  software-renderer notice does not cover the window (Desktop(seed_renderer=False) leaves it out
  to see that notice);
- settings.json seeded with eulaAccepted = the program's version, so the end-user agreement page
  does not cover the welcome page; write_settings keeps it unless the values name it
  (Desktop(agreed=False) leaves it out: a fresh user who meets the page);
- LSan's suppressions of tests/support/lsan_display.supp: a leak or undefined behaviour at exit
  makes the exit code non-zero, so exit_code() == 0 also checks those.

A simulated GRBL controller: with Controller(folder, desktop=s) as c, a profile with "conn": 1,
"host": "127.0.0.1" and "tcpPort": c.port reaches it; c.taken() is what it received, after
Disconnect. Given the desktop, a failing road stops it only after the failure's evidence is kept.

A copy started with file_size_limit=n runs under that limit of regular files' size (`ulimit -f`).

Steps of a copy (App): wait_title(regex), title(), wait_splash(), click(name | x, y), move(name | x, y),
double_click(x, y), press(name | x, y) (a slow click), wheel(name | x, y, notches, down), drag(x0, y0, x1, y1), key("ctrl+q"), type(text), pixel(x, y) (RGB of the window), screenshot(name),
window_size(), close(), exit_code(timeout), stderr(). Of the desktop: wait_file(path), the
folders config_dir (settings), runtime_dir, home, out, and glx_renderer().

Where things are
----------------
LAYOUT maps names to window coordinates at UI scale 1, computed from the geometry the program
fixes (bars, the welcome page's card). Add the places a road needs there; a label's width comes
from text_width(), which measures with Pillow in the program's own DejaVu font.
"""

import ctypes
import json
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import zlib

import numpy
from PIL import Image, ImageChops, ImageFont
from Xlib import X, Xatom, display as xdisplay
from Xlib.error import XError
from Xlib.protocol import event as xevent
from Xlib.support import unix_connect as _xlib_unix_connect

# libxcb (the program, xdotool) reaches a display through the abstract socket of its network
# namespace first; python-xlib took /tmp/.X11-unix/X<n> first, which in a road that runs in a
# namespace of its own can be another road's server of the same number: its close messages
# went there. Both now connect alike.
_xlib_socket = _xlib_unix_connect._get_unix_socket


def _abstract_first(address):
    if not address.startswith("\0"):
        try:
            return _xlib_socket("\0" + address)
        except OSError:
            pass
    return _xlib_socket(address)


_xlib_unix_connect._get_unix_socket = _abstract_first


class XdotoolFailed(AssertionError):
    """An xdotool command that did not do its work; the message holds what xdotool said."""


class _XImage(ctypes.Structure):
    """The head of libX11's XImage, as far as a picture's reader needs it."""
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


class _PixelReader:
    """Reads a window's pixels through libX11's XGetImage: python-xlib took 40 ms of the road's
    core to read a whole window (its reply built up in Python), which a poll looking many times
    a second took from the program it waited for. An X error (the window gone) makes the read
    fail instead of ending the road's process."""

    _library = None
    _ignore_errors = None

    def __init__(self, display):
        cls = type(self)
        if cls._library is None:
            x11 = ctypes.CDLL("libX11.so.6")
            x11.XOpenDisplay.restype = ctypes.c_void_p
            x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
            x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
            x11.XGetImage.restype = ctypes.POINTER(_XImage)
            x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                      ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
            x11.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
            handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
            cls._ignore_errors = handler(lambda display, error: 0)
            x11.XSetErrorHandler(cls._ignore_errors)
            cls._library = x11
        self._display = cls._library.XOpenDisplay(display.encode())
        if not self._display:
            raise AssertionError("libX11 could not open the display " + display)

    def read(self, window, left, top, width, height):
        """The picture, or None while the server has none to give (a window not mapped yet)."""
        x11 = type(self)._library
        image = x11.XGetImage(self._display, window, left, top, width, height, 0xffffffff, 2)
        if not image:
            return None
        try:
            head = image.contents
            if head.depth != 24 or head.bits_per_pixel != 32:
                raise AssertionError("unexpected X image format: depth %d, %d bits a pixel"
                                     % (head.depth, head.bits_per_pixel))
            data = ctypes.string_at(head.data, head.bytes_per_line * height)
            return Image.frombytes("RGB", (width, height), data, "raw", "BGRX",
                                   head.bytes_per_line)
        finally:
            x11.XDestroyImage(image)

    def close(self):
        if self._display:
            type(self)._library.XCloseDisplay(self._display)
            self._display = None

SOURCE_DIR = os.environ.get("TORLEN_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
BINARY = os.environ.get("TORLEN_BINARY", "")
OUT_DIR = os.environ.get("TORLEN_E2E_OUT", tempfile.gettempdir())

def _program_version():
    with open(os.path.join(SOURCE_DIR, "src", "base", "version.h")) as f:
        return re.search(r'kTorlenVersion = "([^"]+)"', f.read()).group(1)


VERSION = _program_version()
WINDOW_WIDTH, WINDOW_HEIGHT = 1500, 900
SPLASH_SECONDS = 5.3
FONT_DIR = os.path.join(SOURCE_DIR, "assets", "assets", "fonts")

# ---- Geometry (UI scale 1) ----

MENU_BAR = 26
TOOLBAR = 36
STATUS_BAR = 24
WELCOME_WIDTH = 640
WELCOME_TOP = MENU_BAR + 48
WELCOME_LEFT = (WINDOW_WIDTH - WELCOME_WIDTH) // 2
WELCOME_BUTTONS = WELCOME_TOP + 104
WELCOME_BUTTON_W, WELCOME_BUTTON_H = 160, 36
WELCOME_RECENT = WELCOME_TOP + 196
WELCOME_ROW = 32
# The examples' row below the recent projects (rows: how many recent projects, at least one).
WELCOME_EXAMPLE = 56


def project_json(path):
    """The JSON part of a saved project or autosave (its header, thumbnail, deflated JSON),
    decompressed; None while the file is missing or not yet whole."""
    try:
        with open(path, "rb") as f:
            data = f.read()
        end = data.index(b"\n")
        thumb_len, json_len = (int(n) for n in data[16:end].split(b" "))
        start = end + 1 + thumb_len
        return zlib.decompress(data[start:start + json_len])
    except (OSError, ValueError, zlib.error):
        return None


def saved_objects(path):
    """The objects of a saved project or autosave, or None while it is missing or not whole."""
    text = project_json(path)
    try:
        return None if text is None else json.loads(text)["objects"]
    except ValueError:
        return None


def welcome_example(index, rows=1):
    """The centre of the example's picture on the welcome page."""
    top = WELCOME_RECENT + rows * WELCOME_ROW + 16 + 32
    left = WELCOME_LEFT + 24 + round(index * (WELCOME_WIDTH - 48) / 10)
    return left + WELCOME_EXAMPLE // 2, top + WELCOME_EXAMPLE // 2


def _centre(x, y, w, h):
    return (x + w // 2, y + h // 2)


LAYOUT = {
    "welcome.new": _centre(WELCOME_LEFT + 24, WELCOME_BUTTONS, WELCOME_BUTTON_W, WELCOME_BUTTON_H),
    "welcome.open": _centre(WELCOME_LEFT + 24 + WELCOME_BUTTON_W + 12, WELCOME_BUTTONS,
                            WELCOME_BUTTON_W, WELCOME_BUTTON_H),
    # A point of the window's background, left of the welcome card.
    "welcome.background": (WELCOME_LEFT // 2, WELCOME_TOP + 100),
    # Where the welcome page writes the status line: its first characters.
    "welcome.status": (24 + 4, WINDOW_HEIGHT - 28 + 12),
    "window.centre": (WINDOW_WIDTH // 2, WINDOW_HEIGHT // 2),
    # The menu bar's File menu and its items (no recent projects listed).
    "menu.file": (24, MENU_BAR // 2),
    "menu.file.new": (60, 41),
    "menu.file.notes": (60, 221),
    "menu.file.preferences": (60, 257),
    # Toolbar cells of the default arrangement (the main window, both docks open).
    "toolbar.grid": (456, MENU_BAR + TOOLBAR // 2),
    "toolbar.sheets": (1024, MENU_BAR + TOOLBAR // 2),
    # Dock tabs at their default widths: the right group's last tab, the left group's third.
    "dock.right.console": (1457, MENU_BAR + TOOLBAR + 14),
    "dock.left.layers": (137, MENU_BAR + TOOLBAR + 14),
    "dock.left.clipart": (188, MENU_BAR + TOOLBAR + 14),
    # The Clipart page as a new home has it, the first scan done: the search field, the
    # built-in Shapes folder's row, and its grid's first and fifth tiles (Gear, Star), two a row.
    "clipart.search": (96, 141),
    "clipart.shapes": (95, 281),
    "clipart.tile1": (56, 565),
    "clipart.tile5": (56, 803),
    # The Drawing page's Rectangle tile: the first of "Create Vectors", below "File Operations"
    # and "2D View Control", all three open as a new home has them.
    "drawing.rectangle": (36, 690),
    # The Toolpaths page's Profile tile: the first of "Toolpath Operations", below "Material
    # Setup", in the right dock at its default width.
    "toolpaths.profile": (WINDOW_WIDTH - 224, 386),
    # A point over the right dock's content, for the wheel.
    "toolpaths.content": (WINDOW_WIDTH - 130, 500),
    # The toolpath form's Calculate button with the form scrolled to its end.
    "toolpathform.calculate": (WINDOW_WIDTH - 136, WINDOW_HEIGHT - 114),
    # The menu bar's Toolpaths menu and its first two items.
    "menu.toolpaths": (200, MENU_BAR // 2),
    "menu.toolpaths.preview": (240, 41),
    "menu.toolpaths.save": (240, 67),
    # Preview Toolpaths with one toolpath listed: "Preview Visible", "Reset", the right end of
    # the animation speed's slider, and a point near the right end of the progress bar's track.
    "preview.visible": (WINDOW_WIDTH - 131, 293),
    "preview.reset": (WINDOW_WIDTH - 65, 324),
    "preview.fastest": (WINDOW_WIDTH - 20, 470),
    "preview.progress.end": (WINDOW_WIDTH - 40, 792),
    # The Machine menu, scrolled to its top, with one network profile listed: Connect,
    # Disconnect, "Build job from toolpaths" and Start (below "Machine Setup..." and the run
    # choices).
    "menu.machine": (284, MENU_BAR // 2),
    "menu.machine.connect": (330, 225),
    "menu.machine.disconnect": (330, 250),
    "menu.machine.build": (330, 458),
    "menu.machine.start": (330, 483),
    # Save Toolpaths' "Save..." button with one toolpath listed.
    "savetoolpaths.save": (WINDOW_WIDTH - 193, 641),
}
for _i in range(8):
    LAYOUT["welcome.recent%d" % _i] = _centre(WELCOME_LEFT + 24, WELCOME_RECENT + _i * WELCOME_ROW,
                                              WELCOME_WIDTH - 48, WELCOME_ROW)

def text_width(text, size=13, bold=False):
    """The pixel width of a label in the program's UI font."""
    name = "DejaVuSans-Bold.ttf" if bold else "DejaVuSans.ttf"
    return ImageFont.truetype(os.path.join(FONT_DIR, name), size).getlength(text)


def status_message_width(picture):
    """The width of the status bar's message: the dark text at its right end (the mode and the
    position are drawn in the dim colour)."""
    top = WINDOW_HEIGHT - STATUS_BAR + 2
    columns = [x for x in range(WINDOW_WIDTH // 4, WINDOW_WIDTH)
               if any(max(picture.getpixel((x, y))) < 75 for y in range(top, WINDOW_HEIGHT - 1))]
    if not columns:
        return 0
    left = columns[-1]
    for x in reversed(columns):
        if left - x > 14:  # wider than a blank between words
            break
        left = x
    return columns[-1] - left + 1


def theme_background(name):
    """The colour a frame is cleared to in the "light" or "dark" theme: its first colour, read
    from the program's own theme table."""
    return _theme_colour(name, 0)


def theme_accent(name):
    """The accent colour of the "light" or "dark" theme (the splash card's fill)."""
    return _theme_colour(name, 8)


def theme_colour(name, slot):
    """Colour slot of the "light" or "dark" theme, as the program's own theme table has it."""
    return _theme_colour(name, slot)


def _theme_colour(name, slot):
    source = open(os.path.join(SOURCE_DIR, "src", "ui", "core", "theme.cpp")).read()
    palette = re.search(r'k%s = \{\s*"%s",\s*\{([^}]*)\}' % (name.capitalize(), name.capitalize()),
                        source)
    value = int(re.findall(r"0x[0-9A-Fa-f]{6}", palette.group(1))[slot], 16)
    return ((value >> 16) & 255, (value >> 8) & 255, value & 255)


def near(a, b, tolerance=2):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


def pixels_apart(a, b, tolerance=0):
    """How many pixels of two pictures of the same size are not near (a channel differs by more
    than tolerance): a whole picture's count at C speed, where a loop over its pixels in Python
    took the program's core for half a second."""
    assert a.size == b.size, (a.size, b.size)
    apart = numpy.abs(numpy.asarray(a.convert("RGB"), dtype=numpy.int16) -
                      numpy.asarray(b.convert("RGB"), dtype=numpy.int16)).max(axis=2)
    return int(numpy.count_nonzero(apart > tolerance))


# A road's timeouts are what an idle machine needs; CI's two loaded cores running a sanitized
# build may take several times as long, and a wait ends as soon as its state comes. A wait gives
# up after HANG_SECONDS at the least: its limit only catches a program that hangs, never one
# that is slow because the machine is busy.
PATIENCE = float(os.environ.get("TORLEN_E2E_PATIENCE", "4"))
HANG_SECONDS = 60
# TORLEN_E2E_TRACE=1 prints each wait and start with the road's clock, to see where its time goes.
TRACE = os.environ.get("TORLEN_E2E_TRACE") == "1"
_ROAD_START = time.monotonic()


def trace(what, since=None):
    if TRACE:
        now = time.monotonic()
        took = "" if since is None else " (%.2f s)" % (now - since)
        print("[%7.2f] %s%s" % (now - _ROAD_START, what, took), flush=True)


def wait_until(done, timeout, what, interval=0.05, at_least=HANG_SECONDS):
    """Polls done() until it gives a true value, which it returns. The limit is timeout times
    PATIENCE, and at_least seconds at the least: a step that acts again when the first look
    fails (a press that went unanswered) passes a shorter at_least for that look."""
    began = time.monotonic()
    limit = max(timeout * PATIENCE, at_least)
    deadline = began + limit
    while True:
        value = done()
        if value:
            trace("waited for " + what, began)
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out after %.1f s waiting for %s" % (limit, what))
        time.sleep(interval)


# ---- Steps several roads share ----


def shown_after(app, act, region, what, timeout=15):
    """Does `act` and waits until `region` (left, top, right, bottom) of the window shows
    something new and holds still between two looks: on a slow frame a menu, list or window
    opens late, and a press made on one of its rows before then lands on what lies under it.
    Returns the picture that showed it."""
    before = app.grab().crop(region)
    act()
    last = [None]

    def settled():
        picture = app.grab()
        now = picture.crop(region)
        changed = ImageChops.difference(now, before).getbbox() is not None
        still = last[0] is not None and ImageChops.difference(now, last[0]).getbbox() is None
        last[0] = now
        return picture if changed and still else None
    return wait_until(settled, timeout, what, interval=0.1)


def resize_window(desktop, window, width, height):
    """Sets a window's size as a window manager does (XResizeWindow)."""
    subprocess.run(["xdotool", "windowsize", str(window), str(width), str(height)],
                   env=desktop.environment(), check=True)


def drawn_at(state_path, width, height, title=None):
    """Whether the program's interface state says the main window (or its own window of that
    title) was last drawn at width x height and the loop has gone idle since."""
    try:
        with open(state_path) as f:
            state = json.load(f)
    except (OSError, ValueError):
        return False
    if title is not None:
        shown = [w for w in state["ownWindows"] if w["title"] == title]
        state = dict(shown[0], idle=state["idle"]) if shown else {}
    return state.get("idle") and state.get("size") == {"w": width, "h": height}


def status_bar_shown(picture, width, height, theme="light"):
    """Whether the main window's picture shows its status bar along its bottom edge, from its
    left end to its right: the bar's top line and its fill below the text."""
    line, fill = theme_colour(theme, 2), theme_colour(theme, 1)
    columns = (1, width // 3, width // 2, width - 60, width - 2)
    return picture.size == (width, height) and all(
        near(picture.getpixel((x, height - STATUS_BAR)), line, 4) and
        near(picture.getpixel((x, height - 2)), fill, 4) for x in columns)


def held_still(look, what, timeout=10, interval=0.2):
    """The picture `look` returns once two looks `interval` apart are the same: what a step
    drew has been drawn whole. Looks much closer than that can both fall between two frames of
    a loaded machine, and so show a passing state (a dragged tab still under the pointer)."""
    last = [None]

    def still():
        now = look()
        same = last[0] is not None and ImageChops.difference(now, last[0]).getbbox() is None
        last[0] = now
        return now if same else None
    return wait_until(still, timeout, what + " to hold still", interval=interval)


RIGHT_DOCK = (1240, 90, WINDOW_WIDTH, WINDOW_HEIGHT - 30)


def scroll_form_to_end(app, what, timeout=10):
    """Turns the wheel down over the right dock's open toolpath form and waits until the form
    has moved, holds still and shows its Calculate button (accent-filled) at
    LAYOUT["toolpathform.calculate"]: a press made before then lands on a row above it."""
    x, y = LAYOUT["toolpathform.calculate"]
    left, top = RIGHT_DOCK[:2]
    accent = theme_accent("light")
    before = app.grab(RIGHT_DOCK)
    app.wheel("toolpaths.content", notches=20)
    last = [None]

    def done():
        now = app.grab(RIGHT_DOCK)
        moved = ImageChops.difference(now, before).getbbox() is not None
        still = last[0] is not None and ImageChops.difference(now, last[0]).getbbox() is None
        last[0] = now
        return moved and still and near(now.getpixel((x - 104 - left, y - top)), accent, 12)
    wait_until(done, timeout, what, interval=0.1)


def open_list(app, where, region, what, timeout=15):
    """Presses a combo at `where` and waits until its list shows in `region`."""
    return shown_after(app, lambda: app.press(*where), region, what, timeout)


def open_menu(app, where, region, what, timeout=15, button=1):
    """Clicks `where` (a menu of the menu bar, or button 3 for a context menu) and waits until
    the menu is drawn in `region`."""
    return shown_after(app, lambda: app.click(*where, button=button) if isinstance(where, tuple)
                       else app.click(where, button=button), region, what, timeout)

def menu_item(app, menu, item, what, closes=True, timeout=15):
    """Opens the menu at `menu` (a place of LAYOUT or x, y), rests the pointer on its item at
    `item` (x, y) until the item's row is drawn lit and holds still, and presses it. With
    closes, waits until the row shows neither the open menu nor the lit item and holds still:
    the menu has closed on the press, which the program has taken (an item that opens something
    over the row may leave that wait to the caller)."""
    x, y = item
    row = (x - 40, y - 9, x + 80, y + 9)
    where = menu if isinstance(menu, tuple) else LAYOUT[menu]
    opened = shown_after(app, lambda: app.click(*where), row, "the item of " + what,
                         timeout).crop(row)
    lit = shown_after(app, lambda: app.move(x, y), row, "the item of %s lit" % what,
                      timeout).crop(row)
    app.click(x, y)
    if closes:
        last = [None]

        def closed():
            now = app.grab(row)
            gone = all(ImageChops.difference(now, shown).getbbox() is not None
                       for shown in (opened, lit))
            still = last[0] is not None and ImageChops.difference(now, last[0]).getbbox() is None
            last[0] = now
            return gone and still
        wait_until(closed, timeout, "the menu to close on " + what, interval=0.1)


def machine_menu_shown(app):
    """Whether the opened Machine menu is drawn: the tick of the chosen profile in the accent
    colour, read from its own few pixels (a poll of the whole window took the program's core)."""
    tick = theme_accent("light")
    return sum(1 for p in app.grab((255, 185, 271, 201)).getdata() if near(p, tick, 30)) > 5


def machine_item_enabled(app, name):
    """Whether the opened Machine menu draws the item enabled: dark text left of its place."""
    x, y = LAYOUT["menu.machine." + name]
    return any(sum(p) < 300 for p in app.grab((x - 55, y - 7, x, y + 8)).getdata())


def show_clipart_shapes(app, timeout=20):
    """On the Clipart tab, waits for the first scan to list the built-in folders (Arrows, Frames
    and Shapes each a row of text), then picks Shapes and waits for its Star tile: a row clicked
    before the scan is done is another folder's."""
    def dark(box):
        picture = app.screenshot("clipart")
        return sum(1 for p in box.pixels(picture) if max(p) < 120)
    x, y = LAYOUT["clipart.shapes"]
    rows = [Box(x - 25, y - 56, x + 35, y - 40), Box(x - 25, y - 32, x + 35, y - 16),
            Box(x - 25, y - 8, x + 35, y + 8)]
    wait_until(lambda: all(dark(row) > 20 for row in rows), timeout, "the built-in folders")
    app.click("clipart.shapes")
    sx, sy = LAYOUT["clipart.tile5"]
    wait_until(lambda: dark(Box(sx - 30, sy - 30, sx + 30, sy + 30)) > 40, timeout,
               "the Shapes folder's Star tile")


JOB_SETUP_WIDTH, JOB_SETUP_HEIGHT = 860, 600
JOB_SETUP_X = (WINDOW_WIDTH - JOB_SETUP_WIDTH) // 2
JOB_SETUP_Y = round((WINDOW_HEIGHT - JOB_SETUP_HEIGHT) * 0.4)


def primary_button(picture, x, y, width=JOB_SETUP_WIDTH, height=JOB_SETUP_HEIGHT):
    """The centre of the first button in the accent colour along a dialog's footer row."""
    accent = theme_accent("light")
    for by in range(y + height - 40, y + height - 4):
        row = [bx for bx in range(x, x + width) if near(picture.getpixel((bx, by)), accent, 6)]
        if len(row) > 40:
            return ((row[0] + row[-1]) // 2, by + 6)
    return None


def wait_primary_button(app, x, y, width, height, what, timeout=10):
    """The primary button of the dialog at (x, y) once it is drawn: a dialog's title bar shows a
    frame or more before its footer does."""
    return wait_until(lambda: primary_button(app.grab(), x, y, width, height), timeout, what)


def job_setup_shown(app):
    """Whether Job Setup's title bar is drawn where the dialog opens."""
    return near(app.pixel(JOB_SETUP_X + JOB_SETUP_WIDTH // 2, JOB_SETUP_Y + 4),
                theme_colour("light", 3), 6)


def new_job(app):
    """The welcome page's "New job", then OK in Job Setup: the main window with an untitled job."""
    app.click("welcome.new")
    wait_until(lambda: job_setup_shown(app), 5, "Job Setup")
    ok = wait_primary_button(app, JOB_SETUP_X, JOB_SETUP_Y, JOB_SETUP_WIDTH, JOB_SETUP_HEIGHT,
                             "the OK button in Job Setup's footer", 5)
    app.click(*ok)
    wait_until(lambda: not job_setup_shown(app), 5, "Job Setup to close")
    app.wait_title(r"Torlen - Untitled", timeout=5)


CHOOSER_X = (WINDOW_WIDTH - 640) // 2
CHOOSER_Y = round((WINDOW_HEIGHT - 480) * 0.4)


def chooser_shown(app):
    return near(app.pixel(CHOOSER_X + 320, CHOOSER_Y + 4), theme_colour("light", 3), 6)


def choose_file(app, path):
    """In the program's own file chooser, just asked for: the path typed in its File field, then
    Return; waits until the chooser has closed."""
    wait_until(lambda: chooser_shown(app), 5, "the file chooser")
    app.click(CHOOSER_X + 350, CHOOSER_Y + 418)  # the File field
    app.type(path)
    app.key("Return")
    wait_until(lambda: not chooser_shown(app), 5, "the file chooser to close")


def new_job_from_menu(app):
    """Ctrl+N on an unchanged job, then OK in Job Setup: an untitled job."""
    app.key("ctrl+n")
    wait_until(lambda: job_setup_shown(app), 5, "Job Setup")
    ok = wait_primary_button(app, JOB_SETUP_X, JOB_SETUP_Y, JOB_SETUP_WIDTH, JOB_SETUP_HEIGHT,
                             "the OK button in Job Setup's footer", 5)
    app.click(*ok)
    wait_until(lambda: not job_setup_shown(app), 5, "Job Setup to close")
    app.wait_title(r"Torlen - Untitled", timeout=5)


def prompt_place(width, height):
    """Where a prompt of this size opens: centred, 40 % down."""
    return (WINDOW_WIDTH - width) // 2, round((WINDOW_HEIGHT - height) * 0.4)


def prompt_shown(app, width, height):
    x, y = prompt_place(width, height)
    return near(app.pixel(x + width // 2, y + 4), theme_colour("light", 3), 6)


AGREEMENT_WIDTH, AGREEMENT_HEIGHT = 640, 600


def agreement_shown(app):
    """Whether the end-user agreement's window is drawn where it opens."""
    return prompt_shown(app, AGREEMENT_WIDTH, AGREEMENT_HEIGHT)


def agreement_buttons(app):
    """The centres of the agreement page's "I Agree" (the primary button) and "Quit" (the
    button left of it) once the page shows."""
    wait_until(lambda: agreement_shown(app), 10, "the agreement page")
    x, y = prompt_place(AGREEMENT_WIDTH, AGREEMENT_HEIGHT)
    agree = wait_until(lambda: primary_button(app.screenshot("agreement"), x, y, AGREEMENT_WIDTH,
                                              AGREEMENT_HEIGHT), 10, "I Agree on the page")
    return agree, (agree[0] - 96, agree[1])


def agree(app):
    """Presses "I Agree" on the agreement page and waits until the page has gone."""
    app.click(*agreement_buttons(app)[0])
    wait_until(lambda: not agreement_shown(app), 10, "the agreement page to close")


def answer_prompt(app, width, height, what):
    """Presses the primary button (OK, Yes) of the prompt of this size once it shows."""
    x, y = prompt_place(width, height)
    wait_until(lambda: prompt_shown(app, width, height), 10, what)
    button = wait_primary_button(app, x, y, width, height, "the primary button in %s" % what)
    app.click(*button)
    wait_until(lambda: not prompt_shown(app, width, height), 5, what + " to close")


class Box:
    """A rectangle of the window, left, top, right and bottom."""

    def __init__(self, left, top, right, bottom):
        self.box = (left, top, right, bottom)

    def pixels(self, picture):
        return list(picture.crop(self.box).getdata())


def any_pixel(picture, at, test, radius=2):
    """Whether a pixel within radius of at passes test (a function of its RGB)."""
    x0, y0 = int(round(at[0])), int(round(at[1]))
    return any(test(picture.getpixel((x, y)))
               for x in range(x0 - radius, x0 + radius + 1)
               for y in range(y0 - radius, y0 + radius + 1))


def points_along(loop, per_side):
    """Points spread along a closed polygon's sides, corners left out."""
    points = []
    for (x0, y0), (x1, y1) in zip(loop, loop[1:] + loop[:1]):
        for k in range(1, per_side + 1):
            t = k / (per_side + 1)
            points.append((x0 + (x1 - x0) * t, y0 + (y1 - y0) * t))
    return points


def material_on_screen(picture, width, height):
    """The 2D view's mapping of material millimetres to window pixels, found from the material's
    dark outline seen from the window's middle; None when no outline is found. The material's
    origin is its bottom left corner."""
    cx, cy = WINDOW_WIDTH // 2, WINDOW_HEIGHT // 2

    def dark(x, y):
        return sum(picture.getpixel((x, y))) < 250

    def first(steps):
        for x, y in steps:
            if dark(x, y):
                return x, y
        return None

    left = first((x, cy) for x in range(cx, 230, -1))
    right = first((x, cy) for x in range(cx, WINDOW_WIDTH - 250))
    top = first((cx, y) for y in range(cy, MENU_BAR + TOOLBAR + 30, -1))
    bottom = first((cx, y) for y in range(cy, WINDOW_HEIGHT - STATUS_BAR - 20))
    if not (left and right and top and bottom):
        return None
    x0, x1, y0, y1 = left[0], right[0], bottom[1], top[1]
    if x1 - x0 < 100 or y0 - y1 < 50:
        return None
    return lambda x, y: (x0 + (x1 - x0) * x / width, y0 - (y0 - y1) * y / height)


def project_bytes(job, toolpaths=(), relief=None, objects=(), extra=None):
    """A project file of this version's layout: the job's size over a default job, the
    toolpaths' records with their moves, a relief record and any extra top-level keys."""
    import zlib
    body = {"format": "torlen", "version": 1,
            "job": dict({"name": "Road", "units": "mm", "origin": "Bottom Left",
                         "zZero": "Material Surface", "resolution": "High", "modelingPlane": 0.0,
                         "notes": "", "doubleSided": False, "flipHorizontal": False,
                         "material": "", "skin": ""}, **job),
            "layers": [{"id": 1, "name": "Layer 1", "visible": True, "locked": False,
                        "color": [0.1, 0.1, 0.1]}],
            "activeLayer": 1, "nextId": 100, "nextPart": 1, "objects": list(objects),
            "toolpaths": list(toolpaths), "activeSide": 0, "sheets": ["Sheet 1"],
            "activeSheet": 1,
            # Saved by this version: a project of an older one is opened with a notice.
            "torlenVersion": VERSION}
    if relief is not None:
        body["relief"] = relief
    body.update(extra or {})
    packed = zlib.compress(json.dumps(body).encode())
    return b"TORLEN1 project 0 %d\n" % len(packed) + packed


def _base64(data):
    import base64
    return base64.b64encode(data).decode()


def loop_toolpath(ident, name, loop, z, colour):
    """A toolpath record that plunges at the loop's first corner, cuts round it at z and rises."""
    import struct
    first = loop[0]
    points = ([(first[0], first[1], 5.0)] + [(x, y, z) for x, y in loop] +
              [(first[0], first[1], z), (first[0], first[1], 5.0)])
    kinds = bytes([0, 2] + [1] * (len(points) - 3) + [0])
    flat = [c for p in points for c in p]
    feeds = [c for i in range(1, len(points) - 1) for c in (float(i), 1000.0)]
    return {"id": ident, "name": name, "opKind": "Profile",
            "tool": {"id": 1, "name": "End Mill", "kind": "End Mill", "diameter": 6.0},
            "visible": True, "enabled": True, "color": colour, "params": {}, "sourceIds": [],
            "safeZ": 5.0, "homeX": 0.0, "homeY": 0.0, "homeZ": 20.0, "side": 0, "sheet": 1,
            "moves": {"n": len(points), "kinds": _base64(kinds),
                      "pts": _base64(struct.pack("<%dd" % len(flat), *flat)), "arcs": "",
                      "feeds": _base64(struct.pack("<%dd" % len(feeds), *feeds)),
                      "seconds": 10.0}}


def dome_relief(width, height, cell, place, top):
    """A relief record of the material's grid holding one component: a dome of height top
    filling the rectangle place (x, y, width, height in mm)."""
    import struct
    x, y, w, h = place
    cw, ch = int(round(w / cell)), int(round(h / cell))
    data = []
    for j in range(ch):
        for i in range(cw):
            dx, dy = (i + 0.5) / cw * 2 - 1, (j + 0.5) / ch * 2 - 1
            data.append(top * max(0.0, 1 - dx * dx - dy * dy))
    component = {"id": 1, "name": "Dome", "kind": "import", "visible": True, "mode": 0,
                 "cellX": int(round(x / cell)), "cellY": int(round(y / cell)), "zOffset": 0.0,
                 "zScale": 1.0, "topGap": 0.0, "baseHeight": 0.0, "heightAnchor": 0,
                 "layerId": 1, "expanded": False, "params": {},
                 "field": {"w": cw, "h": ch, "ox": x, "oy": y, "cell": cell,
                           "data": _base64(struct.pack("<%df" % len(data), *data))},
                 "mask": ""}
    return {"width": int(round(width / cell)), "height": int(round(height / cell)), "cell": cell,
            "ox": 0.0, "oy": 0.0, "nextId": 2, "components": [component]}


def rs274_deepest_cut(program, tools=(1,)):
    """The lowest Z that LinuxCNC's rs274 reaches in the program, run with the tool numbers
    (T1 unless told) in its tool table and a home of its own; a failure of the run or an unread
    line raises."""
    with tempfile.TemporaryDirectory() as home:
        with open(os.path.join(home, "tool.tbl"), "w") as f:
            for i, number in enumerate(tools):
                f.write("T%d P%d D6 Z0\n" % (number, i + 1))
        open(os.path.join(home, "run.var"), "w").close()
        shutil.copy(program, os.path.join(home, "prog.ngc"))
        run = subprocess.run(["rs274", "-t", "tool.tbl", "-v", "run.var", "-g", "prog.ngc",
                              "canon.txt"], cwd=home, env=dict(os.environ, HOME=home),
                             stdin=subprocess.DEVNULL, capture_output=True, text=True,
                             timeout=60)
        assert run.returncode == 0, run.stdout + run.stderr
        with open(os.path.join(home, "canon.txt")) as f:
            canon = f.read()
    lowest = None
    for line in canon.splitlines():
        for name in ("STRAIGHT_FEED(", "STRAIGHT_TRAVERSE(", "ARC_FEED("):
            at = line.find(name)
            if at < 0:
                continue
            args = [float(a) for a in line[at + len(name):line.rindex(")")].split(",")]
            z = args[2] if name != "ARC_FEED(" else args[5]
            lowest = z if lowest is None else min(lowest, z)
    assert lowest is not None, canon[:400]
    return lowest


def check_approaches(programs, safe_z, tools, pass_depth):
    """Runs support/gcode_approach_check.py over the programs (mm, Z zero at the stock top) with
    the tools ({number: diameter}); any failure it reports raises."""
    words = re.compile(r"([XY])(-?[0-9.]+)")
    xs, ys = [], []
    for program in programs:
        with open(program, errors="replace") as f:
            for line in f:
                for axis, value in words.findall(re.sub(r"\(.*?\)|;.*", "", line.upper())):
                    (xs if axis == "X" else ys).append(float(value))
    assert xs and ys, programs
    command = [sys.executable, os.path.join(SOURCE_DIR, "tests", "support",
                                            "gcode_approach_check.py"),
               "--safe-z", str(safe_z), "--top", "0", "--allowance", str(pass_depth + 0.05),
               "--first-tool", str(next(iter(tools))), "--stock",
               str(min(xs) - 10), str(min(ys) - 10), str(max(xs) + 10), str(max(ys) + 10)]
    for number, diameter in tools.items():
        command += ["--tool", "%d=%s" % (number, diameter)]
    run = subprocess.run(command + list(programs), capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stdout + run.stderr
    assert run.stdout.rstrip().endswith(" 0 failures"), run.stdout


class Controller:
    """The simulated GRBL controller of fake_controller.py on 127.0.0.1 (port), for one
    connection; every line it took is in taken() once the link has closed it, and in
    folder/controller.record (a road's out folder keeps it with its evidence)."""

    def __init__(self, folder, arguments=("--line-ms", "0.2"), desktop=None):
        self.record = os.path.join(folder, "controller.record")
        # With a desktop, a failing road keeps the controller serving until the desktop has
        # kept its evidence: killed first, it would show the program losing its connection.
        self.desktop = desktop
        if desktop is not None:
            desktop.helpers.append(self)
        self.process = subprocess.Popen(
            ["/usr/bin/python3", os.path.join(SOURCE_DIR, "tests", "support", "fake_controller.py"),
             "--record", self.record] + list(arguments), stdout=subprocess.PIPE, text=True)
        self.port = int(self.process.stdout.readline())

    def __enter__(self):
        return self

    def __exit__(self, kind, value, trace):
        if kind is None or self.desktop is None:
            self.stop()
        return False

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self.process.stdout.close()

    def taken(self, timeout=20):
        """The lines the controller took, in order, after the link has closed the connection;
        its dropped bytes must be none."""
        try:
            self.process.wait(max(timeout * PATIENCE, HANG_SECONDS))
        except subprocess.TimeoutExpired:
            raise AssertionError("the simulated controller was not disconnected")
        with open(self.record) as f:
            lines = f.read().splitlines()
        assert lines[-1] == "dropped 0", lines[-2:]
        return lines[:-2]


class Desktop:
    """An X server and a fresh home for the copies of one road."""

    def __init__(self, road, seed_renderer=True, agreed=True, splash=True):
        self.road = road
        # splash=False starts every copy without the splash (a seam of the test build): a road
        # that does not look at the splash then does not wait its 5.3 s at each start.
        self.splash = splash
        self.out = os.path.join(OUT_DIR, road)
        shutil.rmtree(self.out, ignore_errors=True)
        os.makedirs(self.out, exist_ok=True)
        self.home = tempfile.mkdtemp(prefix="torlen-e2e-%s-" % road)
        self.config_home = os.path.join(self.home, "config")
        self.config_dir = os.path.join(self.config_home, "Torlen")
        self.runtime_dir = os.path.join(self.home, "runtime")
        for folder in ("config", "data", "cache", "state", "runtime", "bin"):
            os.makedirs(os.path.join(self.home, folder), exist_ok=True)
        os.chmod(self.runtime_dir, 0o700)
        self._seed = seed_renderer
        self._agreed = agreed
        self._xvfb = None
        self.display = None
        self.apps = []
        self.helpers = []  # stopped after a failure's evidence is kept

    # ---- Set-up ----

    def __enter__(self):
        if not BINARY:
            raise AssertionError("TORLEN_BINARY is not set: it names the torlen program to drive "
                                 "(ctest -R e2e_ sets it, with TORLEN_SOURCE_DIR)")
        self._start_xvfb()
        self._make_path()
        if self._seed:
            self.write_settings({"softwareWarned": self.glx_renderer()})
        elif self._agreed:
            self.write_settings({})
        trace("the desktop of %s ready" % self.road)
        return self

    def __exit__(self, kind, value, traceback):
        if kind is not None:
            self._report_failure(value)
        trace("the desktop of %s closing" % self.road)
        for app in self.apps:
            app.kill()
            if kind is not None:
                app.write_shots()
        for helper in self.helpers:
            helper.stop()
        if self._xvfb:
            self._xvfb.terminate()
            try:
                self._xvfb.wait(5)
            except subprocess.TimeoutExpired:
                self._xvfb.kill()
        shutil.rmtree(self.home, ignore_errors=True)
        trace("the desktop of %s gone" % self.road)
        return False

    def _start_xvfb(self):
        read, write = os.pipe()
        self._xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "2560x1600x24", "-nolisten", "tcp",
             "-noreset"], pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        with os.fdopen(read, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    raise AssertionError("Xvfb did not start")
                number += chunk
        self.display = ":" + number.decode().strip()

    def _make_path(self):
        # Every program of the system's PATH but zenity.
        self.bin = os.path.join(self.home, "bin")
        seen = set()
        for folder in os.environ.get("PATH", "/usr/bin:/bin").split(":"):
            if not os.path.isdir(folder):
                continue
            for name in os.listdir(folder):
                if name == "zenity" or name in seen:
                    continue
                seen.add(name)
                try:
                    os.symlink(os.path.join(folder, name), os.path.join(self.bin, name))
                except OSError:
                    pass

    def environment(self, extra=None):
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("DBUS_", "XDG_", "TORLEN_")) and k not in ("DISPLAY",)}
        env.update({
            "DISPLAY": self.display,
            "HOME": self.home,
            "PATH": self.bin,
            "XDG_CONFIG_HOME": self.config_home,
            "XDG_DATA_HOME": os.path.join(self.home, "data"),
            "XDG_CACHE_HOME": os.path.join(self.home, "cache"),
            "XDG_STATE_HOME": os.path.join(self.home, "state"),
            "XDG_RUNTIME_DIR": self.runtime_dir,
            "DBUS_SESSION_BUS_ADDRESS": "disabled:",
            "LIBGL_ALWAYS_SOFTWARE": "1",
            # Mesa's software renderers start a thread per core by default; beside a whole
            # parallel test run, many programs' dozens of threads wait on each other. With none
            # the drawing thread rasterizes itself.
            "LP_NUM_THREADS": os.environ.get("LP_NUM_THREADS", "0"),
            "LC_ALL": "C.UTF-8",
            # No road asks the update service unless it says so.
            "TORLEN_NO_UPDATE_CHECK": "1",
            "LSAN_OPTIONS": "suppressions=%s:print_suppressions=0:intercept_tls_get_addr=0" % os.path.join(
                SOURCE_DIR, "tests", "support", "lsan_display.supp"),
        })
        env.update(extra or {})
        return env

    # ---- Files ----

    def write_settings(self, values):
        if self._agreed and "eulaAccepted" not in values:
            values = dict(values, eulaAccepted=VERSION)
        os.makedirs(self.config_dir, exist_ok=True)
        with open(os.path.join(self.config_dir, "settings.json"), "w") as f:
            json.dump(values, f, indent=2)

    def read_settings(self):
        with open(os.path.join(self.config_dir, "settings.json")) as f:
            return json.load(f)

    def wait_file(self, path, timeout=10):
        return wait_until(lambda: os.path.exists(path), timeout, path)

    def glx_renderer(self):
        if not hasattr(self, "_renderer"):
            info = subprocess.run(["glxinfo", "-B"], env=self.environment(), capture_output=True,
                                  text=True, timeout=HANG_SECONDS).stdout
            found = re.search(r"OpenGL renderer string: (.*)", info)
            assert found, "glxinfo -B named no renderer:\n" + info
            self._renderer = found.group(1).strip()
        return self._renderer

    # ---- Copies ----

    def start(self, arguments=(), env=None, name=None, file_size_limit=None, binary=None):
        """file_size_limit: the bytes a file may grow to, as `ulimit -f` sets for a shell;
        binary: another program file than the build's (an installed copy)."""
        env = dict(env or {})
        if not self.splash:
            env.setdefault("TORLEN_TEST_NO_SPLASH", "1")
        app = App(self, list(arguments), env, name or "copy%d" % (len(self.apps) + 1),
                  file_size_limit, binary)
        self.apps.append(app)
        return app

    def run(self, arguments, env=None, timeout=30):
        """Runs the program to its end without a window of its own to drive (--version)."""
        return subprocess.run([BINARY] + list(arguments), env=self.environment(env),
                              capture_output=True, text=True,
                              timeout=max(timeout * PATIENCE, 2 * HANG_SECONDS))

    def _report_failure(self, failure):
        print("The road %s failed: %s" % (self.road, failure))
        print("What it kept is in %s:" % self.out)
        for app in self.apps:
            app.keep_evidence()
            print("  %s: exit code %s, stderr %s" % (app.name, app.returncode, app.stderr_path))
            tail = app.stderr()[-4000:]
            if tail:
                print("  ---- %s's standard error ----\n%s" % (app.name, tail))


class App:
    """One running copy of the program."""

    def __init__(self, desktop, arguments, env, name, file_size_limit=None, binary=None):
        self.desktop = desktop
        self.name = name
        self.stderr_path = os.path.join(desktop.out, name + ".stderr")
        self._stderr = open(self.stderr_path, "w")
        self._stdout = open(os.path.join(desktop.out, name + ".stdout"), "w")
        def limit():
            resource.setrlimit(resource.RLIMIT_FSIZE, (file_size_limit, file_size_limit))

        self.splash = env.get("TORLEN_TEST_NO_SPLASH") != "1"
        self.process = subprocess.Popen([binary or BINARY] + arguments, env=desktop.environment(env),
                                        stdout=self._stdout, stderr=self._stderr,
                                        cwd=desktop.home, start_new_session=True,
                                        preexec_fn=limit if file_size_limit else None)
        trace("started " + name)
        self.returncode = None
        self.window = None
        self.first_title = None
        self.last_picture = None
        self._shots = {}  # name: the last screenshot of that name, written if the road fails
        self._connection = None  # for windows, titles and sizes
        self._reader = None  # for pixels

    # ---- The window ----

    def find_window(self, timeout=20):
        if self.window is not None:
            return self.window

        def found():
            if self.process.poll() is not None:
                raise AssertionError("%s ended with exit code %s before its window showed"
                                     % (self.name, self.process.returncode))
            for window in self._windows_of_pid():
                if self._wm_name(window).startswith("Torlen"):
                    return window
            return None

        self.window = wait_until(found, timeout, "the window of " + self.name, 0.1)
        return self.window

    def _display(self):
        if self._connection is None:
            self._connection = xdisplay.Display(self.desktop.display)
        return self._connection

    def _windows_of_pid(self):
        """The windows whose _NET_WM_PID is this copy's, read through Xlib as `xdotool search
        --pid` reads them: a poll that started two programs a look took the core from the copy
        it waited for."""
        connection = self._display()
        pid_atom = connection.intern_atom("_NET_WM_PID")
        windows, pending = [], [connection.screen().root]
        while pending:
            window = pending.pop()
            try:
                pending.extend(reversed(window.query_tree().children))
                pid = window.get_full_property(pid_atom, X.AnyPropertyType)
            except XError:  # gone since its parent listed it
                continue
            if pid is not None and len(pid.value) and int(pid.value[0]) == self.process.pid:
                windows.append(window.id)
        return windows

    def _wm_name(self, window):
        connection = self._display()
        try:
            name = connection.create_resource_object("window", window).get_full_property(
                Xatom.WM_NAME,
                X.AnyPropertyType)
        except XError:
            return ""
        if name is None:
            return ""
        value = name.value
        return value.decode("utf-8", "replace") if isinstance(value, bytes) else str(value)

    def title(self):
        # A window the copy has closed since it was found (one whose graphics did not start,
        # before the next back end's opened) gives way to the copy's window of now.
        if self.window is not None and not self._window_exists(self.window):
            self.window = None
        return self._wm_name(self.find_window())

    def wait_title(self, pattern, timeout=20):
        self.find_window(timeout)
        title = wait_until(lambda: re.fullmatch(pattern, self.title()) and self.title(), timeout,
                           "the title %r of %s" % (pattern, self.name))
        if self.first_title is None:
            self.first_title = time.monotonic()
        return title

    def wait_splash(self):
        """Waits until the splash has gone, counted from the first title seen; a copy started
        without the splash waits for its first frame instead."""
        if self.first_title is None:
            self.wait_title(r"Torlen.*")
        if not self.splash:
            wait_until(lambda: self.grab().getbbox(), 20, "the first frame of " + self.name)
            trace("the first frame of %s drawn" % self.name)
            # A build without the test seams (make test-release) shows the splash all the same:
            # its card in the accent colour at the window's centre.
            centre = self.pixel("window.centre")
            if not any(near(centre, theme_accent(theme)) for theme in ("light", "dark")):
                return
        rest = self.first_title + SPLASH_SECONDS + 0.2 - time.monotonic()
        if rest > 0:
            time.sleep(rest)
        trace("the splash of %s gone" % self.name)

    def window_size(self):
        result = subprocess.run(["xwininfo", "-id", str(self.find_window())],
                                env=self.desktop.environment(), capture_output=True, text=True)
        width = int(re.search(r"Width: (\d+)", result.stdout).group(1))
        height = int(re.search(r"Height: (\d+)", result.stdout).group(1))
        return width, height

    # ---- Input ----

    def _xdotool(self, *arguments):
        done = subprocess.run(["xdotool"] + [str(a) for a in arguments],
                              env=self.desktop.environment(), capture_output=True, text=True)
        if done.returncode != 0:
            raise XdotoolFailed("xdotool %s failed (exit %d): %s"
                                % (" ".join(str(a) for a in arguments), done.returncode,
                                   done.stderr.strip()))

    def _window_exists(self, window):
        try:
            self._display().create_resource_object("window", window).get_attributes()
            return True
        except XError:
            return False

    def _place(self, where, y=None):
        if y is not None:
            return int(where), int(y)
        if where not in LAYOUT:
            raise AssertionError("no place named %r in the driver's layout" % where)
        return LAYOUT[where]

    def press(self, where, y=None, hold=0.15):
        """A click as a hand makes it: the pointer rests, the button is held, then let go."""
        x, y = self._place(where, y)
        window = self.find_window()
        self._xdotool("mousemove", "--window", window, x, y)
        time.sleep(0.2)
        self._xdotool("mousedown", "--window", window, 1)
        time.sleep(hold)
        self._xdotool("mouseup", "--window", window, 1)

    def click(self, where, y=None, button=1):
        x, y = self._place(where, y)
        self._xdotool("mousemove", "--window", self.find_window(), x, y)
        self._xdotool("click", "--window", self.find_window(), button)

    def wheel(self, where, y=None, notches=1, down=True):
        """Turns the wheel over a place by notches, down (button 5) or up (button 4)."""
        x, y = self._place(where, y)
        window = self.find_window()
        self._xdotool("mousemove", "--window", window, x, y)
        self._xdotool("click", "--window", window, "--repeat", notches, "--delay", 20,
                      5 if down else 4)

    def move(self, where, y=None):
        x, y = self._place(where, y)
        self._xdotool("mousemove", "--window", self.find_window(), x, y)

    def double_click(self, x, y):
        self._xdotool("mousemove", "--window", self.find_window(), x, y)
        self._xdotool("click", "--window", self.find_window(), "--repeat", 2, "--delay", 80, 1)

    def drag(self, x0, y0, x1, y1, button=1, pause=0.0):
        """Presses at (x0, y0), moves in eight steps and releases at (x1, y1); pause waits after
        the press and each step, so a drag that starts on a frame's press sees it."""
        window = self.find_window()
        self._xdotool("mousemove", "--window", window, x0, y0)
        self._xdotool("mousedown", "--window", window, button)
        time.sleep(pause)
        for step in range(1, 9):
            self._xdotool("mousemove", "--window", window, x0 + (x1 - x0) * step // 8,
                          y0 + (y1 - y0) * step // 8)
            time.sleep(pause)
        self._xdotool("mouseup", "--window", window, button)

    def key(self, keys):
        """Presses and lets go of the keys (one key sequence, such as "ctrl+s"). The press and
        the release are sent apart: a key whose press closes the window it went to (Escape in a
        window of its own) leaves no window for the release, which then goes to the window
        that has the keyboard now, as a user's release does. xdotool presses a key of the
        focused window on the server itself: a release left unsent would keep the key held
        there, repeating into every window after. So a key pressed there is let go there too,
        in the window that has the keyboard then, as a user's is: a press that opened a window
        which took the keyboard (a chooser of its own) would otherwise leave the key held, and
        the first of it typed next lost. The press itself must reach the window."""
        window = self.find_window()
        focus = self._display().get_input_focus().focus
        on_server = getattr(focus, "id", focus) == window
        self._xdotool("keydown", "--window", window, keys)
        if on_server:
            self._xdotool("keyup", keys)
            return
        try:
            self._xdotool("keyup", "--window", window, keys)
        except XdotoolFailed:
            if self._window_exists(window):
                raise
            trace("the window went on the press of %s: its release went to the focus" % keys)
            self._xdotool("keyup", keys)

    def type(self, text):
        self._xdotool("type", "--window", self.find_window(), "--delay", "20", text)

    # ---- Pixels ----

    def screenshot(self, name="last"):
        """The whole window as a picture, written as <copy>-<name>.png to the road's out folder
        if the road fails (the last one of each name): a poll may look many times a second, and
        writing each look cost more than taking it."""
        picture = self.grab()
        self._shots[name] = picture
        self.last_picture = os.path.join(self.desktop.out, "%s-%s.png" % (self.name, name))
        return picture.copy()

    def write_shots(self):
        for name, picture in self._shots.items():
            picture.save(os.path.join(self.desktop.out, "%s-%s.png" % (self.name, name)),
                         compress_level=1)
        self._shots = {}

    def grab(self, box=None):
        """The window's pixels (or those of box: left, top, right, bottom) read from the server
        as a picture, written to no file: a poll that looks many times a second. `import` took
        a quarter of a second of a core for each look, which a road polling a pixel took from
        the program it waited for."""
        window = self.find_window()
        drawable = self._display().create_resource_object("window", window)
        if box is None:
            geometry = drawable.get_geometry()
            box = (0, 0, geometry.width, geometry.height)
        left, top, right, bottom = box
        if self._reader is None:
            self._reader = _PixelReader(self.desktop.display)
        picture = self._reader.read(window, left, top, right - left, bottom - top)
        if picture is not None:
            return picture

        # A copy names its window before the window manager maps it: a look in between waits.
        def read():
            if self.process.poll() is not None:
                raise AssertionError("%s ended with exit code %s" % (self.name,
                                                                     self.process.returncode))
            return self._reader.read(window, left, top, right - left, bottom - top)

        return wait_until(read, 10, "a picture of the window of " + self.name)

    def pixel(self, x, y=None):
        x, y = self._place(x, y)
        return self.grab((x, y, x + 1, y + 1)).getpixel((0, 0))

    def status_written(self, theme="light"):
        """Whether the welcome page shows a status message: text in its status strip."""
        picture = self.screenshot("status")
        background = theme_background(theme)
        strip = picture.crop((24, WINDOW_HEIGHT - 28, 624, WINDOW_HEIGHT - 4))
        return sum(1 for p in strip.getdata() if not near(p, background, 8)) > 40

    # ---- The end ----

    def close(self):
        """Asks the window to close as a window manager does: WM_DELETE_WINDOW."""
        connection = xdisplay.Display(self.desktop.display)
        try:
            window = connection.create_resource_object("window", self.find_window())
            protocols = connection.intern_atom("WM_PROTOCOLS")
            delete = connection.intern_atom("WM_DELETE_WINDOW")
            message = xevent.ClientMessage(window=window, client_type=protocols,
                                           data=(32, [delete, X.CurrentTime, 0, 0, 0]))
            window.send_event(message, event_mask=X.NoEventMask)
            connection.sync()  # a round trip: the server has taken the message before we go
        finally:
            connection.close()

    def exit_code(self, timeout=10):
        """A sanitized program's end (its threads joined, then the leak check over its whole heap)
        took over 40 s beside a full parallel run: the wait is at least two minutes."""
        limit = max(timeout * PATIENCE, 120)
        began = time.monotonic()
        try:
            self.returncode = self.process.wait(limit)
        except subprocess.TimeoutExpired:
            raise AssertionError("%s did not end within %.1f s" % (self.name, limit))
        trace("%s ended" % self.name, began)
        return self.returncode

    def running(self):
        return self.process.poll() is None

    def stderr(self):
        with open(self.stderr_path, errors="replace") as f:
            return f.read()

    def keep_evidence(self):
        if self.running() and self.window is not None:
            try:
                self.screenshot("failure")
            except Exception:  # the window may be gone already
                pass
        if self.process.poll() is not None:
            self.returncode = self.process.returncode

    def kill(self):
        if self.process.poll() is None:
            self.keep_evidence()
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        if self._connection is not None:
            self._connection.close()
            self._connection = None
        if self._reader is not None:
            self._reader.close()
            self._reader = None
        self._stderr.close()
        self._stdout.close()


def main(road):
    """Runs the road's function; a failed check becomes a message and exit code 1."""
    started = time.monotonic()
    try:
        road()
    except AssertionError as failure:
        print("FAILED: %s" % failure)
        sys.exit(1)
    print("passed in %.1f s" % (time.monotonic() - started))


def example_notice_shown(app):
    """Whether the example notice (a window 520 wide, centred across) shows its title bar
    somewhere down the screen."""
    width = 520
    left = (WINDOW_WIDTH - width) // 2
    picture = app.screenshot("notice")
    title = theme_colour("light", 3)
    for y in range(MENU_BAR + 40, WINDOW_HEIGHT - 100, 2):
        if all(near(picture.getpixel((x, y)), title, 6)
               for x in (left + 3, left + width // 2, left + width - 4)) \
                and not near(picture.getpixel((left - 3, y)), title, 6):
            return True
    return False
