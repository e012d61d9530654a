"""Second opinions on the clip-art pictures, outlines and clip files.

    clip_oracle.py pictures DIR   numpy references of the component and image pictures the
                                  test wrote beside ours; Pillow opens every PNG there
    clip_oracle.py rings DIR      shapely: each ring, mapped back to millimetres, lies within
                                  span / 200 of the exact curve it flattens
    clip_oracle.py clips DIR      writes clip files with torlen_container and a manifest of what
                                  a reader must make of each

Each check prints one line per case ("same", or what differs)."""

import json
import math
import os
import struct
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
import torlen_container  # noqa: E402

LIGHT = (-0.45112923640537694, 0.5513801778287941, 0.7017565899639197)


def round_byte(v):
    return np.floor(np.clip(v, 0.0, 255.0) + 0.5).astype(np.uint8)


def component_preview(w, h, heights, mask, size):
    """The shaded picture of a w x h component (rows y up), as the clip pictures describe it."""
    picture = np.zeros((size, size, 4), np.uint8)
    inside = mask if mask is not None else np.ones((h, w), bool)
    if not inside.any():
        return picture
    ys, xs = np.nonzero(inside)
    x0, x1, y0, y1 = xs.min(), xs.max(), ys.min(), ys.max()
    gw, gh = x1 - x0 + 1, y1 - y0 + 1
    raw = heights[y0:y1 + 1, x0:x1 + 1].astype(np.float64)
    cell_in = inside[y0:y1 + 1, x0:x1 + 1]
    values = raw[cell_in & ~np.isnan(raw)]
    lo, hi = (values.min(), values.max()) if values.size else (0.0, 0.0)
    height = np.where(np.isfinite(raw), raw, 0.0)
    m = float(max(gw, gh))
    k = 1 / (hi - lo) if hi - lo >= 1e-6 else 1e6
    s = k * m * 0.25

    def at(x, y):
        return 0 <= x < gw and 0 <= y < gh and cell_in[y, x]

    def slope(x, y, dx, dy):
        ahead, behind = at(x + dx, y + dy), at(x - dx, y - dy)
        if ahead and behind:
            return (height[y + dy, x + dx] - height[y - dy, x - dx]) / 2
        if behind:
            return height[y, x] - height[y - dy, x - dx]
        if ahead:
            return height[y + dy, x + dx] - height[y, x]
        return 0.0

    gx = np.zeros((gh, gw))
    gy = np.zeros((gh, gw))
    for y in range(gh):
        for x in range(gw):
            if cell_in[y, x]:
                gx[y, x] = slope(x, y, 1, 0) * s
                gy[y, x] = slope(x, y, 0, 1) * s
    sx = np.zeros((gh, gw))
    sy = np.zeros((gh, gw))
    weight = (1.0, 2.0, 1.0)
    for y in range(gh):
        for x in range(gw):
            if not cell_in[y, x]:
                continue
            total = ax = ay = 0.0
            for dy in (-1, 0, 1):
                for dx in (-1, 0, 1):
                    if at(x + dx, y + dy):
                        wt = weight[dx + 1] * weight[dy + 1]
                        total += wt
                        ax += wt * gx[y + dy, x + dx]
                        ay += wt * gy[y + dy, x + dx]
            sx[y, x] = ax / total
            sy[y, x] = ay / total

    scale = m / size
    n = min(max(math.ceil(2 * scale), 3), 6)
    margin_x = (size - gw / scale) / 2
    margin_y = (size - gh / scale) / 2
    c = np.arange(size, dtype=np.float64)[None, :].repeat(size, 0)
    r = np.arange(size, dtype=np.float64)[:, None].repeat(size, 1)
    hits = np.zeros((size, size))
    light = np.zeros((size, size))
    padded_in = np.zeros((gh + 2, gw + 2), bool)
    padded_in[1:-1, 1:-1] = cell_in
    padded_sx = np.zeros((gh + 2, gw + 2))
    padded_sx[1:-1, 1:-1] = sx
    padded_sy = np.zeros((gh + 2, gw + 2))
    padded_sy[1:-1, 1:-1] = sy
    for j in range(n):
        for i in range(n):
            gxp = ((i + 0.5) / n + c - margin_x) * scale - 0.5
            gyp = ((size - r) - (j + 0.5) / n - margin_y) * scale - 0.5
            fx0, fy0 = np.floor(gxp), np.floor(gyp)
            fx, fy = gxp - fx0, gyp - fy0
            weights = ((1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy)
            total = np.zeros((size, size))
            big_x = np.zeros((size, size))
            big_y = np.zeros((size, size))
            for q in range(4):
                cx = fx0 + (q & 1)
                cy = fy0 + (q >> 1)
                inside_grid = (cx >= 0) & (cy >= 0) & (cx < gw) & (cy < gh)
                px = np.where(inside_grid, cx + 1, 0).astype(np.int64)
                py = np.where(inside_grid, cy + 1, 0).astype(np.int64)
                use = (weights[q] > 0) & inside_grid & padded_in[py, px]
                wq = np.where(use, weights[q], 0.0)
                total = np.where(use, total + wq, total)
                big_x = np.where(use, big_x + wq * padded_sx[py, px], big_x)
                big_y = np.where(use, big_y + wq * padded_sy[py, px], big_y)
            hit = total >= 0.5
            with np.errstate(invalid="ignore", divide="ignore"):
                nx = -big_x / total
                ny = -big_y / total
                length = np.sqrt(nx * nx + ny * ny + 1)
                dot = (nx * LIGHT[0] + ny * LIGHT[1] + LIGHT[2]) / length
            shade = np.where((length > 1e-9) & (dot > 0), dot, 0.0)
            hits = np.where(hit, hits + 1, hits)
            light = np.where(hit, light + (shade * 0.78 + 0.22), light)
    lit = hits > 0
    with np.errstate(invalid="ignore", divide="ignore"):
        grey = round_byte(np.where(lit, light / hits * 235, 0))
        alpha = round_byte(np.where(lit, hits / (n * n) * 255, 0))
    for channel in range(3):
        picture[..., channel] = np.where(lit, grey, 0)
    picture[..., 3] = np.where(lit, alpha, 0)
    return picture


def fit_square(image, size):
    height, width, channels = image.shape
    scale = max(width, height) / size
    mx = (size - width / scale) / 2
    my = (size - height / scale) / 2
    picture = np.zeros((size, size, 4), np.uint8)
    for i in range(size):
        row = math.trunc((i - my) * scale)
        if not 0 <= row < height:
            continue
        for j in range(size):
            col = math.trunc((j - mx) * scale)
            if not 0 <= col < width:
                continue
            p = image[row, col]
            if channels == 1:
                picture[i, j] = (p[0], p[0], p[0], 255)
            elif channels == 2:
                picture[i, j] = (p[0], p[0], p[0], p[1])
            elif channels == 3:
                picture[i, j] = (p[0], p[1], p[2], 255)
            else:
                picture[i, j] = p[:4]
    return picture


def compare(name, ours, reference):
    if ours.shape != reference.shape:
        return "%s: size %s, reference %s" % (name, ours.shape, reference.shape)
    differ = np.argwhere(ours != reference)
    if differ.size == 0:
        return "%s: same" % name
    y, x, ch = differ[0]
    return "%s: %d bytes differ, first at (%d, %d) channel %d: ours %d, reference %d" % (
        name, len(differ), x, y, ch, ours[y, x, ch], reference[y, x, ch])


def check_pictures(folder):
    from PIL import Image
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        stem, ext = os.path.splitext(name)
        if ext == ".grid":
            with open(path, "rb") as f:
                w, h, size, masked = struct.unpack("<4i", f.read(16))
                heights = np.frombuffer(f.read(w * h * 4), "<f4").reshape(h, w)
                mask = np.frombuffer(f.read(w * h), np.uint8).reshape(h, w) != 0 if masked else None
            reference = component_preview(w, h, heights, mask, size)
        elif ext == ".image":
            with open(path, "rb") as f:
                w, h, channels, size = struct.unpack("<4i", f.read(16))
                image = np.frombuffer(f.read(w * h * channels), np.uint8).reshape(h, w, channels)
            reference = fit_square(image, size)
        elif ext == ".png":
            with Image.open(path) as im:
                im.load()
                print("%s: Pillow %s %dx%d" % (name, im.mode, im.width, im.height))
            continue
        else:
            continue
        with open(os.path.join(folder, stem + ".ours"), "rb") as f:
            ours = np.frombuffer(f.read(), np.uint8).reshape(reference.shape)
        print(compare(stem, ours, reference))


def check_rings(folder):
    from shapely.geometry import LineString
    with open(os.path.join(folder, "rings.json")) as f:
        cases = json.load(f)
    for case in cases:
        box = case["box"]
        w = max(box[2] - box[0], 1e-9)
        h = max(box[3] - box[1], 1e-9)
        span = max(w, h)
        shift = ((span - w) / 2, (span - h) / 2)
        cx, cy, radius = case["centre"][0], case["centre"][1], case["radius"]
        a0, a1 = case["angles"]
        steps = 20000
        exact = LineString([(cx + radius * math.cos(a0 + (a1 - a0) * t / steps),
                             cy + radius * math.sin(a0 + (a1 - a0) * t / steps))
                            for t in range(steps + 1)])
        worst = 0.0
        for ring in case["rings"]:
            back = LineString([(x * span - shift[0] + box[0], y * span - shift[1] + box[1])
                               for x, y in ring])
            worst = max(worst, back.hausdorff_distance(exact))
        verdict = "within" if worst <= span / 200 else "OUTSIDE"
        print("%s: %s span/200 (%.4g of %.4g)" % (case["name"], verdict, worst, span / 200))


def write_clips(folder):
    """A table of clip files as another writer would make them, and what each must read as."""
    pack = torlen_container.pack
    tiny_png = bytes.fromhex(
        "89504e470d0a1a0a0000000d4948445200000001000000010806000000"
        "1f15c4890000000d49444154789c6360f8cf00000301010018dd8db00000000049454e44ae426082")
    square = {"id": 4, "kind": "path", "name": "Box", "layer": 1,
              "path": {"closed": True, "v": [{"p": [p[0], p[1]]} for p in
                                             ((100, 50), (140, 50), (140, 70), (100, 70))]}}
    cases = [
        # name, kind of container, clip JSON (value or text), thumbnail, expected
        ("plain", "clip", {"format": "torlenclip", "version": 1, "kind": "vectors",
                           "name": "Plain", "description": "d", "tags": ["a", "b"],
                           "width": 40, "height": 20, "objects": [square]}, b"",
         {"name": "Plain", "kind": 0, "tags": ["a", "b"], "width": 40, "objects": 1}),
        ("no_version", "clip", {"format": "torlenclip", "name": "NoVersion"}, b"",
         {"name": "NoVersion", "kind": 0, "width": 0, "objects": 0}),
        ("version_zero", "clip", {"format": "torlenclip", "version": 0, "name": "Zero"}, b"",
         {"name": "Zero", "kind": 0}),
        ("version_two", "clip", {"format": "torlenclip", "version": 2, "name": "Two"}, b"",
         {"name": "Two", "kind": 0}),
        ("version_three", "clip", {"format": "torlenclip", "version": 3}, b"",
         {"error": "it was saved by a newer version of Torlen (clip format 3; "
                   "this version reads up to 2)"}),
        ("array", "clip", [1, 2], b"", {"error": "it is not a Torlen clip file"}),
        ("format_pack", "clip", {"format": "torlenclips"}, b"",
         {"error": "it is not a Torlen clip file"}),
        ("format_clip", "clip", {"format": "clip"}, b"", {"error": "it is not a Torlen clip file"}),
        ("project_kind", "project", {"format": "torlenclip"}, b"",
         {"error": "it is a Torlen project, not a Torlen clip"}),
        ("other_kind", "clip", {"format": "torlenclip", "kind": "bitmap", "name": 5,
                                "tags": "a, b", "width": "7"}, b"",
         {"name": "other kind", "kind": 0, "tags": [], "width": 0}),
        ("null_back", "clip", {"format": "torlenclip", "kind": "component", "name": "Back",
                               "backComponent": None, "width": 2.5, "height": 1},
         tiny_png, {"name": "Back", "kind": 1, "twoSided": True, "width": 2.5}),
        ("indented", "clip", json.dumps({"format": "torlenclip", "name": "Indented",
                                         "objects": [square]}, indent=4), b"",
         {"name": "Indented", "kind": 0, "objects": 1}),
    ]
    manifest = {}
    for name, kind, document, thumbnail, expected in cases:
        with open(os.path.join(folder, name + ".torlenclip"), "wb") as f:
            f.write(pack(kind, document, thumbnail))
        manifest[name] = expected
    with open(os.path.join(folder, "damaged.torlenclip"), "wb") as f:
        # The zlib stream's checksum no longer matches what it holds.
        f.write(pack("clip", {"format": "torlenclip"})[:-4] + b"\0\0\0\0")
    manifest["damaged"] = {"error": "the file is damaged"}
    with open(os.path.join(folder, "manifest.json"), "w") as f:
        json.dump(manifest, f, indent=1)
    print("wrote %d clips" % len(manifest))


if __name__ == "__main__":
    {"pictures": check_pictures, "rings": check_rings, "clips": write_clips}[sys.argv[1]](
        sys.argv[2])
