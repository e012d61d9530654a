"""Job Setup on the open job: F4, width 500 and OK change the job as the saved project shows it
(its job.width read with jq), and Ctrl+Z brings the width back."""

import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
import torlen_e2e as e2e

CHOOSER_X = (e2e.WINDOW_WIDTH - 640) // 2
CHOOSER_Y = round((e2e.WINDOW_HEIGHT - 480) * 0.4)
# The "Width (X)" field of Job Setup's left column, left of its value's end.
WIDTH_FIELD = (e2e.JOB_SETUP_X + 200, e2e.JOB_SETUP_Y + 211)


def saved_width(path):
    """The saved project's job.width as jq reads it from the project's JSON; None while the file
    is missing or still being written."""
    text = e2e.project_json(path)
    if text is None:
        return None
    out = subprocess.run(["/usr/bin/jq", ".job.width"], input=text, capture_output=True,
                         timeout=e2e.HANG_SECONDS)
    return json.loads(out.stdout) if out.returncode == 0 else None


def road():
    with e2e.Desktop("job_setup", splash=False) as s:
        jobs = os.path.join(s.home, "jobs")
        os.makedirs(jobs)
        settings = s.read_settings()
        settings["lastDir"] = jobs
        s.write_settings(settings)

        app = s.start()
        app.wait_title(r"Torlen - Welcome")
        app.wait_splash()
        e2e.new_job(app)

        # The first save asks where: "untitled.torlen" in lastDir.
        title_bar = e2e.theme_colour("light", 3)
        chooser = lambda: e2e.near(app.pixel(CHOOSER_X + 320, CHOOSER_Y + 4), title_bar, 6)
        app.key("ctrl+s")
        e2e.wait_until(chooser, 10, "the save chooser")
        app.click(CHOOSER_X + 490, CHOOSER_Y + 448)  # "Save"
        saved = os.path.join(jobs, "untitled.torlen")
        e2e.wait_until(lambda: saved_width(saved) == 300, 20, "the saved 300 mm job")

        # F4 opens Job Setup on the open job; 500 typed into Width and OK apply it.
        app.key("F4")
        e2e.wait_until(lambda: e2e.job_setup_shown(app), 10, "Job Setup")
        # The field takes its keys and characters in the order they were typed, however many
        # come in one frame, and Enter commits them.
        ok = e2e.primary_button(app.screenshot("job-setup-footer"), e2e.JOB_SETUP_X,
                                e2e.JOB_SETUP_Y)
        assert ok is not None, "no OK button in Job Setup's footer"
        app.click(*WIDTH_FIELD)
        app.key("ctrl+a")
        app.type("500")
        app.key("Return")
        if e2e.job_setup_shown(app):
            app.click(*ok)
        e2e.wait_until(lambda: not e2e.job_setup_shown(app), 10, "Job Setup to close")

        # Saving the project that has a file writes it there at once. The save is asked for
        # again each second until the file shows the width: a key may come before the frame
        # that takes it. The file is looked at between the asks.
        def saves_as(width):
            asked = [None]

            def done():
                if saved_width(saved) == width:
                    return True
                if asked[0] is None or time.monotonic() - asked[0] >= 1:
                    app.key("ctrl+s")
                    asked[0] = time.monotonic()
                return False
            return done

        e2e.wait_until(saves_as(500), 30, "the saved 500 mm job", interval=0.2)
        assert not chooser(), "the second save asked for a file"

        # Ctrl+Z takes the job setup back.
        app.key("ctrl+z")
        e2e.wait_until(saves_as(300), 30, "the saved 300 mm job after Undo", interval=0.2)

        app.close()
        assert app.exit_code(timeout=10) == 0, app.stderr()


if __name__ == "__main__":
    e2e.main(road)
