"""The Print dialog of a window of its own, under a real window manager (openbox): with
ownWindows on, Help > Print Manual... opens "Print Manual" as an OS window, and its Print...
opens the program's own Print dialog (no desktop print portal: no session bus) in an OS window of
440 x 270 of its own, transient for "Print Manual", mapped and stacked above it, and still above
it after a click on "Print Manual" raises that one. The dialog's Print sends the manual to a
private print server's queue and the dialog's window goes away. Save PDF... there opens the
program's own file chooser the same way, an OS window of 640 x 480 of its own, transient for
"Print Manual" and above it, also after a click on that one; a path typed and Save write the
manual; one Escape cancels it. Opened again, it outlives "Print Manual", closed under it with
Escape: its Save still writes the manual, and the program quits cleanly (the sanitizer build
finds no freed memory touched).
File > Project Notes... then opens "Project Notes" as an OS window over the main one, and Open...
(Ctrl+O) of the main window opens the chooser in an OS window of its own, transient for the main
window and stacked above Notes, also after a click on the main window (which it keeps from
taking input); a job's path typed and Open open the job. File > New Job... there opens Job
Setup in an OS window of its own, transient for the main window and above Notes; Escape closes
it, and Notes stands where it stood, still above the main window; opened again, its OK makes the
new job.
With ownWindows off, the Setup and Tool Sheets window of a new job is drawn in the main window,
and its Print... opens the dialog over it there (it was drawn under it); its Save PDF... opens
the chooser over it, whose Return writes the sheets."""

import os
import shutil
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
SHEETS_SAVE_PDF = (1066, 766)
# "Save PDF..." in the footer of Print Manual in its own window of 900 x 720.
MANUAL_SAVE_PDF = (735, 694)
# Bare background of the main window, clear of the windows over it.
MAIN_CORNER = (10, e2e.WINDOW_HEIGHT - 10)
EXAMPLE_JOB = os.path.join(os.path.dirname(__file__), "..", "..", "..", "assets", "examples",
                           "coaster_set.torlen")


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


def placement(s, window):
    """Where the window stands and its size, as xwininfo tells them."""
    keys = ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")
    return [line.strip() for line in window_info(s, window).splitlines()
            if line.strip().startswith(keys)]


def hand_click(app, s, x, y):
    """A click at x, y of the app's window made on the server, as a hand's: the window manager
    sees it, and gives the keyboard to the window under the pointer."""
    subprocess.run(["xdotool", "mousemove", "--window", str(app.window), str(x), str(y),
                    "click", "1"], env=s.environment(), check=True)


def focused(s):
    out = subprocess.run(["xdotool", "getwindowfocus"], env=s.environment(), capture_output=True,
                         text=True).stdout.strip()
    return int(out) if out.isdigit() else None


def whole_pdf(path):
    return os.path.exists(path) and \
        subprocess.run(["qpdf", "--check", path], capture_output=True).returncode == 0


def above(wm, window, under):
    order = wm.stacking()
    return window in order and under in order and order.index(window) > order.index(under)


def open_chooser(app, s, wm, opener, button, title):
    """The button of the opener pressed: the program's own chooser, an OS window of 640 x 480 of
    its own named title, transient for the opener, mapped and stacked above it."""
    app.window = opener
    app.press(*button)
    chooser = e2e.wait_until(
        lambda: next((w for w in windows_named(s, title) if wm.transient_for(w) == opener), None),
        10, "the chooser's window, transient for its opener")
    assert sized(s, chooser, 640, 480), window_info(s, chooser)
    e2e.wait_until(lambda: "Map State: IsViewable" in window_info(s, chooser), 10,
                   "the chooser mapped")
    e2e.wait_until(lambda: above(wm, chooser, opener), 10, "the chooser stacked above its opener")
    return chooser


