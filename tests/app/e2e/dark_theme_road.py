"""TORLEN_THEME=dark for one run, never saved; and the software-renderer notice, shown once in a
message box and remembered with the renderer's own name."""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
import torlen_e2e as e2e


# The message box: 420 x 170, centred and 40 % down; "OK" at the right of its footer.
NOTICE_X = (e2e.WINDOW_WIDTH - 420) // 2
NOTICE_Y = round((e2e.WINDOW_HEIGHT - 170) * 0.4)
NOTICE_OK = (NOTICE_X + 420 - 8 - 45, NOTICE_Y + 170 - 8 - 36 + 6 + 12)


def notice_shown(app):
    return e2e.near(app.pixel(NOTICE_X + 210, NOTICE_Y + 4), e2e.theme_colour("dark", 3), 6)


def road():
    with e2e.Desktop("dark_theme", seed_renderer=False, splash=False) as s:
        s.write_settings({"themeMode": 0})
        dark = {"TORLEN_THEME": "dark"}

        app = s.start(env=dark, name="noticed")
        app.wait_title(r"Torlen - Welcome")
        app.wait_splash()
        e2e.wait_until(lambda: notice_shown(app), 10, "the software-renderer notice in a message box")
        # OK is pressed once the box is drawn whole.
        e2e.held_still(lambda: app.grab((NOTICE_X, NOTICE_Y, NOTICE_X + 420, NOTICE_Y + 170)),
                       "the notice")
        app.click(*NOTICE_OK)
        e2e.wait_until(lambda: not notice_shown(app), 5, "the notice to close")
        assert e2e.near(app.pixel("welcome.background"), e2e.theme_background("dark"))
        app.close()
        assert app.exit_code(timeout=5) == 0, app.stderr()
        settings = s.read_settings()
        assert settings["themeMode"] == 0, settings["themeMode"]
        assert settings["softwareWarned"] == s.glx_renderer(), settings["softwareWarned"]

        again = s.start(env=dark, name="warned")
        again.wait_title(r"Torlen - Welcome")
        again.wait_splash()
        # Looked at once the page holds still, as a start with the splash looked at it after
        # the splash: a notice that came a frame late would show by then.
        e2e.held_still(again.grab, "the welcome page", interval=0.3)
        assert not notice_shown(again), "the notice came again"
        again.close()
        assert again.exit_code(timeout=5) == 0, again.stderr()


if __name__ == "__main__":
    e2e.main(road)
