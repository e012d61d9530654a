"""Clip packs reach the library as a user brings them: a pack written by a second writer is
dropped on the welcome page from a file manager (a GTK drag source), which closes the page, and
becomes the folder Roses of "My clipart" with its three clips and the About file; dropped again it
becomes Roses 2, and named to a second copy it is handed over and becomes Roses 3. An installed
clip makes its picture through torlen --thumbnail."""

import io
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
import torlen_container as tc
import torlen_e2e as e2e
from PIL import Image


def png(colour):
    out = io.BytesIO()
    Image.new("RGBA", (64, 48), colour).save(out, "PNG")
    return out.getvalue()


def write_pack(path):
    clips = []
    for name, colour in (("Rose", (200, 0, 40, 255)), ("Tulip", (250, 200, 0, 255)),
                         ("Leaf", (0, 140, 40, 255))):
        clips.append(tc.pack("clip", {"format": "torlenclip", "version": 1, "kind": "vectors",
                                      "name": name, "width": 40, "height": 30, "objects": []},
                             png(colour)))
    document = {"format": "torlenclips", "version": 1, "name": "Roses",
                "description": "Spring flowers", "tags": ["rose", "tulip"]}
    with open(path, "wb") as f:
        f.write(tc.pack_clips_file(document, clips, png((0, 0, 0, 0))))


def road():
    with e2e.Desktop("clip_pack", splash=False) as s:
        pack = os.path.join(s.home, "Roses.torlenclips")
        write_pack(pack)
        library = os.path.join(s.home, "data", "Torlen", "clipart")

        app = s.start(name="first")
        app.wait_title(r"Torlen - Welcome")
        app.wait_splash()
        e2e.held_still(app.grab, "the welcome page")

        def status_strip():
            return list(app.screenshot("status").crop(
                (0, e2e.WINDOW_HEIGHT - e2e.STATUS_BAR, e2e.WINDOW_WIDTH,
                 e2e.WINDOW_HEIGHT)).getdata())

        def installed(folder):
            names = sorted(os.listdir(os.path.join(library, folder)))
            return names == ["About this pack.txt", "Leaf.torlenclip", "Rose.torlenclip",
                             "Tulip.torlenclip"]

        def wait_folder(folder):
            e2e.wait_until(lambda: os.path.isdir(os.path.join(library, folder))
                           and installed(folder), 20, "the folder " + folder)

        def drop(paths, folder):
            """Drops the files and waits for the folder; the source serves the drop's data until
            then."""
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
                subprocess.run(["xdotool", "mousemove", "1900", "100", "sleep", "0.2", "mousedown",
                                "1", "sleep", "0.2", "mousemove", "1880", "100", "sleep", "0.2",
                                "mousemove", "1840", "100", "sleep", "0.2", "mousemove", "900",
                                "400", "sleep", "0.3", "mousemove", "750", "450", "sleep", "0.3",
                                "mouseup", "1"], env=env, check=True)
                wait_folder(folder)
            finally:
                source.kill()
                source.wait()

        before = status_strip()
        drop([pack], "Roses")
        # Adding a pack closes the welcome page.
        app.wait_title(r"Torlen - (?!Welcome).*")
        e2e.wait_until(lambda: status_strip() != before, 10, "the status line's answer")
        with open(os.path.join(library, "Roses", "About this pack.txt"), "rb") as f:
            assert f.read() == b"Spring flowers\nTags: rose, tulip\n"
        with open(pack, "rb") as f:
            clips = tc.read_pack(f.read())["clips"]
        with open(os.path.join(library, "Roses", "Rose.torlenclip"), "rb") as f:
            assert f.read() == clips[0]

        drop([pack], "Roses 2")

        handing = s.start([pack], name="handing")
        assert handing.exit_code(timeout=9) == 0, handing.stderr()
        wait_folder("Roses 3")
        assert sorted(os.listdir(library)) == ["Roses", "Roses 2", "Roses 3"], os.listdir(library)

        picture = os.path.join(s.home, "rose.png")
        made = s.run(["--thumbnail", "128", os.path.join(library, "Roses", "Rose.torlenclip"),
                      picture])
        assert made.returncode == 0, made.stderr
        with Image.open(picture) as shown:
            assert 0 < max(shown.size) <= 128, shown.size
            assert shown.convert("RGBA").getpixel((shown.size[0] // 2, shown.size[1] // 2)) == \
                (200, 0, 40, 255)

        app.close()
        assert app.exit_code(timeout=5) == 0, app.stderr()


if __name__ == "__main__":
    e2e.main(road)
