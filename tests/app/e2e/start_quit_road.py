"""Start and quit: the window, its title, the welcome page after the splash, a clean exit that
saves the settings, lets go of running.lock and the autosave lock, and the version."""

import fcntl
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
import torlen_e2e as e2e


def road():
    with e2e.Desktop("start_quit") as s:
        app = s.start()
        app.wait_title(r"Torlen - Welcome")
        assert app.window_size() == (1500, 900), app.window_size()

        app.wait_splash()
        picture = app.screenshot("welcome")
        background = e2e.theme_background("light")
        drawn = sum(1 for p in picture.getdata() if not e2e.near(p, background))
        assert drawn > 10000, "the welcome page drew only %d pixels" % drawn

        app.close()
        assert app.exit_code(timeout=5) == 0, app.stderr()

        with open(os.path.join(s.config_dir, "settings.json")) as f:
            json.load(f)
        with open(os.path.join(s.config_dir, "tools.json")) as f:
            json.load(f)
        with open(os.path.join(s.runtime_dir, "torlen", "running.lock")) as f:
            fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)  # raises while still held
        assert not os.path.exists(os.path.join(s.config_dir, "graphics-starting"))
        # The start-up scan took this run's autosave lock; an orderly exit leaves no autosave
        # file or lock behind.
        left = [n for n in os.listdir(s.config_dir) if n.startswith("autosave")]
        assert not left, left

        version = s.run(["--version"])
        assert version.returncode == 0 and version.stdout == "Torlen 1.1.2\n", version


if __name__ == "__main__":
    e2e.main(road)
