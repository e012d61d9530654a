"""LightBurn projects written with ElementTree from the format's description, and a reference
reader of its geometry and settings rules, checked against the import.

  lbrn2_oracle.py generate DIR SEED COUNT   writes DIR/NNNN.lbrn2 and DIR/NNNN.expect
  lbrn2_oracle.py compare DIR               reads DIR/NNNN.ours and prints one line per
                                            disagreement, then "compared N of M files"

.expect and .ours share one line format: "setting <where> <field> <value>", "optimize <field>
<value>", "skipped <n>", "shape <where> <cutIndex> <grouped> <children> <name>", "path <closed>
<count>" followed by <count> points densely on the outline (back at the start when closed), and
"tab <x> <y>".
"""

import glob
import math
import os
import random
import sys
import xml.etree.ElementTree as ET

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from polyline_distance import hausdorff  # noqa: E402

CURVE_SAMPLES = 4000

FLOATS = [("maxPower", 0.0), ("minPower", 0.0), ("interval", 0.0), ("angle", 0.0),
          ("zOffset", 0.0), ("wobbleStep", 0.0), ("wobbleSize", 0.0), ("perfLen", 1.0),
          ("perfSkip", 1.0), ("tabSize", 0.5), ("tabSpacing", 50.0), ("tabCutPower", 0.0),
          ("rampLength", 0.0), ("angleIncrement", 0.0)]
INTS = [("priority", 0, False), ("numPasses", 1, True), ("tabCount", 1, True),
        ("tabCountMax", 1, True)]
BOOLS = [("crossHatch", 0), ("bidir", 1), ("wobbleEnable", 0), ("doOutput", 1),
         ("perforate", 0), ("tabsEnabled", 0), ("tabsUseSpacing", 0), ("skipInnerTabs", 0),
         ("manualTabs", 0), ("floodFill", 0), ("rampOuter", 0)]
OPTIONS = ["byLayer", "byGroup", "byPriority", "innerToOuter", "reduceTravel", "allowReverse",
           "chooseCorners", "optimalEntryPoint", "removeOverlaps", "overlapDist", "byDirection",
           "reduceDirChanges", "hideBacklash"]
TYPES = ["Cut", "Scan", "Scan+Cut", "ScanCut", "Offset", "OffsetFill", "Offset Fill", "Image",
         "Tool", "Bitmap", "", None]
KINDS = {"Scan": 1, "ScanCut": 2, "Scan+Cut": 2, "Offset": 3, "OffsetFill": 3,
         "Offset Fill": 3, "Image": 4, "Tool": 5}

# ---------------------------------------------------------------- numbers


def number_or(text, default):
    """The whole text, trimmed, as a decimal number (no inf, nan or hexadecimal)."""
    if text is None:
        return default
    t = text.strip(" \t\r\n\v\f")
    body = t[1:] if t[:1] in "+-" else t
    mantissa, _, exponent = body.lower().partition("e")
    whole, _, frac = mantissa.partition(".")
    ok = (whole + frac).isdigit() and whole.isascii() and (whole + frac) != "" and \
        mantissa.count(".") <= 1 and (not exponent or (exponent.lstrip("+-").isdigit() and
                                                      exponent[:1] != "" and
                                                      exponent.count("+") +
                                                      exponent.count("-") <= 1))
    if "e" in body.lower() and not exponent:
        ok = False
    if not ok:
        return default
    try:
        return float(t)
    except ValueError:
        return default


def fmt(v):
    return "%.17g" % v


# ---------------------------------------------------------------- geometry


def mul(m, n):
    a, b, c, d, tx, ty = m
    e, f, g, h, ux, uy = n
    return (a * e + c * f, b * e + d * f, a * g + c * h, b * g + d * h,
            a * ux + c * uy + tx, b * ux + d * uy + ty)


def apply(m, p):
    return (m[0] * p[0] + m[2] * p[1] + m[4], m[1] * p[0] + m[3] * p[1] + m[5])


