"""An independent reference for the drawn pictures (project, clip and tool pictures): the
mapping, the blend, the stock shading, the bitmap sampling, the strokes, the tool slots,
widening and quadrilaterals written from their rules, with exact-area coverage from polygon
clipping, and Pillow to read the pictures.

  picture_oracle.py generate FOLDER SEED COUNT
      writes COUNT scenes of each kind: FOLDER/project_NNN.txt, clip_NNN.txt, tools_NNN.txt.
  picture_oracle.py compare FOLDER
      compares every FOLDER/NAME.png (ours) with the reference of FOLDER/NAME.txt (a tool
      scene also reads FOLDER/NAME.profiles, the side profiles of its tools as the tool
      library gives them). Prints "NAME worst D" per scene, "FAIL ..." for a pixel channel
      more than 1 apart and a last line "compared N, worst W".

Scene files are whitespace-separated tokens:
  project SIZE SHEET SIDE / job W H ORIGIN / stock R G B / layers N (ID VISIBLE R G B)* /
  objects N OBJECT* / grid none | grid W H OX OY CELL VALUE*
  clip SIZE / objects N OBJECT*
  tools SIZE N (KIND DIAMETER FLUTE NECK SHANK OVERALL ANGLE TIP CORNER NPROFILE (X Y)*)*
with OBJECT one of
  path SHEET SIDE LAYER CLOSED N (X Y)*
  bitmap SHEET SIDE LAYER OX OY SX SY W H NBYTES BYTE*
  group SHEET SIDE LAYER N OBJECT*
Colours and grid heights are float32 values written as their float64 equivalents.
"""

import math
import os
import random
import struct
import sys

from PIL import Image

SILHOUETTE = (0.16, 0.17, 0.19)
LIGHT = (-0.45112923640537694, 0.5513801778287941, 0.7017565899639197)
FLAT_LIGHT = 0.7912296129747437
SHADOW = 0.3791566886281038
PICK_ORDER = [0, 1, 8, 2, 3, 4, 5, 6, 9]  # End Mill, Ball Nose, Form Tool, V-Bit, ... Laser
FORM_TOOL = 8


def f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


# ---- Canvas, blend and exact coverage ---------------------------------------------------


class Canvas:
    def __init__(self, size):
        self.size = size
        self.px = [[0, 0, 0, 0] for _ in range(size * size)]

    def blend(self, x, y, colour, a):
        if not a > 0:
            return
        a = min(a, 1.0)
        p = self.px[y * self.size + x]
        d = p[3] / 255.0
        out = d * (1 - a) + a
        if not out > 0:
            return
        for c in range(3):
            v = (p[c] * d * (1 - a) + colour[c] * 255 * a) / out
            p[c] = int(math.floor(min(max(v, 0.0), 255.0) + 0.5))
        p[3] = int(math.floor(min(max(out * 255, 0.0), 255.0) + 0.5))


def clip_half(poly, axis, value, keep_below):
    out = []
    n = len(poly)
    for i in range(n):
        p, q = poly[i], poly[(i + 1) % n]
        pin = p[axis] <= value if keep_below else p[axis] >= value
        qin = q[axis] <= value if keep_below else q[axis] >= value
        if pin:
            out.append(p)
        if pin != qin:
            t = (value - p[axis]) / (q[axis] - p[axis])
            other = p[1 - axis] + (q[1 - axis] - p[1 - axis]) * t
            out.append((value, other) if axis == 0 else (other, value))
    return out


def signed_area(poly):
    s = 0.0
    n = len(poly)
    for i in range(n):
        x0, y0 = poly[i]
        x1, y1 = poly[(i + 1) % n]
        s += x0 * y1 - x1 * y0
    return s / 2


def add_area(acc, size, poly):
    """Adds the signed area of the polygon in every pixel to acc."""
    if len(poly) < 3:
        return
    ys = [p[1] for p in poly]
    for r in range(max(0, math.floor(min(ys))), min(size, math.ceil(max(ys)))):
        band = clip_half(clip_half(poly, 1, r, False), 1, r + 1, True)
        if len(band) < 3:
            continue
        xs = [p[0] for p in band]
        lo, hi = min(xs), max(xs)
        total = signed_area(band)
        c0, c1 = max(0, math.floor(lo)), min(size, math.ceil(hi))
        prev = signed_area(clip_half(band, 0, c0, True)) if c0 > lo else 0.0
        row = acc[r]
        for c in range(c0, c1):
            a = total if c + 1 >= hi else signed_area(clip_half(band, 0, c + 1, True))
            row[c] += a - prev
            prev = a