def open_new_job(app, s, wm, main_window, notes):
    """File > New Job... of the main window, focused by a click, while Notes stands over it: Job
    Setup in an OS window of 860 x 600 of its own, transient for the main window, mapped and
    stacked above Notes. Returns it and its OK, once drawn."""
    hand_click(app, s, *MAIN_CORNER)
    e2e.wait_until(lambda: focused(s) == main_window, 10, "the main window focused")
    e2e.open_menu(app, "menu.file", (0, e2e.MENU_BAR, 300, 300), "the File menu")
    app.click("menu.file.new")
    setup = e2e.wait_until(
        lambda: next((w for w in windows_named(s, "New Job - Job Setup")
                      if wm.transient_for(w) == main_window), None), 10,
        "Job Setup's window, transient for the main window")
    assert sized(s, setup, 860, 600), window_info(s, setup)
    e2e.wait_until(lambda: "Map State: IsViewable" in window_info(s, setup), 10,
                   "Job Setup mapped")
    e2e.wait_until(lambda: above(wm, setup, notes), 10, "Job Setup stacked above Notes")
    app.window = setup
    ok = e2e.wait_until(lambda: e2e.primary_button(app.grab(), 0, 0, 860, 600), 10,
                        "Job Setup's OK drawn")
    e2e.held_still(app.grab, "Job Setup")
    return setup, ok


def confirm_in_chooser(app, s, chooser, title, path):
    """The path typed over the suggested name in the chooser's File field, then its Save (or
    Open); waits until the chooser's window has gone."""
    app.window = chooser
    save = e2e.wait_until(lambda: e2e.primary_button(app.grab(), 0, 0, 640, 480), 10,
                          "the chooser's Save button")
    e2e.held_still(app.grab, "the chooser")
    app.key("ctrl+a")
    app.type(path)
    app.click(*save)
    e2e.wait_until(lambda: chooser not in windows_named(s, title), 10, "the chooser to close")


