"""A library that cannot be written says so and loses nothing without a word: under a file-size
limit (`ulimit -f`) that tools.json cannot grow past, a new tool made in the Tool Database brings
the message "Can't save the tool library: ..."; Quit then tries again and asks before the change
is thrown away, and "Quit anyway" ends the program with tools.json as it was."""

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
NAME_ROW = (430, 10, 830, 30)
BOX = (420, 170)       # the message box, centred and 40 % down
QUESTION = (440, 170)  # the yes-or-no question


def top_level(s, name):
    found = subprocess.run(["xdotool", "search", "--name", "^%s$" % name],
                           env=s.environment(), capture_output=True, text=True)
    ids = found.stdout.split()
    return int(ids[0]) if ids else None


def in_window(app, window, act):
    main_window = app.window
    app.window = window
    try:
        return act()
    finally:
        app.window = main_window


def open_tool_database(app, s):
    e2e.menu_item(app, TOOLPATHS_MENU, TOOL_DATABASE_ITEM, "Toolpaths > Tool Database...",
                  closes=False)
    window = e2e.wait_until(lambda: top_level(s, "Tool Database"), 10, "the Tool Database window")
    # A press on the window before its first frames are drawn goes nowhere.
    in_window(app, window, lambda: (
        e2e.wait_until(lambda: app.grab().getbbox(), 10, "the Tool Database window drawn"),
        e2e.held_still(app.grab, "the Tool Database window")))
    return window


def new_tool_named(app, window, name):
    def act():
        # The new tool's form: its Name field says "New Tool" in place of the tool shown before.
        e2e.shown_after(app, lambda: app.click(*NEW_BUTTON), NAME_ROW, "the new tool's form")
        app.click(*NAME_FIELD)
        app.key("ctrl+a")
        app.type(name)
        app.key("Return")
        e2e.held_still(lambda: app.grab(NAME_ROW), "the typed name")
    in_window(app, window, act)


def road():
    with e2e.Desktop("store_failures", splash=False) as s:
        # The first start writes the library out; the next may not let it grow.
        app = s.start(name="first")
        app.wait_title(r"Torlen - Welcome")
        app.wait_splash()
        app.close()
        assert app.exit_code(timeout=10) == 0, app.stderr()
        tools = os.path.join(s.config_dir, "tools.json")
        with open(tools, "rb") as f:
            library = f.read()

        app = s.start(name="limited", file_size_limit=len(library) + 64)
        app.wait_title(r"Torlen - Welcome")
        app.wait_splash()
        window = open_tool_database(app, s)
        new_tool_named(app, window, "Full Cutter")
        in_window(app, window, lambda: app.click(*CLOSE_BUTTON))
        e2e.wait_until(lambda: top_level(s, "Tool Database") is None, 10, "the window to close")
        e2e.answer_prompt(app, BOX[0], BOX[1], "the message that the library was not saved")
        with open(tools, "rb") as f:
            assert f.read() == library, "tools.json changed under the limit"

        # Quit tries once more, then asks; "Quit anyway" (the primary button) ends the run.
        app.close()
        e2e.wait_until(lambda: e2e.prompt_shown(app, *QUESTION), 10, "the question before losing "
                       "the change")
        x, y = e2e.prompt_place(*QUESTION)
        app.click(*e2e.wait_primary_button(app, x, y, *QUESTION, "Quit anyway in the question"))
        assert app.exit_code(timeout=10) == 0, app.stderr()
        with open(tools, "rb") as f:
            assert f.read() == library, "tools.json changed under the limit"


if __name__ == "__main__":
    e2e.main(road)