def is_similarity(m):
    l1, l2 = math.hypot(m[0], m[1]), math.hypot(m[2], m[3])
    return abs(l1 - l2) < 1e-9 * max(l1, l2) and abs(m[0] * m[2] + m[1] * m[3]) < 1e-9 * l1 * l2


IDENTITY = (1.0, 0.0, 0.0, 1.0, 0.0, 0.0)


def cubic_points(p0, c1, c2, p3, n=CURVE_SAMPLES):
    t = np.linspace(0, 1, n + 1)[1:, None]
    m = 1 - t
    p0, c1, c2, p3 = (np.array(v) for v in (p0, c1, c2, p3))
    return list(map(tuple, m ** 3 * p0 + 3 * m * m * t * c1 + 3 * m * t * t * c2 + t ** 3 * p3))


def arc_points(centre, r, a0, sweep, m):
    """An arc in local coordinates under m: exact when m is a similarity, else cubic pieces of
    at most a quarter turn with controls at 4/3 tan(piece / 4) of the radius."""
    cx, cy = centre
    if is_similarity(m):
        return [apply(m, (cx + r * math.cos(a0 + sweep * k / CURVE_SAMPLES),
                          cy + r * math.sin(a0 + sweep * k / CURVE_SAMPLES)))
                for k in range(1, CURVE_SAMPLES + 1)]
    pieces = max(1, math.ceil(abs(sweep) / (math.pi / 2) - 1e-12))
    out = []
    for i in range(pieces):
        s0 = a0 + sweep * i / pieces
        s1 = a0 + sweep * (i + 1) / pieces
        k = 4.0 / 3.0 * math.tan((s1 - s0) / 4) * r
        p0 = (cx + r * math.cos(s0), cy + r * math.sin(s0))
        p3 = (cx + r * math.cos(s1), cy + r * math.sin(s1))
        c1 = (p0[0] - k * math.sin(s0), p0[1] + k * math.cos(s0))
        c2 = (p3[0] + k * math.sin(s1), p3[1] - k * math.cos(s1))
        out += cubic_points(apply(m, p0), apply(m, c1), apply(m, c2), apply(m, p3))
    return out


class Outline:
    """A contour built in local coordinates and mapped by m as it is built."""

    def __init__(self, m, start):
        self.m = m
        self.points = [apply(m, start)]
        self.closed = False

    def line(self, p):
        self.points.append(apply(self.m, p))

    def arc(self, centre, r, a0, sweep):
        self.points += arc_points(centre, r, a0, sweep, self.m)

    def cubic(self, p0, c1, c2, p3):
        self.points += cubic_points(*(apply(self.m, q) for q in (p0, c1, c2, p3)))


def rect_outline(m, w, h, cr):
    x, y = -w / 2, -h / 2
    r = min(cr, w / 2, h / 2)
    if r <= 1e-9:
        o = Outline(m, (x, y))
        for p in [(x + w, y), (x + w, y + h), (x, y + h), (x, y)]:
            o.line(p)
    else:
        o = Outline(m, (x + r, y))
        hp = math.pi / 2
        o.line((x + w - r, y))
        o.arc((x + w - r, y + r), r, -hp, hp)
        o.line((x + w, y + h - r))
        o.arc((x + w - r, y + h - r), r, 0, hp)
        o.line((x + r, y + h))
        o.arc((x + r, y + h - r), r, hp, hp)
        o.line((x, y + r))
        o.arc((x + r, y + r), r, math.pi, hp)
    o.closed = True
    return o


def ellipse_outline(m, rx, ry):
    mm = mul(m, (rx, 0.0, 0.0, ry, 0.0, 0.0))
    o = Outline(mm, (1, 0))
    for k in range(4):
        o.arc((0, 0), 1, k * math.pi / 2, math.pi / 2)
    o.closed = True
    return o


def points_outline(m, pts, closed):
    o = Outline(m, pts[0])
    for p in pts[1:]:
        o.line(p)
    if closed:
        o.line(pts[0])
    o.closed = closed
    return o


