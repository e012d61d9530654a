"""Exported SVG, DXF and LightBurn files read by other programs.

  export_oracle.py check DIR   reads DIR/list_*.txt (the paths given, as export_paths.h writes
                               them) beside list_*.svg, list_*.dxf and list_*.lbrn2, and
                               DIR/thumb_*.txt (the thumbnail's polylines in pixels) beside
                               thumb_*.png; prints one line per disagreement, then
                               "checked N lists".
  export_oracle.py render DIR  renders DIR/small_*.svg with rsvg-convert and CairoSVG at 10 px
                               per millimetre and prints "psnr <name> <dB>" for each.
  export_oracle.py librecad DIR  converts DIR/small_*.dxf to PDF with LibreCAD and prints
                               "ink <name> <dark pixels>" for each.
"""

import base64
import glob
import io
import math
import os
import subprocess
import sys

import ezdxf
import numpy as np
import svgelements as se
from lxml import etree
from PIL import Image
from shapely.geometry import LineString

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from polyline_distance import hausdorff as polyline_hausdorff  # noqa: E402

TOL = 1e-5  # sampling tolerance, millimetres
MAX_POINTS = 5000  # per segment


def read_paths(path):
    paths = []
    with open(path) as f:
        lines = f.read().split("\n")
    i = 0
    while i < len(lines):
        head = lines[i].split()
        if head and head[0] == "path":
            closed, n = int(head[1]), int(head[2])
            verts = [[float(v) for v in lines[i + 1 + k].split()] for k in range(n)]
            paths.append((bool(closed), verts))
            i += n
        i += 1
    return paths


def finite(verts):
    return all(math.isfinite(v) for row in verts for v in row)


def cubic_points(p0, c1, c2, p3, tol=TOL):
    p0, c1, c2, p3 = (np.array(p, dtype=float) for p in (p0, c1, c2, p3))
    m = max(np.linalg.norm(p0 - 2 * c1 + c2), np.linalg.norm(c1 - 2 * c2 + p3))
    n = int(min(max(math.ceil(math.sqrt(6 * m / (8 * tol))), 1), MAX_POINTS))
    t = np.linspace(0, 1, n + 1)[:, None]
    u = 1 - t
    return u ** 3 * p0 + 3 * u * u * t * c1 + 3 * u * t * t * c2 + t ** 3 * p3


def arc_points(a, b, bulge, tol=TOL):
    a, b = np.array(a), np.array(b)
    chord = np.linalg.norm(b - a)
    sweep = 4 * math.atan(bulge)
    if chord == 0 or abs(bulge) < 1e-12:
        return np.array([a, b])
    r = chord * (1 + bulge * bulge) / (4 * abs(bulge))
    mid = (a + b) / 2
    normal = np.array([-(b - a)[1], (b - a)[0]]) / chord
    # The centre lies to the left of a->b for an anticlockwise arc under half a turn.
    d = (r - chord * abs(bulge) / 2) * (1 if bulge > 0 else -1)
    centre = mid + normal * d
    start = math.atan2(a[1] - centre[1], a[0] - centre[0])
    step = math.sqrt(8 * tol / r) if r > 0 else 1
    n = int(min(max(math.ceil(abs(sweep) / step), 1), MAX_POINTS))
    angles = start + sweep * np.linspace(0, 1, n + 1)
    pts = centre + r * np.stack([np.cos(angles), np.sin(angles)], axis=1)
    pts[0], pts[-1] = a, b
    return pts


def given_points(closed, verts):
    out = [np.array([verts[0][:2]])]
    count = len(verts) if closed else len(verts) - 1
    for i in range(count):
        v, w = verts[i], verts[(i + 1) % len(verts)]
        kind = int(v[2])
        if kind == 2:
            out.append(cubic_points(v[:2], v[4:6], v[6:8], w[:2]))
        elif kind == 1 and abs(v[3]) >= 1e-12:
            out.append(arc_points(v[:2], w[:2], v[3]))
        else:
            out.append(np.array([v[:2], w[:2]]))
    return np.concatenate(out)


