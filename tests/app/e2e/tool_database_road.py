"""The Tool Database in an OS window of its own: Toolpaths > Tool Database... opens an X11
top-level window "Tool Database" of 860 x 680. "New" and a typed name, then "Close": tools.json
holds the tool. The footer's storage line opens the settings folder through xdg-open. The window
manager's close saves the edited tool too. A change left alone reaches tools.json by itself,
with no further input, before the program is then killed, and so does a name typed with the
caret still in its field."""

import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
import torlen_e2e as e2e

# Places in the Tool Database's own window at UI scale 1: its content starts at the inset.
TOOLPATHS_MENU = (200, 13)
TOOL_DATABASE_ITEM = (240, 99)
NEW_BUTTON = (51, 588)
NAME_FIELD = (620, 20)
CLOSE_BUTTON = (806, 654)
STORAGE_LINK = (200, 654)
NAME_ROW = (430, 10, 830, 30)


def top_level(s, name):
    found = subprocess.run(["xdotool", "search", "--name", "^%s$" % name],
                           env=s.environment(), capture_output=True, text=True)
    ids = found.stdout.split()
    return int(ids[0]) if ids else None


def tool_names(s):
    try:
        with open(os.path.join(s.config_dir, "tools.json")) as f:
            return [tool.get("name") for tool in json.load(f)]
    except (OSError, ValueError):
        return []


def open_tool_database(app, s):
    e2e.menu_item(app, TOOLPATHS_MENU, TOOL_DATABASE_ITEM, "Toolpaths > Tool Database...",
                  closes=False)
    window = e2e.wait_until(lambda: top_level(s, "Tool Database"), 10, "the Tool Database window")
    # A press on the window before its first frames are drawn goes nowhere.
    main_window = app.window
    app.window = window
    try:
        e2e.wait_until(lambda: app.grab().getbbox(), 10, "the Tool Database window drawn")
        e2e.held_still(app.grab, "the Tool Database window")
    finally:
        app.window = main_window
    return window


def new_tool_named(app, window, name):
    main_window = app.window
    app.window = window
    # The new tool's form: its Name field says "New Tool" in place of the tool shown before.
    e2e.shown_after(app, lambda: app.click(*NEW_BUTTON), NAME_ROW, "the new tool's form")
    app.click(*NAME_FIELD)
    app.key("ctrl+a")
    app.type(name)
    app.key("Return")
    # The name as typed, the field let go: the row holds still.
    e2e.held_still(lambda: app.grab(NAME_ROW), "the typed name")
    app.window = main_window


def road():
    with e2e.Desktop("tool_database", splash=False) as s:
        # A recording xdg-open in place of the desktop's.
        opened = os.path.join(s.home, "xdg-open.log")
        xdg_open = os.path.join(s.bin, "xdg-open")
        if os.path.lexists(xdg_open):
            os.remove(xdg_open)
        with open(xdg_open, "w") as f:
            f.write("#!/bin/sh\nprintf '%%s\\n' \"$@\" >> '%s'\n" % opened)
        os.chmod(xdg_open, 0o755)

        app = s.start()
        app.wait_title(r"Torlen - Welcome")
        app.wait_splash()

        window = open_tool_database(app, s)
        size = subprocess.run(["xwininfo", "-id", str(window)], env=s.environment(),
                              capture_output=True, text=True).stdout
        assert "Width: 860" in size and "Height: 680" in size, size
        main_window = app.window
        app.window = window
        app.click(*STORAGE_LINK)
        app.window = main_window
        s.wait_file(opened)
        e2e.wait_until(lambda: open(opened).read().strip(), 5, "the recorded xdg-open")
        target = open(opened).read().strip()
        assert os.path.realpath(target) == os.path.realpath(s.config_dir), target
        new_tool_named(app, window, "Road Cutter")
        app.window = window
        app.click(*CLOSE_BUTTON)
        app.window = main_window
        e2e.wait_until(lambda: top_level(s, "Tool Database") is None, 10, "the window to close")
        e2e.wait_until(lambda: "Road Cutter" in tool_names(s), 10, "Road Cutter in tools.json")

        # The window manager's close of the window alone saves the edited tool.
        window = open_tool_database(app, s)
        new_tool_named(app, window, "Closed Cutter")
        app.window = window
        app.close()
        app.window = main_window
        e2e.wait_until(lambda: "Closed Cutter" in tool_names(s), 10, "Closed Cutter in tools.json")
        assert app.running()

        # A change left alone reaches tools.json by itself, with no further input: the file
        # holding it is the program's sign that it saved. The length of the pause is checked on
        # the editor's own clock (ToolDbWindow.ChangesAreSavedOnceTheUserPauses steps it); here
        # nothing is pressed until the save is on disk, however slow the machine's frames.
        window = open_tool_database(app, s)
        new_tool_named(app, window, "Killed Cutter")
        e2e.wait_until(lambda: "Killed Cutter" in tool_names(s), 15,
                       "Killed Cutter in tools.json, left alone")
        # A name typed with the caret left in the field is saved as typed, not only once the
        # field loses the focus: it is on disk before the kill.
        app.window = window
        app.click(*NAME_FIELD)
        app.key("ctrl+a")
        app.type("Typed Cutter")
        app.window = main_window
        e2e.wait_until(lambda: "Typed Cutter" in tool_names(s), 10, "Typed Cutter in tools.json")
        app.kill()
        assert "Typed Cutter" in tool_names(s), tool_names(s)


if __name__ == "__main__":
    e2e.main(road)
