"""The Clipart tab as a new user meets it: the built-in Shapes folder is opened from the folder
tree, its Star tile is dragged onto the 2D view and lands under the pointer, a search for "gear"
leaves the one Gear tile, and a double click on it adds the gear at the stock's centre."""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
import torlen_e2e as e2e

# Boxes of the 2D view: around the drop point, and around the stock's centre.
DROP = (460, 300)
DROP_BOX = e2e.Box(DROP[0] - 100, DROP[1] - 100, DROP[0] + 100, DROP[1] + 100)
CENTRE = (748, 491)
CENTRE_BOX = e2e.Box(CENTRE[0] - 100, CENTRE[1] - 100, CENTRE[0] + 100, CENTRE[1] + 100)
# The unsaved-changes prompt's size.
PROMPT = (440, 170)


def dark(picture, box):
    return sum(1 for p in box.pixels(picture) if max(p) < 120)


def changed(picture, before, box):
    return sum(1 for p, q in zip(box.pixels(picture), box.pixels(before)) if not e2e.near(p, q, 30))


def road():
    with e2e.Desktop("clipart") as s:
        app = s.start(name="first")
        app.wait_title(r"Torlen - Welcome")
        app.wait_splash()
        e2e.new_job(app)

        app.click("dock.left.clipart")
        # The first scan lists the built-in folders under "Torlen clipart".
        e2e.show_clipart_shapes(app)

        before = app.screenshot("before-drag")
        app.drag(*e2e.LAYOUT["clipart.tile5"], *DROP, pause=0.1)
        e2e.wait_until(lambda: changed(app.screenshot("placed"), before, DROP_BOX) > 100, 10,
                       "the star under the pointer")

        # A placed clip is selected, which shows the Drawing tab; the Clipart tab keeps its state.
        app.click("dock.left.clipart")
        time.sleep(0.3)
        before = app.screenshot("before-search")
        app.click("clipart.search")
        app.type("gear")
        app.key("Return")
        # One match: the second tile's place is empty, the first shows Gear.
        second = e2e.Box(120, 525, 190, 600)
        e2e.wait_until(lambda: dark(app.screenshot("searched"), second) == 0, 10,
                       "the search to leave one tile")
        app.double_click(*e2e.LAYOUT["clipart.tile1"])
        e2e.wait_until(lambda: changed(app.screenshot("added"), before, CENTRE_BOX) > 100, 10,
                       "the gear at the stock's centre")

        # Closing asks about the unsaved job: "Don't save" stands right of the primary Save.
        app.close()
        x, y = e2e.prompt_place(*PROMPT)
        e2e.wait_until(lambda: e2e.prompt_shown(app, *PROMPT), 10, "the unsaved-changes prompt")
        save = e2e.primary_button(app.screenshot("prompt"), x, y, *PROMPT)
        assert save is not None, "no Save button in the prompt"
        app.click(save[0] + 98, save[1])
        assert app.exit_code(timeout=5) == 0, app.stderr()


if __name__ == "__main__":
    e2e.main(road)