def hausdorff(a, b, limit=1e-4):
    """shapely's distance for short lines; the shared KD-tree measure for long ones, where the
    all-pairs one would take minutes."""
    a, b = np.asarray(a, dtype=float), np.asarray(b, dtype=float)
    if len(a) == 1 or len(b) == 1:
        return float(np.max(np.linalg.norm(a - b[0], axis=1)))
    if len(a) * len(b) <= 4e6:
        return LineString(a).hausdorff_distance(LineString(b))
    return polyline_hausdorff(a, b, limit)


def svg_points(path_element):
    out, closed = [], False
    # The file's own user units, which are millimetres: svgelements' viewport transform loses
    # digits at a million millimetres.
    for s in se.Path(path_element).segments(transformed=False):
        if isinstance(s, se.Move):
            out.append(np.array([[s.end.x, s.end.y]]))
        elif isinstance(s, (se.Line, se.Close)):
            if s.start is not None and s.end is not None:
                out.append(np.array([[s.start.x, s.start.y], [s.end.x, s.end.y]]))
            closed = closed or isinstance(s, se.Close)
        elif isinstance(s, se.CubicBezier):
            out.append(cubic_points(*[(p.x, p.y) for p in (s.start, s.control1, s.control2,
                                                             s.end)], tol=TOL))
        elif isinstance(s, se.Arc):
            r = max(s.rx, s.ry)
            step = math.sqrt(8 * TOL / r) if r > 0 else 1
            n = int(min(max(math.ceil(abs(s.sweep) / step), 1), MAX_POINTS))
            pts = s.npoint(np.linspace(0, 1, n + 1))
            out.append(np.asarray(pts, dtype=float))
    return np.concatenate(out), closed


def check_svg(name, svg, given, problems):
    r = subprocess.run(["xmllint", "--noout", svg], capture_output=True, text=True)
    if r.returncode != 0:
        problems.append("FAIL %s: xmllint %s" % (name, r.stderr.strip()[:200]))
    text = open(svg, "rb").read()
    if any(b > 127 for b in text):
        problems.append("FAIL %s: not ASCII" % name)
    doc = se.SVG.parse(svg, reify=False)
    height = float(etree.parse(svg).getroot().get("viewBox").split()[3])
    theirs = [e for e in doc.elements() if isinstance(e, se.Path)]
    want = [(c, v) for c, v in given if len(v) >= 2 and finite(v)]
    if len(theirs) != len(want):
        problems.append("FAIL %s: %d paths, want %d" % (name, len(theirs), len(want)))
        return
    for k, (e, (closed, verts)) in enumerate(zip(theirs, want)):
        pts, their_closed = svg_points(e)
        pts[:, 1] = height - pts[:, 1]
        if their_closed != closed:
            problems.append("FAIL %s path %d: closed %s, want %s" % (name, k, their_closed, closed))
        # Four decimals put every point within 1e-4; a radius written to four decimals moves the
        # centre of a small arc by more (up to 7.4e-4 seen on these lists).
        limit = 1e-3 if any(int(v[2]) == 1 for v in verts) else 1e-4
        # Both sides are dense, so the nearest-vertex bound is tight below twice the limit.
        err = hausdorff(given_points(closed, verts), pts, 4 * limit)
        if not err <= limit:
            problems.append("FAIL %s path %d: Hausdorff %.3g" % (name, k, err))


