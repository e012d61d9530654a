"""The Clipart tab as a new user meets it: the built-in Shapes folder is opened from the folder
tree, its Star tile is dragged onto the 2D view and lands under the pointer, a search for "gear"
leaves the one Gear tile, and a double click on it adds the gear at the stock's centre. Both
shapes are then selected: File > Export as Clipart... opens the clip export dialog and Cancel
closes it, and the selection's right-click menu saves them through it as "My pair", which the
user's library holds as a clip of two objects centred on the origin and the panel shows, and My
clipart is written as a clip pack through the dialog and the file chooser."""

import os
import subprocess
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
# File > Export as Clipart..., the last item above Quit with no recent projects listed.
EXPORT_ITEM = (60, 365)
# The clip export dialog's size, its Name field's place below the title bar, and its Cancel
# button's offset from Save.
DIALOG = (460, 420)
NAME_FIELD = (300, 52)
CANCEL_AFTER_SAVE = 96
# A right click on the selected star's tip, and the height of "Export as Clipart..." in the menu
# it opens for two selected vectors.
SELECTION_MENU = (460, 160)
EXPORT_IN_MENU = 651

# The panel's "Export folder as clip pack..." button below the folder tree of a new home.
PACK_BUTTON = (119, 361)

# The pack as a second reader sees it: its kind, name, clip count and first clip's name.
READ_PACK = r"""
import os, sys
sys.path.insert(0, os.path.join(os.environ['TORLEN_SOURCE_DIR'], 'tests', 'support'))
import torlen_container as tc
pack = tc.read_pack(open(sys.argv[1], 'rb').read())
doc = dict(pack['json'])
print(pack['kind'], doc['name'], len(pack['clips']), dict(tc.read_json_bytes(pack['clips'][0]))['name'])
"""

# The clip as a second reader sees it: its object count and the centre of their points' box.
READ_CLIP = r"""
import os, sys
sys.path.insert(0, os.path.join(os.environ['TORLEN_SOURCE_DIR'], 'tests', 'support'))
import torlen_container as tc
doc = dict(tc.read_json_bytes(open(sys.argv[1], 'rb').read()))
points = []
def walk(value):
    if isinstance(value, list) and value and all(isinstance(m, tuple) for m in value):
        for key, member in value:
            if key == 'p': points.append(member)
            else: walk(member)
    elif isinstance(value, list):
        for member in value: walk(member)
walk(doc['objects'])
xs, ys = [p[0] for p in points], [p[1] for p in points]
print(doc['kind'], doc['name'], len(doc['objects']), round((min(xs) + max(xs)) / 2, 3) + 0.0,
      round((min(ys) + max(ys)) / 2, 3) + 0.0)
"""


def dark(picture, box):
    return sum(1 for p in box.pixels(picture) if max(p) < 120)


def changed(picture, before, box):
    return sum(1 for p, q in zip(box.pixels(picture), box.pixels(before)) if not e2e.near(p, q, 30))


def settled(app, before, box):
    """The box differs from before and is the same in two pictures taken 0.3 s apart: a menu
    that has finished opening (two looks closer than a frame apart show one frame)."""
    first = app.screenshot("opening")
    if changed(first, before, box) <= 20:
        return False
    time.sleep(0.3)
    return changed(app.screenshot("opened"), first, box) == 0


LEFT_DOCK = (0, e2e.MENU_BAR + e2e.TOOLBAR + 28, 220, e2e.WINDOW_HEIGHT - e2e.STATUS_BAR)
# The Clipart tab's search field, empty.
SEARCH_ROW = (8, 128, 205, 154)


