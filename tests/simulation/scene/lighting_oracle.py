"""The lighting rule of lit 3D surfaces in float64, for flat triangles filling a target.

Reads one case a line: size, normal (3), colour bytes (4), light (3), eye (3), back, gray.
Prints, per case, size * size * 4 channel values 0..1 (bottom row first), one pixel a line.
The world position of pixel (i, j) is its centre in clip space at z 0 (identity matrices).
"""
import sys

import numpy as np

FILL = np.array([-0.4, -0.3, 0.6])


def unit(v):
    return v / np.linalg.norm(v, axis=-1, keepdims=True)


for line in sys.stdin:
    f = [float(x) for x in line.split()]
    if not f:
        continue
    size = int(f[0])
    n = unit(np.array(f[1:4]))
    colour = np.array(f[4:8]) / 255.0
    light = unit(np.array(f[8:11]))
    eye = np.array(f[11:14])
    back, gray = f[14] != 0, f[15] != 0
    wall = np.clip((np.hypot(n[0], n[1]) / max(abs(n[2]), 1e-6) - 1.5) / 2, 0, 1)
    if back:
        n = -n
    j, i = np.mgrid[0:size, 0:size]
    world = np.stack([(i + 0.5) / size * 2 - 1, (j + 0.5) / size * 2 - 1, np.zeros(i.shape)], -1)
    v = unit(eye - world)
    h = unit(light + v)
    diff = max(n @ light, 0.0)
    diff2 = 0.35 * max(n @ unit(FILL), 0.0)
    highlight = np.maximum(h @ n, 0.0) ** 32 * 0.18 * (1 - wall)
    rgb = colour[:3] * (0.30 + 0.62 * diff + diff2) + highlight[..., None]
    if gray:
        rgb = np.repeat((rgb @ np.array([0.299, 0.587, 0.114]))[..., None], 3, -1)
    out = np.concatenate([rgb, np.full(rgb.shape[:2] + (1,), colour[3])], -1)
    for p in np.clip(out, 0, 1).reshape(-1, 4):
        print(" ".join(repr(float(x)) for x in p))
