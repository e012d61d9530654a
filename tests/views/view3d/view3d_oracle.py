"""Models of the 3D view's camera framing, wheel zoom, orientation cube, cube picks and the
preview's playback pacing, written from the view's formulas: numpy for the projections, scipy for
the cube's hull, shapely for the picks, PIL for pixel probes of saved pictures.

Usage: view3d_oracle.py frame|wheel|hull|mapping|playback|picks|gizmo|mirror|probe IN.json OUT.json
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
  playback: [{"lengths": [mm, ...], "dwells": [..], "dt", "budget" (at the start), "frames": [{"do": "play" | "seek" |
             "run" | "", "speed", "index", "fraction", "works", "ms", "tag", "pending",
             "stepMs", "checkpoints": [drawn at, ...]}, ...]}, ...] (the measures before each step)
         -> [[{"drawn", "partial", "fraction", "dwell", "budget", "valid"}, ...], ...] (after
            each step)
  picks: {"cameras": [[yaw, pitch], ...], "pointers": [[[x, y], ...], ...],
          "centre": [x, y], "k": pixels per cube unit} -> [[piece index or -1, ...], ...]
  gizmo: [{"yaw", "pitch", "axis": [x, y, z]}, ...] -> [[dx, dy], ...] (the triad's 26 px arm)
  mirror: [{"rect": [x0, y0, x1, y1], "top", "bottom", "flip", "cell", "points": [[x, y, z], ...]},
           ...] -> [[[x, y, z], ...], ...] (the other side turned over onto this one)
  probe: {"png": path, "boxes": [[x0, y0, x1, y1, 0xRRGGBB, tolerance], ...]}
         -> [pixels of each box (x1, y1 excluded) within tolerance of the colour, ...]
  ink: {"png": path, "box": [x0, y0, x1, y1], "ink": 0xRRGGBB}
       -> {"inked": pixels more than 8 levels off the box's top-left pixel (the background),
           "strongest": the largest coverage a among them, "off": the largest distance (levels)
           of one of them from its blend background + a (ink - background)}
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


def clamp(v, lo, hi):
    return min(max(v, lo), hi)


def playback(data):
    """The preview's pacing, frame by frame, fed the timer's and the clock's measures."""
    lengths, dwells, dt = data["lengths"], data["dwells"], data["dt"]
    if not math.isfinite(dt):
        dt = 0.0
    n = len(lengths)
    st = {"drawn": 0, "partial": -1, "fraction": 0.0, "dwell": 0.0, "dwellIndex": -1,
          "budget": data["budget"], "valid": False, "playing": False, "seek": False, "run": False,
          "speed": 1.0, "index": 0, "seekFraction": 0.0}
    out = []

    def clear():
        st["partial"], st["fraction"] = -1, 0.0

    def advance(k):
        st["drawn"] += clamp(k, 1, max(1, n - st["drawn"]))
        st["drawn"] = min(st["drawn"], n)

    for fr in data["frames"]:
        if fr["do"] == "play":
            st["playing"], st["speed"], st["dwell"] = True, fr["speed"], 0.0
            st["valid"] = n > 0
        elif fr["do"] == "seek":
            st["seek"], st["index"], st["seekFraction"] = True, fr["index"], fr["fraction"]
        elif fr["do"] == "run":
            st["run"] = True
        works = fr["works"]
        ms = fr["ms"] if works else fr["stepMs"]

        def ticks_gpu():
            t = (dt - ms / 1000) * 60
            return clamp(t, 1.0, 8.0) if math.isfinite(t) else 1.0

        def update_budget(ticks):
            if works:
                m, k = fr["ms"], fr["tag"]
                if not (k > 0):
                    return
            else:
                m, k = fr["stepMs"], st["budget"]
            if not (m > 0):
                return
            ceiling = min(2 * max(st["budget"], 1), 400000)
            aimed = math.trunc(k * 8 * ticks / max(m, 0.05))
            st["budget"] = int(clamp(aimed, 1, ceiling))

        if st["seek"]:
            st["dwell"] = 0.0
            target = clamp(st["index"], 0, n)
            want = st["seekFraction"] if math.isfinite(st["seekFraction"]) else 0.0
            frac = clamp(want, 0.0, 1.0) if target < n else 0.0
            cur = st["fraction"] if st["partial"] == st["drawn"] else 0.0
            arrived = target == st["drawn"] and cur <= frac + 1e-9
            if not arrived and target <= st["drawn"]:
                kept = [c for c in fr["checkpoints"] if 0 <= c <= target]
                st["drawn"] = max(kept) if kept else 0
                clear()
                arrived = st["drawn"] == target
            if not arrived and not fr["pending"]:
                update_budget(ticks_gpu())
                advance(min(max(st["budget"], 1), target - st["drawn"]))
                arrived = st["drawn"] >= target
            if arrived:
                if frac > 0 and (st["partial"] != target or frac > st["fraction"]):
                    st["partial"], st["fraction"] = target, frac
                st["seek"] = False
            st["valid"] = n > 0
        elif st["run"]:
            st["dwell"] = 0.0
            if st["drawn"] >= n:
                st["run"] = False
            elif not fr["pending"]:
                update_budget(ticks_gpu())
                advance(st["budget"])
                if st["drawn"] >= n:
                    st["run"] = False
        elif st["playing"]:
            ticks = clamp(60 * dt, 1.0, 8.0)
            speed = st["speed"] if st["speed"] > 1 else 1.0
            budget = 0.25 * speed * ticks
            cap = max(1, math.trunc(speed * ticks))
            if st["partial"] != st["drawn"]:
                clear()
            under_way = st["partial"] != -1 and st["fraction"] > 0
            held = False
            if st["dwell"] > 0:
                if st["dwellIndex"] == st["drawn"] - 1 and not under_way:
                    take = min(budget, st["dwell"])
                    budget -= take
                    st["dwell"] -= take
                    held = st["dwell"] > 1e-9
                else:
                    st["dwell"] = 0.0
            if not held:
                done = 0
                p = st["fraction"] if st["partial"] == st["drawn"] else 0.0
                i = st["drawn"]
                while i < n:
                    need = (1 - p) * lengths[i]
                    if budget < need:
                        break
                    budget -= need
                    done += 1
                    d = dwells[i]
                    if d > 0:
                        t = min(d, budget)
                        budget -= t
                        if d - t > 1e-9:
                            st["dwellIndex"], st["dwell"] = i, d - t
                            advance(done)
                            clear()
                            held = True
                            break
                    if done >= cap:
                        break
                    i, p = i + 1, 0.0
                if not held:
                    if done > 0:
                        advance(done)
                        clear()
                    if st["drawn"] < n:
                        length = lengths[st["drawn"]]
                        if length > 0 and budget > 0:
                            f = min(1.0, budget / length + st["fraction"])
                            st["partial"] = st["drawn"]
                            st["fraction"] = f if math.isfinite(f) else 1.0
            st["valid"] = n > 0
            if st["drawn"] >= n:
                st["playing"] = False
        out.append({k: st[k] for k in ("drawn", "partial", "fraction", "dwell", "budget",
                                       "valid")})
    return out


