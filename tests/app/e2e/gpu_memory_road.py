"""Out of graphics memory, the program carries on: on OpenGL (TORLEN_GL_MEMORY_MB) and on Vulkan
(TORLEN_VK_MEMORY_MB) with a budget of 48 MB, the welcome page and a new job draw, a Pocket is
calculated and its Preview cuts it into the block in the 3D view: the stock's resolution goes
down from Standard (1536) by itself, said in the Preview form, and the run goes on to a clean
quit with the lower resolution kept in the settings."""

import os
import sys

from PIL import ImageChops

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
sys.path.insert(0, os.path.dirname(__file__))
import torlen_e2e as e2e
import vulkan_road as vr

BUDGET_MB = "48"


def pocket_previewed(app, tag):
    """A rectangle, its Pocket calculated, and Toolpaths > Preview Toolpaths at the fastest speed
    run to its end; the 3D view's picture once it holds still with the pocket cut."""
    e2e.new_job(app)

    def part(region):
        return app.screenshot(tag).crop(region)

    app.click("drawing.rectangle")
    empty = part(vr.CANVAS)
    app.drag(e2e.WINDOW_WIDTH * 2 // 5, e2e.WINDOW_HEIGHT * 2 // 5, e2e.WINDOW_WIDTH * 3 // 5,
             e2e.WINDOW_HEIGHT * 3 // 5, pause=0.05)
    e2e.wait_until(lambda: ImageChops.difference(part(vr.CANVAS), empty).getbbox(), 5,
                   "the drawn rectangle")
    header = app.pixel(e2e.WINDOW_WIDTH - 30, 108)

    def tiles_shown():
        return e2e.near(app.pixel(e2e.WINDOW_WIDTH - 30, 108), header, 3)

    x, y = e2e.LAYOUT["toolpaths.profile"]
    app.click(x + 62, y)
    e2e.wait_until(lambda: not tiles_shown(), 5, "the Pocket form")
    app.wheel("toolpaths.content", notches=20)
    vr.settled(app, tag + "-form", region=(1240, 90, e2e.WINDOW_WIDTH, e2e.WINDOW_HEIGHT - 30))
    drawn = part(vr.CANVAS)
    app.click("toolpathform.calculate")
    e2e.wait_until(tiles_shown, 30, "the Pocket's calculation")
    e2e.wait_until(lambda: ImageChops.difference(part(vr.CANVAS), drawn).getbbox(), 5,
                   "the Pocket's toolpath in the 2D view")

    e2e.open_menu(app, "menu.toolpaths", (180, e2e.MENU_BAR, 480, 120), "the Toolpaths menu")
    app.press("menu.toolpaths.preview")
    e2e.wait_until(lambda: not tiles_shown(), 5, "the Preview form")
    # The block as it was before any cut: the Preview may open on a stock it has already cut
    # (a busy machine lets it run while the form opens), so it is reset first.
    app.press("preview.reset")
    uncut = vr.settled(app, tag + "-preview-form", region=vr.VIEW_3D).crop(vr.VIEW_3D)
    app.press("preview.fastest")
    app.press("preview.visible")
    app.move(e2e.WINDOW_WIDTH - 100, e2e.WINDOW_HEIGHT - 60)
    # The pocket's walls and floor change a few thousand pixels of the view (the tool alone
    # fewer); once they show, the view holds still when the cut has run to its end.
    def cut_shown():
        e2e.wait_until(lambda: e2e.pixels_apart(uncut, app.grab(vr.VIEW_3D), 40) > 2500, 120,
                       "the pocket cut into the block")
        cut = vr.settled(app, tag + "-cut", region=vr.VIEW_3D, timeout=60).crop(vr.VIEW_3D)
        return cut, e2e.pixels_apart(uncut, cut, 40)

    cut, changed = cut_shown()
    if changed <= 2500:
        # The memory ran out while the cut played: the resolution went down and, as its notice
        # says, the stock shows at it once the Preview runs again.
        app.press("preview.visible")
        cut, changed = cut_shown()
    assert changed > 2500, changed
    return cut


def low_budget(s, tag, env, vulkan=False):
    app = vr.welcome(s, env, tag)
    vr.settled(app, tag + "-welcome")
    pocket_previewed(app, tag)
    assert app.running(), app.stderr()
    assert vr.quit_unsaved(app) == 0, app.stderr()
    assert "terminate called" not in app.stderr(), app.stderr()
    if vulkan:
        assert "Vulkan: " not in app.stderr(), app.stderr()  # the validation layer silent
    resolution = s.read_settings().get("simResolution")
    assert resolution is not None and resolution < 1536, resolution


def road():
    with e2e.Desktop("gpu_memory", splash=False) as s:
        settings = s.read_settings()
        settings["previewAfterCalc"] = False
        settings["hoverHelp"] = False
        s.write_settings(settings)
        low_budget(s, "opengl", {"TORLEN_GL_MEMORY_MB": BUDGET_MB})
        settings = s.read_settings()
        settings.pop("simResolution", None)
        settings.pop("simResolutionChosen", None)
        s.write_settings(settings)
        low_budget(s, "vulkan", dict(vr.vulkan_env(s), TORLEN_VK_MEMORY_MB=BUDGET_MB), True)


if __name__ == "__main__":
    e2e.main(road)
