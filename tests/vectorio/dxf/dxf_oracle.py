"""DXF drawings written by ezdxf and the import's shapes checked against ezdxf's geometry.

  dxf_oracle.py generate DIR   writes DIR/*.dxf (R12 and R2018 drawings, one per $INSUNITS
                               code, one of wrapped angles and fit-point splines, a binary
                               one) and DIR/*.ref (ezdxf's shapes)
  dxf_oracle.py compare DIR    reads DIR/*.ours (the import's result) and prints one line per
                               disagreement (Hausdorff distance or length), then "compared N of M shapes in F files"

A .ref or .ours file holds per shape a line "shape <closed> <kind> <count> <name>" and then
<count> points; ezdxf's points lie on the exact curves (entity flattening at a sagitta of 1e-7
drawing units, times the unit factor), ours on the import's exact segments.
"""

import glob
import math
import os
import random
import sys

import ezdxf
import numpy as np
from ezdxf import units

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from polyline_distance import hausdorff  # noqa: E402

SAGITTA = 1e-7  # millimetres
KINDS = ("LINE", "CIRCLE", "ARC", "LWPOLYLINE", "POLYLINE", "ELLIPSE", "SPLINE")
FLIP = {"extrusion": (0, 0, -1)}


def layer(rng):
    return {"layer": rng.choice(["0", "Cut", "Pocket 2", "layer-x"])}


def attrs(rng, flip_ok=True):
    a = layer(rng)
    if flip_ok and rng.random() < 0.3:
        a.update(FLIP)
    return a


def pt(rng, size=40):
    return (rng.uniform(-size, size), rng.uniform(-size, size))


def add_common(msp, rng):
    msp.add_line(pt(rng), pt(rng), dxfattribs=attrs(rng))
    msp.add_circle(pt(rng), rng.uniform(0.5, 5), dxfattribs=attrs(rng))
    for start, end in [(rng.uniform(0, 360), rng.uniform(0, 360)), (30, 30), (0, 360)]:
        msp.add_arc(pt(rng), rng.uniform(0.5, 5), start, end, dxfattribs=attrs(rng))


def bulged(rng, n):
    return [(rng.uniform(-20, 20), rng.uniform(-20, 20), rng.choice([0, 0, 0.3, -0.7, 1, 0.05]))
            for _ in range(n)]


def add_blocks_and_ignored(doc, msp, rng):
    block = doc.blocks.new(name="PART")
    block.add_line((0, 0), (5, 5))
    block.add_circle((1, 1), 2)
    msp.add_blockref("PART", (10, 10), dxfattribs={"xscale": 2, "rotation": 30})
    msp.add_text("hello", dxfattribs={"height": 2})


def r12(path, seed):
    rng = random.Random(seed)
    doc = ezdxf.new("R12")
    msp = doc.modelspace()
    add_common(msp, rng)
    for closed in (False, True):
        msp.add_polyline2d(bulged(rng, 5), format="xyb", close=closed, dxfattribs=attrs(rng))
    add_blocks_and_ignored(doc, msp, rng)
    add_common(msp, rng)
    doc.saveas(path)


def r2018(path, seed):
    rng = random.Random(seed)
    doc = ezdxf.new("R2018")
    doc.header["$INSUNITS"] = 4
    msp = doc.modelspace()
    add_common(msp, rng)
    for closed in (False, True):
        pts = [(x, y, rng.uniform(0, 1), rng.uniform(0, 1), b) for x, y, b in bulged(rng, 6)]
        msp.add_lwpolyline(pts, format="xyseb", close=closed, dxfattribs=attrs(rng))
    for ratio in (1.0, 0.5, 0.25):
        major = (rng.uniform(1, 5), rng.uniform(-3, 3))
        msp.add_ellipse(pt(rng), major, ratio, 0, 2 * math.pi, dxfattribs=attrs(rng))
        s = rng.uniform(0, 6)
        msp.add_ellipse(pt(rng), major, ratio, s, s + rng.uniform(0.5, 5), dxfattribs=attrs(rng))
    cps = [pt(rng, 20) for _ in range(7)]
    msp.add_open_spline(cps, degree=3, dxfattribs=layer(rng))
    msp.add_open_spline(cps[:5], degree=2, dxfattribs=layer(rng))
    msp.add_rational_spline(cps, [rng.uniform(0.3, 3) for _ in cps], degree=3,
                            dxfattribs=layer(rng))
    ring = cps[:6] + [cps[0]]
    closed = msp.add_open_spline(ring, degree=3, dxfattribs=layer(rng))
    closed.closed = True
    msp.add_spline([pt(rng, 20) for _ in range(5)], dxfattribs=layer(rng))  # fit points
    add_blocks_and_ignored(doc, msp, rng)
    hatch = msp.add_hatch()
    hatch.paths.add_polyline_path([(0, 0), (5, 0), (5, 5)], is_closed=True)
    doc.saveas(path)


