"""Failures that say so and lose nothing: a damaged settings file and the software-renderer
notice each get their message box, one after the other; a copy killed with SIGKILL leaves no
lock file once the next start has asked about its work; a save past the file-size limit
(`ulimit -f`) says "Save failed" and leaves the program running and the old project as it was."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
import torlen_e2e as e2e

# The message box and the yes-or-no question, centred and 40 % down.
BOX = (420, 170)
QUESTION = (440, 170)
TRUNCATED = b'{\n  "darkTheme": false,\n  "themeMode": 0,\n  "showGr'
LIMIT = 10 * 1024  # ulimit -f 10


def box_title(app):
    """The message box's title bar, the close button left out."""
    x, y = e2e.prompt_place(*BOX)
    return app.screenshot("box").crop((x, y, x + BOX[0] - 40, y + 28))


def second_button(picture, x, y, width, height):
    """The centre of the button right of the primary one (the question's "No")."""
    found = e2e.primary_button(picture, x, y, width, height)
    assert found is not None, "no primary button in the question"
    right, row = found[0], found[1] - 6
    while e2e.near(picture.getpixel((right + 1, row)), e2e.theme_accent("light"), 6):
        right += 1
    return right + 50, found[1]


def road():
    with e2e.Desktop("failures", seed_renderer=False, splash=False) as s:
        os.makedirs(s.config_dir, exist_ok=True)
        with open(os.path.join(s.config_dir, "settings.json"), "wb") as f:
            f.write(TRUNCATED)
        jobs = os.path.join(s.home, "jobs")
        os.makedirs(jobs)
        path = os.path.join(jobs, "dome.torlen")
        with open(path, "wb") as f:
            f.write(e2e.project_bytes(
                {"width": 200.0, "height": 100.0, "thickness": 18.0},
                relief=e2e.dome_relief(200, 100, 0.5, (110, 30, 60, 40), 10.0)))
        with open(path, "rb") as f:
            old_project = f.read()

        # The damaged settings' message first, then the graphics notice in its own box: the
        # notice's remembered renderer went with the damaged file, and neither replaces the other.
        app = s.start(name="noticed")
        app.wait_title(r"Torlen - Welcome")
        app.wait_splash()
        e2e.wait_until(lambda: e2e.prompt_shown(app, *BOX), 10, "the settings message")
        first = box_title(app)
        x, y = e2e.prompt_place(*BOX)
        ok = e2e.wait_primary_button(app, x, y, *BOX, "the OK in the settings message")
        app.click(*ok)
        app.move(20, e2e.WINDOW_HEIGHT // 2)  # off the OK, whose hover colour would hide it
        e2e.wait_until(lambda: e2e.prompt_shown(app, *BOX) and box_title(app) != first, 10,
                       "the graphics notice after the settings message")
        e2e.answer_prompt(app, BOX[0], BOX[1], "the graphics notice")
        # The agreement went with the damaged settings too: it waited under both messages.
        e2e.agree(app)
        with open(os.path.join(s.config_dir, "settings.json.bad"), "rb") as f:
            assert f.read() == TRUNCATED, "settings.json.bad does not hold the damaged bytes"

        # Killed with SIGKILL, the copy leaves its autosave lock (taken by the start-up scan) and
        # here an autosave; the next start asks about the work, and the dead copy's lock is gone.
        dead = app.process.pid
        lock = os.path.join(s.config_dir, "autosave-%d.lock" % dead)
        assert os.path.exists(lock)
        with open(os.path.join(s.config_dir, "autosave-%d.torlen" % dead), "wb") as f:
            f.write(old_project)
        app.kill()

        # Under the limit (the first start wrote out the program's assets), Ctrl+S of a project
        # that grows past it fails in words; nothing else.
        app = s.start(name="limited", file_size_limit=LIMIT)
        app.wait_title(r"Torlen - Welcome")
        app.wait_splash()
        e2e.wait_until(lambda: e2e.prompt_shown(app, *QUESTION), 10, "the recovery question")
        x, y = e2e.prompt_place(*QUESTION)
        e2e.wait_primary_button(app, x, y, *QUESTION, "the question's footer")
        app.click(*second_button(app.screenshot("question"), x, y, *QUESTION))  # "No"
        e2e.wait_until(lambda: not e2e.prompt_shown(app, *QUESTION), 5, "the question to close")
        assert not os.path.exists(lock), "the killed copy's lock file is still there"
        assert os.path.exists(os.path.join(s.config_dir, "autosave-%d.lock" % app.process.pid))

        app.key("ctrl+o")
        e2e.choose_file(app, path)
        app.wait_title(r"Torlen - dome\.torlen$")
        failed = e2e.text_width("Save failed: cannot write: dome.torlen: File too large", 11)
        saved = e2e.text_width("Saved dome.torlen", 11)
        app.key("ctrl+s")
        e2e.wait_until(lambda: abs(e2e.status_message_width(app.screenshot("saved")) - failed) <= 6, 10,
                       "\"Save failed: ... File too large\" in the status bar (%d px wide, "
                       "\"Saved\" would be %d px)" % (failed, saved))
        assert app.running(), "the save past the limit ended the program"
        left = sorted(name for name in os.listdir(jobs) if name.endswith(".tmp"))
        assert not left, "temporary files left: %s" % left
        with open(path, "rb") as f:
            assert f.read() == old_project, "the old project changed"
        app.close()
        assert app.exit_code(timeout=10) == 0, app.stderr()


if __name__ == "__main__":
    e2e.main(road)