def fill(canvas, polygons, colour, opacity, even_odd):
    size = canvas.size
    acc = [[0.0] * size for _ in range(size)]
    for poly in polygons:
        add_area(acc, size, poly)
    for y in range(size):
        row = acc[y]
        for x in range(size):
            s = abs(row[x])
            if s == 0:
                continue
            if even_odd:
                f = math.fmod(s, 2.0)
                g = f if f <= 1 else 2 - f
            else:
                g = s
            cov = int(min(g, 1.0) * 255 + 0.5)
            if cov > 0:
                canvas.blend(x, y, colour, cov * opacity / 255)


def circle(cx, cy, r):
    n = min(max(int(math.trunc(3 * r)), 8), 48)
    return [(cx + r * math.cos(-2 * math.pi * i / n), cy + r * math.sin(-2 * math.pi * i / n))
            for i in range(n)]


def stroke(points, closed, width, join):
    """Segment rectangles, then join circles (none for bevel up to 2.5), butt caps."""
    pts = list(points)
    if closed and len(pts) > 2:
        pts.append(pts[0])
    if len(pts) < 2:
        return []
    h = width / 2
    out = []
    for k in range(len(pts) - 1):
        (ax, ay), (bx, by) = pts[k], pts[k + 1]
        d = math.hypot(bx - ax, by - ay)
        if d < 1e-9:
            continue
        ux, uy = (bx - ax) / d, (by - ay) / d
        nx, ny = -uy * h, ux * h
        out.append([(ax + nx, ay + ny), (bx + nx, by + ny), (bx - nx, by - ny),
                    (ax - nx, ay - ny)])
    if not (join == "bevel" and width <= 2.5):
        for j in range(0 if closed else 1, len(pts) - 1):
            out.append(circle(pts[j][0], pts[j][1], h))
    return out


# ---- Scenes ------------------------------------------------------------------------------


class Tokens:
    def __init__(self, text):
        self.t = text.split()
        self.i = 0

    def word(self):
        self.i += 1
        return self.t[self.i - 1]

    def num(self):
        return float(self.word())

    def int(self):
        return int(self.word())


def read_object(tk):
    kind = tk.word()
    o = {"kind": kind, "sheet": tk.int(), "side": tk.int(), "layer": tk.int()}
    if kind == "path":
        o["closed"] = tk.int() == 1
        n = tk.int()
        o["points"] = [(tk.num(), tk.num()) for _ in range(n)]
    elif kind == "bitmap":
        o["origin"] = (tk.num(), tk.num())
        o["extent"] = (tk.num(), tk.num())
        o["w"], o["h"] = tk.int(), tk.int()
        o["pixels"] = [tk.int() for _ in range(tk.int())]
    else:
        o["children"] = [read_object(tk) for _ in range(tk.int())]
    return o


def read_objects(tk):
    assert tk.word() == "objects"
    return [read_object(tk) for _ in range(tk.int())]


def object_paths(o):
    if o["kind"] == "path":
        return [(o["points"], o["closed"])]
    if o["kind"] == "group":
        return [p for c in o["children"] for p in object_paths(c)]
    return []


def object_bounds(o):
    if o["kind"] == "bitmap":
        (ox, oy), (sx, sy) = o["origin"], o["extent"]
        return (min(ox, ox + sx), min(oy, oy + sy), max(ox, ox + sx), max(oy, oy + sy))
    pts = [p for path, _ in object_paths(o) for p in path]
    if not pts:
        return None
    return (min(p[0] for p in pts), min(p[1] for p in pts), max(p[0] for p in pts),
            max(p[1] for p in pts))


def union(a, b):
    if a is None:
        return b
    if b is None:
        return a
    return (min(a[0], b[0]), min(a[1], b[1]), max(a[2], b[2]), max(a[3], b[3]))


