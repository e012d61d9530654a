"""A large window in an OS window of its own: File > Preferences... with ownWindows on opens an
X11 top-level window "Preferences" of 800 x 680. Grown taller and wider, then shrunk below its
first size, it shows its footer's Close button along its new bottom edge each time. The window
manager's close on it closes it and the main window goes on. Opened again, Escape pressed in it
closes it too."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
import torlen_e2e as e2e


def top_level(s, name):
    found = subprocess.run(["xdotool", "search", "--name", "^%s$" % name],
                           env=s.environment(), capture_output=True, text=True)
    ids = found.stdout.split()
    return int(ids[0]) if ids else None


def road():
    with e2e.Desktop("own_window", splash=False) as s:
        state_path = os.path.join(s.home, "ui-state.json")
        app = s.start(env={"TORLEN_TEST_UI_STATE": state_path})
        app.wait_title(r"Torlen - Welcome")
        app.wait_splash()
        e2e.menu_item(app, "menu.file", e2e.LAYOUT["menu.file.preferences"],
                      "File > Preferences...", closes=False)
        window = e2e.wait_until(lambda: top_level(s, "Preferences"), 10, "the Preferences window")
        size = subprocess.run(["xwininfo", "-id", str(window)], env=s.environment(),
                              capture_output=True, text=True).stdout
        assert "Width: 800" in size and "Height: 680" in size, size

        # Drawn whole at each new size: the footer's Close button at the bottom right.
        main_window = app.window
        app.window = window
        for width, height in (1000, 860), (700, 560):
            e2e.resize_window(s, window, width, height)
            e2e.wait_until(lambda: e2e.drawn_at(state_path, width, height, "Preferences"), 10,
                           "Preferences drawn at %d x %d" % (width, height))
            e2e.wait_until(lambda: e2e.primary_button(app.screenshot("resized"), width - 200, 0,
                                                      200, height), 10,
                           "Close along the bottom of %d x %d" % (width, height))

        # The window manager's close of that window alone.
        app.close()
        app.window = main_window
        e2e.wait_until(lambda: top_level(s, "Preferences") is None, 10, "Preferences to close")
        assert app.running()
        assert app.title() == "Torlen - Welcome"

        # Escape in that window closes it as the dialog's Close does.
        e2e.menu_item(app, "menu.file", e2e.LAYOUT["menu.file.preferences"],
                      "File > Preferences...", closes=False)
        window = e2e.wait_until(lambda: top_level(s, "Preferences"), 10, "Preferences again")
        app.window = window
        e2e.wait_until(lambda: app.grab().getbbox(), 10, "the Preferences window drawn")
        e2e.held_still(app.grab, "the Preferences window")
        app.key("Escape")
        app.window = main_window
        e2e.wait_until(lambda: top_level(s, "Preferences") is None, 10,
                       "Escape to close Preferences")
        assert app.running()

        app.close()
        assert app.exit_code(timeout=5) == 0, app.stderr()


if __name__ == "__main__":
    e2e.main(road)
