"""Help: Help > Torlen Help opens the viewer in a window of its own, "Torlen Help" of 960 x 760;
a search and Enter show the topic with the words highlighted, a link on the page leads to
another topic, the placement menu puts Help back in the side panel, and Help > Print Manual...
saves the manual as a PDF through the program's own chooser. Print... there, with no desktop print
portal (no session bus), opens the program's own Print dialog over a private print server: its
Print sends the manual to the default queue, which keeps the PDF with the saved manual's page
count, and no temporary file is left. A second save followed at once by quitting leaves both
files whole."""

import json
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
import torlen_e2e as e2e
from cups_server import CupsServer

CHAPTERS = {
    "01-start.md": """# Getting Started {#getting-started}

Torlen turns drawings into toolpaths.

## Pass depth {#pass-depth}

The pass depth is how deep the tool cuts in one pass. Read about the [other topic](#other-topic)
for more.
""",
    "02-other.md": """# Other Topic {#other-topic}

Nothing to search for here.
""",
}

HIGHLIGHT = (255, 234, 163)
# The Help menu, last in the bar, and its items: Torlen Help, Keyboard Shortcuts, a separator,
# Print Manual...
HELP_MENU = (352, e2e.MENU_BAR // 2)
HELP_ITEM_HELP = (390, 41)
HELP_ITEM_PRINT = (390, 99)
# The Print Manual dialog, 900 x 720, centred and 40 % down.
DIALOG_X, DIALOG_Y = (e2e.WINDOW_WIDTH - 900) // 2, round((e2e.WINDOW_HEIGHT - 720) * 0.4)
# The Print dialog, 440 x 270, placed the same way.
PRINT_X, PRINT_Y = (e2e.WINDOW_WIDTH - 440) // 2, round((e2e.WINDOW_HEIGHT - 270) * 0.4)


def top_level(s, name):
    found = subprocess.run(["xdotool", "search", "--name", "^%s$" % name],
                           env=s.environment(), capture_output=True, text=True)
    ids = found.stdout.split()
    return int(ids[0]) if ids else None


def count(picture, colour, box, tolerance=6):
    left, top, right, bottom = box
    return sum(1 for y in range(top, bottom, 2) for x in range(left, right, 2)
               if e2e.near(picture.getpixel((x, y)), colour, tolerance))


def pdf_pages(path):
    info = subprocess.run(["pdfinfo", path], capture_output=True, text=True).stdout
    found = re.search(r"^Pages:\s+([0-9]+)", info, re.M)
    return int(found.group(1)) if found else None


def print_dialog_shown(app):
    """The Print dialog's title bar where it opens, and its Print button enabled (the accent
    colour), which it is once the printers are listed."""
    picture = app.screenshot("print dialog")
    if not e2e.near(picture.getpixel((PRINT_X + 220, PRINT_Y + 4)), e2e.theme_colour("light", 3),
                    6):
        return None
    return e2e.primary_button(picture, PRINT_X, PRINT_Y, 440, 270)


def whole_pdf(path):
    return subprocess.run(["qpdf", "--check", path], capture_output=True).returncode == 0


def save_as(app, path):
    """In the program's save chooser, just asked for: the suggested name replaced by the path."""
    e2e.wait_until(lambda: e2e.chooser_shown(app), 5, "the save chooser")
    app.click(e2e.CHOOSER_X + 350, e2e.CHOOSER_Y + 418)  # the File field
    app.key("ctrl+a")
    app.type(path)
    app.key("Return")
    e2e.wait_until(lambda: not e2e.chooser_shown(app), 5, "the save chooser to close")


def road():
    with e2e.Desktop("help", splash=False) as s, tempfile.TemporaryDirectory(prefix="torlen-cups-") as spool, \
            CupsServer(spool) as cups:
        manual = os.path.join(s.home, "manual")
        os.makedirs(manual)
        for name, text in CHAPTERS.items():
            with open(os.path.join(manual, name), "w") as f:
                f.write(text)
        settings = s.read_settings()
        settings["ownWindows"] = False
        settings["lastDir"] = s.home
        s.write_settings(settings)
        app = s.start(env=dict(cups.environment(), TORLEN_HELP=manual))
        app.wait_title(r"Torlen - Welcome")
        app.wait_splash()
        main_window = app.window

        # Help > Torlen Help: a window of its own.
        e2e.menu_item(app, HELP_MENU, HELP_ITEM_HELP, "Help > Torlen Help", closes=False)
        help_window = e2e.wait_until(lambda: top_level(s, "Torlen Help"), 10, "the Help window")
        size = subprocess.run(["xwininfo", "-id", str(help_window)], env=s.environment(),
                              capture_output=True, text=True).stdout
        assert "Width: 960" in size and "Height: 760" in size, size

        # A search and Enter: the topic with its words highlighted on the page.
        app.window = help_window
        # A press on the window before its first frames are drawn goes nowhere.
        e2e.wait_until(lambda: app.grab().getbbox(), 10, "the Help window drawn")
        e2e.held_still(app.grab, "the Help window")
        app.click(200, 12)
        app.type("pass depth")
        app.key("Return")
        page = (280, 40, 950, 750)
        e2e.wait_until(lambda: count(app.screenshot("search"), HIGHLIGHT, page) > 20, 10,
                       "the highlighted words")

        # The link on the page: another topic, without the highlight.
        picture = app.screenshot("link")
        accent = e2e.theme_accent("light")
        link = next(((x, y) for y in range(40, 750, 2) for x in range(280, 950, 2)
                     if e2e.near(picture.getpixel((x, y)), accent, 30)), None)
        assert link is not None, "no link on the page"
        app.click(link[0] + 3, link[1] + 2)
        e2e.wait_until(lambda: count(app.screenshot("followed"), HIGHLIGHT, page) == 0, 10,
                       "the linked topic")

        # The placement menu: back to the side panel.
        e2e.shown_after(app, lambda: app.click(960 - 12, 12), (760, 30, 950, 54),
                        "the placement menu")
        app.click(833, 42)  # "Show in the Side Panel"
        e2e.wait_until(lambda: top_level(s, "Torlen Help") is None, 10, "the Help window to close")
        app.window = main_window
        e2e.wait_until(lambda: s.read_settings().get("helpPlace") == 1, 10, "helpPlace 1")

        # Help > Print Manual...: Save PDF... through the program's chooser.
        e2e.menu_item(app, HELP_MENU, HELP_ITEM_PRINT, "Help > Print Manual...", closes=False)
        # "Save PDF..." is pressed once the footer is drawn and the dialog holds still.
        e2e.wait_primary_button(app, DIALOG_X, DIALOG_Y, 900, 720, "Print Manual's footer")
        e2e.held_still(app.grab, "Print Manual")
        save = (DIALOG_X + 900 - 165, DIALOG_Y + 720 - 26)  # "Save PDF..."
        first = os.path.join(s.home, "manual one.pdf")
        second = os.path.join(s.home, "manual two.pdf")
        app.click(*save)
        save_as(app, first)
        e2e.wait_until(lambda: os.path.exists(first) and whole_pdf(first), 30, "the saved manual")

        # Print...: the program's own Print dialog, then its Print sends the manual to q.
        print_button = e2e.primary_button(app.screenshot("print manual"), DIALOG_X, DIALOG_Y, 900,
                                          720)
        assert print_button is not None, "no Print... button"
        app.click(*print_button)
        button = e2e.wait_until(lambda: print_dialog_shown(app), 10, "the Print dialog")
        app.click(*button)
        jobs = cups.wait_completed(1, 60)
        printed = cups.document(jobs[-1])
        assert whole_pdf(printed), "the queue's file is not a whole PDF"
        assert pdf_pages(printed) == pdf_pages(first) is not None, (pdf_pages(printed),
                                                                    pdf_pages(first))
        e2e.wait_until(lambda: not [n for n in os.listdir(s.runtime_dir)
                                    if n.startswith("torlen-print-")], 10,
                       "the temporary file to be removed")

        # A second save, then quitting at once: the file is still written whole.
        app.click(*save)
        save_as(app, second)
        app.close()
        assert app.exit_code(timeout=60) == 0, app.stderr()
        assert whole_pdf(first) and whole_pdf(second)


if __name__ == "__main__":
    e2e.main(road)
