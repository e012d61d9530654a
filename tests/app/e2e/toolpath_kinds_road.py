"""The toolpath kinds beside the main road's Profile, one start for all of them: a drawing of a
rectangle, a circle and an open profile imported, then Moulding, Fluting, Prism, Texture and Edge
Form each opened from its tile and calculated; a grey ramp picture imported, then Laser Picture
and Photo V-Carve. With "Open the Preview after calculating a toolpath" off, each Calculate
closes its form, the page's tiles come back and the 2D view draws the new toolpath. Moulding's
and Photo V-Carve's G-code is saved and read by LinuxCNC's rs274; the saved project holds every
toolpath with its moves. A save of every toolpath through the router post refuses the laser's
and, asked, writes the others; a rest-machining Pocket inside one already cleared is told empty
by name."""

import json
import os
import re
import sys
import zlib

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
import torlen_e2e as e2e

# The Toolpaths page's tiles of "Toolpath Operations", in their order.
TILES = ["Profile", "Pocket", "Drill", "V-Carve", "Thread Mill", "Engrave", "Chamfer",
         "3D Rough", "3D Finish", "Moulding", "Fluting", "Prism", "Inlay", "Texture",
         "Photo V-Carve", "Laser Cut", "Laser Fill", "Laser Picture", "Edge Form"]
# The rectangle, the circle and, last, the open profile that Moulding sweeps along the others.
DRAWING = ('<svg xmlns="http://www.w3.org/2000/svg" width="300mm" height="200mm" '
           'viewBox="0 0 300 200"><rect x="40" y="40" width="100" height="60"/>'
           '<circle cx="200" cy="70" r="10"/>'
           '<polyline points="60,150 63,150 66,151 68,153" fill="none"/></svg>')



def first_run(ys):
    """The first run of consecutive rows of ys (rows of one mark)."""
    run = ys[:1]
    for y in ys[1:]:
        if y != run[-1] + 1:
            break
        run.append(y)
    return run