def check_dxf(name, path, given, problems):
    doc = ezdxf.readfile(path)
    auditor = doc.audit()
    if auditor.has_errors:
        problems.append("FAIL %s: audit %s" % (name, [str(e.message) for e in auditor.errors][:3]))
    msp = list(doc.modelspace())
    want = [(c, v) for c, v in given if len(v) >= 2 and finite(v)]
    if len(msp) != len(want):
        problems.append("FAIL %s: %d entities, want %d" % (name, len(msp), len(want)))
        return
    seed = int(doc.header["$HANDSEED"], 16)
    handles = [int(e.dxf.handle, 16) for e in msp]
    if len(set(handles)) != len(handles) or max(handles, default=0) >= seed:
        problems.append("FAIL %s: handles %s seed %x" % (name, handles, seed))
    lo, hi = np.array([np.inf, np.inf]), np.array([-np.inf, -np.inf])
    for k, (e, (closed, verts)) in enumerate(zip(msp, want)):
        ref = given_points(closed, verts)
        lo, hi = np.minimum(lo, ref.min(axis=0)), np.maximum(hi, ref.max(axis=0))
        if e.dxf.layer != "Cut 1":
            problems.append("FAIL %s entity %d: layer %r" % (name, k, e.dxf.layer))
        kind = e.dxftype()
        if kind == "CIRCLE":
            centre = np.array([e.dxf.center.x, e.dxf.center.y])
            err = float(np.max(np.abs(np.linalg.norm(ref - centre, axis=1) - e.dxf.radius)))
        elif kind == "LINE":
            err = max(np.linalg.norm(np.array([e.dxf.start.x, e.dxf.start.y]) - ref[0]),
                      np.linalg.norm(np.array([e.dxf.end.x, e.dxf.end.y]) - ref[-1]))
        elif kind == "LWPOLYLINE":
            if bool(e.closed) != closed:
                problems.append("FAIL %s entity %d: closed %s" % (name, k, e.closed))
            rows = list(e.get_points("xyb"))
            if any(int(v[2]) == 2 for v in verts):
                line = []
                n = len(rows)
                for i in range(n if closed else n - 1):
                    a, b = rows[i], rows[(i + 1) % n]
                    line.append(arc_points(a[:2], b[:2], a[2]))
                # flattenBezier's measure keeps pieces within 1.5 times its tolerance of the curve.
                err = max(hausdorff(ref, np.concatenate(line), 0.03) - 0.015, 0)
            else:
                got = np.array([r[:3] for r in rows])
                exp = np.array([v[:2] + [v[3] if int(v[2]) == 1 and abs(v[3]) > 1e-12 else 0]
                                for v in verts])
                err = float(np.max(np.abs(got - exp))) if got.shape == exp.shape else 1
        else:
            problems.append("FAIL %s entity %d: %s" % (name, k, kind))
            continue
        if not err <= 1e-6:
            problems.append("FAIL %s entity %d (%s): off by %.3g" % (name, k, kind, err))
    if want:
        extmin, extmax = doc.header["$EXTMIN"], doc.header["$EXTMAX"]
        for got, exp in ((extmin[0], lo[0]), (extmin[1], lo[1]), (extmax[0], hi[0]),
                         (extmax[1], hi[1])):
            # The sampled curves fall short of the exact bounds by up to the sampling tolerance.
            if not abs(got - exp) <= 3 * TOL + 1e-9 * abs(exp):
                problems.append("FAIL %s: extents %.9g, want %.9g" % (name, got, exp))


ROOT_ATTRS = ["AppVersion", "FormatVersion", "MaterialHeight", "MirrorX", "MirrorY"]


def check_lbrn2(name, path, given, problems):
    r = subprocess.run(["xmllint", "--noout", path], capture_output=True, text=True)
    if r.returncode != 0:
        problems.append("FAIL %s: xmllint %s" % (name, r.stderr.strip()[:200]))
    root = etree.parse(path).getroot()
    if list(root.attrib.keys()) != ROOT_ATTRS:
        problems.append("FAIL %s: root attributes %s" % (name, list(root.attrib.keys())))
    tags = [c.tag for c in root]
    shapes = sum(1 for c, v in given if len(v) >= 2 and finite(v))
    layers = tags.count("CutSetting")
    if tags != ["Thumbnail", "UIPrefs"] + ["CutSetting"] * layers + ["Shape"] * shapes + ["Notes"]:
        problems.append("FAIL %s: elements %s" % (name, tags[:8]))
    for s in root.iter("Shape"):
        if list(s.attrib.keys()) != ["Type", "CutIndex"] or [c.tag for c in s][:3] != [
                "XForm", "VertList", "PrimList"]:
            problems.append("FAIL %s: shape layout" % name)
            break
    png = base64.b64decode(root.find("Thumbnail").get("Source"), validate=True)
    image = Image.open(io.BytesIO(png))
    if image.size != (256, 256) or image.mode not in ("RGBA", "RGB"):
        problems.append("FAIL %s: thumbnail %s %s" % (name, image.size, image.mode))
    elif image.mode == "RGBA" and np.asarray(image)[:, :, 3].min() != 255:
        problems.append("FAIL %s: thumbnail not opaque" % name)


