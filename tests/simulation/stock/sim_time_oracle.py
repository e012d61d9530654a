"""The machining-time table of a simulation queue, worked in float64 with numpy.

Arguments: an input and an output file. The input is text: a line "rapid_rate toolpaths
segments queries"; per toolpath a line "feed_rate plunge_rate moves" and one line per move
"kind feed dwell" (kind 0 rapid, 1 feed, 2 plunge, 3 and 4 arcs); per segment a line "x0 y0 z0
x1 y1 z1 travel toolpath source" (source -1 when the segment has none); then one line of query
times in seconds. A segment takes its length over the rate: travel at the rapid rate, else the
source move's feed, or with none the plunge rate for a plunge or a feed straight down and the
feed rate otherwise; no time without a rate above 0. A move's dwell follows the last segment that
cuts it. The output is text: the n cumulative times, then per query the segment index and the
fraction of its own time, as numpy's sorted search finds them.
"""
import sys

import numpy as np

words = open(sys.argv[1]).read().split()
at = 0


def take(n):
    global at
    out = words[at:at + n]
    at += n
    return out


rapid, count, n, q = (float(w) for w in take(4))
toolpaths = []
for _ in range(int(count)):
    feed_rate, plunge_rate, moves = take(3)
    rows = [take(3) for _ in range(int(moves))]
    toolpaths.append((float(feed_rate), float(plunge_rate),
                      [(int(k), float(f), float(d)) for k, f, d in rows]))
seg = np.array([[float(w) for w in take(9)] for _ in range(int(n))]).reshape(-1, 9)
times = np.array([float(w) for w in take(int(q))])

start, end = seg[:, 0:3], seg[:, 3:6]
length = np.linalg.norm(end - start, axis=1)
travel = seg[:, 6] != 0
owner = seg[:, 7].astype(int)
source = seg[:, 8].astype(int)
straight_down = (end[:, 0] == start[:, 0]) & (end[:, 1] == start[:, 1]) & (end[:, 2] < start[:, 2])
rate = np.full(len(seg), rapid)
dwell = np.zeros(len(seg))
last_cut = {}
for i in range(len(seg)):
    if travel[i] or source[i] < 0:
        continue
    feed_rate, plunge_rate, moves = toolpaths[owner[i]]
    kind, feed, pause = moves[source[i]]
    if feed > 0:
        rate[i] = feed
    elif kind == 2 or (kind == 1 and straight_down[i]):
        rate[i] = plunge_rate
    else:
        rate[i] = feed_rate
    last_cut[(owner[i], source[i])] = i
for (t, m), i in last_cut.items():
    dwell[i] = max(toolpaths[t][2][m][2], 0.0)
own = np.where(rate > 0, length / np.where(rate > 0, rate, 1) * 60, 0.0) + dwell
table = np.cumsum(own)

lines = [" ".join(repr(float(v)) for v in table)]
for t in times:
    if len(table) == 0:
        lines.append("0 0")
    elif not t < table[-1]:
        lines.append("%d 0" % len(table))
    else:
        k = int(np.searchsorted(table, max(t, 0.0), side="right"))
        begin = table[k - 1] if k > 0 else 0.0
        span = table[k] - begin
        lines.append("%d %r" % (k, (max(t, 0.0) - begin) / span if span > 0 else 0.0))
open(sys.argv[2], "w").write("\n".join(lines) + "\n")