class Mapping:
    def __init__(self, bounds, size, margin):
        self.bounds = bounds
        w, h = bounds[2] - bounds[0], bounds[3] - bounds[1]
        self.scale = (size - 2 * margin) / max(w, h, 1e-9)
        self.x0 = (size - w * self.scale) / 2
        self.y0 = (size + h * self.scale) / 2

    def x(self, v):
        return self.x0 + (v - self.bounds[0]) * self.scale

    def y(self, v):
        return self.y0 - (v - self.bounds[1]) * self.scale

    def point(self, p):
        return (self.x(p[0]), self.y(p[1]))


def draw_bitmap(canvas, m, o, opacity):
    w, h, px = o["w"], o["h"], o["pixels"]
    if w <= 0 or h <= 0 or len(px) < w * h * 4:
        return
    b = object_bounds(o)
    left, right, top, bottom = m.x(b[0]), m.x(b[2]), m.y(b[3]), m.y(b[1])
    size = canvas.size
    for i in range(max(0, math.floor(top)), min(size, math.ceil(bottom))):
        v = (i + 0.5 - top) / max(bottom - top, 1e-9)
        if not 0 <= v < 1:
            continue
        for j in range(max(0, math.floor(left)), min(size, math.ceil(right))):
            u = (j + 0.5 - left) / max(right - left, 1e-9)
            if not 0 <= u < 1:
                continue
            s = (int(v * h) * w + int(u * w)) * 4
            canvas.blend(j, i, (px[s] / 255, px[s + 1] / 255, px[s + 2] / 255),
                         px[s + 3] / 255 * opacity)


def sample(grid, x, y):
    gw, gh, ox, oy, cell, data = grid
    fx = min(max((x - ox) / cell - 0.5, -1.0), float(gw))
    fy = min(max((y - oy) / cell - 0.5, -1.0), float(gh))
    i, j = math.floor(fx), math.floor(fy)
    tx, ty = fx - i, fy - j

    def v(a, b):
        a = min(max(a, 0), gw - 1)
        b = min(max(b, 0), gh - 1)
        return data[b * gw + a]

    return ((v(i, j) * (1 - tx) + v(i + 1, j) * tx) * (1 - ty) +
            (v(i, j + 1) * (1 - tx) + v(i + 1, j + 1) * tx) * ty)


def shade(grid, x, y, d):
    gx = -1.5 * (sample(grid, x + d, y) - sample(grid, x - d, y)) / (2 * d)
    gy = -1.5 * (sample(grid, x, y + d) - sample(grid, x, y - d)) / (2 * d)
    n = math.sqrt(gx * gx + gy * gy + 1)
    if not n > 1e-9:
        return SHADOW
    lam = (gx * LIGHT[0] + gy * LIGHT[1] + LIGHT[2]) / n
    if not lam > 0:
        return SHADOW
    return (0.7 * lam + 0.3) / FLAT_LIGHT


