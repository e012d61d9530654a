"""The segment queue of a list of toolpaths, worked in float64 from the raw moves.

Arguments: an input and an output file. The input is text: a line "tolerance connect count",
then per toolpath a line "laser focal feed_rate plunge_rate has_tool burn home_x home_y home_z
moves" followed by one line per move "kind x y z cx cy feed power dwell" (kind 0 rapid, 1 feed,
2 plunge, 3 clockwise arc, 4 anticlockwise arc), then a line of query fractions of the total
length. The output is float64: the segment count n, then per segment x0 y0 z0 x1 y1 z1 (float32
values), alpha, toolpath number, source move and dwell length, then the n + 1 cumulative lengths,
then per query its length, index and fraction.
"""
import sys

import numpy as np

f32 = np.float32
lines = open(sys.argv[1]).read().split("\n")
head = lines[0].split()
tolerance, connect, count = float(head[0]), int(head[1]) != 0, int(head[2])
row = 1
segments = []
last_end = None
for t in range(count):
    p = lines[row].split()
    row += 1
    laser, focal, feed_rate, plunge_rate = int(p[0]) != 0, float(p[1]), float(p[2]), float(p[3])
    has_tool, burn = int(p[4]) != 0, float(p[5])
    home = np.array([float(x) for x in p[6:9]])
    current = last_end if connect and last_end is not None else home
    planned = home  # arcs are flattened along the toolpath's own moves
    for index in range(int(p[9])):
        m = [float(x) for x in lines[row].split()]
        row += 1
        kind, end, centre, feed, power, dwell = int(m[0]), np.array(m[1:4]), np.array(m[4:6]), m[6], m[7], m[8]
        if kind in (3, 4):
            radius = np.hypot(*(planned[:2] - centre))
            a0 = np.arctan2(planned[1] - centre[1], planned[0] - centre[0])
            a1 = np.arctan2(end[1] - centre[1], end[0] - centre[0])
            sweep = a1 - a0
            if kind == 4:
                while sweep <= 1e-12:
                    sweep += 2 * np.pi
            else:
                while sweep >= -1e-12:
                    sweep -= 2 * np.pi
            n = 1
            if tolerance < radius:
                n = max(1, int(np.ceil(abs(sweep) / max(2 * np.arccos(1 - tolerance / radius), 1e-4))))
            f = np.arange(1, n) / n
            a = a0 + sweep * f
            pts = np.stack([centre[0] + radius * np.cos(a), centre[1] + radius * np.sin(a),
                            planned[2] + (end[2] - planned[2]) * f], axis=1)
            chords = [(1, q, 0.0) for q in pts] + [(1, end, dwell)]
        else:
            chords = [(kind, end, dwell)]
        for ck, q, cd in chords:
            if ck == 0:
                if connect:
                    segments.append([*current.astype(f32), *q.astype(f32), 0, t, index, 0.0])
            else:
                lower = 0.0
                if laser:
                    s = np.clip(power / 100, 0.05, 1.0) if power > 0 else 1.0
                    lower = s * max(burn, 0.0) + focal
                drop = np.array([0, 0, lower])
                length = 0.0
                if cd > 0:
                    if feed > 0:
                        rate = max(feed, 1.0)
                    elif not has_tool:
                        rate = 1000.0
                    else:
                        still = abs(q[0] - current[0]) <= 1e-9 and abs(q[1] - current[1]) <= 1e-9
                        plunge = ck == 2 or (still and q[2] < current[2])
                        rate = max(plunge_rate if plunge else feed_rate, 1.0)
                    length = cd * rate / 60
                segments.append([*(current - drop).astype(f32), *(q - drop).astype(f32), 1, t, index, length])
            current = q
        planned = end
    last_end = current
seg = np.array(segments, dtype=np.float64).reshape(-1, 10)
steps = np.sqrt(((seg[:, 3:6] - seg[:, 0:3]) ** 2).sum(axis=1))
cumulative = np.concatenate([[0.0], np.cumsum(steps)])
total = cumulative[-1]
queries = []
for q in [float(x) for x in lines[row].split()]:
    length = q * total
    if len(seg) == 0 or length <= 0:
        queries += [length, 0, 0]
    elif length >= total:
        queries += [length, len(seg), 0]
    else:
        i = int(np.searchsorted(cumulative, length, side="right")) - 1
        span = cumulative[i + 1] - cumulative[i]
        queries += [length, i, (length - cumulative[i]) / span if span > 0 else 0]
out = np.concatenate([[len(seg)], seg.ravel(), cumulative, queries])
with open(sys.argv[2], "wb") as f:
    f.write(out.astype("<f8").tobytes())
