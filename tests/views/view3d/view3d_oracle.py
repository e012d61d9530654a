"""Models of the 3D view's camera framing, wheel zoom, orientation cube and cube picks, written
from the camera's formulas: numpy for the projections, scipy for the cube's hull, shapely for
the picks.

Usage: view3d_oracle.py frame|wheel|hull|mapping|picks IN.json OUT.json
  frame: [{"yaw", "pitch", "fov", "ortho", "box": [x0, y0, z0, x1, y1, z1], "w", "h", "margin",
           "target": [x, y, z], "distance"}, ...]
         -> [{"slack": least distance of a corner inside the shrunk view (px, < 0 outside),
              "roughTarget": [x, y, z], "roughDistance": d}, ...]
  wheel: [{"notches", "dt", "frames"}, ...] -> [[pending after frame 1, 2, ...], ...]
  hull:  [{"direction": [x, y, z], "outline": [[x, y, z], ...]}, ...] (the program's pieces)
         -> {"faces": n, "kinds": [squares, rectangles, triangles], "matched": [bool, ...],
             "ccw": [bool, ...]}
  mapping: [{"yaw", "pitch", "fov", "ortho", "target", "distance", "w", "h", "origin": [x, y],
             "points": [[x, y, z], ...], "segments": [[ax, ay, az, bx, by, bz], ...]}, ...]
         -> [{"screen": [[x, y], ...], "visible": [bool, ...],
              "segments": [[ok, ax, ay, bx, by], ...]}, ...] (near limit max(0.01 d, 0.1))
  picks: {"cameras": [[yaw, pitch], ...], "pointers": [[[x, y], ...], ...],
          "centre": [x, y], "k": pixels per cube unit} -> [[piece index or -1, ...], ...]
"""

import json
import math
import sys

import numpy as np
from scipy.spatial import ConvexHull
from shapely.geometry import Point, Polygon

BEVEL = 0.72


def basis(yaw, pitch):
    eye_dir = np.array([math.cos(pitch) * math.sin(yaw), -math.cos(pitch) * math.cos(yaw),
                        math.sin(pitch)])
    forward = -eye_dir
    right = np.cross(forward, [0.0, 0.0, 1.0])
    right /= np.linalg.norm(right)
    up = np.cross(right, forward)
    return right, up, forward


def frame(case):
    right, up, forward = basis(case["yaw"], case["pitch"])
    target = np.array(case["target"], dtype=np.float64)
    d = np.float64(case["distance"])
    eye = target - forward * d
    w, h, m = (np.float64(case[k]) for k in ("w", "h", "margin"))
    t = math.tan(case["fov"] / 2)
    x0, y0, z0, x1, y1, z1 = case["box"]
    slack = math.inf
    for x in (x0, x1):
        for y in (y0, y1):
            for z in (z0, z1):
                p = np.array([x, y, z]) - eye
                depth = p @ forward
                half_h = d * t if case["ortho"] else depth * t
                half_w = half_h * w / h
                px = (p @ right / half_w * 0.5 + 0.5) * w
                py = (1 - (p @ up / half_h * 0.5 + 0.5)) * h
                slack = min(slack, px - m, w - m - px, py - m, h - m - py)
    centre = [(x0 + x1) / 2, (y0 + y1) / 2, (z0 + z1) / 2]
    diagonal = math.sqrt((x1 - x0) ** 2 + (y1 - y0) ** 2 + (z1 - z0) ** 2)
    rough = max(1.0, diagonal / 2 / math.sin(case["fov"] / 2) * 1.05)
    return {"slack": float(slack), "roughTarget": centre, "roughDistance": rough}


def mapping(case):
    right, up, forward = basis(case["yaw"], case["pitch"])
    d = np.float64(case["distance"])
    eye = np.array(case["target"], dtype=np.float64) - forward * d
    w, h = np.float64(case["w"]), np.float64(case["h"])
    ox, oy = case["origin"]
    t = math.tan(case["fov"] / 2)
    near = max(0.01 * d, 0.1)

    def depth(p):
        return (np.asarray(p, dtype=np.float64) - eye) @ forward

    def project(p):
        v = np.asarray(p, dtype=np.float64) - eye
        half_h = d * t if case["ortho"] else (v @ forward) * t
        half_w = half_h * w / h
        return [float(ox + (v @ right / half_w * 0.5 + 0.5) * w),
                float(oy + (1 - (v @ up / half_h * 0.5 + 0.5)) * h)]

    screen, visible = [], []
    for p in case["points"]:
        screen.append(project(p))
        visible.append(bool(case["ortho"] or depth(p) > near))
    segments = []
    for s in case["segments"]:
        a, b = np.array(s[:3]), np.array(s[3:])
        if case["ortho"]:
            segments.append([True] + project(a) + project(b))
            continue
        da, db = depth(a) - near, depth(b) - near
        if da <= 0 and db <= 0:
            segments.append([False, 0, 0, 0, 0])
            continue
        c = a + (b - a) * (da / (da - db)) if da <= 0 or db <= 0 else None
        first = c if da <= 0 else a
        second = c if db <= 0 else b
        segments.append([True] + project(first) + project(second))
    return {"screen": screen, "visible": visible, "segments": segments}


