"""The 2D view shows a job in full from the first frame, the 3D view never shown: a project
opened with File > Open, the same project recovered from an autosave, and an STL model imported
into a new job. Toolpath lines lie along the toolpaths' moves and the relief's picture covers
its component."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
import torlen_e2e as e2e

# Two closed toolpaths in magenta round a dome component of the relief, clear of each other.
OUTER = [(10, 10), (190, 10), (190, 90), (10, 90)]
INNER = [(20, 20), (80, 20), (80, 80), (20, 80)]
DOME = (110, 30, 60, 40)  # x, y, width, height (mm)


def magenta(p):
    # Lines are blended with what lies below: red and blue well above green.
    return p[0] - p[1] > 40 and p[2] - p[1] > 40


def project():
    return e2e.project_bytes(
        {"width": 200.0, "height": 100.0, "thickness": 18.0},
        toolpaths=[e2e.loop_toolpath(10, "Outer", OUTER, -3.0, [1.0, 0.0, 1.0]),
                   e2e.loop_toolpath(11, "Inner", INNER, -2.0, [1.0, 0.0, 1.0])],
        relief=e2e.dome_relief(200, 100, 0.5, DOME, 10.0))


def binary_stl(width, depth, height):
    """A closed pyramid standing on the XY plane."""
    import struct
    a, b, c, d = (0, 0, 0), (width, 0, 0), (width, depth, 0), (0, depth, 0)
    top = (width / 2, depth / 2, height)
    faces = [(a, c, b), (a, d, c), (a, b, top), (b, c, top), (c, d, top), (d, a, top)]
    data = b"\0" * 80 + struct.pack("<I", len(faces))
    for face in faces:
        data += struct.pack("<3f", 0, 0, 0)
        for vertex in face:
            data += struct.pack("<3f", *vertex)
        data += b"\0\0"
    return data


def check_job_drawn(app, what):
    picture = app.screenshot(what)
    view = e2e.material_on_screen(picture, 200, 100)
    assert view is not None, "no material outline in the 2D view (%s)" % what
    for loop in (OUTER, INNER):
        points = e2e.points_along(loop, 5)
        missing = [p for p in points
                   if not e2e.any_pixel(picture, view(*p), magenta)]
        assert not missing, "no toolpath line at %s (%s)" % (missing, what)
    x, y, w, h = DOME
    stock = picture.getpixel(view(x + w + 10, y + h / 2))
    inside = [view(x + w * (0.3 + 0.1 * i), y + h * (0.3 + 0.1 * j)) for i in range(5)
              for j in range(5)]
    differing = sum(1 for p in inside if not e2e.near(picture.getpixel(p), stock, 12))
    assert differing >= 20, "the relief's picture is missing (%s): %d of 25 differ from %s" % (
        what, differing, stock)


def road():
    with e2e.Desktop("view2d_shown", splash=False) as s:
        jobs = os.path.join(s.home, "jobs")
        os.makedirs(jobs)
        path = os.path.join(jobs, "dome.torlen")
        with open(path, "wb") as f:
            f.write(project())
        model = os.path.join(jobs, "pyramid.stl")
        with open(model, "wb") as f:
            f.write(binary_stl(60, 40, 12))

        # File > Open, then a new job with an imported model, in a copy that never shows 3D.
        app = s.start()
        app.wait_title(r"Torlen - Welcome")
        app.wait_splash()
        app.key("ctrl+o")
        e2e.choose_file(app, path)
        app.wait_title(r"Torlen - dome\.torlen$")
        e2e.wait_until(lambda: e2e.material_on_screen(app.screenshot("opened"), 200, 100), 10,
                       "the opened job's material")
        check_job_drawn(app, "opened")

        e2e.new_job_from_menu(app)
        canvas = e2e.Box(e2e.WINDOW_WIDTH * 3 // 10, e2e.WINDOW_HEIGHT * 3 // 10,
                         e2e.WINDOW_WIDTH * 7 // 10, e2e.WINDOW_HEIGHT * 7 // 10)
        empty = canvas.pixels(app.screenshot("new"))
        app.key("ctrl+i")
        e2e.choose_file(app, model)
        # The model's picture: a square pyramid shades its four faces apart.
        e2e.wait_until(lambda: sum(1 for a, b in zip(canvas.pixels(app.screenshot("imported")),
                                                     empty) if not e2e.near(a, b, 12)) > 2000,
                       20, "the imported model's picture in the 2D view")
        app.kill()

        # An autosave left by a copy that ended without closing: the next start offers it, and
        # Yes shows the recovered job.
        dead = subprocess.Popen(["/bin/true"])
        dead.wait()
        with open(os.path.join(s.config_dir, "autosave-%d.torlen" % dead.pid), "wb") as f:
            f.write(project())
        again = s.start(name="recovered")
        again.wait_title(r"Torlen.*")
        again.wait_splash()
        e2e.answer_prompt(again, 440, 170, "the recovery question")
        e2e.wait_until(lambda: e2e.material_on_screen(again.screenshot("recovered"), 200, 100),
                       10, "the recovered job's material")
        check_job_drawn(again, "recovered")
        again.kill()


if __name__ == "__main__":
    e2e.main(road)
