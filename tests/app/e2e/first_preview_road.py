"""The first press on a menu item shows at once, though what it opens takes long to draw: a
project opened from the command line, Toolpaths > Preview Toolpaths chosen, every frame made a
second slower (TORLEN_FRAME_DELAY_MS). The first draw of the 3D view and of the preview's stock
takes seconds on a software renderer; before it, the window shows the menu closed and
"Preparing the 3D view..." over the view, not the open menu with its item lit as if the click
had been lost. Then the preview's stock is drawn."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
import torlen_e2e as e2e

FRAME_DELAY_MS = 1000
LOOP = [(20.0, 20.0), (180.0, 20.0), (180.0, 80.0), (20.0, 80.0), (20.0, 20.0)]
# The view between the docks at their default widths, below the view tabs: its middle, where
# the note's card is, a point of the card above its text, and one of the view beside the card.
VIEW_LEFT, VIEW_RIGHT = 237, e2e.WINDOW_WIDTH - 259
VIEW_TOP, VIEW_BOTTOM = 90, e2e.WINDOW_HEIGHT - 24
MIDDLE = ((VIEW_LEFT + VIEW_RIGHT) // 2, (VIEW_TOP + VIEW_BOTTOM) // 2)
CARD = (MIDDLE[0], MIDDLE[1] - 18)
BESIDE_CARD = (MIDDLE[0], MIDDLE[1] - 60)
# A point of the 3D view above the stock.
SKY = (600, 130)
# The Toolpaths menu's panel, right of its items' labels.
MENU_PANEL = (330, 110, 345, 200)


def project():
    return e2e.project_bytes(
        {"name": "Sign", "width": 200.0, "height": 100.0, "thickness": 18.0},
        toolpaths=[e2e.loop_toolpath(10, "Profile 1", LOOP, -6.0, [1.0, 0.0, 1.0])])


def road():
    panel = e2e.theme_colour("light", 1)
    view_bottom = e2e.theme_colour("light", 34)
    with e2e.Desktop("first_preview", splash=False) as s:
        path = os.path.join(s.home, "sign.torlen")
        with open(path, "wb") as f:
            f.write(project())
        app = s.start([path], env={"TORLEN_FRAME_DELAY_MS": str(FRAME_DELAY_MS)})
        app.wait_title(r"Torlen - [^W].*")
        app.wait_splash()
        e2e.open_menu(app, "menu.toolpaths", MENU_PANEL, "the Toolpaths menu", timeout=20)
        app.press("menu.toolpaths.preview")

        def note(picture):
            return (e2e.near(picture.getpixel(CARD), panel, 3) and
                    e2e.near(picture.getpixel(BESIDE_CARD), view_bottom, 3))

        def drawn(picture):
            # The 3D view's sky over the stock, bluer than the 2D view's grey round the
            # material and than the note's plain background.
            red, _, blue = picture.getpixel(SKY)
            return blue - red > 15

        def next_state():
            picture = app.screenshot("after")
            if note(picture):
                return "note"
            return "view" if drawn(picture) else None
        first = e2e.wait_until(next_state, 30, "the press on Preview Toolpaths to show")
        assert first == "note", \
            "the open menu stayed on screen until the 3D view was drawn (%s)" % app.last_picture
        e2e.wait_until(lambda: next_state() == "view", 60, "the preview's stock drawn")
        app.close()
        assert app.exit_code(timeout=20) == 0


e2e.main(road)
