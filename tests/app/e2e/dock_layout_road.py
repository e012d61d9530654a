"""The docks' arrangement is the user's and outlives the program: the "Console" tab dragged onto
the left group's tab bar moves the panel to the left side in the stored layout, and it is still
there after a restart."""

import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
import torlen_e2e as e2e

CONSOLE_PANEL = 7
TAB_BARS = (0, e2e.MENU_BAR + e2e.TOOLBAR, e2e.WINDOW_WIDTH, e2e.MENU_BAR + e2e.TOOLBAR + 28)


def stored_side(s, panel):
    """The side (0 left, 1 right) the stored dock layout puts the panel on, or None."""
    text = s.read_settings().get("dockLayout", "")
    if not text:
        return None
    for side, stacks in enumerate(json.loads(text)["sides"]):
        if any(panel in stack["panels"] for stack in stacks):
            return side
    return None


def tab_bars(app, name):
    return list(app.screenshot(name).crop(TAB_BARS).getdata())


def start_with_job(s):
    app = s.start()
    app.wait_title(r"Torlen - Welcome")
    app.wait_splash()
    e2e.new_job(app)
    # The main window's chrome is drawn over a frame or two: the tab bars are read once they
    # hold.
    e2e.held_still(lambda: app.grab(TAB_BARS), "the tab bars", interval=0.3)
    return app


def road():
    with e2e.Desktop("dock_layout", splash=False) as s:
        app = start_with_job(s)
        x0, y0 = e2e.LAYOUT["dock.right.console"]
        x1, y1 = e2e.LAYOUT["dock.left.layers"]
        before = tab_bars(app, "before")
        app.drag(x0, y0, x1, y1, pause=0.05)
        e2e.wait_until(lambda: stored_side(s, CONSOLE_PANEL) == 0, 5,
                       "the Console panel on the left in the stored layout")
        app.move("window.centre")
        # The tab bars as the move left them: changed, and the same in two pictures running.
        e2e.wait_until(lambda: tab_bars(app, "moved") != before, 5, "the tab bars to change")
        moved = list(e2e.held_still(lambda: app.screenshot("moved").crop(TAB_BARS),
                                    "the tab bars after the move", timeout=5,
                                    interval=0.3).getdata())
        app.close()
        assert app.exit_code(timeout=10) == 0, app.stderr()

        app = start_with_job(s)
        assert stored_side(s, CONSOLE_PANEL) == 0
        app.move("window.centre")
        e2e.wait_until(lambda: tab_bars(app, "restarted") == moved, 5,
                       "the tab bars as they were left")
        app.close()
        assert app.exit_code(timeout=10) == 0, app.stderr()


if __name__ == "__main__":
    e2e.main(road)
