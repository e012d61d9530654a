"""The slot's far wall in the Preview: a project holding a slot (an end mill's cut 160 mm along
the middle of a plain white stock, 6 mm deep) is opened, Toolpaths > Preview Toolpaths runs to its
end and the 3D view is zoomed out three notches, so that beyond its near end the stock is drawn
with every 2nd or 4th cell. The far wall, the one the view looks into, then shows one shade along
its length and over its height, within 3/255, on OpenGL and on Vulkan (lavapipe) alike: where the
view drew the stock coarser, the wall once faded into the light of the top and the floor beside
it, lighter at its top and foot by up to 90/255."""

import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
sys.path.insert(0, os.path.dirname(__file__))
import torlen_e2e as e2e
import vulkan_road as vr

SLOT = [(20.0, 50.0), (180.0, 50.0)]
# Zoomed out at the middle of the view, the slot runs from about (540, 420) to (905, 300): the
# columns along its middle part.
ZOOM_AT = (720, 360)
COLUMNS = range(560, 881, 20)
TOP, BOTTOM = e2e.MENU_BAR + e2e.TOOLBAR + 40, 700


def project():
    return e2e.project_bytes(
        {"name": "Slot", "width": 200.0, "height": 100.0, "thickness": 20.0,
         "skin": "Acrylic (white)"},
        toolpaths=[e2e.loop_toolpath(10, "Slot", SLOT, -6.0, [1.0, 0.0, 1.0])])


def wall_shades(picture):
    """Per column, the grey pixels of the first grey run from the top of the view: the far wall
    seen between the white top in front of it and behind it. The run's first and last pixels,
    which its edges may blend, are left out."""
    rgb = picture.convert("RGB")
    runs = {}
    for x in COLUMNS:
        run = []
        for y in range(TOP, BOTTOM):
            r, g, b = rgb.getpixel((x, y))
            if max(r, g, b) <= 230 and abs(r - g) <= 6 and abs(g - b) <= 6:
                run.append(r)
            elif run:
                break
        assert len(run) >= 5, "no wall in column %d: %s" % (x, run)
        runs[x] = run[1:-1]
    return runs


def previewed_wall(s, path, tag, env):
    app = s.start([path], env=env, name=tag)
    app.wait_title(r"Torlen - [^W].*")
    app.wait_splash()
    e2e.open_menu(app, "menu.toolpaths", (180, e2e.MENU_BAR, 480, 120), "the Toolpaths menu")
    app.press("menu.toolpaths.preview")
    vr.settled(app, tag + "-preview-form", region=(1240, 90, e2e.WINDOW_WIDTH, 500))
    accent = e2e.theme_accent("light")
    app.press("preview.fastest")
    app.press("preview.visible")
    app.move(e2e.WINDOW_WIDTH - 100, e2e.WINDOW_HEIGHT - 60)
    e2e.wait_until(lambda: e2e.near(app.pixel(*e2e.LAYOUT["preview.progress.end"]), accent, 12),
                   60, "the preview to cut to the end")
    app.wheel(*ZOOM_AT, notches=3, down=True)
    app.move(e2e.WINDOW_WIDTH - 100, e2e.WINDOW_HEIGHT - 60)
    picture = vr.settled(app, tag + "-zoomed-out", region=vr.VIEW_3D, timeout=20)
    runs = wall_shades(picture)
    app.close()
    assert app.exit_code(timeout=20) == 0
    return runs


def road():
    with e2e.Desktop("slot_wall", splash=False) as s:
        path = os.path.join(s.home, "slot.torlen")
        with open(path, "wb") as f:
            f.write(project())
        medians = {}
        for tag, env in (("opengl", {}), ("vulkan", vr.vulkan_env(s))):
            runs = previewed_wall(s, path, tag, env)
            shades = [v for run in runs.values() for v in run]
            median = statistics.median(shades)
            apart = {x: run for x, run in runs.items() if any(abs(v - median) > 3 for v in run)}
            assert not apart, "%s: the far wall is not one shade (%s): %s" % (tag, median, apart)
            medians[tag] = median
        assert abs(medians["opengl"] - medians["vulkan"]) <= 3, medians


e2e.main(road)
