"""The top of a height field seen from straight above, evaluated in float64 per cell centre.

Arguments: a parameter file and an output file. The parameter file holds one text line
(cols rows cell origin_x origin_y eye_x eye_y eye_z light_x light_y light_z gray), then the float32 heights and
the RGBA8 colours, row-major. The output holds, per cell, float64 r g b a and a flag that is 0
where float32 arithmetic may take the other side of a threshold (slope 1.5).
"""
import sys

import numpy as np

FILL = np.array([-0.4, -0.3, 0.6])


def unit(v):
    return v / np.linalg.norm(v, axis=-1, keepdims=True)


with open(sys.argv[1], "rb") as f:
    head = f.readline().split()
    cols, rows = int(head[0]), int(head[1])
    cell = float(head[2])
    origin = np.array([float(head[3]), float(head[4])])
    eye = np.array([float(x) for x in head[5:8]])
    light = unit(np.array([float(x) for x in head[8:11]]))
    gray = int(head[11]) != 0
    z = np.frombuffer(f.read(cols * rows * 4), np.float32).astype(np.float64).reshape(rows, cols)
    rgba = np.frombuffer(f.read(cols * rows * 4), np.uint8).reshape(rows, cols, 4) / 255.0


def height(j, i):
    return z[np.clip(j, 0, rows - 1), np.clip(i, 0, cols - 1)]


out = np.zeros((rows, cols, 5))
for j in range(rows):
    for i in range(cols):
        h = lambda dx, dy: height(j + dy, i + dx)
        g = np.array([(h(1, 0) - h(-1, 0)) * 2 + (h(1, 1) - h(-1, 1)) + (h(1, -1) - h(-1, -1)),
                      (h(0, 1) - h(0, -1)) * 2 + (h(-1, 1) - h(-1, -1)) + (h(1, 1) - h(1, -1))])
        g /= 8 * cell
        sure = abs(np.hypot(*g) - 1.5) > 1e-4
        if np.hypot(*g) > 1.5:
            g = np.zeros(2)
            for b in range(-3, 4):
                for a in range(-3, 4):
                    g += h(a, b) * np.array([a, b])
            g /= 196 * cell
        n = unit(np.array([-g[0], -g[1], 1.0]))
        slope = np.hypot(n[0], n[1]) / abs(n[2])
        sure = sure and abs(slope - 1.5) > 1e-4
        ww = np.clip((slope - 1.5) / 2, 0, 1)
        colour = rgba[j, i]
        if ww > 0:
            best, deepest = 1e30, (j, i)
            for b in range(-2, 3):
                for a in range(-2, 3):
                    q = (np.clip(j + b, 0, rows - 1), np.clip(i + a, 0, cols - 1))
                    if z[q] < best:
                        best, deepest = z[q], q
            colour = colour * (1 - ww) + rgba[deepest] * ww
        world = np.array([origin[0] + (i + 0.5) * cell, origin[1] + (j + 0.5) * cell, z[j, i]])
        v = unit(eye - world)
        hv = unit(light + v)
        diff = max(n @ light, 0.0)
        diff2 = 0.35 * max(n @ unit(FILL), 0.0)
        spec = max(n @ hv, 0.0) ** 32 * 0.18 * (1 - ww)
        c = colour[:3] * (0.30 + 0.62 * diff + diff2) + spec
        if gray:
            c = np.full(3, c @ np.array([0.299, 0.587, 0.114]))
        out[j, i] = [*np.clip(c, 0, 1), colour[3], 1.0 if sure else 0.0]
with open(sys.argv[2], "wb") as f:
    f.write(out.astype("<f8").tobytes())