def polygon_points(rx, ry, n):
    m = max(n, 3)
    return [(rx * math.cos(math.pi / 2 - math.pi / m - 2 * math.pi * i / m),
             ry * math.sin(math.pi / 2 - math.pi / m - 2 * math.pi * i / m)) for i in range(m)]


def star_points(rx, ry, n, factors):
    m = max(n, 3)
    count = m * len(factors)
    out = []
    for i in range(count):
        th = 3 * math.pi / 2 + 2 * math.pi * i / count
        f = factors[i % len(factors)]
        out.append((f * rx * math.cos(th), f * ry * math.sin(th)))
    return out


def parse_verts(text):
    out = []
    for piece in text.split("V"):
        piece = piece.strip(" \t\r\n\v\f")
        if not piece:
            continue
        coords, _, controls = piece.partition("c")
        words = coords.split()
        if len(words) < 2:
            continue
        x, y = number_or(words[0], math.nan), number_or(words[1], math.nan)
        if math.isnan(x) or math.isnan(y):
            continue
        c = {}
        if "c" in piece:
            for part in controls.split("c"):
                if len(part) > 2:
                    c[part[:2]] = number_or(part[2:], math.nan)
        c0 = (c.get("0x", math.nan), c.get("0y", math.nan))
        c1 = (c.get("1x", math.nan), c.get("1y", math.nan))
        out.append(((x, y), c0 if not any(map(math.isnan, c0)) else None,
                    c1 if not any(map(math.isnan, c1)) else None))
    return out


def parse_prims(text):
    if text.strip(" \t\r\n\v\f") == "LineClosed":
        return [("Z", 0, 0)]
    out, i = [], 0
    while i < len(text):
        ch = text[i]
        i += 1
        if ch not in "ABCLQS":
            continue
        nums = []
        for _ in range(2):
            while i < len(text) and text[i] == " ":
                i += 1
            j = i
            while i < len(text) and text[i] in "0123456789":
                i += 1
            nums.append(text[j:i])
        if nums[0] and nums[1]:
            out.append((ch, int(nums[0]), int(nums[1])))
    return out


def build_paths(m, verts, prims):
    if len(verts) < 2:
        return []
    if not prims:
        return [points_outline(m, [v[0] for v in verts], False)]
    out = []
    cur = {"o": None, "n": 0, "d": None, "f": None}

    def finish():
        o = cur["o"]
        if o is not None and cur["n"] >= 2:
            if cur["d"] == cur["f"] and cur["n"] > 2:
                o.closed = True
            out.append(o)
        cur["o"], cur["n"] = None, 0

    for kind, a, b in prims:
        if kind == "Z":
            finish()
            out.append(points_outline(m, [v[0] for v in verts], True))
            cur["d"] = cur["f"] = None
            continue
        if not (0 <= a < len(verts) and 0 <= b < len(verts)):
            continue
        if a != cur["d"]:
            finish()
            cur["o"], cur["n"] = Outline(m, verts[a][0]), 1
            cur["d"] = cur["f"] = a
        u, v = verts[cur["d"]], verts[b]
        if kind == "L" or (kind == "Q" and u[1] is None) or \
                (kind not in "LQ" and (u[1] is None or v[2] is None)):
            cur["o"].line(v[0])
        elif kind == "Q":
            q = u[1]
            c1 = (u[0][0] + 2 / 3 * (q[0] - u[0][0]), u[0][1] + 2 / 3 * (q[1] - u[0][1]))
            c2 = (v[0][0] + 2 / 3 * (q[0] - v[0][0]), v[0][1] + 2 / 3 * (q[1] - v[0][1]))
            cur["o"].cubic(u[0], c1, c2, v[0])
        else:
            cur["o"].cubic(u[0], u[1], v[2], v[0])
        cur["n"] += 1
        cur["d"] = b
    finish()
    return out


# ---------------------------------------------------------------- generate


