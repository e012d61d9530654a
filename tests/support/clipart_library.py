"""Writes a clip-art library for the tests, with a manifest of what the library must make of
every file in it.

    clipart_library.py mixed DIR            every kind of file a library holds, and its traps
    clipart_library.py plain DIR FILES DIRS  FILES small SVG files spread over DIRS folders

The manifest (DIR/../<name of DIR>.manifest.json) maps each file's path relative to DIR to
    {"listed": bool, "kind": 0-3, "name", "description", "tags", "broken": bool, "error"}
where listed says whether a scan of DIR lists it (regular files with a clip extension, at most
eight folder levels below DIR, no links) and the rest is what reading its info gives.
Fixtures are written here, never committed. Needs Pillow, ezdxf and numpy-stl."""

import io
import json
import os
import sys
import warnings

sys.path.insert(0, os.path.dirname(__file__))
import torlen_container  # noqa: E402

KINDS = {".svg": 0, ".dxf": 0, ".lbrn2": 0, ".torlenclip": 0, ".png": 2, ".jpg": 2, ".jpeg": 2,
         ".gif": 2, ".tif": 2, ".tiff": 2, ".webp": 2, ".bmp": 2, ".stl": 3, ".obj": 3}


def display_name(path):
    stem = os.path.splitext(os.path.basename(path))[0]
    return stem.replace("_", " ").replace("-", " ")


class Library:
    def __init__(self, root):
        self.root = root
        self.manifest = {}
        os.makedirs(root, exist_ok=True)

    def add(self, rel, data, listed=True, **info):
        path = os.path.join(self.root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        ext = os.path.splitext(rel)[1].lower()
        entry = {"listed": listed and ext in KINDS, "kind": KINDS.get(ext, 0),
                 "name": display_name(rel), "description": "", "tags": [], "broken": False,
                 "error": ""}
        entry.update(info)
        self.manifest[rel] = entry

    def side(self, rel, text, description, tags):
        """A side file for rel (already added): its text and what it gives."""
        stem = os.path.splitext(rel)[0]
        with open(os.path.join(self.root, stem + ".txt"), "w", newline="") as f:
            f.write(text)
        self.manifest[rel].update(description=description, tags=tags)

    def write_manifest(self):
        target = os.path.normpath(self.root) + ".manifest.json"
        with open(target, "w") as f:
            json.dump(self.manifest, f, indent=1, sort_keys=True)


def svg(i):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="40mm" height="20mm" '
            'viewBox="0 0 40 20"><rect x="%d" y="2" width="30" height="12"/></svg>\n' % (i % 9)
            ).encode()


def dxf():
    import ezdxf
    doc = ezdxf.new()
    doc.modelspace().add_lwpolyline([(0, 0), (30, 0), (30, 10)], close=True)
    out = io.StringIO()
    doc.write(out)
    return out.getvalue().encode()


def lightburn():
    return (b'<?xml version="1.0" encoding="UTF-8"?>\n<LightBurnProject AppVersion="1.0" '
            b'FormatVersion="1"><Shape Type="Rect" W="20" H="10" Cr="0"><XForm>1 0 0 1 10 5'
            b'</XForm></Shape></LightBurnProject>\n')


def image(fmt, mode):
    from PIL import Image
    im = Image.new(mode, (24, 12))
    for x in range(24):
        for y in range(12):
            v = (x * 10 + y * 7) % 256
            im.putpixel((x, y), {"L": v, "LA": (v, 200), "RGB": (v, 255 - v, 90),
                                 "RGBA": (v, 40, 255 - v, 128), "P": v % 16}[mode])
    out = io.BytesIO()
    im.save(out, fmt)
    return out.getvalue()


def stl():
    warnings.filterwarnings("ignore", category=FutureWarning)  # numpy-stl's own dtype spelling
    import numpy as np
    from stl import mesh, Mode
    solid = mesh.Mesh(np.zeros(1, dtype=mesh.Mesh.dtype))
    solid.vectors[0] = [[0, 0, 0], [10, 0, 0], [0, 10, 5]]
    out = io.BytesIO()
    solid.save("tri", fh=out, mode=Mode.BINARY)
    return out.getvalue()


