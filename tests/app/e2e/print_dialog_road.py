"""The Print dialog of a window of its own, under a real window manager (openbox): with
ownWindows on, Help > Print Manual... opens "Print Manual" as an OS window, and its Print...
opens the program's own Print dialog (no desktop print portal: no session bus) in an OS window of
440 x 270 of its own, transient for "Print Manual", mapped and stacked above it, and still above
it after a click on "Print Manual" raises that one. The dialog's Print sends the manual to a
private print server's queue and the dialog's window goes away; the program quits cleanly.
With ownWindows off, the Setup and Tool Sheets window of a new job is drawn in the main window,
and its Print... opens the dialog over it there (it was drawn under it)."""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
import torlen_e2e as e2e
from cups_server import CupsServer

CHAPTER = """# Getting Started {#getting-started}

Torlen turns drawings into toolpaths.
"""

# The Help menu, last in the bar, and its Print Manual... item.
HELP_MENU = (352, e2e.MENU_BAR // 2)
HELP_ITEM_PRINT = (390, 99)
# With ownWindows off: Print... in the footer of Setup and Tool Sheets as it fits the main
# window, and the Print dialog, 440 x 270, centred and 40 % down.
SHEETS_PRINT = (950, 766)
PRINT_X, PRINT_Y = (e2e.WINDOW_WIDTH - 440) // 2, round((e2e.WINDOW_HEIGHT - 270) * 0.4)


class WindowManager:
    """openbox on the desktop's display, ready once it names itself on the root window."""

    def __init__(self, desktop):
        self.desktop = desktop
        self.process = subprocess.Popen(["openbox", "--sm-disable"], env=desktop.environment(),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        desktop.helpers.append(self)
        e2e.wait_until(lambda: "window id" in self.xprop("-root", "_NET_SUPPORTING_WM_CHECK"),
                       20, "openbox to start (scripts/setup installs it)")

    def xprop(self, *arguments):
        return subprocess.run(["xprop"] + list(arguments), env=self.desktop.environment(),
                              capture_output=True, text=True).stdout

    def stacking(self):
        """The managed windows, bottom first."""
        out = self.xprop("-root", "_NET_CLIENT_LIST_STACKING")
        return [int(word.rstrip(","), 16) for word in out.split() if word.startswith("0x")]

    def transient_for(self, window):
        out = self.xprop("-id", str(window), "WM_TRANSIENT_FOR")
        words = [w for w in out.split() if w.startswith("0x")]
        return int(words[0], 16) if words else None

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()


def windows_named(s, name):
    found = subprocess.run(["xdotool", "search", "--name", "^%s$" % name],
                           env=s.environment(), capture_output=True, text=True)
    return [int(w) for w in found.stdout.split()]


def window_info(s, window):
    return subprocess.run(["xwininfo", "-id", str(window)], env=s.environment(),
                          capture_output=True, text=True).stdout


def sized(s, window, width, height):
    info = window_info(s, window)
    return "Width: %d\n" % width in info and "Height: %d\n" % height in info


def road():
    # With the splash: a copy started without it and maximized by the window manager before its
    # second frame stays black under Mesa's software GLX (noticed, not mended here).
    with e2e.Desktop("print_dialog") as s, \
            tempfile.TemporaryDirectory(prefix="torlen-cups-") as spool, CupsServer(spool) as cups:
        wm = WindowManager(s)
        manual = os.path.join(s.home, "manual")
        os.makedirs(manual)
        with open(os.path.join(manual, "01-start.md"), "w") as f:
            f.write(CHAPTER)
        app = s.start(env=dict(cups.environment(), TORLEN_HELP=manual))
        app.wait_title(r"Torlen - Welcome")
        app.wait_splash()
        main_window = app.window

        # Help > Print Manual...: a window of its own, above the main one.
        e2e.menu_item(app, HELP_MENU, HELP_ITEM_PRINT, "Help > Print Manual...", closes=False)
        opener = e2e.wait_until(
            lambda: next((w for w in windows_named(s, "Print Manual") if sized(s, w, 900, 720)),
                         None), 10, "the Print Manual window")
        app.window = opener
        button = e2e.wait_until(lambda: e2e.primary_button(app.grab(), 0, 0, 900, 720), 30,
                                "Print... enabled once the manual is laid out")
        e2e.held_still(app.grab, "the Print Manual window")

        # Print...: the Print dialog in an OS window of its own, over its opener.
        app.click(*button)
        dialog = e2e.wait_until(
            lambda: next((w for w in windows_named(s, "Print Manual")
                          if w != opener and wm.transient_for(w) == opener), None), 10,
            "the Print dialog's window, transient for Print Manual")
        assert sized(s, dialog, 440, 270), window_info(s, dialog)
        e2e.wait_until(lambda: "Map State: IsViewable" in window_info(s, dialog), 10,
                       "the Print dialog mapped")

        def above():
            order = wm.stacking()
            return dialog in order and opener in order and \
                order.index(dialog) > order.index(opener)
        e2e.wait_until(above, 10, "the Print dialog stacked above Print Manual")

        # A click on Print Manual beside the dialog raises it; the dialog stays over it.
        app.click(880, 120)
        e2e.wait_until(lambda: wm.stacking() and wm.stacking()[-1] in (opener, dialog), 10,
                       "Print Manual raised")
        assert above(), "the Print dialog went under Print Manual: %s" % wm.stacking()

        # Its Print sends the manual to the queue, and the dialog's window closes.
        app.window = dialog
        e2e.wait_until(lambda: app.grab().getbbox(), 10, "the Print dialog drawn")
        print_button = e2e.wait_until(lambda: e2e.primary_button(app.grab(), 0, 0, 440, 270), 10,
                                      "the dialog's Print enabled with the queue listed")
        e2e.held_still(app.grab, "the Print dialog")
        app.click(*print_button)
        cups.wait_completed(1, 60)
        app.window = main_window
        e2e.wait_until(lambda: dialog not in windows_named(s, "Print Manual"), 10,
                       "the Print dialog's window to close")
        assert opener in windows_named(s, "Print Manual")

        app.close()
        assert app.exit_code(timeout=60) == 0, app.stderr()

        # Without the window manager and with ownWindows off: the sheets window in the main
        # window, and the Print dialog over it.
        wm.stop()
        settings = s.read_settings()
        settings["ownWindows"] = False
        s.write_settings(settings)
        app = s.start(env=cups.environment())
        app.wait_title(r"Torlen - Welcome")
        app.wait_splash()
        e2e.new_job(app)
        sheets = (e2e.WINDOW_WIDTH // 2 - 200, 120, e2e.WINDOW_WIDTH // 2 + 200, 160)
        e2e.shown_after(app, lambda: app.press(*e2e.LAYOUT["toolbar.sheets"]), sheets,
                        "the Setup and Tool Sheets window")
        e2e.held_still(app.grab, "the main window with the sheets")
        app.press(*SHEETS_PRINT)

        def dialog_on_top():
            picture = app.grab()
            title = e2e.near(picture.getpixel((PRINT_X + 220, PRINT_Y + 4)),
                             e2e.theme_colour("light", 3), 6)
            return title and e2e.primary_button(picture, PRINT_X, PRINT_Y, 440, 270)
        e2e.wait_until(dialog_on_top, 10, "the Print dialog over Setup and Tool Sheets")
        app.close()
        assert app.exit_code(timeout=60) == 0, app.stderr()


if __name__ == "__main__":
    e2e.main(road)
