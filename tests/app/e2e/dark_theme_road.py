"""TORLEN_THEME=dark for one run, never saved; and the software-renderer notice, shown once and
remembered with the renderer's own name."""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
import torlen_e2e as e2e


def road():
    with e2e.Desktop("dark_theme", seed_renderer=False) as s:
        s.write_settings({"themeMode": 0})
        dark = {"TORLEN_THEME": "dark"}

        app = s.start(env=dark, name="noticed")
        app.wait_title(r"Torlen - Welcome")
        app.wait_splash()
        assert e2e.near(app.pixel("welcome.background"), e2e.theme_background("dark"))
        assert app.status_written("dark"), "no software-renderer notice in the status line"
        app.close()
        assert app.exit_code(timeout=5) == 0, app.stderr()
        settings = s.read_settings()
        assert settings["themeMode"] == 0, settings["themeMode"]
        assert settings["softwareWarned"] == s.glx_renderer(), settings["softwareWarned"]

        again = s.start(env=dark, name="warned")
        again.wait_title(r"Torlen - Welcome")
        again.wait_splash()
        assert not again.status_written("dark"), "the notice came again"
        again.close()
        assert again.exit_code(timeout=5) == 0, again.stderr()


if __name__ == "__main__":
    e2e.main(road)