def vector_clip(name, tags):
    square = {"id": 1, "kind": "path", "name": name, "layer": 1,
              "path": {"closed": True, "v": [{"p": p} for p in ([0, 0], [8, 0], [8, 4], [0, 4])]}}
    return torlen_container.pack("clip", {
        "format": "torlenclip", "version": 1, "kind": "vectors", "name": name,
        "description": "A " + name, "tags": tags, "width": 8, "height": 4, "objects": [square],
        "created": "2026-01-02"})


def component_clip(name, two_sided):
    grid = {"w": 2, "h": 2, "ox": 0, "oy": 0, "cell": 1}
    clip = {"format": "torlenclip", "version": 2 if two_sided else 1, "kind": "component",
            "name": name, "description": "", "tags": [], "component": {"name": name, "grid": grid},
            "created": "2026-01-02"}
    if two_sided:
        clip["backComponent"] = {"name": name + " back", "grid": grid}
        clip["backFlipHorizontal"] = True
    clip["width"], clip["height"] = 2, 2
    return torlen_container.pack("clip", clip)


def mixed(root):
    lib = Library(root)
    lib.add("Arrows/b.svg", svg(1))
    lib.add("Arrows/A.dxf", dxf())
    lib.add("Arrows/a.png", image("PNG", "RGB"))
    lib.add("Arrows/Gear.SVG", svg(2))
    lib.side("Arrows/Gear.SVG", "Tags: wood, sign, wood\r\n  A sign  \rtags:oak\n", "A sign",
             ["wood", "sign", "oak"])
    lib.add("Frames/oak_leaf-2.lbrn2", lightburn())
    for fmt, ext, mode in (("PNG", ".png", "L"), ("PNG", ".png", "LA"), ("PNG", ".png", "RGBA"),
                           ("JPEG", ".jpg", "L"), ("JPEG", ".jpeg", "RGB"), ("GIF", ".gif", "P"),
                           ("BMP", ".bmp", "RGB"), ("TIFF", ".tif", "RGBA"),
                           ("TIFF", ".tiff", "LA"), ("WEBP", ".webp", "RGBA")):
        lib.add("Pictures/%s_%s%s" % (fmt.lower(), mode, ext), image(fmt, mode))
    lib.add("Pictures/UPPER.PNG", image("PNG", "RGB"))
    lib.add("Models/tri.stl", stl())
    lib.add("Models/box.OBJ", b"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n")
    lib.add("Clips/star.torlenclip", vector_clip("Star", ["shape", "star"]), name="Star",
            description="A Star", tags=["shape", "star"])
    lib.add("Clips/knob.torlenclip", component_clip("Knob", False), name="Knob", kind=1)
    lib.add("Clips/coin.torlenclip", component_clip("Coin", True), name="Coin", kind=1)
    lib.add("Clips/newer.torlenclip", torlen_container.pack("clip", {
        "format": "torlenclip", "version": 7, "name": "Newer"}), broken=True,
        error="it was saved by a newer version of Torlen (clip format 7; this version reads up"
              " to 2)")
    damaged = bytearray(vector_clip("Bad", []))
    damaged[-4:] = b"\0\0\0\0"
    lib.add("Clips/damaged.torlenclip", bytes(damaged), broken=True, error="the file is damaged")
    lib.add("Clips/notes.md", b"# not a clip\n")
    # Nine levels of folders: the ninth is not entered.
    deep = "Deep"
    for level in range(1, 10):
        deep = os.path.join(deep, "L%d" % level)
        lib.add(os.path.join(deep, "level%d.svg" % level), svg(level), listed=level < 8)
    # A link to a folder, a link that loops, and a FIFO named like a clip: none is listed.
    os.symlink(os.path.join(root, "Arrows"), os.path.join(root, "Linked"))
    os.symlink("..", os.path.join(root, "Clips", "loop"))
    os.symlink(os.path.join(root, "Arrows", "b.svg"), os.path.join(root, "Frames", "link.svg"))
    os.mkfifo(os.path.join(root, "Clips", "pipe.torlenclip"))
    lib.write_manifest()
    return lib


def plain(root, files, folders):
    lib = Library(root)
    for i in range(files):
        lib.add("f%03d/clip_%05d.svg" % (i % folders, i), svg(i))
    lib.write_manifest()
    return lib


if __name__ == "__main__":
    if sys.argv[1] == "mixed":
        mixed(sys.argv[2])
    else:
        plain(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