def reference_thumbnail(segments, size):
    cov = np.zeros((size, size))
    cy, cx = np.mgrid[0:size, 0:size] + 0.5
    for ax, ay, bx, by in segments:
        i0, i1 = max(0, math.floor(min(ax, bx) - 2)), min(size - 1, math.ceil(max(ax, bx) + 2))
        j0, j1 = max(0, math.floor(min(ay, by) - 2)), min(size - 1, math.ceil(max(ay, by) + 2))
        if i0 > i1 or j0 > j1:
            continue
        px, py = cx[j0:j1 + 1, i0:i1 + 1], cy[j0:j1 + 1, i0:i1 + 1]
        dx, dy = bx - ax, by - ay
        ll = dx * dx + dy * dy
        t = np.clip(((px - ax) * dx + (py - ay) * dy) / ll, 0, 1) if ll > 0 else 0
        d = np.hypot(px - (ax + t * dx), py - (ay + t * dy))
        cov[j0:j1 + 1, i0:i1 + 1] = np.maximum(cov[j0:j1 + 1, i0:i1 + 1], np.clip(1.1 - d, 0, 1))
    return np.floor((1 - cov) * 255 + 0.5)


def check_thumbnail(name, txt, png, problems):
    segments = [tuple(float(v) for v in line.split()) for line in open(txt) if line.strip()]
    want = reference_thumbnail(segments, 256)
    got = np.asarray(Image.open(png).convert("RGB"), dtype=float)
    worst = float(np.max(np.abs(got - want[:, :, None])))
    if worst > 1:
        problems.append("FAIL %s: thumbnail pixels off by %d" % (name, worst))


def check(folder):
    problems, lists = [], 0
    for listing in sorted(glob.glob(os.path.join(folder, "list_*.txt"))):
        stem = listing[:-4]
        name = os.path.basename(stem)
        given = read_paths(listing)
        check_svg(name + ".svg", stem + ".svg", given, problems)
        check_dxf(name + ".dxf", stem + ".dxf", given, problems)
        check_lbrn2(name + ".lbrn2", stem + ".lbrn2", given, problems)
        lists += 1
    for txt in sorted(glob.glob(os.path.join(folder, "thumb_*.txt"))):
        check_thumbnail(os.path.basename(txt), txt, txt[:-4] + ".png", problems)
    for p in problems:
        print(p)
    print("checked %d lists" % lists)


def render(folder):
    import cairosvg
    for svg in sorted(glob.glob(os.path.join(folder, "small_*.svg"))):
        a, b = svg[:-4] + ".rsvg.png", svg[:-4] + ".cairo.png"
        subprocess.run(["rsvg-convert", "-d", "254", "-p", "254", "-b", "white", "-o", a, svg],
                       check=True)
        cairosvg.svg2png(url=svg, write_to=b, dpi=254, background_color="white")
        r = subprocess.run(["compare", "-metric", "PSNR", a, b, "null:"], capture_output=True,
                           text=True)
        print("psnr %s %s" % (os.path.basename(svg), r.stderr.split()[0] if r.stderr else "?"))


def librecad(folder):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    for dxf in sorted(glob.glob(os.path.join(folder, "small_*.dxf"))):
        pdf = dxf[:-4] + ".pdf"
        subprocess.run(["librecad", "dxf2pdf", "-o", pdf, dxf], check=True, env=env,
                       capture_output=True, timeout=120)
        subprocess.run(["pdftoppm", "-r", "50", "-gray", "-png", "-singlefile", pdf, dxf[:-4]],
                       check=True)
        ink = int(np.count_nonzero(np.asarray(Image.open(dxf[:-4] + ".png")) < 128))
        print("ink %s %d" % (os.path.basename(dxf), ink))


if __name__ == "__main__":
    {"check": check, "render": render, "librecad": librecad}[sys.argv[1]](sys.argv[2])