def wrapped(path, seed):
    """Arcs and ellipses whose angles and parameters lie beyond a full turn, and fit-point
    splines with and without end tangents."""
    rng = random.Random(seed)
    doc = ezdxf.new("R2018")
    doc.header["$INSUNITS"] = 4
    msp = doc.modelspace()
    for start, end in [(10, 400), (400, 10), (-30, 45), (-400, -350), (720, 0), (370, 10),
                       (-90, 990), (1e-3, 360.001)]:
        msp.add_arc(pt(rng), rng.uniform(1, 10), start, end, dxfattribs=layer(rng))
    tau = 2 * math.pi
    for start, end in [(1, 1 + 2 * tau - 0.5), (-1, 0.5), (3 * tau + 0.2, 0.1), (0, 2 * tau),
                       (-tau, tau), (0.5, 0.5 + 3 * tau)]:
        major = (rng.uniform(3, 8), rng.uniform(-3, 3))
        msp.add_ellipse(pt(rng), major, rng.uniform(0.3, 0.9), start, end, dxfattribs=layer(rng))
    for count in (2, 3, 4, 6, 9, 14):
        for tangents in (False, True):
            fit = [pt(rng, 30) for _ in range(count)]
            s = msp.add_spline(fit, dxfattribs=layer(rng))
            if tangents:
                s.dxf.start_tangent = (rng.uniform(-1, 1), rng.uniform(-1, 1), 0)
                s.dxf.end_tangent = (rng.uniform(-1, 1), rng.uniform(-1, 1), 0)
    doc.saveas(path)


def units_drawing(path, code):
    doc = ezdxf.new("R2018")
    doc.header["$INSUNITS"] = code
    msp = doc.modelspace()
    msp.add_line((0, 0), (1, 2))
    if unit_factor(doc) <= 1000:  # circles of kilometres would need billions of points to check
        msp.add_circle((0.5, 0.5), 0.25)
    doc.saveas(path)


def unit_factor(doc):
    """Millimetres per drawing unit: ezdxf's table, the program's own for codes it lacks."""
    code = doc.header.get("$INSUNITS", 0)
    own = {8: 2.54e-5, 9: 0.0254}
    if code in own:
        return own[code]
    if code < 1 or code > 17 or units.METER_FACTOR[code] is None:
        return 1.0
    return 1000.0 / units.METER_FACTOR[code]


def entity_points(e, sagitta):
    """Points on ezdxf's exact curve in world coordinates, and the closed flag."""
    kind = e.dxftype()
    if kind == "LINE":
        return [e.dxf.start, e.dxf.end], False
    if kind == "CIRCLE":
        return list(e.flattening(sagitta)), True
    if kind == "ARC":
        if (e.dxf.end_angle - e.dxf.start_angle) % 360 == 0:
            e.dxf.end_angle = e.dxf.start_angle + 360  # equal angles: a full turn
        return list(e.flattening(sagitta)), False
    if kind == "ELLIPSE":
        span = (e.dxf.end_param - e.dxf.start_param) % (2 * math.pi)
        full = min(span, 2 * math.pi - span) < 1e-9  # equal parameters modulo a turn
        if full:
            e.dxf.start_param, e.dxf.end_param = 0, 2 * math.pi
        # The ellipses are checked to 2.8e-4 of their radius (at least 1 mm): points ten times
        # the sagitta apart still lie far closer to the curve than that.
        return list(e.flattening(10 * sagitta)), full
    if kind in ("LWPOLYLINE", "POLYLINE"):
        pieces = [list(v.flattening(sagitta)) if v.dxftype() == "ARC" else [v.dxf.start, v.dxf.end]
                  for v in e.virtual_entities()]
        # Virtual arcs run anticlockwise in their own frame: orient each piece to join the
        # one before it, the first to join the second.
        if len(pieces) >= 2:
            first, second = pieces[0], pieces[1]
            gap = lambda p: min((p - second[0]).magnitude, (p - second[-1]).magnitude)
            if gap(first[0]) < gap(first[-1]):
                first.reverse()
        out = []
        for seg in pieces:
            if out and (seg[0] - out[-1]).magnitude > (seg[-1] - out[-1]).magnitude:
                seg.reverse()
            out.extend(seg)
        closed = e.closed if kind == "LWPOLYLINE" else e.is_closed
        return out, closed
    if kind == "SPLINE":
        if e.control_point_count() == 0 and e.fit_point_count() == 2 and not (
                e.dxf.hasattr("start_tangent") and e.dxf.hasattr("end_tangent")):
            return list(e.fit_points), e.closed  # ezdxf cannot estimate tangents from two
        # The splines are checked to 0.01: a flattening within 1e-5 of the curve decides the
        # same, at a third of the points a 1e-6 one takes.
        return list(e.flattening(1e-5, segments=64)), e.closed
    return None, False