def road():
    with e2e.Desktop("toolpath_kinds", splash=False) as s:
        jobs = os.path.join(s.home, "jobs")
        os.makedirs(jobs)
        drawing = os.path.join(jobs, "kinds.svg")
        with open(drawing, "w") as f:
            f.write(DRAWING)
        # 64 x 64 pixels, white at the top left to black at the bottom right.
        ramp = Image.new("L", (64, 64))
        ramp.putdata([round(255 * (1 - (x + y) / 126)) for y in range(64) for x in range(64)])
        picture = os.path.join(jobs, "ramp.png")
        ramp.save(picture)
        settings = s.read_settings()
        settings["lastDir"] = jobs
        settings["previewAfterCalc"] = False
        s.write_settings(settings)

        app = s.start()
        app.wait_title(r"Torlen - Welcome")
        app.wait_splash()
        e2e.new_job(app)

        chooser_x = (e2e.WINDOW_WIDTH - 640) // 2
        chooser_y = round((e2e.WINDOW_HEIGHT - 480) * 0.4)
        title_bar = e2e.theme_colour("light", 3)
        accent = e2e.theme_accent("light")

        def chooser_shown():
            return e2e.near(app.pixel(chooser_x + 320, chooser_y + 4), title_bar, 6)

        def status_strip():
            return list(app.screenshot("status").crop(
                (e2e.WINDOW_WIDTH // 2, e2e.WINDOW_HEIGHT - e2e.STATUS_BAR, e2e.WINDOW_WIDTH,
                 e2e.WINDOW_HEIGHT)).getdata())

        def import_file(path):
            before = status_strip()
            app.key("ctrl+i")
            e2e.wait_until(chooser_shown, 5, "the import chooser")
            app.click(chooser_x + 350, chooser_y + 418)  # the File field
            app.type(path)
            app.key("Return")
            e2e.wait_until(lambda: not chooser_shown(), 5, "the import chooser to close")
            e2e.wait_until(lambda: status_strip() != before, 10, "the import's answer")

        def dock_buttons():
            """The rows of the right dock that hold a primary (accent) button."""
            picture = app.screenshot("dock")
            rows = []
            for y in range(90, e2e.WINDOW_HEIGHT - e2e.STATUS_BAR, 2):
                if sum(1 for x in range(1250, 1480, 2)
                       if e2e.near(picture.getpixel((x, y)), accent, 12)) > 40:
                    rows.append(y)
            return rows

        def tile(name):
            """Where a tile of the page scrolled to its top is: four to a row, three once the
            page scrolls (the scroll bar takes the room of the fourth)."""
            picture = app.screenshot("tiles")
            fourth = sum(1 for x in range(1450, 1476) for y in range(345, 372)
                         if sum(picture.getpixel((x, y))) < 300)
            columns = 4 if fourth > 5 else 3
            x0, y0 = e2e.LAYOUT["toolpaths.profile"]
            i = TILES.index(name)
            return x0 + 62 * (i % columns), y0 + 72 * (i // columns)

        # The page starts with the band of its first section header, "Material Setup", where a
        # form has its title.
        header = app.pixel(e2e.WINDOW_WIDTH - 30, 108)

        def tiles_shown():
            return e2e.near(app.pixel(e2e.WINDOW_WIDTH - 30, 108), header, 3)

        def canvas():
            return list(app.screenshot("canvas").crop(
                (e2e.WINDOW_WIDTH * 3 // 10, e2e.WINDOW_HEIGHT // 5, e2e.WINDOW_WIDTH * 7 // 10,
                 e2e.WINDOW_HEIGHT * 4 // 5)).getdata())

        def calculate(name):
            """Opens the kind's form from its tile, presses Calculate at the form's end and
            waits for the form to close on its new toolpath."""
            app.wheel("toolpaths.content", notches=20, down=False)
            e2e.wait_until(tiles_shown, 5, "the page of tiles at its top")
            app.click(*tile(name))
            e2e.wait_until(lambda: not tiles_shown(), 5, "the form of " + name)
            e2e.scroll_form_to_end(app, "the Calculate of " + name)
            before = canvas()
            app.click("toolpathform.calculate")
            e2e.wait_until(tiles_shown, 30, name + "'s calculation")
            e2e.wait_until(lambda: canvas() != before, 5, name + "'s toolpath in the 2D view")
            app.screenshot(name)

        def ticked_rows():
            """The centres of the ticked boxes of the form's toolpath list, top to bottom."""
            picture = app.screenshot("list")
            ys = [y for y in range(300, e2e.WINDOW_HEIGHT - e2e.STATUS_BAR)
                  if e2e.near(picture.getpixel((1257, y)), accent, 12)]
            runs = []
            for y in ys:
                if runs and y <= runs[-1][-1] + 6:  # across the white tick
                    runs[-1].append(y)
                else:
                    runs.append([y])
            # The boxes, not the taller Save... button below them nor its glyphs.
            return [(r[0] + r[-1]) // 2 for r in runs if 10 <= r[-1] - r[0] < 18]

        def save_gcode(name, last_only=False):
            """Toolpaths > Save Toolpaths... writes the visible toolpaths, or with last_only
            the last one listed, chosen by "Selected" and a click on its row, into
            toolpaths.nc, kept as name + ".nc"; LinuxCNC's rs274 reads it to the end."""
            e2e.open_menu(app, "menu.toolpaths", (180, e2e.MENU_BAR, 480, 120),
                          "the Toolpaths menu")
            app.press("menu.toolpaths.save")
            e2e.wait_until(lambda: not tiles_shown(), 5, "the Save Toolpaths form")
            e2e.held_still(lambda: app.grab(e2e.RIGHT_DOCK), "the Save Toolpaths form")
            if last_only:
                # "Selected" is the choice below "Visible", the one chosen.
                picture = app.screenshot("choices")
                visible = first_run([y for y in range(200, 300)
                                     if e2e.near(picture.getpixel((1257, y)), accent, 12)])
                assert visible, "no Visible choice"
                app.click(1257, (visible[0] + visible[-1]) // 2 + 30)
                rows = ticked_rows()
                assert rows, "no toolpaths listed"
                e2e.shown_after(app, lambda: app.press(1350, rows[-1]), e2e.RIGHT_DOCK,
                                "the last toolpath chosen")
            # "Save..." comes below the list, which may take the form past the dock's end.
            app.wheel("toolpaths.content", notches=20)
            e2e.wait_until(dock_buttons, 5, "the Save... button")
            # Its place once the scroll has ended: a frame of the scroll shows it higher.
            e2e.held_still(lambda: app.grab(e2e.RIGHT_DOCK), "the form scrolled to its end",
                           interval=0.3)
            rows = dock_buttons()
            save_y = rows[len(rows) // 2]
            # The first click on the form right after the menu closes can go unanswered: a
            # second one is made only when no chooser came.
            app.press(e2e.WINDOW_WIDTH - 193, save_y)
            try:
                e2e.wait_until(chooser_shown, 3, "the G-code chooser", at_least=0)
            except AssertionError:
                app.press(e2e.WINDOW_WIDTH - 193, save_y)
                e2e.wait_until(chooser_shown, 10, "the G-code chooser")
            app.click(chooser_x + 490, chooser_y + 448)  # "Save"
            written = os.path.join(jobs, "toolpaths.nc")
            e2e.wait_until(lambda: os.path.exists(written), 10, "the written G-code")
            kept = os.path.join(jobs, name + ".nc")
            os.rename(written, kept)
            with open(kept) as f:
                tools = sorted({int(n) for n in re.findall(r"\bT(\d+)", f.read())}) or [1]
            deepest = e2e.rs274_deepest_cut(kept, tools)
            assert deepest < -0.1, (name, deepest)
            # Escape closes the form once the chooser has gone: the chooser takes the key while
            # it is open.
            e2e.wait_until(lambda: not chooser_shown(), 5, "the G-code chooser to close")
            app.key("Escape")
            return deepest

        # The drawing's shapes come in selected, the open profile picked last.
        import_file(drawing)
        calculate("Moulding")
        # The only toolpath yet: the Save Toolpaths form writes it alone.
        save_gcode("moulding")
        for name in ["Fluting", "Prism", "Texture", "Edge Form"]:
            app.key("ctrl+a")
            calculate(name)

        # The picture comes in selected, alone.
        import_file(picture)
        calculate("Laser Picture")
        calculate("Photo V-Carve")
        save_gcode("photo_vcarve", last_only=True)

        # Every visible toolpath through the router post: the Laser Picture's laser does not
        # suit it, so the save writes nothing and asks whether to save the others; answered,
        # the file holds the router toolpaths alone.
        e2e.open_menu(app, "menu.toolpaths", (180, e2e.MENU_BAR, 480, 120),
                      "the Toolpaths menu")
        app.press("menu.toolpaths.save")
        e2e.wait_until(lambda: not tiles_shown(), 5, "the Save Toolpaths form")
        e2e.held_still(lambda: app.grab(e2e.RIGHT_DOCK), "the Save Toolpaths form")
        picture = app.screenshot("choices")
        # The chosen choice's dot: the first run of the accent down that column (the list's
        # ticked boxes below it share the colour, and the form may keep its scroll).
        chosen = first_run([y for y in range(200, 330)
                            if e2e.near(picture.getpixel((1257, y)), accent, 12)])
        assert chosen, "no choice of toolpaths"
        app.click(1257, (chosen[0] + chosen[-1]) // 2 - 30)  # "Visible", above "Selected"
        app.wheel("toolpaths.content", notches=20)
        e2e.wait_until(dock_buttons, 5, "the Save... button")
        e2e.held_still(lambda: app.grab(e2e.RIGHT_DOCK), "the form scrolled to its end",
                       interval=0.3)
        rows = dock_buttons()
        save_y = rows[len(rows) // 2]
        app.press(e2e.WINDOW_WIDTH - 193, save_y)
        try:
            e2e.wait_until(chooser_shown, 3, "the G-code chooser")
        except AssertionError:
            app.press(e2e.WINDOW_WIDTH - 193, save_y)
            e2e.wait_until(chooser_shown, 10, "the G-code chooser")
        app.click(chooser_x + 490, chooser_y + 448)  # "Save"
        e2e.wait_until(lambda: not chooser_shown(), 5, "the G-code chooser to close")
        e2e.wait_until(lambda: e2e.prompt_shown(app, 440, 170), 10,
                       "the question whether to save the toolpaths that suit the post")
        app.screenshot("refused")
        written = os.path.join(jobs, "toolpaths.nc")
        assert not os.path.exists(written), "a refused save wrote G-code"
        e2e.answer_prompt(app, 440, 170, "the question to save the router toolpaths")
        e2e.wait_until(lambda: os.path.exists(written), 10, "the G-code of the router toolpaths")
        with open(written) as f:
            program = f.read()
        assert "Photo V-Carve" in program and "Moulding" in program, program[:2000]
        assert "Laser Picture" not in program, "the laser's toolpath went through a router post"
        tools = sorted({int(n) for n in re.findall(r"\bT(\d+)", program)}) or [1]
        assert e2e.rs274_deepest_cut(written, tools) < -0.1
        os.remove(written)
        app.key("Escape")

        # Rest machining: a pocket inside a pocket already cleared to its depth has nothing left
        # to cut, and the status line says so by name rather than as a calculation.
        outer = os.path.join(jobs, "outer.svg")
        inner = os.path.join(jobs, "inner.svg")
        for path, square in ((outer, (245, 130, 40)), (inner, (255, 140, 20))):
            with open(path, "w") as f:
                f.write('<svg xmlns="http://www.w3.org/2000/svg" width="300mm" height="200mm" '
                        'viewBox="0 0 300 200"><rect x="%d" y="%d" width="%d" height="%d"/>'
                        '</svg>' % (square[0], square[1], square[2], square[2]))
        import_file(outer)
        calculate("Pocket")
        import_file(inner)
        app.wheel("toolpaths.content", notches=20, down=False)
        e2e.wait_until(tiles_shown, 5, "the page of tiles at its top")
        app.click(*tile("Pocket"))
        e2e.wait_until(lambda: not tiles_shown(), 5, "the form of the inner Pocket")
        e2e.scroll_form_to_end(app, "the Calculate of the inner Pocket")
        app.click("toolpathform.calculate")
        e2e.wait_until(tiles_shown, 30, "the inner Pocket's calculation")
        told = e2e.text_width("Pocket 9: nothing left to cut (rest machining)", 11)
        calculated = e2e.text_width("Calculated 1 toolpath(s) in 0.05 s, machining time 1m", 11)
        e2e.wait_until(
            lambda: abs(e2e.status_message_width(app.screenshot("emptied")) - told) <= 6, 10,
            "\"Pocket 9: nothing left to cut (rest machining)\" in the status bar (%d px wide, "
            "\"Calculated ...\" about %d px)" % (told, calculated))

        # Ctrl+S writes the project; each kind's toolpath is in it with its moves.
        app.key("ctrl+s")
        e2e.wait_until(chooser_shown, 5, "the save chooser")
        app.click(chooser_x + 490, chooser_y + 448)  # "Save"
        saved = os.path.join(jobs, "untitled.torlen")
        e2e.wait_until(lambda: os.path.exists(saved), 10, "the saved project")
        with open(saved, "rb") as f:
            data = f.read()
        end = data.index(b"\n")
        thumb_len, json_len = (int(n) for n in data[16:end].split(b" "))
        start = end + 1 + thumb_len
        project = json.loads(zlib.decompress(data[start:start + json_len]))
        made = {tp["name"]: tp for tp in project["toolpaths"]}
        for name in ["Moulding", "Fluting", "Prism", "Texture", "Edge Form", "Laser Picture",
                     "Photo V-Carve"]:
            found = [tp for n, tp in made.items() if n.startswith(name + " ")]
            assert found and found[0].get("moves"), (name, sorted(made))

        app.close()
        assert app.exit_code(timeout=10) == 0, app.stderr()


if __name__ == "__main__":
    e2e.main(road)