def road():
    with e2e.Desktop("clipart", splash=False) as s:
        app = s.start(name="first")
        app.wait_title(r"Torlen - Welcome")
        app.wait_splash()
        e2e.new_job(app)

        app.click("dock.left.clipart")
        # The first scan lists the built-in folders under "Torlen clipart".
        e2e.show_clipart_shapes(app)
        search_row = app.grab(SEARCH_ROW)

        before = app.screenshot("before-drag")
        app.drag(*e2e.LAYOUT["clipart.tile5"], *DROP, pause=0.1)
        e2e.wait_until(lambda: changed(app.screenshot("placed"), before, DROP_BOX) > 100, 10,
                       "the star under the pointer")

        # A placed clip is selected, which shows the Drawing tab; the Clipart tab keeps its state.
        app.click("dock.left.clipart")
        e2e.wait_until(lambda: e2e.ImageChops.difference(app.grab(SEARCH_ROW), search_row)
                       .getbbox() is None, 10, "the Clipart tab's search field")
        e2e.held_still(lambda: app.grab(LEFT_DOCK), "the Clipart tab", interval=0.3)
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

        # Both shapes selected (Ctrl+A). File > Export as Clipart... opens the dialog, and Cancel
        # closes it.
        unselected = app.screenshot("unselected")
        app.key("ctrl+a")
        e2e.wait_until(lambda: changed(app.screenshot("selected"), unselected, DROP_BOX) > 20, 10,
                       "the star drawn selected")
        item = e2e.Box(40, EXPORT_ITEM[1] - 8, 150, EXPORT_ITEM[1] + 8)
        closed = app.screenshot("menu-closed")
        app.click("menu.file")
        e2e.wait_until(lambda: settled(app, closed, item), 10, "the File menu's Export as Clipart...")
        app.click(*EXPORT_ITEM)
        e2e.wait_until(lambda: e2e.prompt_shown(app, *DIALOG), 10, "the clip export dialog")
        x, y = e2e.prompt_place(*DIALOG)
        save = e2e.wait_primary_button(app, x, y, *DIALOG,
                                       "the Save button in the clip export dialog")
        app.click(save[0] + CANCEL_AFTER_SAVE, save[1])
        e2e.wait_until(lambda: not e2e.prompt_shown(app, *DIALOG), 10, "Cancel to close it")

        # The selection's own menu: Export as Clipart..., then the name, and Save.
        item = e2e.Box(SELECTION_MENU[0] + 40, SELECTION_MENU[1] + EXPORT_IN_MENU - 8,
                       SELECTION_MENU[0] + 150, SELECTION_MENU[1] + EXPORT_IN_MENU + 8)
        closed = app.screenshot("context-closed")
        app.click(*SELECTION_MENU, button=3)
        e2e.wait_until(lambda: settled(app, closed, item), 10, "the selection's menu")
        app.click(SELECTION_MENU[0] + 90, SELECTION_MENU[1] + EXPORT_IN_MENU)
        e2e.wait_until(lambda: e2e.prompt_shown(app, *DIALOG), 10, "the clip export dialog")
        x, y = e2e.prompt_place(*DIALOG)
        app.click(x + NAME_FIELD[0], y + NAME_FIELD[1])
        app.key("ctrl+a")
        app.type("My pair")
        listing = app.screenshot("before-save")
        save = e2e.primary_button(listing, x, y, *DIALOG)
        assert save is not None, "no Save button in the clip export dialog"
        app.click(*save)
        e2e.wait_until(lambda: not e2e.prompt_shown(app, *DIALOG), 10, "the dialog to close")
        clip = os.path.join(s.home, "data", "Torlen", "clipart", "My pair.torlenclip")
        s.wait_file(clip)
        read = subprocess.run([sys.executable, "-c", READ_CLIP, clip], capture_output=True,
                              text=True, env=dict(os.environ, TORLEN_SOURCE_DIR=e2e.SOURCE_DIR))
        assert read.stdout == "vectors My pair 2 0.0 0.0\n", read.stdout + read.stderr

        # With the search cleared, the panel lists My clipart with the new clip in its first tile.
        app.click("dock.left.clipart")
        tile = e2e.Box(e2e.LAYOUT["clipart.tile1"][0] - 35, e2e.LAYOUT["clipart.tile1"][1] - 35,
                       e2e.LAYOUT["clipart.tile1"][0] + 35, e2e.LAYOUT["clipart.tile1"][1] + 35)
        e2e.wait_until(lambda: dark(app.screenshot("gear-tile"), tile) > 40, 10,
                       "the Clipart tab with the Gear tile")
        before = app.screenshot("gear-tile")
        app.click("clipart.search")
        app.key("ctrl+a")
        app.key("BackSpace")
        app.key("Return")
        e2e.wait_until(lambda: changed(app.screenshot("my-pair"), before, tile) > 100, 10,
                       "the My pair tile in My clipart")

        # My clipart, selected by the save, goes out as a pack: named in the dialog, then the
        # chooser takes the path.
        app.click(*PACK_BUTTON)
        e2e.wait_until(lambda: e2e.prompt_shown(app, *DIALOG), 10, "the clip pack dialog")
        save = e2e.wait_primary_button(app, x, y, *DIALOG,
                                       "the Save button in the clip pack dialog")
        app.click(*save)
        pack = os.path.join(s.home, "Mine.torlenclips")
        e2e.wait_until(lambda: e2e.chooser_shown(app), 10, "the pack's file chooser")
        app.click(e2e.CHOOSER_X + 350, e2e.CHOOSER_Y + 418)  # the File field
        app.key("ctrl+a")
        app.type(pack)
        app.key("Return")
        s.wait_file(pack)
        read = subprocess.run([sys.executable, "-c", READ_PACK, pack], capture_output=True,
                              text=True, env=dict(os.environ, TORLEN_SOURCE_DIR=e2e.SOURCE_DIR))
        assert read.stdout == "clips My clipart 1 My pair\n", read.stdout + read.stderr

        # Closing asks about the unsaved job: "Don't save" stands right of the primary Save.
        app.close()
        x, y = e2e.prompt_place(*PROMPT)
        e2e.wait_until(lambda: e2e.prompt_shown(app, *PROMPT), 10, "the unsaved-changes prompt")
        save = e2e.wait_primary_button(app, x, y, *PROMPT, "the Save button in the prompt")
        app.click(save[0] + 98, save[1])
        assert app.exit_code(timeout=5) == 0, app.stderr()


if __name__ == "__main__":
    e2e.main(road)
