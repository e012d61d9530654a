"""Curves evaluated by the import, checked with scipy.

  nurbs_oracle.py bspline FILE   curves with knots, controls, weights and sampled points
  nurbs_oracle.py fit FILE       fit points and the Bezier segments sampled from them

Prints one line per disagreement, then "ok N" with the number of curves that agreed.
"""

import sys

import numpy as np
from scipy.interpolate import BSpline, CubicHermiteSpline


def read_blocks(path, head):
    lines = open(path).read().split("\n")
    i = 0
    while i < len(lines):
        if lines[i].startswith(head):
            start = i
            i += 1
            while i < len(lines) and not lines[i].startswith(head):
                i += 1
            yield lines[start:i]
        else:
            i += 1


def bspline(path):
    ok = 0
    for block in read_blocks(path, "curve "):
        p, n, nw = (int(v) for v in block[0].split()[1:])
        knots = np.array([float(v) for v in block[1].split()])
        cw = np.array([[float(v) for v in block[2 + i].split()] for i in range(n)])
        samples = np.array([[float(v) for v in line.split()] for line in block[2 + n:] if line])
        t = samples[:, 0]
        rational = nw == n
        w = cw[:, 2] if rational else np.ones(n)
        hom = np.column_stack([cw[:, 0] * w, cw[:, 1] * w, w])
        # The curve is defined on [knot[p], knot[n]]; extrapolate=False would give NaN at t1.
        curve = BSpline(knots[: n + p + 1], hom, p, extrapolate=True)
        # At t1 itself scipy may pick the empty span past the end; take the limit from inside.
        h = curve(np.minimum(t, np.nextafter(knots[n], -np.inf)))
        ref = h[:, :2] / h[:, 2:3]
        ours = samples[:, 1:3]
        scale = max(1.0, float(np.max(np.abs(ref))))
        err = float(np.max(np.abs(ours - ref))) / scale
        if not err <= 1e-12:
            print("FAIL curve p=%d n=%d rational=%s relative error %.3g" % (p, n, rational, err))
        else:
            ok += 1
    print("ok", ok)


def fit(path):
    ok = 0
    for block in read_blocks(path, "fit "):
        closed, n = (int(v) for v in block[0].split()[1:])
        f = np.array([[float(v) for v in block[1 + i].split()] for i in range(n)])
        rows = np.array([[float(v) for v in line.split()] for line in block[1 + n:] if line])

        def at(i):
            if i < 0:
                return f[n - 1] if closed else f[0]
            if i >= n:
                return f[1] if closed else f[n - 1]
            return f[i]

        worst = 0.0
        for s in sorted(set(int(v) for v in rows[:, 0])):
            sel = rows[rows[:, 0] == s]
            a, b = at(s), at(s + 1 if s + 1 < n else 0)
            if s == n - 1:  # the closing segment of a closed curve: a straight line
                ref = a + np.outer(sel[:, 1], b - a)
            else:
                ta = (at(s + 1) - at(s - 1)) / 2
                tb = (at(s + 2) - at(s)) / 2
                spline = CubicHermiteSpline([0.0, 1.0], np.array([a, b]), np.array([ta, tb]))
                ref = spline(sel[:, 1])
            worst = max(worst, float(np.max(np.abs(sel[:, 2:4] - ref))))
        if not worst <= 1e-9:
            print("FAIL fit closed=%d n=%d error %.3g" % (closed, n, worst))
        else:
            ok += 1
    print("ok", ok)


if __name__ == "__main__":
    {"bspline": bspline, "fit": fit}[sys.argv[1]](sys.argv[2])