class Gen:
    def __init__(self, rng):
        self.rng = rng
        self.ids = 0
        self.defined = []  # ids of lists already written

    def num(self, lo, hi):
        v = self.rng.uniform(lo, hi)
        form = self.rng.randrange(4)
        if form == 0:
            return "%.6g" % v
        if form == 1:
            return "%.4e" % v
        if form == 2:
            return " %.5f\t" % v
        return repr(round(v, 3))

    def xform(self, el):
        form = self.rng.randrange(5)
        a = self.rng.uniform(0, 2 * math.pi)
        s = self.rng.uniform(0.5, 1.5)
        if self.rng.random() < 0.5:  # a similarity, mirrored or not
            sy = -s if self.rng.random() < 0.3 else s
            m = (s * math.cos(a), s * math.sin(a), -sy * math.sin(a), sy * math.cos(a),
                 self.rng.uniform(-20, 20), self.rng.uniform(-20, 20))
        else:
            m = tuple(self.rng.uniform(-1.5, 1.5) for _ in range(4)) + \
                (self.rng.uniform(-20, 20), self.rng.uniform(-20, 20))
        text = " ".join(fmt(v) for v in m)
        if form == 0:
            el.set("XForm", text)
        elif form == 1:
            ET.SubElement(el, "XForm").text = text
        elif form == 2:
            el.set("XForm", " ".join(fmt(v) for v in m[:5]))  # five numbers: the identity
        elif form == 3:
            el.set("XForm", text + " 9")

    def vert_list(self, n):
        parts = []
        for _ in range(n):
            t = "V%s %s" % (self.num(-10, 10), self.num(-10, 10))
            for key in self.rng.sample(["c0x", "c0y", "c1x", "c1y"], self.rng.randrange(5)):
                t += "%s%s" % (key, self.num(-10, 10))
            parts.append(t)
        return "".join(parts)

    def prim_list(self, n):
        if self.rng.random() < 0.15:
            return "LineClosed"
        out, cur = [], 0
        for _ in range(self.rng.randrange(1, 8)):
            kind = self.rng.choice("LLBQBCSA")
            a = cur if self.rng.random() < 0.8 else self.rng.randrange(n + 2)
            b = self.rng.randrange(n + 1) if self.rng.random() < 0.3 else (a + 1) % n
            if self.rng.random() < 0.15:
                b = 0 if a != 0 else 1
            out.append("%s%d %d" % (kind, a, b))
            cur = b
        return self.rng.choice(["", " "]).join(out)

    def path_data(self, el):
        n = self.rng.randrange(2, 7)
        share = self.rng.random()
        if share < 0.3 and self.defined:
            vid, pid = self.rng.choice(self.defined)  # a shared list defined before
            el.set("VertID", vid)
            el.set("PrimID", pid)
            return
        if share < 0.4:
            self.ids += 1
            el.set("VertID", "late%d" % self.ids)  # names a list not stored yet
            el.set("PrimID", "late%d" % self.ids)
            return
        self.ids += 1
        vid, pid = str(self.ids), "p%d" % self.ids
        if self.rng.random() < 0.7:
            el.set("VertID", vid)
            el.set("PrimID", pid)
            self.defined.append((vid, pid))
        ET.SubElement(el, "VertList").text = self.vert_list(n)
        if self.rng.random() < 0.85:
            ET.SubElement(el, "PrimList").text = self.prim_list(n)

    def shape(self, parent, depth):
        kind = self.rng.choice(["Rect", "Rect", "Ellipse", "Circle", "Line", "Polygon", "Star",
                                "DualStar", "Path", "Path", "Path", "Text", "Group", "Bitmap"])
        if kind == "Group" and depth >= 3:
            kind = "Rect"
        el = ET.SubElement(parent, "Shape", Type=kind)
        if self.rng.random() < 0.9:
            el.set("CutIndex", str(self.rng.randrange(0, 35)))
        self.xform(el)
        r = lambda: self.num(0.5, 8)  # noqa: E731
        if kind == "Rect":
            el.set("W", r())
            el.set("H", r())
            if self.rng.random() < 0.6:
                el.set("Cr", self.num(-1, 4))
        elif kind in ("Ellipse", "Circle", "Polygon", "Star", "DualStar"):
            el.set("Rx", r())
            if self.rng.random() < 0.6:
                el.set("Ry", r())
            if kind != "Ellipse" and kind != "Circle" and self.rng.random() < 0.8:
                el.set("N", self.num(1, 12))
            if kind in ("Star", "DualStar") and self.rng.random() < 0.6:
                el.set("Ra", self.num(0.2, 0.9))
            if kind == "DualStar" and self.rng.random() < 0.6:
                el.set("Ra2", self.num(0.2, 0.9))
        elif kind == "Line":
            for a in ("X1", "Y1", "X2", "Y2"):
                el.set(a, self.num(-10, 10))
        elif kind == "Path":
            self.path_data(el)
        elif kind == "Text":
            if self.rng.random() < 0.7:
                el.set("Str", self.rng.choice(["  Hello ", "A", "", "Two words"]))
            if self.rng.random() < 0.8:
                self.path_data(ET.SubElement(el, "BackupPath"))
        elif kind == "Group":
            children = ET.SubElement(el, "Children")
            for _ in range(self.rng.randrange(0, 4)):
                self.shape(children, depth + 1)
        if kind != "Group" and self.rng.random() < 0.3:
            tabs = ["%s,%s" % (self.num(-5, 5), self.num(-5, 5)) for _ in range(3)]
            tabs.append(self.rng.choice(["1,x", "4,5,6", "7"]))
            ET.SubElement(el, "Tabs").text = " ".join(self.rng.sample(tabs, len(tabs)))

    def cut_setting(self, parent, tag, depth=0):
        el = ET.SubElement(parent, tag)
        t = self.rng.choice(TYPES)
        if t is not None:
            el.set("type", t)
        if depth == 0 and self.rng.random() < 0.9:
            ET.SubElement(el, "index", Value=str(self.rng.choice([0, 1, 2, 3, 29, 30, 31, -1])))
        if depth == 0 and self.rng.random() < 0.6:
            ET.SubElement(el, "name", Value=self.rng.choice(["Outline", "", "Engrave", "A b"]))
        if self.rng.random() < 0.8:
            ET.SubElement(el, "speed", Value=self.num(1, 400))
        for name, _ in FLOATS:
            if self.rng.random() < 0.6:
                ET.SubElement(el, name, Value=self.rng.choice(
                    [self.num(-5, 100), "x", "1e999", self.num(0, 3)]))
        for name, _, _ in INTS:
            if self.rng.random() < 0.6:
                ET.SubElement(el, name, Value=self.rng.choice(
                    [self.num(-3, 12), "1e300", "7", "bad"]))
        for name, _ in BOOLS:
            if self.rng.random() < 0.6:
                ET.SubElement(el, name, Value=self.rng.choice(["0", "1", "-1", "2.5", "no"]))
        if self.rng.random() < 0.4:
            ET.SubElement(el, "scanOpt", Value=self.rng.choice(["individual", "mergeAll", ""]))
        if depth < 2:
            for _ in range(self.rng.randrange(0, 3) if depth == 0 else self.rng.randrange(0, 2)):
                self.cut_setting(el, "SubLayer", depth + 1)