def project_picture(tk):
    size, sheet, side = tk.int(), tk.int(), tk.int()
    assert tk.word() == "job"
    jw, jh, origin = tk.num(), tk.num(), tk.int()
    assert tk.word() == "stock"
    stock = (tk.num(), tk.num(), tk.num())
    assert tk.word() == "layers"
    layers = []
    for _ in range(tk.int()):
        layers.append((tk.int(), tk.int() == 1, (tk.num(), tk.num(), tk.num())))
    objects = read_objects(tk)
    assert tk.word() == "grid"
    grid = None
    if tk.word() != "none":
        tk.i -= 1
        gw, gh, ox, oy, cell = tk.int(), tk.int(), tk.num(), tk.num(), tk.num()
        grid = (gw, gh, ox, oy, cell, [tk.num() for _ in range(gw * gh)])

    def layer_of(o):
        for layer in layers:
            if layer[0] == o["layer"]:
                return layer
        return layers[0] if layers else None

    offset = [(0, 0), (jw, 0), (jw, jh), (0, jh), (jw / 2, jh / 2)][origin]
    stock_box = (-offset[0], -offset[1], jw - offset[0], jh - offset[1])
    shown = [o for o in objects if o["sheet"] == sheet and o["side"] == side and
             (layer_of(o) is None or layer_of(o)[1])]
    bounds = stock_box
    for o in shown:
        bounds = union(bounds, object_bounds(o))
    m = Mapping(bounds, size, max(2, 0.03 * size))
    K, L, J, B = m.x(stock_box[0]), m.x(stock_box[2]), m.y(stock_box[3]), m.y(stock_box[1])
    canvas = Canvas(size)
    d = 1 / m.scale
    for i in range(max(0, math.floor(J)), min(size, math.ceil(B))):
        cy = min(max(min(B, i + 1) - max(J, i), 0), 1)
        Y = (m.y0 - (i + 0.5)) / m.scale + bounds[1]
        for k in range(max(0, math.floor(K)), min(size, math.ceil(L))):
            cx = min(max(min(L, k + 1) - max(K, k), 0), 1)
            colour = stock
            if grid is not None:
                X = (k + 0.5 - m.x0) / m.scale + bounds[0]
                gw, gh, ox, oy, cell, _ = grid
                if ox <= X <= ox + gw * cell and oy <= Y <= oy + gh * cell:
                    s = shade(grid, X, Y, d)
                    colour = tuple(min(max(c * s, 0), 1) for c in stock)
            canvas.blend(k, i, colour, cx * cy)
    fill(canvas, stroke([(K, J), (L, J), (L, B), (K, B)], True, 1, "miter"),
         tuple(0.55 * c for c in stock), 0.8, False)
    for o in shown:
        if o["kind"] == "bitmap":
            draw_bitmap(canvas, m, o, 0.85)
    width = max(1, size / 200)
    dark = 0.3 * stock[0] + 0.59 * stock[1] + 0.11 * stock[2] < 0.4
    for o in shown:
        if o["kind"] == "bitmap":
            continue
        layer = layer_of(o)
        colour = layer[2] if layer else (f32(0.1),) * 3
        if dark:
            colour = tuple(0.3 * c + 0.7 for c in colour)
        polys = []
        for points, closed in object_paths(o):
            line = [m.point(p) for p in points]
            if len(line) > 1:
                polys += stroke(line, closed, width, "bevel")
        fill(canvas, polys, colour, 0.95, False)
    return canvas


def clip_picture(tk):
    size = tk.int()
    objects = read_objects(tk)
    canvas = Canvas(size)
    bounds = None
    for o in objects:
        bounds = union(bounds, object_bounds(o))
    if bounds is None:
        return canvas
    m = Mapping(bounds, size, max(2, 0.04 * size))
    for o in objects:
        if o["kind"] == "bitmap":
            draw_bitmap(canvas, m, o, 1)
    width = max(1.2, size / 160)
    fills, strokes = [], []
    for o in objects:
        for points, closed in object_paths(o):
            line = [m.point(p) for p in points]
            if len(line) <= 1:
                continue
            if closed and len(line) != 2:
                fills.append(line)
            else:
                strokes += stroke(line, False, width, "bevel")
    fill(canvas, fills, SILHOUETTE, 1, True)
    fill(canvas, strokes, SILHOUETTE, 1, False)
    return canvas


def pick_tools(kinds):
    """Indices of the tools shown, in input order."""
    order, groups = [], {}
    for i, k in enumerate(kinds):
        if k not in groups:
            order.append(k)
            groups[k] = []
        groups[k].append(i)
    picked, taken = [], {k: 0 for k in order}
    for k in PICK_ORDER:
        if len(picked) < 5 and k in groups:
            picked.append(groups[k][0])
            taken[k] = 1
    while len(picked) < 5:
        progress = False
        for k in order:
            if len(picked) < 5 and taken[k] < len(groups[k]):
                picked.append(groups[k][taken[k]])
                taken[k] += 1
                progress = True
        if not progress:
            break
    return sorted(picked)


