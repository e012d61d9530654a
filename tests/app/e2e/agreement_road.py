"""The end-user agreement of a fresh user: "Quit" on the page ends the program with 0 and
accepts nothing; "I Agree" stores the version, and the next start goes straight to the welcome
page."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
import torlen_e2e as e2e

NEW_X, NEW_Y = e2e.LAYOUT["welcome.new"]  # the button's centre; its left end is plain accent


def welcome_start(s, name):
    app = s.start(name=name)
    app.wait_title(r"Torlen - Welcome")
    app.wait_splash()
    return app


def road():
    with e2e.Desktop("agreement", agreed=False, splash=False) as s:
        app = welcome_start(s, "declined")
        _, quit_button = e2e.agreement_buttons(app)
        app.click(*quit_button)
        assert app.exit_code(timeout=20) == 0, app.stderr()
        assert s.read_settings().get("eulaAccepted", "") == "", s.read_settings()

        app = welcome_start(s, "agreed")
        e2e.agree(app)
        e2e.wait_until(lambda: s.read_settings().get("eulaAccepted") == e2e.VERSION, 10,
                       "the accepted version in settings.json")
        app.close()
        assert app.exit_code(timeout=20) == 0, app.stderr()

        app = welcome_start(s, "again")
        # The welcome page's own buttons take the place of the page: "New job..." in its
        # accent colour, and no agreement window over it.
        e2e.wait_until(lambda: e2e.near(app.pixel(NEW_X - 70, NEW_Y),
                                        e2e.theme_accent("light"), 6), 10,
                       "the welcome page's New job button")
        # Looked at once the page holds still, as a start with the splash looked at it after
        # the splash: a page that came a frame late would show by then.
        e2e.held_still(app.grab, "the welcome page", interval=0.3)
        assert not e2e.agreement_shown(app)
        app.close()
        assert app.exit_code(timeout=20) == 0, app.stderr()


if __name__ == "__main__":
    e2e.main(road)