def generate_one(rng, path):
    g = Gen(rng)
    root = ET.Element("LightBurnProject", AppVersion="1.0", FormatVersion="1")
    children = []
    for _ in range(rng.randrange(1, 4)):
        children.append(lambda: g.cut_setting(root, rng.choice(
            ["CutSetting", "CutSetting", "CutSetting_Img"])))
    if rng.random() < 0.6:
        def prefs():
            p = ET.SubElement(root, "UIPrefs")
            for opt in OPTIONS:
                if rng.random() < 0.7:
                    name = "Optimize_" + opt[0].upper() + opt[1:]
                    ET.SubElement(p, name, Value=rng.choice(["0", "1", "-1", g.num(0, 1)]))
        children.append(prefs)
    for _ in range(rng.randrange(2, 9)):
        children.append(lambda: g.shape(root, 0))
    rng.shuffle(children)  # layers after the shapes that name them too
    for make in children:
        make()
    text = ET.tostring(root, encoding="unicode")
    if rng.random() < 0.2:
        text = text.replace("</LightBurnProject>", "<Broken a=></LightBurnProject>")
    body = '<?xml version="1.0" encoding="UTF-8"?>\n' + text
    data = body.encode("utf-8")
    if rng.random() < 0.3:
        data = b"\xef\xbb\xbf" + data
    with open(path, "wb") as f:
        f.write(data)


