"""The material skins' pattern in float64 with uint32 lattice hashing, written from the pattern's
description alone.

Arguments: a request file and an output file. Each request line is
  grid KIND R G B SPACING CONTRAST AMOUNT SLATE COLS ROWS CELL OFFSET_X OFFSET_Y
(every texel's corner, rows from 0 up) or
  points KIND R G B SPACING CONTRAST AMOUNT SLATE X1 Y1 X2 Y2 ...
The output holds float64 r, g, b per sample, the requests' samples one after the other.
"""
import sys

import numpy as np


def lattice(v):
    """floor(v) as int32 (clamped), its bits as uint32."""
    f = np.clip(np.floor(v), -2147483648.0, 2147483647.0)
    return (f.astype(np.int64) & 0xFFFFFFFF).astype(np.uint32)


def hash_noise(x, y):
    with np.errstate(over="ignore"):
        h = x * np.uint32(374761393) + y * np.uint32(668265263)
        h = (h ^ (h >> np.uint32(13))) * np.uint32(1274126177)
        h = h ^ (h >> np.uint32(16))
    return (h & np.uint32(0xFFFF)).astype(np.float64) / 65535.0


def smooth_noise(x, y):
    fx, fy = np.floor(x), np.floor(y)
    tx, ty = x - fx, y - fy
    sx, sy = tx * tx * (3 - 2 * tx), ty * ty * (3 - 2 * ty)
    ix, iy = lattice(x), lattice(y)
    one = np.uint32(1)
    with np.errstate(over="ignore"):
        a, b = hash_noise(ix, iy), hash_noise(ix + one, iy)
        c, d = hash_noise(ix, iy + one), hash_noise(ix + one, iy + one)

    def mix(p, q, t):
        return p * (1 - t) + q * t

    return mix(mix(a, b, sx), mix(c, d, sx), sy)


def shade(kind, spacing, contrast, amount, slate, wx, wy):
    if kind == 0:
        warp = 12 * smooth_noise(0.02 * wx, 0.08 * wy) + 2 * smooth_noise(0.07 * wx, 0.3 * wy)
        g = (0.15 * wy + warp) / spacing
        ring = 0.5 + 0.5 * np.sin(6.28318530718 * g)
        fine = 0.5 * smooth_noise(0.9 * wx, 0.15 * wy)
        return (1 - contrast) + contrast * (0.7 * ring + 0.3 * fine) + 0.04
    if kind == 1:
        return 1 - 0.5 * amount + amount * smooth_noise(1.3 * wx, 1.3 * wy)
    if kind == 2:
        a = smooth_noise(2.2 * wx, 2.2 * wy)
        b = smooth_noise(0.6 * wx + 7, 0.6 * wy + 3)
        fleck = hash_noise(lattice(3 * wx), lattice(3 * wy))
        dark = np.where(fleck < 0.12, -0.35, np.where(fleck > 0.94, 0.3, 0.0))
        return 0.78 + 0.22 * (0.6 * a + 0.4 * b) + dark * slate
    if kind == 3:
        warp = 6 * smooth_noise(0.05 * wx, 0.05 * wy) + 1.5 * smooth_noise(0.2 * wx, 0.2 * wy)
        v = np.abs(np.sin(2 * (0.08 * wx + 0.05 * wy + warp)))
        return 1 - 0.45 * np.maximum(v, 1e-6) ** 14 - 0.06 * smooth_noise(0.15 * wx, 0.15 * wy)
    streak = smooth_noise(0.4 * wx, 9 * wy)
    broad = smooth_noise(0.05 * wx, 0.6 * wy)
    return 0.86 + 0.1 * streak + 0.08 * broad


out = []
with open(sys.argv[1]) as f:
    for line in f:
        words = line.split()
        if not words:
            continue
        kind = int(words[1])
        base = np.array([float(w) for w in words[2:5]])
        spacing, contrast, amount, slate = (float(w) for w in words[5:9])
        if words[0] == "grid":
            cols, rows = int(words[9]), int(words[10])
            cell, ox, oy = (float(w) for w in words[11:14])
            j, i = np.mgrid[0:rows, 0:cols]
            wx, wy = (i * cell + ox).ravel(), (j * cell + oy).ravel()
        else:
            xy = np.array([float(w) for w in words[9:]]).reshape(-1, 2)
            wx, wy = xy[:, 0], xy[:, 1]
        s = shade(kind, spacing, contrast, amount, slate, wx, wy)
        out.append(np.clip(base[None, :] * s[:, None], 0.0, 1.0))
with open(sys.argv[2], "wb") as f:
    f.write(np.concatenate(out).astype("<f8").tobytes())