def wheel(case):
    pending0 = math.log(0.85 ** case["notches"])
    out, applied_all = [], False
    for k in range(1, case["frames"] + 1):
        closed = pending0 * math.exp(-18 * case["dt"] * k)
        before = pending0 * math.exp(-18 * case["dt"] * (k - 1))
        # A frame time of 0 applies the whole amount at once, as a remainder under 0.004 does.
        if applied_all or case["dt"] <= 0 or abs(before) < 0.004:
            applied_all = True
            out.append(0.0)
        else:
            out.append(closed)
    return out


def bevel_points():
    pts = []
    for a in range(3):
        for b in (-1.0, 1.0):
            for d in (-BEVEL, BEVEL):
                for f in (-BEVEL, BEVEL):
                    p = [0.0, 0.0, 0.0]
                    p[a], p[(a + 1) % 3], p[(a + 2) % 3] = b, d, f
                    pts.append(p)
    return np.array(pts)


def hull_faces():
    """Coplanar facets merged: {direction (rounded signs): sorted vertex points}."""
    pts = bevel_points()
    hull = ConvexHull(pts)
    faces = {}
    for eq, simplex in zip(hull.equations, hull.simplices):
        normal = eq[:3]
        key = tuple(int(round(c / max(abs(normal)))) if abs(c) > 1e-6 else 0 for c in normal)
        faces.setdefault(key, set()).update(int(i) for i in simplex)
    return pts, {k: v for k, v in faces.items()}


def hull(pieces):
    pts, faces = hull_faces()
    kinds = [0, 0, 0]
    for key, verts in faces.items():
        n = sum(abs(c) for c in key)
        kinds[n - 1] += 1
    matched, ccw = [], []
    for piece in pieces:
        key = tuple(int(c) for c in piece["direction"])
        outline = np.array(piece["outline"])
        expect = faces.get(key)
        got = set()
        for p in outline:
            hits = [i for i, q in enumerate(pts) if np.allclose(p, q, atol=1e-12)]
            got.update(hits)
        matched.append(expect is not None and got == expect and len(outline) == len(expect))
        n = np.array(key, dtype=np.float64)
        c = outline.mean(axis=0)
        turns = [np.cross(outline[i] - c, outline[(i + 1) % len(outline)] - c) @ n
                 for i in range(len(outline))]
        ccw.append(bool(all(t > 0 for t in turns)))
    return {"faces": len(faces), "kinds": kinds, "matched": matched, "ccw": ccw}


def picks(case):
    pts, faces = hull_faces()
    order = sorted(faces.keys())  # x, then y, then z, each -1, 0, +1
    cx, cy = case["centre"]
    k = case["k"]
    out = []
    for (yaw, pitch), pointers in zip(case["cameras"], case["pointers"]):
        right, up, forward = basis(yaw, pitch)
        polys = []
        for key in order:
            n = np.array(key, dtype=np.float64)
            n /= np.linalg.norm(n)
            if not n @ forward < -0.001:
                polys.append(None)
                continue
            screen = [(cx + k * (pts[i] @ right), cy - k * (pts[i] @ up)) for i in faces[key]]
            polys.append(Polygon(screen).convex_hull)
        row = []
        for x, y in pointers:
            hit = -1
            for index, poly in enumerate(polys):
                if poly is not None and poly.covers(Point(x, y)):
                    hit = index
                    break
            row.append(hit)
        out.append(row)
    return out


def main():
    mode, src, dst = sys.argv[1:4]
    with open(src) as f:
        data = json.load(f)
    if mode == "frame":
        result = [frame(c) for c in data]
    elif mode == "wheel":
        result = [wheel(c) for c in data]
    elif mode == "hull":
        result = hull(data)
    elif mode == "mapping":
        result = [mapping(c) for c in data]
    elif mode == "picks":
        result = picks(data)
    else:
        raise SystemExit("unknown mode " + mode)
    with open(dst, "w") as f:
        json.dump(result, f)


if __name__ == "__main__":
    main()
