#!/usr/bin/python3
"""numpy and scipy models of the stock's readback and editing, on raw little-endian files.

bilinear W H COLS ROWS ZBOTTOM ZTOP IN OUT: IN holds W x H float64 heights; OUT gets the
  COLS x ROWS float64 heights of the bilinear resampling with clamped edges, clamped to the stock.
label W H IN OUT: IN holds W x H bytes; OUT gets int32 labels of the 8-connected pieces (0 empty).
flip COLS ROWS ZBOTTOM ZTOP ACROSS IN OUT: IN holds float64 top, float64 underside, uint8 top
  colours and uint8 underside colours (4 a cell); OUT gets the same four after the turn.
"""
import sys

import numpy as np
from scipy import ndimage


def bilinear(w, h, cols, rows, zb, zt, src, dst):
    m = np.fromfile(src, dtype="<f8").reshape(h, w)

    def axis(n, size):
        s = (np.arange(n) + 0.5) / n * size - 0.5
        a = np.clip(np.floor(s), 0, size - 1).astype(int)
        b = np.minimum(a + 1, size - 1)
        return a, b, np.clip(s - a, 0.0, 1.0)

    x0, x1, fx = axis(cols, w)
    y0, y1, fy = axis(rows, h)
    fx = fx[None, :]
    fy = fy[:, None]
    top = m[y0][:, x0] * (1 - fx) + m[y0][:, x1] * fx
    bottom = m[y1][:, x0] * (1 - fx) + m[y1][:, x1] * fx
    v = top * (1 - fy) + bottom * fy
    np.clip(v, zb, zt).astype("<f8").tofile(dst)


def label(w, h, src, dst):
    g = np.fromfile(src, dtype=np.uint8).reshape(h, w)
    labels, _ = ndimage.label(g != 0, structure=np.ones((3, 3), dtype=int))
    labels.astype("<i4").tofile(dst)


def flip(cols, rows, zb, zt, across, src, dst):
    n = cols * rows
    raw = open(src, "rb").read()
    top = np.frombuffer(raw, dtype="<f8", count=n)
    under = np.frombuffer(raw, dtype="<f8", count=n, offset=8 * n)
    tc = np.frombuffer(raw, dtype=np.uint8, count=4 * n, offset=16 * n).reshape(rows, cols, 4)
    uc = np.frombuffer(raw, dtype=np.uint8, count=4 * n, offset=20 * n).reshape(rows, cols, 4)
    top = top.reshape(rows, cols)
    under = under.reshape(rows, cols)
    hole = under + 1e-5 >= top
    new_top = np.where(hole, zb, zt + zb - under)
    new_under = np.where(hole, zb, zt + zb - top)
    new_tc = np.where(hole[:, :, None], tc, uc)
    new_uc = tc
    mirror = (lambda a: a[:, ::-1]) if across else (lambda a: a[::-1, :])
    with open(dst, "wb") as out:
        for a, t in ((new_top, "<f8"), (new_under, "<f8"), (new_tc, np.uint8), (new_uc, np.uint8)):
            out.write(np.ascontiguousarray(mirror(a)).astype(t).tobytes())


def main():
    mode, args = sys.argv[1], sys.argv[2:]
    if mode == "bilinear":
        w, h, cols, rows = (int(a) for a in args[:4])
        bilinear(w, h, cols, rows, float(args[4]), float(args[5]), args[6], args[7])
    elif mode == "label":
        label(int(args[0]), int(args[1]), args[2], args[3])
    elif mode == "flip":
        cols, rows = int(args[0]), int(args[1])
        flip(cols, rows, float(args[2]), float(args[3]), args[4] == "1", args[5], args[6])
    else:
        sys.exit("unknown mode " + mode)


if __name__ == "__main__":
    main()
