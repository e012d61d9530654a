"""The toolbar's arrangement is the user's and outlives the program: a cell dragged off the strip
is hidden and stays hidden after a restart; the strip's menu "Reset Toolbar" brings it back."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
import torlen_e2e as e2e

STRIP = (0, e2e.MENU_BAR, e2e.WINDOW_WIDTH, e2e.MENU_BAR + e2e.TOOLBAR)


def strip_pixels(app, name):
    return list(app.screenshot(name).crop(STRIP).getdata())


def start_with_job(s):
    app = s.start()
    app.wait_title(r"Torlen - Welcome")
    app.wait_splash()
    e2e.new_job(app)
    # The main window's chrome is drawn over a frame or two: the strip is read once it holds.
    last = [None]

    def still():
        now = strip_pixels(app, "settling")
        held = now == last[0]
        last[0] = now
        return held
    e2e.wait_until(still, 10, "the strip to hold still", interval=0.3)
    return app


def road():
    with e2e.Desktop("toolbar_layout", splash=False) as s:
        app = start_with_job(s)
        before = strip_pixels(app, "default")

        # Dragged 40 px below the strip, the grid cell leaves it.
        x, y = e2e.LAYOUT["toolbar.grid"]
        app.drag(x, y, x, e2e.MENU_BAR + e2e.TOOLBAR + 40, pause=0.05)
        e2e.wait_until(lambda: s.read_settings().get("toolbarHidden") == ["grid"], 5,
                       'toolbarHidden ["grid"]')
        e2e.wait_until(lambda: strip_pixels(app, "hidden") != before, 5, "the strip to change")
        # The strip as the drag left it, the dragged cell no longer drawn under the pointer.
        hidden = list(e2e.held_still(lambda: app.screenshot("hidden").crop(STRIP),
                                     "the strip after the drag", interval=0.3).getdata())
        app.close()
        assert app.exit_code(timeout=10) == 0, app.stderr()

        # After a restart the strip is arranged as it was left.
        app = start_with_job(s)
        e2e.wait_until(lambda: strip_pixels(app, "restarted") == hidden, 5,
                       "the arrangement after a restart")

        # The strip's own menu: "Reset Toolbar" is its first item. The menu lists every button,
        # so it is moved up to fit the window: its top is found by walking up its fill.
        x, y = 600, e2e.MENU_BAR + e2e.TOOLBAR // 2
        column = x + 215  # right of every label
        view = app.screenshot("before-menu").getpixel((column, y + 60))
        app.click(x, y, button=3)
        # Its first frame lays it out unmeasured; the one after fills it over the view.
        e2e.wait_until(lambda: not e2e.near(app.screenshot("menu").getpixel((column, y + 60)),
                                            view, 3), 5, "the menu drawn as measured")
        # Read once it holds still: a frame of the move up to fit shows it lower.
        menu = e2e.held_still(lambda: app.screenshot("menu"), "the strip's menu", interval=0.3)
        fill = menu.getpixel((column, y + 60))
        top = y + 60
        while top > 0 and e2e.near(menu.getpixel((column, top - 1)), fill, 3):
            top -= 1
        app.click(x + 80, top + 16)
        e2e.wait_until(lambda: not s.read_settings().get("toolbarHidden")
                       and not s.read_settings().get("toolbar"), 5, "Reset Toolbar")
        app.move("window.centre")
        e2e.wait_until(lambda: strip_pixels(app, "reset") == before, 5, "the default strip")
        app.close()
        assert app.exit_code(timeout=10) == 0, app.stderr()


if __name__ == "__main__":
    e2e.main(road)
