"""Every item of every menu of the menu bar, clicked as a user clicks it: first on a fresh home's
welcome page, then, in a second start, on a new job whose 3D view was never shown. After each
click the road waits until the program has taken it (its action trail names the item) and has
gone idle, then fails on a caught error ("Torlen hit an error", an "Error:" in the trail), on a
crash and on a sanitizer report in the program's standard error. A window the item opened, in
the main window or as an OS window of its own, must close on Escape before the next item.

The program tells the road what it shows through the test build's TORLEN_TEST_UI_STATE file
(src/app/loop/ui_state_file.h): the menu bar's titles, the open menu's items with their places
and enabled states, the windows drawn, the trail and whether the loop is idle. So the road
reads the menus as they are (the ports found, the machine profiles) instead of a table of its
own, scrolls a menu taller than the window with the wheel, and waits for state, not for time.

Items handled apart:
- File > Quit is clicked last, on the job: the program must end with exit code 0 (answering
  "Don't save" when the job asks).
- The desktop has no print portal and no zenity (Desktop), so Open..., Import..., Save As and
  the other file items open the program's own file chooser, which Escape closes like any
  dialog; no desktop file dialog can open.
- Disconnect and the machine profiles wait for the menu's end: the serial port items are
  clicked with the fresh home's serial profile selected, then the profiles, the demo ones last. Connect is never clicked for a serial profile (it would open a real serial
  port of the machine running the tests); in the second start the demo profile is selected,
  so Connect reaches the built-in demo controller and the items after it run connected.
- Machine > Open console log hands the log to xdg-open, which here is a stand-in that only
  notes what it was given; Help > Check for Updates... asks a local port where nothing listens
  (the test build's TORLEN_TEST_HTTPS), never the maker's service.
- "Open big windows as windows of their own" is clicked once in each start: the first start's
  later windows open in the main window, the second start's in OS windows of their own.
"""

import json
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
import torlen_e2e as e2e

SANITIZER = re.compile(r"ERROR: \w+Sanitizer|runtime error:|SUMMARY: \w+Sanitizer")
ERROR_WINDOW = "Torlen hit an error"
# Left to the menu's end, in this order: the machine profiles of a fresh home, the serial one
# first, so that the second start finds a demo profile selected.
LATER = ("Disconnect", "My machine", "Demo CNC", "Demo Laser")
# The unsaved-changes prompt's size; its "Don't save" lies 98 px right of its Save.
UNSAVED = (440, 170)


def centre(rect):
    return int(rect["x"] + rect["w"] / 2), int(rect["y"] + rect["h"] / 2)


def inside(rect, box):
    return rect["y"] >= box["y"] - 0.5 and rect["y"] + rect["h"] <= box["y"] + box["h"] + 0.5


