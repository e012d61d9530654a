"""Files dropped on the window from a file manager (a GTK drag source), one drag of several
types: an SVG and a DXF drawing, a PNG picture and a LightBurn project are imported in the order
dropped, the picture's background job holding the rest until it ends; the project saved from
them, dropped again, is merged into the open one."""

import json
import os
import subprocess
import sys
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
import torlen_e2e as e2e

SVG = ('<svg xmlns="http://www.w3.org/2000/svg" width="40mm" height="20mm" viewBox="0 0 40 20">'
       '<rect x="5" y="5" width="10" height="10"/></svg>')
DXF = ("0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n30\n21\n10\n"
       "0\nLINE\n8\n0\n10\n0\n20\n5\n11\n30\n21\n15\n0\nENDSEC\n0\nEOF\n")
LBRN = ('<?xml version="1.0"?><LightBurnProject><Shape Type="Rect" CutIndex="1" W="10" H="4">'
        '<XForm>1 0 0 1 50 50</XForm></Shape></LightBurnProject>')


def saved_objects(path):
    with open(path, "rb") as f:
        data = f.read()
    end = data.index(b"\n")
    thumb_len, json_len = (int(n) for n in data[16:end].split(b" "))
    start = end + 1 + thumb_len
    return json.loads(zlib.decompress(data[start:start + json_len]))["objects"]


def whole_objects(path):
    """The saved project's objects, or None while the file is not whole."""
    try:
        return saved_objects(path)
    except (OSError, ValueError, AssertionError, zlib.error):
        return None


def road():
    with e2e.Desktop("drop", splash=False) as s:
        jobs = os.path.join(s.home, "jobs")
        os.makedirs(jobs)
        settings = s.read_settings()
        settings["lastDir"] = jobs
        s.write_settings(settings)
        files = []
        for name, text in (("mark.svg", SVG), ("plan.dxf", DXF), ("cut.lbrn2", LBRN)):
            files.append(os.path.join(s.home, name))
            with open(files[-1], "w") as f:
                f.write(text)
        picture = os.path.join(s.home, "photo.png")
        subprocess.run(["convert", "-size", "6x4", "xc:red", picture], check=True)
        files.insert(2, picture)

        app = s.start()
        app.wait_title(r"Torlen - Welcome")
        app.wait_splash()
        e2e.new_job(app)

        def status_strip():
            return list(app.screenshot("status").crop(
                (e2e.WINDOW_WIDTH // 2, e2e.WINDOW_HEIGHT - e2e.STATUS_BAR, e2e.WINDOW_WIDTH,
                 e2e.WINDOW_HEIGHT)).getdata())

        def settled():
            """Waits until the status line has stayed the same for a second."""
            last, since = status_strip(), time.time()
            deadline = time.time() + e2e.HANG_SECONDS
            while time.time() - since < 1.0:
                assert time.time() < deadline, "the status line kept changing"
                time.sleep(0.2)
                now = status_strip()
                if now != last:
                    last, since = now, time.time()

        def drop(paths):
            env = s.environment({"NO_AT_BRIDGE": "1"})
            source = subprocess.Popen(
                ["/usr/bin/python3",
                 os.path.join(e2e.SOURCE_DIR, "tests", "platform", "x11", "gtk_drag_source.py"),
                 "Torlen drag source", "1800", "0"] + paths, env=env,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                def shown():
                    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
                                          "^Torlen drag source$"], env=env, capture_output=True)
                    return bool(out.stdout.strip())
                e2e.wait_until(shown, 30, "the drag source")
                before = status_strip()
                subprocess.run(["xdotool", "mousemove", "1900", "100", "sleep", "0.2", "mousedown",
                                "1", "sleep", "0.2", "mousemove", "1880", "100", "sleep", "0.2",
                                "mousemove", "1840", "100", "sleep", "0.2", "mousemove", "900",
                                "400", "sleep", "0.3", "mousemove", "750", "450", "sleep", "0.3",
                                "mouseup", "1"], env=env, check=True)
                e2e.wait_until(lambda: status_strip() != before, 10, "the drop's answer")
                settled()
            finally:
                source.kill()
                source.wait()

        drop(files)
        chooser_x = (e2e.WINDOW_WIDTH - 640) // 2
        chooser_y = round((e2e.WINDOW_HEIGHT - 480) * 0.4)
        title_bar = e2e.theme_colour("light", 3)
        app.key("ctrl+s")
        e2e.wait_until(lambda: e2e.near(app.pixel(chooser_x + 320, chooser_y + 4), title_bar, 6), 5,
                       "the save chooser")
        app.click(chooser_x + 490, chooser_y + 448)  # "Save"
        saved = os.path.join(jobs, "untitled.torlen")
        s.wait_file(saved)
        # The drawings give 1 + 2 + 1 objects and the picture one bitmap on the material.
        objects = e2e.wait_until(lambda: whole_objects(saved), 10, "the saved project whole")
        assert len(objects) == 5, objects
        assert [o["kind"] for o in objects].count("bitmap") == 1, objects

        drop([saved])
        written = os.path.getmtime(saved)
        app.key("ctrl+s")
        e2e.wait_until(lambda: os.path.getmtime(saved) != written, 10, "the second save")
        objects = e2e.wait_until(lambda: whole_objects(saved), 10, "the second save whole")
        assert len(objects) == 10, objects

        app.close()
        assert app.exit_code(timeout=5) == 0, app.stderr()


if __name__ == "__main__":
    e2e.main(road)
