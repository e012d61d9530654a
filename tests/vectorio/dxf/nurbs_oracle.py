"""Curves evaluated by the import, checked with scipy.

  nurbs_oracle.py bspline FILE   curves with knots, controls, weights and sampled points

Prints one line per disagreement, then "ok N" with the number of curves that agreed.
"""

import sys

import numpy as np
from scipy.interpolate import BSpline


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


if __name__ == "__main__":
    {"bspline": bspline}[sys.argv[1]](sys.argv[2])
