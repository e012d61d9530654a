"""Drawing with Vulkan: TORLEN_GRAPHICS=vulkan on lavapipe with the validation layer on. The same
steps are taken on OpenGL first, and each step's screenshot on Vulkan equals OpenGL's within
2/255 on 99.9 % of the pixels: the welcome page, a new job with a rectangle drawn, a Pocket of it
calculated, its preview cut to the end in the 3D view, and a pick there (the status line's point
under the pointer, with its height when the depth read back finds the model). The run quits
cleanly with the layer silent and leaves the pipeline cache, which a second start reuses.
Preferences > Appearance > Graphics set to Vulkan then starts the next run on Vulkan without
TORLEN_GRAPHICS, and Preferences says "Now drawing with Vulkan on ...". Last, the device lost
while the frames run ends the run with the project kept, and the next start recovers it."""

import os
import struct
import subprocess
import sys
import time

import numpy
from PIL import ImageChops

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
import torlen_e2e as e2e

LAVAPIPE = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json"
# The 3D view's picture, clear of the docks, the tab row and the status bar.
VIEW_3D = (240, e2e.MENU_BAR + e2e.TOOLBAR + 40, e2e.WINDOW_WIDTH - 270,
           e2e.WINDOW_HEIGHT - e2e.STATUS_BAR - 10)
