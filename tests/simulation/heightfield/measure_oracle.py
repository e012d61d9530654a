"""A height field's measurement recomputed in float64: the normal of every cell (Sobel, the 7 x 7
plane fit on steep faces, 10 bits a component) and every 8 x 8-quad block's error codes of its
levels 1 to 3 and its class bit.

Arguments: a parameter file and an output file. The parameter file holds one text line
(cols rows cell z_scale z_offset depth_mode depth_near depth_far class_lo class_hi class_flat),
then the float32 raw heights, row-major. class_lo and class_hi are the float32 values the GPU
compares with. The output holds int32 values: per cell the three normal codes and a flag that
is 0 where float32 arithmetic may take the other side of the steep-face threshold; then per
block the three error codes, the class bit and three flags, 0 where float32 rounding (with or
without fused operations) may give the neighbouring code.
"""
import sys

import numpy as np

with open(sys.argv[1], "rb") as f:
    head = f.readline().split()
    cols, rows = int(head[0]), int(head[1])
    cell, z_scale, z_offset = (float(w) for w in head[2:5])
    depth_mode = int(head[5]) != 0
    near, far = float(head[6]), float(head[7])
    class_lo, class_hi = float(head[8]), float(head[9])
    class_flat = int(head[10]) != 0
    raw = np.frombuffer(f.read(cols * rows * 4), np.float32).astype(np.float64)
    raw = raw.reshape(rows, cols)

world = (near + raw * (far - near) if depth_mode else raw) * z_scale + z_offset


def h(j, i):
    return world[np.clip(j, 0, rows - 1), np.clip(i, 0, cols - 1)]


jj, ii = np.mgrid[0:rows, 0:cols]
gx = ((h(jj, ii + 1) - h(jj, ii - 1)) * 2 + (h(jj + 1, ii + 1) - h(jj + 1, ii - 1))
      + (h(jj - 1, ii + 1) - h(jj - 1, ii - 1))) / (8 * cell)
gy = ((h(jj + 1, ii) - h(jj - 1, ii)) * 2 + (h(jj + 1, ii - 1) - h(jj - 1, ii - 1))
      + (h(jj + 1, ii + 1) - h(jj - 1, ii + 1))) / (8 * cell)
slope = np.hypot(gx, gy)
steep = slope > 1.5
wx = np.zeros_like(world)
wy = np.zeros_like(world)
for b in range(-3, 4):
    for a in range(-3, 4):
        wx += h(jj + b, ii + a) * a
        wy += h(jj + b, ii + a) * b
wx /= 196 * cell
wy /= 196 * cell
gx = np.where(steep, wx, gx)
gy = np.where(steep, wy, gy)
n = np.stack([-gx, -gy, np.ones_like(gx)], axis=-1)
n /= np.linalg.norm(n, axis=-1, keepdims=True)
normal = (np.floor(n * 511 + 0.5) + 512).astype(np.int32)
normal_sure = (np.abs(slope - 1.5) > 1e-4).astype(np.int32)

span = far - near if depth_mode else 1.0
scale = abs(span * z_scale)
lim_x, lim_y = cols - 1, rows - 1


def in_class(v):
    return (class_lo <= v) & (v <= class_hi)


flat = np.where(class_flat & in_class(raw), class_hi, raw)


def code(mm):
    if not mm > 0:
        return 0
    return int(np.clip(np.ceil(8 * np.log2(mm / 1e-5)) + 1, 1, 254))


f32 = np.float32
flat32 = flat.astype(f32)


def interpolate(h00, h10, h01, h11, u, v, fused):
    """The coarse surface at (u, v) as the GPU may compute it in float32: each operation
    rounded, or products and sums fused (a float32 product is exact in float64)."""
    def mul_add(a, b, c):
        return (a.astype(np.float64) * b + c).astype(f32) if fused else a * b + c
    return np.where(v >= u,
                    mul_add(u, h11 - h01, mul_add(v, h01 - h00, h00)),
                    mul_add(v, h11 - h10, mul_add(u, h10 - h00, h00)))


def err_of(ox, oy, s):
    """The largest distance of the block's cells from the triangles of every s-th cell: in
    float64, and in float32 without and with fused operations."""
    e = [0.0, f32(0), f32(0)]
    for qy in range(0, 8, s):
        for qx in range(0, 8, s):
            p0 = (min(ox + qx, lim_x), min(oy + qy, lim_y))
            p1 = (min(ox + qx + s, lim_x), min(oy + qy + s, lim_y))
            if p1 == p0:
                continue
            dx, dy = p1[0] - p0[0], p1[1] - p0[1]
            j, i = np.mgrid[0:dy + 1, 0:dx + 1]
            for k, (grid, t) in enumerate(((flat, np.float64), (flat32, f32), (flat32, f32))):
                h00, h10 = grid[p0[1], p0[0]], grid[p0[1], p1[0]]
                h01, h11 = grid[p1[1], p0[0]], grid[p1[1], p1[0]]
                u = (i / t(dx)).astype(t) if dx else np.zeros(i.shape, t)
                v = (j / t(dy)).astype(t) if dy else np.zeros(j.shape, t)
                if k == 0:
                    hi = np.where(v >= u, h00 + v * (h01 - h00) + u * (h11 - h01),
                                  h00 + u * (h10 - h00) + v * (h11 - h10))
                else:
                    hi = interpolate(h00, h10, h01, h11, u, v, k == 2)
                cells = grid[p0[1]:p1[1] + 1, p0[0]:p1[0] + 1]
                e[k] = max(e[k], np.max(np.abs(cells - hi)))
    return e


blocks_x, blocks_y = (cols - 2) // 8 + 1, (rows - 2) // 8 + 1
blocks = np.zeros((blocks_y, blocks_x, 7), np.int32)
for by in range(blocks_y):
    for bx in range(blocks_x):
        ox, oy = 8 * bx, 8 * by
        window = raw[oy:min(oy + 8, lim_y) + 1, ox:min(ox + 8, lim_x) + 1]
        k = in_class(window)
        blocks[by, bx, 3] = 1 if k.any() and not k.all() else 0
        for level, s in enumerate((2, 4, 8)):
            e64, plain, fused = err_of(ox, oy, s)
            want = code(e64 * scale)
            x = 8 * np.log2(e64 * scale / 1e-5) if e64 > 0 else 0.5
            sure = (code(float(plain * f32(scale))) == want == code(float(fused * f32(scale)))
                    and abs(x - np.round(x)) > 2e-3)
            blocks[by, bx, level] = want
            blocks[by, bx, 4 + level] = 1 if sure else 0
with open(sys.argv[2], "wb") as f:
    f.write(np.concatenate([normal.reshape(-1, 3), normal_sure.reshape(-1, 1)], axis=1)
            .astype("<i4").tobytes())
    f.write(blocks.astype("<i4").tobytes())
