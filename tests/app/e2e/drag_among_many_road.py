"""Dragging one object among 2,000 on a slow machine: every frame made 300 ms slower
(TORLEN_FRAME_DELAY_MS). A 10 mm square dragged 60 mm to the right with the select tool lands
where it was dropped, and the 1,999 small squares round it stay where they were; the move shows
as an unsaved change in the title, and the saved project holds it."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
import torlen_e2e as e2e

FRAME_DELAY_MS = 300
WIDTH, HEIGHT = 300.0, 200.0
# The dragged square, in a band across the middle that the small squares leave free, as they
# leave the middle row and column (the window's middle lies at about 113 mm), along which the
# material's outline is looked for.
TARGET = (40.0, 90.0, 10.0)  # x, y, side (mm)
MOVE = 60.0  # mm to the right
MANY = 2000


def square(ident, x, y, side, name):
    return {"id": ident, "kind": "path", "name": name, "layer": 1,
            "path": {"closed": True, "v": [{"p": p} for p in
                                           ([x, y], [x + side, y], [x + side, y + side],
                                            [x, y + side])]}}


def objects():
    found = [square(1, *TARGET, "Dragged")]
    y = 2.0
    while len(found) < MANY and y < HEIGHT - 2:
        if not 86 <= y <= 120:
            x = 3.0
            while len(found) < MANY and x < WIDTH - 3:
                if abs(x + 1 - WIDTH / 2) > 6:
                    found.append(square(len(found) + 1, x, y, 2.0, "Small %d" % len(found)))
                x += 5.0
        y += 3.6
    assert len(found) == MANY, len(found)
    return found


def corners(record):
    return [tuple(v["p"]) for v in record["path"]["v"]]


def road():
    with e2e.Desktop("drag_among_many", splash=False) as s:
        path = os.path.join(s.home, "many.torlen")
        placed = objects()
        with open(path, "wb") as f:
            f.write(e2e.project_bytes({"width": WIDTH, "height": HEIGHT, "thickness": 18.0},
                                      objects=placed, extra={"nextId": MANY + 1}))
        app = s.start([path], env={"TORLEN_FRAME_DELAY_MS": str(FRAME_DELAY_MS)})
        app.wait_title(r"Torlen - many\.torlen$")
        app.wait_splash()
        view = e2e.wait_until(lambda: e2e.material_on_screen(app.screenshot("opened"), WIDTH,
                                                             HEIGHT), 60, "the job's material")
        x, y, side = TARGET
        x0, y0 = (round(c) for c in view(x, y + side / 2))  # the square's left edge
        x1 = round(view(x + MOVE, y + side / 2)[0])
        app.drag(x0, y0, x1, y0, pause=0.05)
        # The move is an unsaved change until Ctrl+S saves it.
        app.wait_title(r"Torlen - many\.torlen\*$", timeout=60)
        app.key("ctrl+s")
        app.wait_title(r"Torlen - many\.torlen$", timeout=60)

        def moved_and_saved():
            found = e2e.saved_objects(path)
            return found if found and corners(found[0]) != corners(placed[0]) else None
        saved = e2e.wait_until(moved_and_saved, 60, "the saved project with the square moved")
        assert len(saved) == MANY, len(saved)
        by_id = {o["id"]: o for o in saved}
        # Dropped within a pixel of where the pointer left it, not moved up or down.
        mm_per_px = WIDTH / (view(WIDTH, 0)[0] - view(0, 0)[0])
        moved = [(a[0] - b[0], a[1] - b[1]) for a, b in zip(corners(by_id[1]),
                                                            corners(placed[0]))]
        wanted = (x1 - x0) * mm_per_px
        for dx, dy in moved:
            assert abs(dx - wanted) <= mm_per_px and abs(dy) <= 1e-6, (moved, wanted)
        assert abs(wanted - MOVE) <= 2 * mm_per_px, (wanted, MOVE)
        for record in placed[1:]:
            assert corners(by_id[record["id"]]) == corners(record), record["name"]
        app.close()
        assert app.exit_code(timeout=60) == 0


e2e.main(road)