def road():
    # With the splash, as a user starts it (a window resized once shown repaints whole; the
    # machine panel road grows and shrinks one).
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

        e2e.wait_until(lambda: above(wm, dialog, opener), 10,
                       "the Print dialog stacked above Print Manual")

        # A click on Print Manual beside the dialog raises it; the dialog stays over it.
        app.click(880, 120)
        e2e.wait_until(lambda: wm.stacking() and wm.stacking()[-1] in (opener, dialog), 10,
                       "Print Manual raised")
        assert above(wm, dialog, opener), \
            "the Print dialog went under Print Manual: %s" % wm.stacking()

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

        # Save PDF...: the program's own file chooser in an OS window of its own, transient for
        # Print Manual and stacked above it; a path typed into its File field (which has the
        # keys) and its Save write the manual.
        chooser = open_chooser(app, s, wm, opener, MANUAL_SAVE_PDF, "Save the Manual as a PDF")
        app.click(880, 120)
        e2e.wait_until(lambda: wm.stacking() and wm.stacking()[-1] in (opener, chooser), 10,
                       "Print Manual raised")
        assert above(wm, chooser, opener), \
            "the chooser went under Print Manual: %s" % wm.stacking()
        first = os.path.join(s.home, "manual.pdf")
        confirm_in_chooser(app, s, chooser, "Save the Manual as a PDF", first)
        e2e.wait_until(lambda: whole_pdf(first), 60, "the manual saved as a PDF")

        # One Escape cancels the chooser, though its File field has the keys.
        chooser = open_chooser(app, s, wm, opener, MANUAL_SAVE_PDF, "Save the Manual as a PDF")
        app.window = chooser
        e2e.wait_until(lambda: e2e.primary_button(app.grab(), 0, 0, 640, 480), 10,
                       "the chooser drawn")
        app.key("Escape")
        e2e.wait_until(lambda: chooser not in windows_named(s, "Save the Manual as a PDF"), 10,
                       "Escape to cancel the chooser")

        # The chooser outlives its opener: Escape closes Print Manual while the chooser is open,
        # and the chooser's Save still writes the manual.
        app.window = opener
        chooser = open_chooser(app, s, wm, opener, MANUAL_SAVE_PDF, "Save the Manual as a PDF")
        app.window = opener
        app.key("Escape")
        e2e.wait_until(lambda: opener not in windows_named(s, "Print Manual"), 10,
                       "Print Manual to close under its chooser")
        assert chooser in windows_named(s, "Save the Manual as a PDF")
        second = os.path.join(s.home, "manual after.pdf")
        confirm_in_chooser(app, s, chooser, "Save the Manual as a PDF", second)
        e2e.wait_until(lambda: whole_pdf(second), 60, "the manual saved after its window closed")
        app.window = main_window

        # A chooser of the main window while Project Notes stands over it: an OS window of its
        # own above Notes, where the main window's chooser was drawn under it.
        e2e.open_menu(app, "menu.file", (0, e2e.MENU_BAR, 300, 300), "the File menu")
        app.click("menu.file.notes")
        notes = e2e.wait_until(
            lambda: next((w for w in windows_named(s, "Project Notes") if sized(s, w, 820, 640)),
                         None), 10, "the Project Notes window")
        e2e.wait_until(lambda: above(wm, notes, main_window), 10, "Notes above the main window")
        hand_click(app, s, *MAIN_CORNER)  # the keyboard back to the main window
        e2e.wait_until(lambda: focused(s) == main_window, 10, "the main window focused")
        app.key("ctrl+o")
        chooser = e2e.wait_until(
            lambda: next((w for w in windows_named(s, "Open Project")
                          if wm.transient_for(w) == main_window), None), 10,
            "the chooser's window, transient for the main window")
        assert sized(s, chooser, 640, 480), window_info(s, chooser)
        e2e.wait_until(lambda: "Map State: IsViewable" in window_info(s, chooser), 10,
                       "the chooser mapped")
        e2e.wait_until(lambda: above(wm, chooser, notes), 10, "the chooser stacked above Notes")
        # A click on the main window, which takes no input meanwhile, brings the chooser back
        # to the front.
        hand_click(app, s, *MAIN_CORNER)
        e2e.wait_until(lambda: wm.stacking() and wm.stacking()[-1] == chooser, 10,
                       "the chooser raised by a click on the main window")
        assert above(wm, chooser, notes), "the chooser went under Notes: %s" % wm.stacking()
        job = os.path.join(s.home, "coasters.torlen")
        shutil.copyfile(EXAMPLE_JOB, job)
        confirm_in_chooser(app, s, chooser, "Open Project", job)
        app.window = main_window
        app.wait_title(r"Torlen - coasters\.torlen")

        # A dialog of the main window while Notes stands over it: File > New Job... opens Job
        # Setup in an OS window of its own, transient for the main window and above Notes, where
        # it was drawn in the main window under Notes; Escape closes it, and Notes stands as it
        # was.
        assert notes in windows_named(s, "Project Notes")
        notes_before = placement(s, notes)
        setup, _ = open_new_job(app, s, wm, main_window, notes)
        app.key("Escape")
        e2e.wait_until(lambda: setup not in windows_named(s, "New Job - Job Setup"), 10,
                       "Escape to close Job Setup")
        app.window = main_window
        assert notes in windows_named(s, "Project Notes")
        assert "Map State: IsViewable" in window_info(s, notes)
        assert placement(s, notes) == notes_before, (placement(s, notes), notes_before)
        assert above(wm, notes, main_window), wm.stacking()
        app.wait_title(r"Torlen - coasters\.torlen")  # cancelled: the job stays
        # Its OK there makes the new job, as it does in the main window.
        setup, ok = open_new_job(app, s, wm, main_window, notes)
        app.click(*ok)
        app.window = main_window
        app.wait_title(r"Torlen - Untitled")
        e2e.wait_until(lambda: setup not in windows_named(s, "New Job - Job Setup"), 10,
                       "Job Setup's window to close")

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
        app.key("Escape")
        e2e.wait_until(lambda: not dialog_on_top(), 10, "the Print dialog to close")

        # Its Save PDF...: the chooser over the sheets window too; Return writes the sheets.
        app.press(*SHEETS_SAVE_PDF)
        e2e.wait_until(lambda: e2e.chooser_shown(app) and e2e.primary_button(
            app.grab(), e2e.CHOOSER_X, e2e.CHOOSER_Y, 640, 480), 10,
            "the chooser over Setup and Tool Sheets")
        sheets_pdf = os.path.join(s.home, "sheets.pdf")
        app.key("ctrl+a")  # over the suggested name, selected whole
        app.type(sheets_pdf)
        app.key("Return")
        e2e.wait_until(lambda: whole_pdf(sheets_pdf), 30, "the sheets saved as a PDF")
        app.close()
        assert app.exit_code(timeout=60) == 0, app.stderr()


if __name__ == "__main__":
    e2e.main(road)
