"""The top of a height field seen from straight above, evaluated in float64 per cell centre.

Arguments: a parameter file and an output file. The parameter file holds one text line
(cols rows cell origin_x origin_y eye_x eye_y eye_z light_x light_y light_z gray), then the float32 heights and
the RGBA8 colours, row-major. The output holds, per cell, float64 r g b a and a flag that is 0
where float32 arithmetic may take the other side of a threshold (slope 1.5).

Every cell is evaluated at once, as arrays over the grid; a neighbour past an edge is the edge
cell.
"""
import sys

import numpy as np

FILL = np.array([-0.4, -0.3, 0.6])


def unit(v):
    return v / np.linalg.norm(v, axis=-1, keepdims=True)


def dot(a, b):
    return a[..., 0] * b[..., 0] + a[..., 1] * b[..., 1] + a[..., 2] * b[..., 2]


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

PAD = 3
zp = np.pad(z, PAD, mode="edge")
rgbap = np.pad(rgba, ((PAD, PAD), (PAD, PAD), (0, 0)), mode="edge")


def h(dx, dy):
    """The height of each cell's neighbour (dx, dy)."""
    return zp[PAD + dy:PAD + dy + rows, PAD + dx:PAD + dx + cols]


gx = ((h(1, 0) - h(-1, 0)) * 2 + (h(1, 1) - h(-1, 1)) + (h(1, -1) - h(-1, -1))) / (8 * cell)
gy = ((h(0, 1) - h(0, -1)) * 2 + (h(-1, 1) - h(-1, -1)) + (h(1, 1) - h(1, -1))) / (8 * cell)
sure = np.abs(np.hypot(gx, gy) - 1.5) > 1e-4
# Steeper than the slope: the gradient of the 7 x 7 neighbourhood instead.
steep = np.hypot(gx, gy) > 1.5
wx, wy = np.zeros((rows, cols)), np.zeros((rows, cols))
for b in range(-3, 4):
    for a in range(-3, 4):
        wx = wx + h(a, b) * a
        wy = wy + h(a, b) * b
gx = np.where(steep, wx / (196 * cell), gx)
gy = np.where(steep, wy / (196 * cell), gy)
n = unit(np.stack([-gx, -gy, np.ones((rows, cols))], axis=-1))
slope = np.hypot(n[..., 0], n[..., 1]) / np.abs(n[..., 2])
sure = sure & (np.abs(slope - 1.5) > 1e-4)
ww = np.clip((slope - 1.5) / 2, 0, 1)
# The deepest cell of the 5 x 5 neighbourhood, the first of equals in row order.
candidates = [(b, a) for b in range(-2, 3) for a in range(-2, 3)]
depths = np.stack([h(a, b) for b, a in candidates])
first = np.argmin(depths, axis=0)
offsets = np.array(candidates)
jj = np.arange(rows)[:, None] + offsets[first][..., 0] + PAD
ii = np.arange(cols)[None, :] + offsets[first][..., 1] + PAD
colour = np.where((ww > 0)[..., None], rgba * (1 - ww)[..., None] + rgbap[jj, ii] * ww[..., None],
                  rgba)
world = np.stack([origin[0] + (np.arange(cols)[None, :] + 0.5) * cell + np.zeros((rows, 1)),
                  origin[1] + (np.arange(rows)[:, None] + 0.5) * cell + np.zeros((1, cols)), z],
                 axis=-1)
v = unit(eye - world)
hv = unit(light + v)
diff = np.maximum(dot(n, light), 0.0)
diff2 = 0.35 * np.maximum(dot(n, unit(FILL)), 0.0)
highlight = np.maximum(dot(n, hv), 0.0) ** 32 * 0.18 * (1 - ww)
c = colour[..., :3] * (0.30 + 0.62 * diff + diff2)[..., None] + highlight[..., None]
if gray:
    c = np.repeat(dot(c, np.array([0.299, 0.587, 0.114]))[..., None], 3, axis=-1)
out = np.concatenate([np.clip(c, 0, 1), colour[..., 3:4], sure[..., None].astype(np.float64)],
                     axis=-1)
with open(sys.argv[2], "wb") as f:
    f.write(out.astype("<f8").tobytes())