def tools_picture(tk, profiles):
    size, n = tk.int(), tk.int()
    tools = []
    for _ in range(n):
        kind = tk.int()
        _diameter, flute, neck = tk.num(), tk.num(), tk.num()
        for _ in range(5):  # shank, overall length, angle, tip, corner: in the profile
            tk.num()
        for _ in range(2 * tk.int()):
            tk.num()
        tools.append({"kind": kind, "flute": flute, "neck": neck})
    if not tools:
        # The three default tools; the profiles file holds their side profiles.
        tools = [{"kind": 0, "flute": 18.0, "neck": 0.0}, {"kind": 1, "flute": 18.0, "neck": 0.0},
                 {"kind": 2, "flute": 36.0, "neck": 0.0}]
        defaults = True
    else:
        defaults = False
    pt = Tokens(profiles)
    for t in tools:
        t["form"], t["height"] = pt.int() == 1, pt.num()
        t["profile"] = [(pt.num(), pt.num()) for _ in range(pt.int())]
    canvas = Canvas(size)
    bar = []
    for cx, cy, start in [(0.875, 0.145, -90), (0.875, 0.185, 0), (0.125, 0.185, 90),
                          (0.125, 0.145, 180)]:
        for i in range(7):
            t = math.radians(start + 15 * i)
            bar.append(((cx + 0.025 * math.cos(t)) * size, (cy + 0.025 * math.sin(t)) * size))
    fill(canvas, [bar], SILHOUETTE, 1, False)
    shown = tools if defaults else [tools[i] for i in pick_tools([t["kind"] for t in tools])]
    f = 0.8 / len(shown)
    for j, t in enumerate(shown):
        prof = t["profile"]
        if len(prof) < 2:
            continue
        c, r = max(p[1] for p in prof), max(p[0] for p in prof)
        if c <= 0 or r <= 0:
            continue
        D = 2 * r
        if t["form"]:
            cut_len = t["height"]
        else:
            cut_len = t["flute"] if t["flute"] > 0 else c
        neck = t["neck"] if t["neck"] > 0 else 0
        v = min(c, 4.5 * D, neck + cut_len + max(1.2 * cut_len, 1.5 * D))
        s = 0.78 * f / D
        if v < c - 1e-9:
            prof = [(p[0], min(p[1], v)) for p in prof]
            c = v
            s = min(s, 0.7 / v)
        else:
            s = min(s, 0.7 / c)
        e = max(1.0, min(0.22 * f, 0.03) / (D * s))
        cx = 0.1 + (j + 0.5) * f
        shank, cutting = [], []
        for (r0, h0), (r1, h1) in zip(prof, prof[1:]):
            y0, y1 = 0.2 + (c - h0) * s, 0.2 + (c - h1) * s
            quad = [((cx + r0 * s * e) * size, y0 * size), ((cx + r1 * s * e) * size, y1 * size),
                    ((cx - r1 * s * e) * size, y1 * size), ((cx - r0 * s * e) * size, y0 * size)]
            (cutting if max(h0, h1) <= cut_len + 1e-9 else shank).append(quad)
        fill(canvas, shank, SILHOUETTE, 0.5, False)
        fill(canvas, cutting, SILHOUETTE, 1, False)
    return canvas


