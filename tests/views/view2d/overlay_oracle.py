"""Models of the overlay lines' dash walks, a shapely check of cut-side marks and moulding
ticks, and a numpy model of where the other side's component labels go.

Usage: overlay_oracle.py dashes|sides|otherside IN.json OUT.json
  dashes: [{"walk": "screen"|"mapped"|"path", ...}, ...] -> [{"dashes": [[x0, y0, x1, y1], ...]}]
    screen: {"from": [x, y], "to": [x, y]}: 5 on in a 9 px period, the last dash cut at the end.
    mapped: {"a": [x, y], "b": [x, y], "scale": s, "offset": [x, y], "hideFrom": x or null}:
            the world segment sampled 33 times (2 when hideFrom is null), hidden where
            x >= hideFrom, each run projected as offset + (s x, -s y) and walked 6 on, 4 off,
            restarting with each run.
    path:   {"points": [[x, y], ...]}: one screen polyline walked 6 on, 4 off across corners.
    "keep": [x, y, w, h] keeps only the dashes whose box comes within 20 px of that rectangle.
  sides: [{"polyline": [[x, y], ...], "closed": bool, "right": bool, "ticks": [[px, py, qx, qy]]}]
    -> [{"wrong": n, "checked": n}]: ticks whose far end lies on the wrong side, by shapely.
  otherside: [{"rect": [x0, y0, x1, y1], "stock": [...], "flipHorizontal": bool, "view": [x, y,
    w, h], "center": [x, y], "zoom": z}] -> [{"corner": [x, y], "corners": [[x, y] x 4]}]
"""

import json
import math
import sys

import numpy as np
from shapely.geometry import LinearRing, LineString, Point, Polygon


def walk(points, on=6.0, off=4.0, out=None):
    out = [] if out is None else out
    drawing, run = True, 0.0
    for (ax, ay), (bx, by) in zip(points, points[1:]):
        h = math.hypot(bx - ax, by - ay)
        if h <= 1e-9:
            continue
        ux, uy = (bx - ax) / h, (by - ay) / h
        s = 0.0
        while h - s > 1e-9:
            room = (on if drawing else off) - run
            step = min(room, h - s)
            if drawing:
                out.append([ax + ux * s, ay + uy * s, ax + ux * (s + step), ay + uy * (s + step)])
            s += step
            run += step
            if run >= (5.999999999 if drawing else 3.999999999):
                drawing, run = not drawing, 0.0
    return out


def screen(case):
    (fx, fy), (tx, ty) = case["from"], case["to"]
    d = math.hypot(tx - fx, ty - fy)
    out = []
    if d < 1e-6:
        return out
    s = 0.0
    while s < d:
        e = min(s + 5, d)
        out.append([fx + s / d * (tx - fx), fy + s / d * (ty - fy),
                    fx + e / d * (tx - fx), fy + e / d * (ty - fy)])
        s += 9
    return out


def mapped(case):
    (ax, ay), (bx, by) = case["a"], case["b"]
    s, (ox, oy), hide = case["scale"], case["offset"], case["hideFrom"]
    samples = 2 if hide is None else 33
    runs, run = [], []
    for i in range(samples):
        t = i if hide is None else i / 32
        x, y = ax + t * (bx - ax), ay + t * (by - ay)
        if hide is None or x < hide:
            run.append((ox + s * x, oy - s * y))
        else:
            if run:
                runs.append(run)
            run = []
    if len(run) >= 2:
        runs.append(run)
    out = []
    for r in runs:
        walk(r, out=out)
    return out


def dashes(case):
    kind = case["walk"]
    if kind == "screen":
        out = screen(case)
    elif kind == "mapped":
        out = mapped(case)
    else:
        out = walk([tuple(p) for p in case["points"]])
    if "keep" in case:
        x, y, w, h = case["keep"]
        out = [d for d in out
               if max(d[0], d[2]) >= x - 20 and min(d[0], d[2]) <= x + w + 20
               and max(d[1], d[3]) >= y - 20 and min(d[1], d[3]) <= y + h + 20]
    return {"dashes": out}


def sides(case):
    pts = [tuple(p) for p in case["polyline"]]
    wrong = checked = 0
    if case["closed"]:
        ring = LinearRing(pts)
        poly = Polygon(ring)
        outward = case["right"] == ring.is_ccw
    line = LineString(pts + [pts[0]] if case["closed"] else pts)
    for px, py, qx, qy in case["ticks"]:
        p, q = Point(px, py), Point(qx, qy)
        # A tick near a vertex or a far edge may reach across the outline; the rule is about
        # the side the tick leaves from.
        if min(p.distance(Point(v)) for v in pts) < 0.3 or line.distance(q) < 0.5 * p.distance(q):
            continue
        checked += 1
        if case["closed"]:
            if poly.contains(q) == outward:
                wrong += 1
        else:
            segs = list(zip(pts, pts[1:]))
            (ax, ay), (bx, by) = min(segs, key=lambda s: LineString(s).distance(p))
            cross = (bx - ax) * (qy - py) - (by - ay) * (qx - px)
            if (cross < 0) != case["right"]:
                wrong += 1
    return {"wrong": wrong, "checked": checked}


def other_side(case):
    """The label corner of a component of the other side: its world rectangle mirrored about the
    stock's centre line (numpy), taken to the screen, the topmost corner, the leftmost of two."""
    x0, y0, x1, y1 = case["rect"]
    sx0, sy0, sx1, sy1 = case["stock"]
    centre = np.array([(sx0 + sx1) / 2, (sy0 + sy1) / 2])
    mirror = np.diag([-1.0, 1.0]) if case["flipHorizontal"] else np.diag([1.0, -1.0])
    corners = np.array([[x0, y0], [x1, y0], [x1, y1], [x0, y1]])
    mirrored = (corners - centre) @ mirror.T + centre
    cx, cy, w, h = case["view"]
    (vx, vy), zoom = case["center"], case["zoom"]
    screen = np.column_stack([cx + w / 2 + (mirrored[:, 0] - vx) * zoom,
                              cy + h / 2 - (mirrored[:, 1] - vy) * zoom])
    best = min(range(4), key=lambda i: (screen[i, 1], screen[i, 0]))
    return {"corner": screen[best].tolist(), "corners": screen.tolist()}


def main():
    mode, source, target = sys.argv[1:4]
    with open(source) as f:
        data = json.load(f)
    model = {"dashes": dashes, "sides": sides, "otherside": other_side}[mode]
    out = [model(c) for c in data]
    with open(target, "w") as f:
        json.dump(out, f)


main()
