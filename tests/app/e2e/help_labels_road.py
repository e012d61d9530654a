"""F1 and the labels file: with TORLEN_HELP_LABELS naming a file, opening Help > Print Manual...
appends the line "manual", a tab, "Paper" exactly once, and a second run appends it again. F1
with the pointer on the Tool Database's "Diameter" label opens the Help window at the topic
tooldb-diameter, whose warning box the first topic does not have."""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
import torlen_e2e as e2e

CHAPTERS = {
    "01-start.md": """# Getting Started {#getting-started}

Torlen turns drawings into toolpaths.
""",
    "02-tools.md": """# Tools {#tools}

The tools of the Tool Database.

# Diameter {#tooldb-diameter}

The cutting diameter of the tool.

:::warning Sharp edges
Handle cutters by their shanks.
:::
""",
}

HELP_MENU = (352, e2e.MENU_BAR // 2)
HELP_ITEM_PRINT = (390, 99)
TOOLPATHS_MENU = (200, 13)
TOOL_DATABASE_ITEM = (240, 99)
NEW_BUTTON = (51, 588)
# The "Diameter (D)" label of the new tool's form, in the Tool Database's own window.
DIAMETER_LABEL = (DIAMETER_X, DIAMETER_Y) = (340, 187)
PAPER_LINE = "manual\tPaper"
# The new tool's Name field ("New Tool"), and where the Diameter label's hover card shows (right
# of the label).
NAME_ROW = (430, 10, 830, 30)
CARD = (DIAMETER_X + 60, 40, 860, 420)


def top_level(s, name):
    found = subprocess.run(["xdotool", "search", "--name", "^%s$" % name],
                           env=s.environment(), capture_output=True, text=True)
    ids = found.stdout.split()
    return int(ids[0]) if ids else None


def warning_pixels(picture, colour):
    page = picture.crop((280, 40, 940, 740)).getdata()
    return sum(1 for pixel in page if e2e.near(pixel, colour, 40))


def lines(path):
    try:
        with open(path) as f:
            return f.read().splitlines()
    except OSError:
        return []


def print_manual_once(s, env, labels, want):
    app = s.start(env=env)
    app.wait_title(r"Torlen - Welcome")
    app.wait_splash()
    e2e.menu_item(app, HELP_MENU, HELP_ITEM_PRINT, "Help > Print Manual...", closes=False)
    e2e.wait_until(lambda: lines(labels).count(PAPER_LINE) == want, 20, "the Paper label")
    time.sleep(0.5)  # more frames of the dialog add no second line
    assert lines(labels).count(PAPER_LINE) == want, lines(labels)
    return app


def road():
    with e2e.Desktop("help_labels", splash=False) as s:
        manual = os.path.join(s.home, "manual")
        os.makedirs(manual)
        for name, text in CHAPTERS.items():
            with open(os.path.join(manual, name), "w") as f:
                f.write(text)
        settings = s.read_settings()
        settings["ownWindows"] = False
        s.write_settings(settings)
        labels = os.path.join(s.home, "labels.tsv")
        env = {"TORLEN_HELP": manual, "TORLEN_HELP_LABELS": labels}

        app = print_manual_once(s, env, labels, 1)
        assert all("\t" in line for line in lines(labels)), lines(labels)
        app.close()
        assert app.exit_code(timeout=30) == 0, app.stderr()

        # A second run appends to the same file.
        app = print_manual_once(s, env, labels, 2)
        app.key("Escape")

        # The Tool Database in its own window: F1 over "Diameter" opens Help at its topic.
        settings = s.read_settings()
        app.close()
        assert app.exit_code(timeout=30) == 0, app.stderr()
        settings["ownWindows"] = True
        s.write_settings(settings)
        app = s.start(env=env)
        app.wait_title(r"Torlen - Welcome")
        app.wait_splash()
        main_window = app.window
        e2e.menu_item(app, TOOLPATHS_MENU, TOOL_DATABASE_ITEM, "Toolpaths > Tool Database...",
                      closes=False)
        tooldb = e2e.wait_until(lambda: top_level(s, "Tool Database"), 10, "the Tool Database")
        app.window = tooldb
        # A press on the window before its first frames are drawn goes nowhere.
        e2e.wait_until(lambda: app.grab().getbbox(), 10, "the Tool Database window drawn")
        e2e.held_still(app.grab, "the Tool Database window")
        # The new tool's form, its "Diameter (D)" label among the rest.
        e2e.shown_after(app, lambda: app.click(*NEW_BUTTON), NAME_ROW, "the new tool's form")
        # The pointer rests on the label until its hover card shows beside it: the program
        # knows the label under the pointer that F1 asks about.
        app.move(*DIAMETER_LABEL)
        e2e.shown_after(app, lambda: app.move(DIAMETER_X + 2, DIAMETER_Y), CARD,
                        "the Diameter label's hover card")
        app.key("F1")
        help_window = e2e.wait_until(lambda: top_level(s, "Torlen Help"), 10, "the Help window")
        app.window = help_window
        warning = e2e.theme_colour("light", 30)
        e2e.wait_until(lambda: warning_pixels(app.screenshot("help"), warning) > 20, 10,
                       "the Diameter topic's warning box")
        app.window = main_window
        app.close()
        assert app.exit_code(timeout=60) == 0, app.stderr()


if __name__ == "__main__":
    e2e.main(road)