def compare(folder):
    names = sorted(n[:-4] for n in os.listdir(folder) if n.endswith(".txt"))
    worst = 0
    compared = 0
    for name in names:
        text = open(os.path.join(folder, name + ".txt")).read()
        tk = Tokens(text)
        kind = tk.word()
        if kind == "project":
            ref = project_picture(tk)
        elif kind == "clip":
            ref = clip_picture(tk)
        else:
            ref = tools_picture(tk, open(os.path.join(folder, name + ".profiles")).read())
        ours = Image.open(os.path.join(folder, name + ".png")).convert("RGBA")
        if ours.size != (ref.size, ref.size):
            print("FAIL %s size %s, reference %d" % (name, ours.size, ref.size))
            continue
        data = ours.tobytes()
        diff, where = 0, None
        for i, p in enumerate(ref.px):
            for c in range(4):
                dv = abs(data[i * 4 + c] - p[c])
                if dv > diff:
                    diff, where = dv, (i % ref.size, i // ref.size, c, data[i * 4 + c], p[c])
        print("%s worst %d" % (name, diff))
        if diff > 1:
            print("FAIL %s pixel (%d, %d) channel %d ours %d reference %d" % ((name,) + where))
        worst = max(worst, diff)
        compared += 1
    print("compared %d, worst %d" % (compared, worst))


# ---- Generation --------------------------------------------------------------------------


def num(v):
    return repr(float(v))


def polygon(r, cx, cy, radius, n):
    pts = []
    for i in range(n):
        a = 2 * math.pi * i / n + r.uniform(-0.2, 0.2)
        rr = radius * r.uniform(0.4, 1.0)
        pts.append((round(cx + rr * math.cos(a), 3), round(cy + rr * math.sin(a), 3)))
    return pts


def path_record(sheet, side, layer, closed, pts):
    return ("path %d %d %d %d %d %s" % (sheet, side, layer, 1 if closed else 0, len(pts),
                                          " ".join("%s %s" % (num(x), num(y)) for x, y in pts)))


def bitmap_record(r, sheet, side, layer, ox, oy, sx, sy):
    w, h = r.randint(1, 12), r.randint(1, 12)
    count = w * h * 4 if r.random() > 0.1 else r.randrange(w * h * 4)
    px = []
    for _ in range((count + 3) // 4):
        px += [r.randrange(256), r.randrange(256), r.randrange(256),
               r.choice([0, 255, 255, r.randrange(256)])]
    px = px[:count]
    return ("bitmap %d %d %d %s %s %s %s %d %d %d %s" % (
        sheet, side, layer, num(ox), num(oy), num(sx), num(sy), w, h, len(px),
        " ".join(str(v) for v in px)))


def project_scene(r):
    size = r.choice([256, 256, 256, 256, 50, 100, 600])
    sheet, side = r.randrange(2), r.randrange(2)
    jw, jh = round(r.uniform(40, 600), 2), round(r.uniform(40, 600), 2)
    origin = r.randrange(5)
    if r.random() < 0.3:
        stock = [f32(r.uniform(0, 0.4)) for _ in range(3)]
    else:
        stock = [f32(r.uniform(0.3, 1)) for _ in range(3)]
    out = ["project %d %d %d" % (size, sheet, side), "job %s %s %d" % (num(jw), num(jh), origin),
           "stock %s %s %s" % tuple(num(c) for c in stock)]
    nl = r.randrange(4)
    out.append("layers %d" % nl)
    for i in range(nl):
        out.append("%d %d %s %s %s" % (i + 1, 0 if r.random() < 0.2 else 1,
                                       *(num(f32(r.random())) for _ in range(3))))
    offset = [(0, 0), (jw, 0), (jw, jh), (0, jh), (jw / 2, jh / 2)][origin]
    objects = []
    for _ in range(r.randrange(13)):
        osheet = sheet if r.random() < 0.85 else 1 - sheet
        oside = side if r.random() < 0.85 else 1 - side
        layer = r.choice([1, 2, 3, 99]) if nl else 0
        cx = r.uniform(-0.2 * jw, 1.2 * jw) - offset[0]
        cy = r.uniform(-0.2 * jh, 1.2 * jh) - offset[1]
        rad = r.uniform(0.02, 0.3) * max(jw, jh)
        k = r.random()
        if k < 0.6:
            objects.append(path_record(osheet, oside, layer, r.random() < 0.6,
                                       polygon(r, cx, cy, rad, r.randint(2, 12))))
        elif k < 0.8:
            objects.append(bitmap_record(r, osheet, oside, layer, cx, cy, rad,
                                         rad * r.uniform(0.5, 2)))
        else:
            kids = [path_record(osheet, oside, layer, r.random() < 0.5,
                                polygon(r, cx + r.uniform(-rad, rad), cy, rad / 2,
                                        r.randint(3, 8)))
                    for _ in range(r.randint(1, 3))]
            objects.append("group %d %d %d %d\n%s" % (osheet, oside, layer, len(kids),
                                                      "\n".join(kids)))
    out.append("objects %d" % len(objects))
    out += objects
    if r.random() < 0.5:
        gw, gh = r.randint(8, 50), r.randint(8, 50)
        cell = round(r.uniform(0.6, 1.2) * max(jw / gw, jh / gh), 3)
        ox, oy = round(-offset[0] + r.uniform(-0.2, 0.3) * jw, 2), round(
            -offset[1] + r.uniform(-0.2, 0.3) * jh, 2)
        bumps = [(r.uniform(0, gw), r.uniform(0, gh), r.uniform(2, 10), r.uniform(-8, 8))
                 for _ in range(4)]
        vals = []
        for y in range(gh):
            for x in range(gw):
                z = sum(a * math.exp(-((x - bx) ** 2 + (y - by) ** 2) / (2 * s * s))
                        for bx, by, s, a in bumps)
                vals.append(num(f32(z * cell / 3)))
        out.append("grid %d %d %s %s %s %s" % (gw, gh, num(ox), num(oy), num(cell),
                                              " ".join(vals)))
    else:
        out.append("grid none")
    return "\n".join(out) + "\n"


def clip_scene(r):
    size = r.choice([256, 256, 256, 64, 100])
    objects = []
    for _ in range(r.randint(0, 8)):
        cx, cy, rad = r.uniform(-50, 50), r.uniform(-50, 50), r.uniform(3, 40)
        k = r.random()
        if k < 0.35:
            objects.append(path_record(0, 0, 0, True, polygon(r, cx, cy, rad, r.randint(3, 14))))
        elif k < 0.55:
            objects.append(path_record(0, 0, 0, False, polygon(r, cx, cy, rad, r.randint(2, 8))))
        elif k < 0.65:
            objects.append(path_record(0, 0, 0, True, polygon(r, cx, cy, rad, 2)))
        elif k < 0.8:
            # A ring: two closed loops, the inner one either way round.
            outer = polygon(r, cx, cy, rad, 10)
            inner = [(round(cx + (x - cx) * 0.3, 3), round(cy + (y - cy) * 0.3, 3))
                     for x, y in outer]
            if r.random() < 0.5:
                inner.reverse()
            objects.append("group 0 0 0 2\n%s\n%s" % (path_record(0, 0, 0, True, outer),
                                                       path_record(0, 0, 0, True, inner)))
        else:
            objects.append(bitmap_record(r, 0, 0, 0, cx, cy, rad, rad))
    count = len(objects)
    return "clip %d\nobjects %d\n%s\n" % (size, count, "\n".join(objects))


def tools_scene(r):
    size = r.choice([256, 256, 256, 128])
    n = r.choice([0, 1, 2, 3, 4, 5, 6, 7, 9])
    out = []
    for _ in range(n):
        kind = r.randrange(10)
        d = round(r.choice([r.uniform(0.1, 1), r.uniform(1, 25)]), 3)
        flute = round(r.choice([0, r.uniform(0.5, 60)]), 3)
        neck = round(r.choice([0, 0, r.uniform(1, 20)]), 3)
        shank = round(r.choice([0, r.uniform(1, 12)]), 3)
        overall = round(r.choice([0, r.uniform(10, 120)]), 3)
        angle = round(r.uniform(20, 150), 2)
        tip = round(r.choice([0, r.uniform(0, d / 2)]), 3)
        corner = round(r.uniform(0, d / 3), 3)
        prof = []
        if kind == FORM_TOOL and r.random() < 0.8:
            h = 0.0
            for _ in range(r.randint(2, 7)):
                prof.append((round(r.uniform(0.2, 8), 3), round(h, 3)))
                h += r.uniform(0.5, 6)
        out.append("%d %s %s %s %s %s %s %s %s %d %s" % (
            kind, num(d), num(flute), num(neck), num(shank), num(overall), num(angle), num(tip),
            num(corner), len(prof), " ".join("%s %s" % (num(x), num(y)) for x, y in prof)))
    return "tools %d %d\n%s\n" % (size, n, "\n".join(out))


def generate(folder, seed, count):
    r = random.Random(seed)
    for i in range(count):
        for kind, make in [("project", project_scene), ("clip", clip_scene),
                           ("tools", tools_scene)]:
            with open(os.path.join(folder, "%s_%03d.txt" % (kind, i)), "w") as f:
                f.write(make(r))


if __name__ == "__main__":
    if sys.argv[1] == "generate":
        generate(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    else:
        compare(sys.argv[2])
