"""The main road through the program, one start for the whole of it: start, a new job through
Job Setup, open, quit.
Each part of the program that lands adds its steps here, in the order a user takes them."""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
import torlen_e2e as e2e


JOB_SETUP_WIDTH, JOB_SETUP_HEIGHT = 860, 600


def primary_button(picture, x, y):
    """The centre of the first button in the accent colour along Job Setup's footer row."""
    accent = e2e.theme_accent("light")
    for by in range(y + JOB_SETUP_HEIGHT - 40, y + JOB_SETUP_HEIGHT - 4):
        row = [bx for bx in range(x, x + JOB_SETUP_WIDTH)
               if e2e.near(picture.getpixel((bx, by)), accent, 6)]
        if len(row) > 40:
            return ((row[0] + row[-1]) // 2, by + 6)
    return None


def road():
    with e2e.Desktop("main") as s:
        # Open: the choice starts in the folder of lastDir, here holding one project.
        jobs = os.path.join(s.home, "jobs")
        os.makedirs(jobs)
        open(os.path.join(jobs, "sign.torlen"), "wb").close()
        settings = s.read_settings()
        settings["lastDir"] = jobs
        s.write_settings(settings)

        app = s.start()
        app.wait_title(r"Torlen - Welcome")
        app.wait_splash()

        # New job: Job Setup for a new job, centred and 40 % down; its OK makes the job, which
        # says its size in the status line and names the window after it.
        app.click("welcome.new")
        setup_x = (e2e.WINDOW_WIDTH - JOB_SETUP_WIDTH) // 2
        setup_y = round((e2e.WINDOW_HEIGHT - JOB_SETUP_HEIGHT) * 0.4)
        title_bar = e2e.theme_colour("light", 3)

        def job_setup_shown():
            return e2e.near(app.pixel(setup_x + JOB_SETUP_WIDTH // 2, setup_y + 4), title_bar, 6)

        e2e.wait_until(job_setup_shown, 5, "Job Setup")
        app.screenshot("job-setup")
        ok = primary_button(app.screenshot("job-setup-footer"), setup_x, setup_y)
        assert ok is not None, "no OK button in Job Setup's footer"
        app.click(*ok)
        e2e.wait_until(lambda: not job_setup_shown(), 5, "Job Setup to close")
        app.wait_title(r"Torlen - Untitled", timeout=5)

        # Ctrl+O shows the own chooser (no bus, no zenity) in lastDir; a double click on the
        # project hands it to opening, which answers in the status line until it exists.
        # The main window's status bar shows messages at its right end.
        def status_strip():
            return list(app.screenshot("status").crop(
                (e2e.WINDOW_WIDTH // 2, e2e.WINDOW_HEIGHT - e2e.STATUS_BAR, e2e.WINDOW_WIDTH,
                 e2e.WINDOW_HEIGHT)).getdata())

        before = status_strip()
        app.key("ctrl+o")
        chooser_x = (e2e.WINDOW_WIDTH - 640) // 2
        chooser_y = round((e2e.WINDOW_HEIGHT - 480) * 0.4)
        title_bar = e2e.theme_colour("light", 3)
        e2e.wait_until(lambda: e2e.near(app.pixel(chooser_x + 320, chooser_y + 4), title_bar, 6), 5,
                       "the file chooser")
        row_x, row_y = chooser_x + 8 + 60, chooser_y + 40 + 30 + 11
        app.double_click(row_x, row_y)
        e2e.wait_until(lambda: not e2e.near(app.pixel(chooser_x + 320, chooser_y + 4), title_bar, 6),
                       5, "the chooser to close")
        e2e.wait_until(lambda: status_strip() != before, 5, "the Open answer")
        assert s.read_settings()["lastDir"] == jobs

        app.close()
        assert app.exit_code(timeout=5) == 0, app.stderr()


if __name__ == "__main__":
    e2e.main(road)