CANVAS = (e2e.WINDOW_WIDTH * 3 // 10, e2e.WINDOW_HEIGHT // 5, e2e.WINDOW_WIDTH * 7 // 10,
          e2e.WINDOW_HEIGHT * 4 // 5)
STATUS = (0, e2e.WINDOW_HEIGHT - e2e.STATUS_BAR, e2e.WINDOW_WIDTH, e2e.WINDOW_HEIGHT)
# Inside the rectangle drawn, whose pocket the preview cuts: the pocket's floor in the 3D view.
POCKET_FLOOR = (e2e.WINDOW_WIDTH // 2 - 20, e2e.WINDOW_HEIGHT // 2 + 10)
# The status line's message, at its right end.
MESSAGE = (1000, e2e.WINDOW_HEIGHT - 20, e2e.WINDOW_WIDTH - 4, e2e.WINDOW_HEIGHT - 4)


def vulkan_env(s, chosen=False):
    # The display's leak list and the Vulkan driver's, in one file for LSan.
    both = os.path.join(s.home, "lsan.supp")
    with open(both, "w") as out:
        for name in ("lsan_display.supp", "lsan_vulkan.supp"):
            with open(os.path.join(e2e.SOURCE_DIR, "tests", "support", name)) as f:
                out.write(f.read() + "\n")
    env = {"TORLEN_VK_VALIDATE": "1", "VK_ICD_FILENAMES": LAVAPIPE,
           "LSAN_OPTIONS": "suppressions=%s:print_suppressions=0:intercept_tls_get_addr=0" % both}
    if not chosen:
        env["TORLEN_GRAPHICS"] = "vulkan"
    return env


def welcome(s, env, name):
    app = s.start(env=env, name=name)
    app.wait_title(r"Torlen - Welcome")
    app.wait_splash()
    return app


def settled(app, name, region=None, timeout=10):
    """The window once two looks in a row, half a second apart, are the same (in `region` if
    given): looks closer than that can both fall between two frames of a page still being
    drawn."""
    last = [None]

    def still():
        picture = app.screenshot(name)
        part = picture.crop(region) if region else picture
        same = last[0] is not None and ImageChops.difference(part, last[0]).getbbox() is None
        last[0] = part
        return picture if same else None
    return e2e.wait_until(still, timeout, "%s to hold still" % name, interval=0.5)


def near_share(a, b):
    """The share of pixels whose channels differ by at most 2/255."""
    assert a.size == b.size, (a.size, b.size)
    apart = numpy.abs(numpy.asarray(a.convert("RGB"), dtype=numpy.int16) -
                      numpy.asarray(b.convert("RGB"), dtype=numpy.int16)).max(axis=2)
    return int(numpy.count_nonzero(apart <= 2)) / (a.size[0] * a.size[1])


def steps(app, tag):
    """A new job, a rectangle, its Pocket calculated, the preview cut to the end and a pick in
    the 3D view; the screenshot of each step by name."""
    shots = {"welcome": settled(app, tag + "-welcome")}
    e2e.new_job(app)

    def part(region):
        return app.screenshot(tag).crop(region)

    app.click("drawing.rectangle")
    empty = part(CANVAS)
    app.drag(e2e.WINDOW_WIDTH * 2 // 5, e2e.WINDOW_HEIGHT * 2 // 5, e2e.WINDOW_WIDTH * 3 // 5,
             e2e.WINDOW_HEIGHT * 3 // 5, pause=0.05)
    e2e.wait_until(lambda: ImageChops.difference(part(CANVAS), empty).getbbox(), 5,
                   "the drawn rectangle")
    app.move("window.centre")
    shots["rectangle"] = settled(app, tag + "-rectangle")

    # The Toolpaths page's second tile, Pocket, opens its form for the selected rectangle;
    # Calculate at the form's end closes it on the new toolpath, drawn in the 2D view.
    header = app.pixel(e2e.WINDOW_WIDTH - 30, 108)

    def tiles_shown():
        return e2e.near(app.pixel(e2e.WINDOW_WIDTH - 30, 108), header, 3)

    x, y = e2e.LAYOUT["toolpaths.profile"]
    app.click(x + 62, y)
    e2e.wait_until(lambda: not tiles_shown(), 5, "the Pocket form")
    app.wheel("toolpaths.content", notches=20)
    settled(app, tag + "-form", region=(1240, 90, e2e.WINDOW_WIDTH, e2e.WINDOW_HEIGHT - 30))
    drawn = part(CANVAS)
    app.click("toolpathform.calculate")
    e2e.wait_until(tiles_shown, 30, "the Pocket's calculation")
    e2e.wait_until(lambda: ImageChops.difference(part(CANVAS), drawn).getbbox(), 5,
                   "the Pocket's toolpath in the 2D view")
    app.move("window.centre")
    shots["pocket"] = settled(app, tag + "-pocket")

    # Toolpaths > Preview Toolpaths: at the fastest animation "Preview Visible" cuts the pocket
    # into the block in the 3D view until the progress bar is full.
    e2e.open_menu(app, "menu.toolpaths", (180, e2e.MENU_BAR, 480, 120), "the Toolpaths menu")
    app.press("menu.toolpaths.preview")
    e2e.wait_until(lambda: not tiles_shown(), 5, "the Preview form")
    settled(app, tag + "-preview-form", region=(1240, 90, e2e.WINDOW_WIDTH, 500))
    accent = e2e.theme_accent("light")
    app.press("preview.fastest")
    app.press("preview.visible")
    app.move(e2e.WINDOW_WIDTH - 100, e2e.WINDOW_HEIGHT - 60)
    e2e.wait_until(lambda: e2e.near(app.pixel(*e2e.LAYOUT["preview.progress.end"]), accent, 12),
                   30, "the preview to cut to the end")
    # The calculation's message leaves the status line 12 s after it came: a picture taken
    # before then on one back end and after on the other differs by its words, so both are
    # taken once it has gone.
    e2e.wait_until(lambda: not any(max(p) < 160 for p in app.grab(MESSAGE).getdata()), 20,
                   "the calculation's message to leave the status line")
    shots["simulation"] = settled(app, tag + "-simulation", timeout=20)

    # The pick: the pointer resting on the pocket's floor puts the point under it in the status
    # line, with its height only when the depth read from the 3D view hits the model.
    off = part(STATUS)
    app.move(*POCKET_FLOOR)
    e2e.wait_until(lambda: ImageChops.difference(part(STATUS), off).getbbox(), 10,
                   "the point under the pointer in the status line")
    shots["pick"] = settled(app, tag + "-pick", region=STATUS)
    return shots


# The Preferences window (800 x 680, a window of its own): the Appearance page's row, the Draw
# with list and its Vulkan row once open, Close, and the first line of the Graphics note.
PREFS_APPEARANCE = (79, 51)
PREFS_DRAW_WITH = (563, 272)
PREFS_VULKAN = (376, 345)
PREFS_CLOSE = (746, 654)
NOTE_LINE = (200, 290, 790, 303)
NOTE_SIZE = 11


def top_level(s, name):
    found = subprocess.run(["xdotool", "search", "--name", "^%s$" % name],
                           env=s.environment(), capture_output=True, text=True)
    ids = found.stdout.split()
    return int(ids[0]) if ids else None


def graphics_note(s, app, choose_vulkan=False):
    """File > Preferences..., its Appearance page, optionally Draw with set to Vulkan; the
    Graphics note's first line, once the window has closed again."""
    e2e.open_menu(app, "menu.file", (0, e2e.MENU_BAR, 300, 300), "the File menu")
    app.click("menu.file.preferences")
    window = e2e.wait_until(lambda: top_level(s, "Preferences"), 10, "the Preferences window")
    main_window = app.window
    app.window = window
    try:
        settled(app, "preferences")
        app.click(*PREFS_APPEARANCE)
        e2e.wait_until(lambda: sum(1 for p in app.screenshot("appearance").crop(NOTE_LINE)
                                   .getdata() if max(p[:3]) < 160) > 40, 10,
                       "the Graphics note")
        note = settled(app, "appearance").crop(NOTE_LINE)
        if choose_vulkan:
            e2e.open_list(app, PREFS_DRAW_WITH, (346, 286, 780, 360), "the Draw with list")
            app.click(*PREFS_VULKAN)
            e2e.wait_until(lambda: s.read_settings().get("graphics") == "vulkan", 10,
                           "the Vulkan choice saved")
        app.click(*PREFS_CLOSE)
    finally:
        app.window = main_window
    e2e.wait_until(lambda: top_level(s, "Preferences") is None, 10, "Preferences to close")
    return note


def first_column_apart(a, b):
    """The first column of two pictures of the same size that differs, or None."""
    box = ImageChops.difference(a.convert("RGB"), b.convert("RGB")).getbbox()
    return box[0] if box else None


def quit_unsaved(app, timeout=15):
    """Closes the window and answers "Don't save" for the untitled job."""
    app.close()
    box_x = (e2e.WINDOW_WIDTH - 420) // 2
    box_y = round((e2e.WINDOW_HEIGHT - 170) * 0.4)
    title_bar = e2e.theme_colour("light", 3)
    e2e.wait_until(lambda: e2e.near(app.pixel(box_x + 210, box_y + 4), title_bar, 6), 10,
                   "the Unsaved changes question")
    app.click(box_x + 279, box_y + 144)  # "Don't save"
    return app.exit_code(timeout=timeout)


def lost_device(s):
    """The device lost in the middle of the frame loop: the queue refuses the next submission
    once the trigger file exists (the entry table's submit swapped). The run ends with the
    loss's message and the sentence of the project kept; the next start offers the recovery,
    whose Yes brings the rectangle back."""
    trigger = os.path.join(s.home, "lose-device")
    env = dict(vulkan_env(s), TORLEN_NO_CRASH_REPORTS="1")
    app = welcome(s, dict(env, TORLEN_VK_LOSE_DEVICE=trigger), "lost")
    e2e.new_job(app)
    app.click("drawing.rectangle")
    empty = app.screenshot("lost").crop(CANVAS)
    app.drag(e2e.WINDOW_WIDTH * 2 // 5, e2e.WINDOW_HEIGHT * 2 // 5, e2e.WINDOW_WIDTH * 3 // 5,
             e2e.WINDOW_HEIGHT * 3 // 5, pause=0.05)
    e2e.wait_until(lambda: ImageChops.difference(app.screenshot("lost").crop(CANVAS), empty)
                   .getbbox(), 5, "the drawn rectangle")
    app.move("window.centre")
    drawn = settled(app, "lost-drawn").crop(CANVAS)
    open(trigger, "w").close()
    assert app.exit_code(timeout=30) != 0, app.stderr()
    said = ("The graphics driver stopped working (Vulkan: the GPU was lost, it no longer takes "
            "Torlen's commands). The project is kept for recovery")
    assert said in app.stderr(), app.stderr()

    # The abort's crash report is not offered: the recovery's question comes alone.
    again = s.start(env=env, name="recovered")
    again.wait_title(r"Torlen - Welcome")
    again.wait_splash()
    box_x = (e2e.WINDOW_WIDTH - 420) // 2
    box_y = round((e2e.WINDOW_HEIGHT - 170) * 0.4)
    title_bar = e2e.theme_colour("light", 3)
    e2e.wait_until(lambda: e2e.near(again.pixel(box_x + 210, box_y + 4), title_bar, 6), 20,
                   "the offer to recover")
    yes = e2e.primary_button(again.screenshot("recover"), box_x, box_y, 420, 170)
    assert yes, "no Yes in the recovery's question"
    again.click(*yes)
    again.move("window.centre")
    # The rectangle's outline where it was drawn (not selected now, so thinner than before).
    def outline(picture):
        return {i for i, (p, q) in enumerate(zip(picture.getdata(), empty.getdata()))
                if not e2e.near(p, q, 24)}
    drawn_outline = outline(drawn)
    e2e.wait_until(lambda: len(outline(again.screenshot("recovered").crop(CANVAS))
                               & drawn_outline) > 300, 20, "the recovered rectangle")
    assert quit_unsaved(again) == 0, again.stderr()


def compare(gl, vulkan):
    for step, picture in gl.items():
        share = near_share(vulkan[step], picture)
        assert share >= 0.999, "%s: %.2f %% of the pixels differ from OpenGL's" % (
            step, 100 * (1 - share))
    # The pick found the model on both: the status line gives the point's height ("Z: ...")
    # after X and Y, where the pointer off the model leaves a gap.
    for name, shots in (("OpenGL", gl), ("Vulkan", vulkan)):
        assert has_height(shots["pick"]), "the pick on %s missed the model" % name
        assert not has_height(shots["simulation"]), name


def has_height(picture):
    field = picture.crop((185, e2e.WINDOW_HEIGHT - 20, 320, e2e.WINDOW_HEIGHT - 4))
    return sum(1 for p in field.getdata() if max(p[:3]) < 160) > 20


def road():
    with e2e.Desktop("vulkan", splash=False) as s:
        settings = s.read_settings()
        # Calculate closes its form; no hint box comes up at its own time to tell the pictures
        # apart.
        settings["previewAfterCalc"] = False
        settings["hoverHelp"] = False
        s.write_settings(settings)

        gl = welcome(s, None, "opengl")
        gl_shots = steps(gl, "opengl")
        gl_note = graphics_note(s, gl)
        assert quit_unsaved(gl) == 0, gl.stderr()

        env = vulkan_env(s)
        app = welcome(s, env, "vulkan")
        vulkan_shots = steps(app, "vulkan")
        compare(gl_shots, vulkan_shots)
        assert quit_unsaved(app) == 0, app.stderr()
        assert "Vulkan: " not in app.stderr(), app.stderr()
        assert not os.path.exists(os.path.join(s.config_dir, "graphics-starting"))

        cache = os.path.join(s.config_dir, "vulkan-pipelines.bin")
        with open(cache, "rb") as f:
            length, version, vendor = struct.unpack("<III", f.read(12))
        assert (length, version, vendor) == (32, 1, 0x10005), (length, version, vendor)

        # A second start finds the cache and starts silently. Its Preferences say what draws,
        # where OpenGL's named OpenGL, and set Draw with to Vulkan.
        again = welcome(s, env, "again")
        vulkan_note = graphics_note(s, again, choose_vulkan=True)
        again.close()
        assert again.exit_code(timeout=15) == 0, again.stderr()
        assert "Vulkan: " not in again.stderr(), again.stderr()
        apart = first_column_apart(gl_note, vulkan_note)
        said = e2e.text_width("Now drawing with ", NOTE_SIZE)
        assert apart is not None and abs(apart - said) <= 3, (apart, said)

        # The next start without TORLEN_GRAPHICS draws with the choice: "Now drawing with Vulkan
        # on llvmpipe ...", as the run that was told to.
        chosen = welcome(s, vulkan_env(s, chosen=True), "chosen")
        chosen_note = graphics_note(s, chosen)
        chosen.close()
        assert chosen.exit_code(timeout=15) == 0, chosen.stderr()
        assert "Vulkan: " not in chosen.stderr(), chosen.stderr()
        assert first_column_apart(chosen_note, vulkan_note) is None, "the note is not Vulkan's"

        lost_device(s)


if __name__ == "__main__":
    e2e.main(road)