# ---------------------------------------------------------------- the reference reader


def trunc(v):
    if v != v:
        return 0
    if v >= 2.0 ** 63:
        return 2 ** 63 - 1
    if v < -(2.0 ** 63):
        return -(2 ** 63)
    return int(v)


def setting_value(el, name):
    child = el.find(name)
    if child is None:
        return None
    v = number_or(child.get("Value", ""), None)
    return v if v is not None and math.isfinite(v) else None


def read_cut(el, type_text, image):
    cut = {"kind": KINDS.get(type_text or "", 4 if image else 0), "index": -1, "speed": 0.0}
    v = setting_value(el, "index")
    if v is not None:
        cut["index"] = trunc(v)
    v = setting_value(el, "speed")
    if v is not None and math.isfinite(v * 60):
        cut["speed"] = v * 60
    for name, default in FLOATS:
        v = setting_value(el, name)
        cut[name] = v if v is not None else default
    for name, default, at_least_one in INTS:
        v = setting_value(el, name)
        cut[name] = default if v is None else max(trunc(v), 1) if at_least_one else trunc(v)
    for name, default in BOOLS:
        v = setting_value(el, name)
        cut[name] = int(default != 0) if v is None else int(v != 0)
    s = el.find("scanOpt")
    cut["scanOpt"] = s.get("Value", "") if s is not None else ""
    cut["subs"] = []
    for sub in el.findall("SubLayer"):
        c = read_cut(sub, sub.get("type", ""), False)
        c["index"] = cut["index"]
        cut["subs"].append(c)
    return cut


def name_subs(cut):
    for s in cut["subs"]:
        s["name"] = cut["name"]
        name_subs(s)


def default_cut_name(i):
    return "C%02d" % i if i < 30 else "T%d" % (i - 29)


def read_xform(el):
    text = el.get("XForm", "")
    if text == "":
        x = el.find("XForm")
        text = (x.text or "") if x is not None else ""
    parts = text.split()
    if len(parts) < 6:
        return IDENTITY
    return tuple(number_or(p, d) for p, d in zip(parts[:6], IDENTITY))


