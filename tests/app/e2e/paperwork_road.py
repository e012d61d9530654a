"""Paperwork: a new job, File > Project Notes... opens Project Notes, typed Markdown habits
become formatting, a picture comes in through "Image...", the toolbar's notes button closes the
window again, and Ctrl+S saves the notes with the project as the Markdown a reader of GitHub's
Markdown reads back; the button opens the reopened project's notes with their picture."""

import base64
import json
import os
import subprocess
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
import torlen_e2e as e2e

NOTES_BUTTON = (960, e2e.MENU_BAR + e2e.TOOLBAR // 2)
# In the notes window, centred in the main window and 40 % down.
NOTES_LEFT, NOTES_TOP = (e2e.WINDOW_WIDTH - 820) // 2, round((e2e.WINDOW_HEIGHT - 640) * 0.4)
NOTES_WINDOW = (NOTES_LEFT, NOTES_TOP, NOTES_LEFT + 820, NOTES_TOP + 640)
IMAGE_BUTTON = (NOTES_LEFT + 619, NOTES_TOP + 55)


def saved_project(path):
    with open(path, "rb") as f:
        data = f.read()
    end = data.index(b"\n")
    thumb_len, json_len = (int(n) for n in data[16:end].split(b" "))
    start = end + 1 + thumb_len
    return json.loads(zlib.decompress(data[start:start + json_len]))


def road():
    with e2e.Desktop("paperwork", splash=False) as s:
        jobs = os.path.join(s.home, "jobs")
        os.makedirs(jobs)
        settings = s.read_settings()
        settings["lastDir"] = jobs
        settings["ownWindows"] = False
        s.write_settings(settings)
        app = s.start()
        app.wait_title(r"Torlen - Welcome")
        app.wait_splash()
        e2e.new_job(app)

        def red_pixels():
            box = app.screenshot("notes").crop(NOTES_WINDOW)
            return sum(1 for p in box.getdata() if p[0] > 230 and p[1] < 30 and p[2] < 30)

        # File > Project Notes..., the item above Preferences... while no project is recent.
        e2e.open_menu(app, "menu.file", (0, e2e.MENU_BAR, 300, 300), "the File menu")
        e2e.shown_after(app, lambda: app.click("menu.file.notes"), NOTES_WINDOW,
                        "the Project Notes window")

        def type_notes():
            app.type("## Plan")
            app.key("Return")
            app.key("minus")  # xdotool takes a leading "-" for an option
            app.type(" cut")
            app.key("Return")
            app.key("Return")
            app.type("**bold** x")
        e2e.shown_after(app, type_notes, NOTES_WINDOW, "the typed notes")

        # "Image..." in the notes toolbar: the own chooser, a picture's path in its File field.
        title_bar = e2e.theme_colour("light", 3)
        x, y = e2e.CHOOSER_X, e2e.CHOOSER_Y
        picture = os.path.join(jobs, "red.png")
        subprocess.run(["convert", "-size", "40x30", "xc:#ff0000", picture], check=True)
        app.click(*IMAGE_BUTTON)
        e2e.wait_until(lambda: e2e.near(app.pixel(x + 320, y + 4), title_bar, 6), 5,
                       "the image chooser")
        app.click(x + 350, y + 418)  # the File field
        app.type(picture)
        app.key("Return")
        e2e.wait_until(lambda: red_pixels() > 1000, 5, "the picture in the notes")
        app.click(*NOTES_BUTTON)
        e2e.wait_until(lambda: red_pixels() == 0, 5, "the notes window to close")

        app.key("ctrl+s")
        e2e.wait_until(lambda: e2e.near(app.pixel(x + 320, y + 4), title_bar, 6), 5,
                       "the save chooser")
        app.click(x + 490, y + 448)  # "Save"
        saved = os.path.join(jobs, "untitled.torlen")
        e2e.wait_until(lambda: os.path.exists(saved), 10, "the saved project")
        project = saved_project(saved)
        notes = project["notes"]
        assert notes == "## Plan\n\n- cut\n\n**bold** x![red](embedded:red.png)\n", repr(notes)
        assert list(project["noteFiles"]) == ["red.png"], project["noteFiles"]
        with open(picture, "rb") as f:
            assert base64.b64decode(project["noteFiles"]["red.png"]) == f.read()
        html = subprocess.run(["cmark-gfm", "--extension", "table", "--extension",
                               "strikethrough", "--extension", "tasklist"], input=notes,
                              capture_output=True, text=True, check=True).stdout
        assert html == "<h2>Plan</h2>\n<ul>\n<li>cut</li>\n</ul>\n<p><strong>bold</strong> x<img src=\"embedded:red.png\" alt=\"red\" /></p>\n", html

        # Reopened after another job: the window shows the saved notes with their picture.
        app.key("ctrl+n")
        e2e.wait_until(lambda: e2e.job_setup_shown(app), 5, "Job Setup")
        ok = e2e.primary_button(app.screenshot("job-setup-footer"), e2e.JOB_SETUP_X,
                                e2e.JOB_SETUP_Y)
        assert ok is not None, "no OK button in Job Setup's footer"
        app.click(*ok)
        app.wait_title(r"Torlen - Untitled$")
        app.key("ctrl+o")
        e2e.wait_until(lambda: e2e.near(app.pixel(x + 320, y + 4), title_bar, 6), 5,
                       "the open chooser")
        app.click(x + 350, y + 418)  # the File field
        app.type(saved)
        app.key("Return")
        app.wait_title(r"Torlen - untitled\.torlen$")
        app.click(*NOTES_BUTTON)
        e2e.wait_until(lambda: red_pixels() > 1000, 5, "the picture in the notes")

        app.close()
        assert app.exit_code(timeout=10) == 0, app.stderr()


if __name__ == "__main__":
    e2e.main(road)