def write_shapes(path, shapes):
    with open(path, "w") as f:
        for closed, kind, name, points in shapes:
            f.write("shape %d %s %d %s\n" % (closed, kind, len(points), name))
            for x, y in points:
                f.write("%.17g %.17g\n" % (x, y))


def generate(folder):
    os.makedirs(folder, exist_ok=True)
    for i in range(2):
        r12(os.path.join(folder, "r12_%d.dxf" % i), 100 + i)
        r2018(os.path.join(folder, "r2018_%d.dxf" % i), 200 + i)
    for code in range(0, 21):
        units_drawing(os.path.join(folder, "units_%02d.dxf" % code), code)
    wrapped(os.path.join(folder, "wrapped.dxf"), 300)
    doc = ezdxf.new("R2018")
    doc.modelspace().add_line((0, 0), (1, 1))
    doc.saveas(os.path.join(folder, "binary.bin"), fmt="bin")
    for path in sorted(glob.glob(os.path.join(folder, "*.dxf"))):
        doc = ezdxf.readfile(path)
        f = unit_factor(doc)
        shapes = []
        for e in doc.modelspace():
            points, closed = entity_points(e, min(SAGITTA / f, 1e-6))
            if points is None:
                continue
            kind = e.dxftype()
            if kind == "SPLINE" and e.control_point_count() == 0:
                kind = "FITSPLINE"
            if kind == "ELLIPSE":
                kind = "ELLIPSE@%.17g" % (e.dxf.major_axis.magnitude * f)
            shapes.append((closed, kind, e.dxf.layer, [(p[0] * f, p[1] * f) for p in points]))
        write_shapes(path[:-4] + ".ref", shapes)


def read_shapes(path):
    shapes = []
    with open(path) as f:
        lines = f.read().split("\n")
    i = 0
    while i < len(lines):
        if not lines[i].startswith("shape "):
            i += 1
            continue
        head = lines[i].split(" ", 4)
        count = int(head[3])
        # The block's numbers parsed in one call (a Python float per value took most of the
        # comparison's time); read exactly as float() reads them.
        pts = np.fromstring(" ".join(lines[i + 1:i + 1 + count]), dtype=float,
                            sep=" ").reshape(count, 2) if count else np.empty((0, 2))
        shapes.append((int(head[1]), head[2], head[4] if len(head) > 4 else "", pts))
        i += 1 + count
    return shapes


def polyline_length(points):
    return float(np.sum(np.linalg.norm(np.diff(points, axis=0), axis=1)))


def compare(folder):
    total = compared = files = 0
    for ref_path in sorted(glob.glob(os.path.join(folder, "*.ref"))):
        ours_path = ref_path[:-4] + ".ours"
        name = os.path.basename(ref_path)
        if not os.path.exists(ours_path):
            print("FAIL %s: no result" % name)
            continue
        files += 1
        ref, ours = read_shapes(ref_path), read_shapes(ours_path)
        total += len(ref)
        if len(ref) != len(ours):
            print("FAIL %s: %d shapes, ezdxf %d" % (name, len(ours), len(ref)))
            continue
        for k, ((rc, kind, rname, rp), (oc, _, oname, op)) in enumerate(zip(ref, ours)):
            where = "%s shape %d (%s)" % (name, k, kind)
            size = float(np.max(np.abs(rp))) if len(rp) else 1.0
            kind, _, major = kind.partition("@")
            full_arc = kind == "ARC" and oc and not rc
            if rname != oname or (rc != oc and not full_arc):
                print("FAIL %s: closed %d name %r, ezdxf %d %r" % (where, oc, oname, rc, rname))
                continue
            if kind == "SPLINE":
                limit = 0.01 + 1e-6
            elif kind == "ELLIPSE":
                # Ellipses are cubic Beziers of quarter turns, 2.8e-4 of the radius off.
                limit = 2.8e-4 * float(major) + 1e-6
            elif name.startswith("units_"):
                limit = 1e-6 + 1e-8 * size  # ezdxf's unit table has eight to ten digits
            else:
                limit = 1e-6
            if kind == "FITSPLINE":
                limit = 0.01  # ezdxf's fit_points_to_cad_cv curve
            # Both point lists return to their start when closed.
            err = hausdorff(rp, op, limit)
            if not err <= limit:
                print("FAIL %s: Hausdorff %.3g above %.3g" % (where, err, limit))
                continue
            if kind in ("ARC", "ELLIPSE", "FITSPLINE"):
                length = abs(polyline_length(rp) - polyline_length(op))
                if not length <= max(limit, 0.01):
                    print("FAIL %s: length differs by %.3g" % (where, length))
                    continue
            compared += 1
    print("compared %d of %d shapes in %d files" % (compared, total, files))


if __name__ == "__main__":
    {"generate": generate, "compare": compare}[sys.argv[1]](sys.argv[2])