class Road:
    def __init__(self, s, app, path, phase):
        self.s, self.app, self.path, self.phase = s, app, path, phase
        self.stderr_seen = 0
        self.clicked = []

    # ---- What the program says ----

    def state(self):
        try:
            with open(self.path) as f:
                return json.load(f)
        except (OSError, ValueError):
            return None

    def check(self, after):
        """Fails on a crash, a sanitizer report or a caught error, naming the last item."""
        if not self.app.running():
            raise AssertionError("%s: the program ended (exit code %s) after %s"
                                 % (self.phase, self.app.process.poll(), after))
        text = self.app.stderr()
        found = SANITIZER.search(text, self.stderr_seen)
        if found:
            raise AssertionError("%s: a sanitizer report after %s:\n%s"
                                 % (self.phase, after, text[found.start():found.start() + 3000]))
        self.stderr_seen = max(0, len(text) - 200)
        st = self.state()
        if st is None:
            return
        errors = [t for t in st["trail"] if t.startswith("Error: ")]
        shown = [w for w in self.all_windows(st) if w.startswith(ERROR_WINDOW)]
        if errors or shown or "Torlen hit an error" in st["status"]:
            raise AssertionError("%s: %s after %s (trail %s, status %r)"
                                 % (self.phase, ERROR_WINDOW, after, st["trail"], st["status"]))

    def wait(self, test, what, after, timeout=30):
        def look():
            self.check(after)
            st = self.state()
            return st if st is not None and test(st) else None
        return e2e.wait_until(look, timeout, "%s: %s" % (self.phase, what), interval=0.05)

    @staticmethod
    def all_windows(st):
        return st["windows"] + [w["title"] for w in st["ownWindows"]]

    # ---- Menus ----

    def titles(self):
        st = self.wait(lambda st: st["idle"] and st["menus"], "the menu bar", "the start")
        return [m["label"] for m in st["menus"]]

    def open_menu(self, title):
        st = self.wait(lambda st: st["menu"] is None, "no menu open", title)
        rect = next(m["rect"] for m in st["menus"] if m["label"] == title)
        self.app.click(*centre(rect))
        return self.wait(lambda st: st["menu"] is not None and st["menu"]["settled"] and
                         abs(st["menu"]["shown"]["x"] - rect["x"]) < 1,
                         "the %s menu" % title, "opening " + title)

    def close_menu(self, title):
        self.app.key("Escape")
        self.wait(lambda st: st["menu"] is None, "the %s menu to close" % title, title)

    def items(self, title):
        st = self.open_menu(title)
        labels = [item["label"] for item in st["menu"]["items"]]
        self.close_menu(title)
        return labels

    def scroll_to(self, title, label, nth, st):
        """The item's entry once the menu shows it whole, turning the wheel over the menu."""
        for _ in range(60):
            menu = st["menu"]
            found = [i for i in menu["items"] if i["label"] == label]
            if len(found) <= nth:
                return None
            item = found[nth]
            if inside(item["rect"], menu["shown"]):
                return item
            down = item["rect"]["y"] > menu["shown"]["y"]
            before = item["rect"]["y"]
            x, y = centre(menu["shown"])
            self.app.wheel(x, y, notches=1, down=down)  # one event: none comes after the look
            st = self.wait(lambda st: st["menu"] is not None and st["menu"]["settled"] and any(
                i["label"] == label and i["rect"]["y"] != before for i in st["menu"]["items"]),
                "the %s menu to scroll to %s" % (title, label), title)
        raise AssertionError("%s: %s > %s never came into the menu" % (self.phase, title, label))

    def click(self, title, label, nth=0):
        """Clicks the item and closes what it opened; False when it is disabled or gone."""
        what = "%s > %s" % (title, label)
        st = self.open_menu(title)
        item = self.scroll_to(title, label, nth, st)
        if item is None or not item["enabled"]:
            self.close_menu(title)
            return False
        st = self.state()
        before = st["trailCount"]
        windows_before = list(st["windows"])
        own_before = [w["title"] for w in st["ownWindows"]]
        self.app.click(*centre(item["rect"]))
        st = self.wait(lambda st: st["trailCount"] > before and "Menu: " + label in st["trail"] and
                       st["menu"] is None, "the program to take " + what, what)
        # Idle, or three frames on while a window animates (the probe wizard's plate).
        taken = st["frame"]
        st = self.wait(lambda st: st["idle"] or st["frame"] >= taken + 3,
                       "the program to settle after " + what, what)
        expected = EXPECTED.get((self.phase, what))
        if expected:
            test, wanted = expected
            st = self.wait(lambda st: st["idle"] and test(st, windows_before), wanted, what)
        self.check(what)
        self.clicked.append(what)
        self.close_opened(st, windows_before, own_before, what)
        return True

    # ---- Windows ----

    def own_window_id(self, title):
        found = subprocess.run(["xdotool", "search", "--name", "^%s$" % re.escape(title)],
                               env=self.s.environment(), capture_output=True, text=True)
        ids = [int(i) for i in found.stdout.split()]
        return ids[-1] if ids else None

    def escape_until(self, gone, frame_of, what, after, window=None):
        """Presses Escape until gone(state) holds: a focused field or an open list of the
        window takes the first Escape for itself. Each press is waited for until the window
        has drawn a frame after it and the program is idle."""
        for _ in range(3):
            st = self.state()
            if gone(st):
                return
            frame = frame_of(st)
            main = self.app.window
            if window is not None:
                self.app.window = window
            try:
                self.app.key("Escape")
            finally:
                self.app.window = main
            st = self.wait(lambda st: gone(st) or (frame_of(st) > frame and st["idle"]) or
                           frame_of(st) > frame + 2, "a frame after Escape in " + what, after)
        if not gone(self.state()):
            raise AssertionError("%s: Escape did not close %s opened by %s"
                                 % (self.phase, what, after))

    def close_opened(self, st, windows_before, own_before, what):
        for title in [w["title"] for w in st["ownWindows"] if w["title"] not in own_before]:
            window = e2e.wait_until(lambda: self.own_window_id(title), 10,
                                    "the OS window %r" % title)
            main, self.app.window = self.app.window, window
            try:
                e2e.wait_until(lambda: self.app.grab().getbbox(), 10, "%r drawn" % title)
            finally:
                self.app.window = main

            def own(st, title=title):
                return next((w for w in st["ownWindows"] if w["title"] == title), None)
            self.escape_until(lambda st: own(st) is None,
                              lambda st: own(st)["frame"] if own(st) else 1 << 60,
                              "the OS window %r" % title, what, window)
        for _ in range(len([w for w in st["windows"] if w not in windows_before])):
            top = [w for w in self.state()["windows"] if w not in windows_before]
            if not top:
                break
            count = len(self.state()["windows"])
            self.escape_until(lambda st: len(st["windows"]) < count, lambda st: st["frame"],
                              repr(top[-1]), what)

    # ---- A start's run over the menus ----

    def every_item(self):
        for title in self.titles():
            labels = self.items(title)
            now = [l for l in labels if l not in LATER]
            later = [l for name in LATER for l in labels if l == name]
            seen = {}
            for label in now + later:
                if label == "Quit":
                    continue
                nth = seen.get(label, 0)
                seen[label] = nth + 1
                if label == "Connect" and not self.demo_selected(title):
                    continue
                self.click(title, label, nth)

    def demo_selected(self, title):
        """Whether the selected profile is not a serial one: a serial profile lists its ports
        (or "Serial port: none found")."""
        st = self.open_menu(title)
        serial = any(i["label"].startswith("Serial port") for i in st["menu"]["items"])
        self.close_menu(title)
        return not serial


