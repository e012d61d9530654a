"""Walks the playback rules of the undercut sweep in numpy for the queries of a file.

Input lines: "seg x0 y0 z0 x1 y1 z1 body cap hascap", "through n0 n1 ...", then
"query movesDone underWay cx cy cz" lines. Prints per query: indexLimit cutStep showCutter
cutPos(3) cutLeft(3) cutFwd(3).
"""
import sys

import numpy as np


def answer(segs, through, moves_done, under_way, cutter):
    empty = (0, 1e12, 0, np.zeros(3), np.zeros(3), np.zeros(3))
    if moves_done < 1 or not segs or not through:
        return empty
    m = min(moves_done, len(through)) - 1
    last = through[m]
    g = last - 1
    first = 0 if m == 0 else through[m - 1]
    t = 1.0
    if under_way and first < last:
        best = np.inf
        for i in range(first, last):
            s, e = segs[i][0], segs[i][1]
            d = e - s
            l2 = d @ d
            u = 0.0 if l2 <= 1e-18 else float(np.clip((cutter - s) @ d / l2, 0, 1))
            dist = np.linalg.norm(cutter - (s + u * d))
            if i == first or dist < best - 1e-9:
                best, g, t = dist, i, u
    elif g < 0:
        return empty
    s, e, body, cap, has_cap = segs[g]
    if t >= 0.999999999 and has_cap:
        return (cap, 1e12, 0, np.zeros(3), np.zeros(3), np.zeros(3))
    f = (e - s)[:2]
    n = np.hypot(f[0], f[1])
    if n <= 1e-12:
        left, fwd = np.array([-0.0, 1, 0]), np.array([1.0, 0, 0])
    else:
        f = f / n
        left, fwd = np.array([-f[1], f[0], 0]), np.array([f[0], f[1], 0])
    return (body, float(g), 1, s + t * (e - s), left, fwd)


def main():
    segs, through = [], []
    for line in open(sys.argv[1]):
        w = line.split()
        if w[0] == "seg":
            v = [float(x) for x in w[1:7]]
            segs.append((np.array(v[0:3]), np.array(v[3:6]), int(w[7]), int(w[8]), w[9] == "1"))
        elif w[0] == "through":
            through = [int(x) for x in w[1:]]
        else:
            limit, step, show, pos, left, fwd = answer(
                segs, through, int(w[1]), w[2] == "1", np.array([float(x) for x in w[3:6]]))
            print(limit, repr(step), show, *[repr(float(x)) for x in (*pos, *left, *fwd)])


main()
