"""Models of the 2D view's step rule, fit and grid, in float64 (numpy for the fit).

Usage: view2d_oracle.py nice|fit|grid IN.json OUT.json
  nice: {"lengths": [...], "inch": bool} -> [[stepMm, stepUnits, mantissa], ...]
  fit:  [{"rect": [x, y, w, h], "box": [minX, minY, maxX, maxY], "band": b, "margin": m}, ...]
        -> [[cx, cy, zoom], ...]
  grid: [{"center": [x, y], "zoom": z, "rect": [x, y, w, h], "inch": bool}, ...]
        -> [{"columns": {x: "major"|"minor"}, "rows": {y: ...}}, ...]
  ticks: [{"center": [x, y], "zoom": z, "rect": [x, y, w, h], "band": r, "stepMm": s}, ...]
        -> [[x of each major tick of the top ruler right of the corner square], ...]
"""

import json
import math
import sys

import numpy as np

MM_PER_INCH = 25.4


def nice_step(length, inch):
    units = length / MM_PER_INCH if inch else length
    target = 0.999999999 * units
    step = (1e10, 1)
    for k in range(-4, 10):
        a = float("1e%d" % k)
        if a >= target:
            step = (a, 1)
            break
        if 2 * a >= target:
            step = (2 * a, 2)
            break
        if 5 * a >= target:
            step = (5 * a, 5)
            break
    step_mm = step[0] * MM_PER_INCH if inch else step[0]
    return [step_mm, step[0], step[1]]


def fit(case):
    x, y, w, h = (np.float64(v) for v in case["rect"])
    min_x, min_y, max_x, max_y = (np.float64(v) for v in case["box"])
    band = np.float64(case["band"])
    margin = np.float64(case["margin"])
    zx = (w - band - 2 * margin) / np.maximum(max_x - min_x, np.float64(0.001))
    zy = (h - band - 2 * margin) / np.maximum(max_y - min_y, np.float64(0.001))
    if np.isnan(zx) and np.isnan(zy):
        zoom = np.float64(1e-6)
    elif np.isnan(zx):
        zoom = zy
    elif np.isnan(zy):
        zoom = zx
    else:
        zoom = np.minimum(zx, zy)
    zoom = np.maximum(zoom, np.float64(1e-6))
    cx = (min_x + max_x) / 2 - (band / 2) / zoom
    cy = (min_y + max_y) / 2 + (band / 2) / zoom
    return [float(cx), float(cy), float(zoom)]


def round_half_away(v):
    f = math.floor(v)
    d = v - f
    if v >= 0:
        return int(f + 1) if d >= 0.5 else int(f)
    return int(f + 1) if d > 0.5 else int(f)


def grid(case):
    cx, cy = case["center"]
    z = case["zoom"]
    rx, ry, rw, rh = case["rect"]
    step_mm, _, mantissa = nice_step(28 / z, case["inch"])
    period = 2 if mantissa == 5 else 5
    left = cx + (rx - rx - rw / 2) / z
    right = cx + (rx + rw - rx - rw / 2) / z
    top = cy - (ry - ry - rh / 2) / z
    bottom = cy - (ry + rh - ry - rh / 2) / z
    kind = lambda i: "major" if i % period == 0 else "minor"
    columns = {}
    for i in range(math.floor(left / step_mm), math.ceil(right / step_mm) + 1):
        columns[round_half_away(rx + rw / 2 + (i * step_mm - cx) * z)] = kind(i)
    rows = {}
    for j in range(math.floor(bottom / step_mm), math.ceil(top / step_mm) + 1):
        rows[round_half_away(ry + rh / 2 - (j * step_mm - cy) * z)] = kind(j)
    return {"columns": columns, "rows": rows}


def ticks(case):
    cx, _ = case["center"]
    z = case["zoom"]
    rx, _, rw, _ = case["rect"]
    step = case["stepMm"]
    left = cx + (rx - rx - rw / 2) / z
    right = cx + (rx + rw - rx - rw / 2) / z
    out = []
    for k in range(math.floor(left / step), math.ceil(right / step) + 1):
        x = round_half_away((k * step - cx) * z + rx + rw / 2)
        if x > rx + case["band"]:
            out.append(x)
    return out


def main():
    mode, source, target = sys.argv[1:4]
    with open(source) as f:
        data = json.load(f)
    if mode == "nice":
        out = [nice_step(v, data["inch"]) for v in data["lengths"]]
    elif mode == "fit":
        out = [fit(c) for c in data]
    elif mode == "ticks":
        out = [ticks(c) for c in data]
    else:
        out = [grid(c) for c in data]
    with open(target, "w") as f:
        json.dump(out, f)


main()