class Reader:
    def __init__(self, names):
        self.names = names
        self.verts, self.prims = {}, {}
        self.skipped = 0

    def path_data(self, el, m):
        if el is None:
            return []
        vid, pid = el.get("VertID", ""), el.get("PrimID", "")
        vl, pl = el.find("VertList"), el.find("PrimList")
        if vl is not None:
            verts = parse_verts(vl.text or "")
            if vid:
                self.verts[vid] = verts
        else:
            verts = self.verts.get(vid, []) if vid else []
        if pl is not None:
            prims = parse_prims(pl.text or "")
            if pid:
                self.prims[pid] = prims
        else:
            prims = self.prims.get(pid, []) if pid else []
        return build_paths(m, verts, prims)

    def walk(self, el, m, out):
        for child in el:
            if child.tag == "Shape":
                self.shape(child, m, out)
            elif child.tag == "Children":
                self.walk(child, m, out)

    def shape(self, el, parent, out):
        t = mul(parent, read_xform(el))
        ci = trunc(number_or(el.get("CutIndex", ""), 0))
        shape = {"cut": ci, "name": self.names.get(ci, default_cut_name(ci)), "grouped": 0,
                 "paths": [], "children": [], "tabs": []}
        kind = el.get("Type", "")
        at = lambda n, d: number_or(el.get(n, ""), d)  # noqa: E731
        outlines = []
        if kind == "Rect":
            w, h, cr = at("W", 0), at("H", 0), at("Cr", 0)
            if w > 0 and h > 0:
                outlines = [rect_outline(t, w, h, cr if cr > 0 else 0)]
        elif kind in ("Ellipse", "Circle", "Polygon", "Star", "DualStar"):
            rx = at("Rx", 0)
            ry = at("Ry", rx)
            if rx > 0 and ry > 0:
                if kind in ("Ellipse", "Circle"):
                    outlines = [ellipse_outline(t, rx, ry)]
                else:
                    n = min(max(trunc(at("N", 3 if kind == "Polygon" else 5)), 3), 100000)
                    ra = at("Ra", 0.4)
                    if kind == "Polygon":
                        pts = polygon_points(rx, ry, n)
                    elif kind == "Star":
                        pts = star_points(rx, ry, n, [1, ra])
                    else:
                        pts = star_points(rx, ry, n, [1, ra, at("Ra2", 0.7), ra])
                    outlines = [points_outline(t, pts, True)]
        elif kind == "Line":
            outlines = [points_outline(t, [(at("X1", 0), at("Y1", 0)),
                                           (at("X2", 0), at("Y2", 0))], False)]
        elif kind == "Path":
            outlines = self.path_data(el, t)
        elif kind == "Text":
            outlines = self.path_data(el.find("BackupPath"), t)
            if not outlines:
                self.skipped += 1
                return
            s = el.get("Str", "").strip(" \t\r\n\v\f")
            if s:
                shape["name"] = s
            shape["grouped"] = int(len(outlines) > 1)
        elif kind == "Group":
            shape["grouped"] = 1
            self.walk(el, t, shape["children"])
            if shape["children"]:
                out.append(shape)
            return
        else:
            self.skipped += 1
            return
        shape["paths"] = outlines
        tabs = el.find("Tabs")
        if tabs is not None:
            for piece in (tabs.text or "").split():
                parts = piece.split(",")
                if len(parts) == 2:
                    x, y = number_or(parts[0], math.nan), number_or(parts[1], math.nan)
                    if not (math.isnan(x) or math.isnan(y)):
                        shape["tabs"].append(apply(t, (x, y)))
        if shape["paths"]:
            out.append(shape)


def reference(path):
    data = open(path, "rb").read()
    if data.startswith(b"\xef\xbb\xbf"):
        data = data[3:]
    text = data.decode("utf-8").replace("<Broken a=>", "")
    root = ET.fromstring(text)
    names, cuts, optimize = {}, [], None
    for child in root:
        if child.tag == "UIPrefs":
            optimize = {}
            for opt in OPTIONS:
                e = child.find("Optimize_" + opt[0].upper() + opt[1:])
                v = number_or(e.get("Value", ""), 0) if e is not None else 0
                optimize[opt] = v if opt == "overlapDist" else int(v > 0)
        elif child.tag.startswith("CutSetting"):
            cut = read_cut(child, child.get("type", ""), child.tag == "CutSetting_Img")
            if cut["index"] < 0:
                continue
            n = child.find("name")
            given = n.get("Value", "") if n is not None else ""
            cut["name"] = given if given else default_cut_name(cut["index"])
            name_subs(cut)
            names[cut["index"]] = cut["name"]
            cuts.append(cut)
    reader = Reader(names)
    shapes = []
    reader.walk(root, IDENTITY, shapes)
    return cuts, optimize, shapes, reader.skipped