# What an item must show, by start and item: a test of the state after the click (given the
# main window's windows before it) and what it waits for.
EXPECTED = {
    ("the welcome page", "File > Save Image..."): (
        lambda st, before: st["status"] == "Nothing to save yet", "nothing to save yet"),
    ("the new job", "File > Save Image..."): (
        lambda st, before: st["status"] != "Nothing to save yet" and "Save Image" in st["windows"]
        and "Save Image" not in before,
        "the first Save Image to open the chooser"),
    ("the new job", "File > Export as Clipart..."): (
        lambda st, before: st["status"] == "Select the vectors to export",
        "the hint to select vectors"),
}


def start(s, path):
    app = s.start(env={"TORLEN_TEST_UI_STATE": path,
                       "TORLEN_TEST_HTTPS": os.path.join(s.home, "no-ca.pem") + ":1"})
    app.wait_title(r"Torlen - Welcome")
    app.wait_splash()
    return app


def road():
    with e2e.Desktop("menu_items", splash=False) as s:
        path = os.path.join(s.home, "ui-state.json")
        opened = os.path.join(s.home, "opened.txt")
        stand_in = os.path.join(s.bin, "xdg-open")
        if os.path.lexists(stand_in):
            os.remove(stand_in)
        with open(stand_in, "w") as f:
            f.write('#!/bin/sh\necho "$1" >> %s\n' % opened)
        os.chmod(stand_in, 0o755)

        # A fresh home's welcome page: the serial profile "My machine" selected, its ports
        # listed.
        app = start(s, path)
        home = Road(s, app, path, "the welcome page")
        # The File menu ends with Quit, below the items added to it over time.
        file_items = home.items("File")
        assert file_items[-5:] == ["Quote...", "Setup and tool sheets...",
                                   "Import and Export Settings...", "Export as Clipart...",
                                   "Quit"], file_items
        home.every_item()
        app.close()
        assert app.exit_code(timeout=60) == 0, app.stderr()[-3000:]

        # A new job whose 3D view was never shown: its File menu's Save Image comes first.
        app = start(s, path)
        e2e.new_job(app)
        job = Road(s, app, path, "the new job")
        job.wait(lambda st: st["idle"] and not st["welcome"], "the job's main window", "New job")
        job.every_item()
        # Connected to the demo controller, the console log was there to open.
        e2e.wait_until(lambda: os.path.exists(opened), 10, "the console log handed to xdg-open")
        with open(opened) as f:
            assert f.read().strip().endswith("console.log"), open(opened).read()

        # Quit, last: the program ends, after "Don't save" when the job asks.
        st = job.open_menu("File")
        quit_item = job.scroll_to("File", "Quit", 0, st)
        app.click(*centre(quit_item["rect"]))

        def ended_or_asked():
            if not app.running():
                return True
            st = job.state()
            return st is not None and "Unsaved changes" in Road.all_windows(st)
        e2e.wait_until(ended_or_asked, 60, "Quit to end the program or ask")
        if app.running():
            x, y = e2e.prompt_place(*UNSAVED)
            save = e2e.wait_primary_button(app, x, y, *UNSAVED, "the Save button in the prompt")
            app.click(save[0] + 98, save[1])
        assert app.exit_code(timeout=60) == 0, app.stderr()[-3000:]
        assert not SANITIZER.search(app.stderr()), app.stderr()[-3000:]


if __name__ == "__main__":
    e2e.main(road)
