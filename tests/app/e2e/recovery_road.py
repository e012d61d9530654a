"""Unsaved work comes back before the file a file manager opens: a project started by its path,
changed and autosaved, then killed (SIGKILL). Started again with the same path, the program asks
about the unsaved work first, and the project waits behind the question with the autosave kept.
"Yes" brings the changed project back and Ctrl+S saves it; "No" drops the autosave and opens the
file as it was saved."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
import torlen_e2e as e2e

QUESTION = (440, 170)  # the yes-or-no question, centred and 40 % down
SQUARE = {"id": 1, "kind": "path", "name": "Frame", "layer": 1,
          "path": {"closed": True, "v": [{"p": p} for p in
                                         ([40, 30], [160, 30], [160, 70], [40, 70])]}}


def autosaves(s):
    return sorted(n for n in os.listdir(s.config_dir)
                  if n.startswith("autosave") and n.endswith(".torlen"))


def second_button(picture, x, y, width, height):
    """The centre of the button right of the primary one (the question's "No")."""
    found = e2e.primary_button(picture, x, y, width, height)
    assert found is not None, "no primary button in the question"
    right, row = found[0], found[1] - 6
    while e2e.near(picture.getpixel((right + 1, row)), e2e.theme_accent("light"), 6):
        right += 1
    return right + 50, found[1]


def change_and_kill(s, path):
    """Starts the program with the project's path, deletes its square, waits for the autosave
    that holds the change and kills the copy; the autosave's name."""
    app = s.start([path], name="changed")
    app.wait_title(r"Torlen - job\.torlen$")
    app.wait_splash()
    app.move(e2e.WINDOW_WIDTH // 2, e2e.WINDOW_HEIGHT // 2)
    app.key("ctrl+a")
    app.key("Delete")
    app.wait_title(r"Torlen - job\.torlen\*$")
    autosave = os.path.join(s.config_dir, "autosave-%d.torlen" % app.process.pid)
    e2e.wait_until(lambda: e2e.saved_objects(autosave) == [], 60, "the autosave of the change")
    app.kill()
    return autosave


def restart_with_question(s, path, name):
    """Starts again with the path: the question shows while the project waits, and the work is
    still there under this copy's name."""
    app = s.start([path], name=name)
    app.wait_splash()
    e2e.wait_until(lambda: e2e.prompt_shown(app, *QUESTION), 20, "the recovery question")
    x, y = e2e.prompt_place(*QUESTION)
    e2e.wait_primary_button(app, x, y, *QUESTION, "the question's footer")
    assert app.title() == "Torlen - Welcome", "the project opened before the answer: " + app.title()
    mine = os.path.join(s.config_dir, "autosave-%d.torlen" % app.process.pid)
    assert e2e.saved_objects(mine) == [], "the work to recover is gone: %s" % autosaves(s)
    return app, x, y


def road():
    with e2e.Desktop("recovery", splash=False) as s:
        settings = s.read_settings()
        settings["autosaveMinutes"] = 0.02
        s.write_settings(settings)
        jobs = os.path.join(s.home, "jobs")
        os.makedirs(jobs)
        path = os.path.join(jobs, "job.torlen")
        saved = e2e.project_bytes({"width": 200.0, "height": 100.0, "thickness": 18.0},
                                  objects=[SQUARE])

        # "Yes": the changed project comes back under its own name; Ctrl+S saves the change.
        with open(path, "wb") as f:
            f.write(saved)
        change_and_kill(s, path)
        app, x, y = restart_with_question(s, path, "recovered")
        e2e.answer_prompt(app, QUESTION[0], QUESTION[1], "the recovery question")
        app.wait_title(r"Torlen - job\.torlen\*$")
        app.key("ctrl+s")
        e2e.wait_until(lambda: e2e.saved_objects(path) == [], 20, "the recovered change in job.torlen")
        app.wait_title(r"Torlen - job\.torlen$")
        e2e.wait_until(lambda: not autosaves(s), 10, "the saved work's autosave to go")
        app.close()
        assert app.exit_code(timeout=10) == 0, app.stderr()

        # "No": the autosave goes, and the project opens as it was saved.
        with open(path, "wb") as f:
            f.write(saved)
        change_and_kill(s, path)
        app, x, y = restart_with_question(s, path, "discarded")
        app.click(*second_button(app.screenshot("question"), x, y, *QUESTION))
        app.wait_title(r"Torlen - job\.torlen$")
        e2e.wait_until(lambda: not autosaves(s), 10, "the dropped work's autosave to go")
        assert e2e.saved_objects(path) == [SQUARE], "job.torlen changed: %s" % e2e.saved_objects(path)
        app.close()
        assert app.exit_code(timeout=10) == 0, app.stderr()


if __name__ == "__main__":
    e2e.main(road)