def write_expect(path, cuts, optimize, shapes, skipped):
    lines = []

    def cut_lines(cut, where):
        lines.append("setting %s name %s" % (where, cut["name"]))
        for key in ["index", "kind", "speed"] + [f for f, _ in FLOATS] + \
                [f for f, _, _ in INTS] + [f for f, _ in BOOLS] + ["scanOpt"]:
            v = cut[key]
            lines.append("setting %s %s %s" % (where, key, fmt(v) if isinstance(v, float) else v))
        lines.append("setting %s subLayers %d" % (where, len(cut["subs"])))
        for i, s in enumerate(cut["subs"]):
            cut_lines(s, "%s.%d" % (where, i))

    for i, c in enumerate(cuts):
        cut_lines(c, str(i))
    lines.append("optimize has %d" % (optimize is not None))
    for opt in OPTIONS:
        v = (optimize or {}).get(opt, 0)
        lines.append("optimize %s %s" % (opt, fmt(v) if isinstance(v, float) else v))
    lines.append("skipped %d" % skipped)

    def shape_lines(s, where):
        lines.append("shape %s %d %d %d %s" % (where, s["cut"], s["grouped"], len(s["children"]),
                                              s["name"]))
        for o in s["paths"]:
            lines.append("path %d %d" % (o.closed, len(o.points) + (1 if o.closed else 0)))
            pts = o.points + ([o.points[0]] if o.closed else [])
            lines.extend("%s %s" % (fmt(x), fmt(y)) for x, y in pts)
        for x, y in s["tabs"]:
            lines.append("tab %s %s" % (fmt(x), fmt(y)))
        for i, c in enumerate(s["children"]):
            shape_lines(c, "%s.%d" % (where, i))

    for i, s in enumerate(shapes):
        shape_lines(s, str(i))
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def generate(folder, seed, count):
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(seed)
    for i in range(count):
        path = os.path.join(folder, "%04d.lbrn2" % i)
        generate_one(rng, path)
        write_expect(path[:-6] + ".expect", *reference(path))


# ---------------------------------------------------------------- compare


def read_result(path):
    """Lines other than points, and per path its closed flag and points, in order."""
    records, paths = [], []
    with open(path) as f:
        lines = f.read().split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        i += 1
        if line.startswith("path "):
            _, closed, count = line.split()
            count = int(count)
            pts = np.array([[float(v) for v in lines[i + k].split()] for k in range(count)])
            i += count
            records.append("path %s" % closed)
            paths.append(pts)
        elif line:
            records.append(line)
    return records, paths


def compare(folder):
    files = agreed = 0
    for expect in sorted(glob.glob(os.path.join(folder, "*.expect"))):
        files += 1
        name = os.path.basename(expect)[:-7]
        ours_path = expect[:-7] + ".ours"
        if not os.path.exists(ours_path):
            print("FAIL %s: no result" % name)
            continue
        ref_records, ref_paths = read_result(expect)
        our_records, our_paths = read_result(ours_path)
        ok = True
        if len(ref_records) != len(our_records):
            print("FAIL %s: %d records, expected %d" % (name, len(our_records), len(ref_records)))
            ok = False
        for r, o in zip(ref_records, our_records):
            if r == o:
                continue
            rw, ow = r.split(" "), o.split(" ")
            close = len(rw) == len(ow) and rw[0] in ("setting", "optimize", "tab") and all(
                a == b or (number_or(a, None) is not None and number_or(b, None) is not None and
                           abs(float(a) - float(b)) <= 1e-9 * max(1, abs(float(a))))
                for a, b in zip(rw, ow))
            if not close:
                print("FAIL %s: %r, expected %r" % (name, o, r))
                ok = False
                break
        for k, (rp, op) in enumerate(zip(ref_paths, our_paths)):
            straight = len(rp) < 1000 and len(op) < 1000
            limit = 1e-9 if straight else 1e-6
            err = hausdorff(rp, op, limit)
            if not err <= limit:
                print("FAIL %s path %d: Hausdorff %.3g above %.3g" % (name, k, err, limit))
                ok = False
        agreed += ok
    print("compared %d of %d files" % (agreed, files))


if __name__ == "__main__":
    if sys.argv[1] == "generate":
        generate(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    else:
        compare(sys.argv[2])