def gizmo(case):
    right, up, _ = basis(case["yaw"], case["pitch"])
    a = np.array(case["axis"], dtype=np.float64)
    return [float(right @ a * 26), float(-(up @ a) * 26)]


def mirror(case):
    x0, y0, x1, y1 = case["rect"]
    middle = (case["top"] + case["bottom"]) / 2
    e = max(0.05, case["cell"] / 2)
    # A half turn about the stock's centre line: along y (x flipped) or along x (y flipped),
    # the top to the bottom, then raised by e so the other side's top sits under this one's.
    if case["flip"]:
        axis, centre = np.array([0.0, 1.0, 0.0]), np.array([(x0 + x1) / 2, 0.0, middle])
    else:
        axis, centre = np.array([1.0, 0.0, 0.0]), np.array([0.0, (y0 + y1) / 2, middle])
    turn = 2 * np.outer(axis, axis) - np.eye(3)
    out = []
    for p in case["points"]:
        q = turn @ (np.array(p, dtype=np.float64) - centre) + centre
        out.append([float(q[0]), float(q[1]), float(q[2] - e)])
    return out


def probe(data):
    from PIL import Image

    pic = np.asarray(Image.open(data["png"]).convert("RGB"), dtype=np.int32)
    counts = []
    for x0, y0, x1, y1, colour, tol in data["boxes"]:
        want = np.array([colour >> 16 & 255, colour >> 8 & 255, colour & 255])
        box = pic[y0:y1, x0:x1]
        counts.append(int(np.all(np.abs(box - want) <= tol, axis=2).sum()))
    return counts


def ink(data):
    from PIL import Image

    pic = np.asarray(Image.open(data["png"]).convert("RGB"), dtype=np.float64)
    x0, y0, x1, y1 = data["box"]
    box = pic[y0:y1, x0:x1].reshape(-1, 3)
    c = data["ink"]
    want = np.array([c >> 16 & 255, c >> 8 & 255, c & 255], dtype=np.float64)
    bg = pic[y0, x0]
    inked = box[np.abs(box - bg).max(axis=1) > 8]
    d = want - bg
    a = np.clip((inked - bg) @ d / (d @ d), 0, 1) if len(inked) else np.zeros(0)
    off = np.abs(inked - (bg + np.outer(a, d))).max() if len(inked) else 0.0
    return {"inked": int(len(inked)), "strongest": float(a.max()) if len(a) else 0.0,
            "off": float(off)}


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
    elif mode == "playback":
        result = [playback(run) for run in data]
    elif mode == "gizmo":
        result = [gizmo(c) for c in data]
    elif mode == "mirror":
        result = [mirror(c) for c in data]
    elif mode == "ink":
        result = ink(data)
    elif mode == "probe":
        result = probe(data)
    elif mode == "picks":
        result = picks(data)
    else:
        raise SystemExit("unknown mode " + mode)
    with open(dst, "w") as f:
        json.dump(result, f)


if __name__ == "__main__":
    main()
