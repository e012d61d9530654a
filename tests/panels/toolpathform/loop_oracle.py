# Oracle: shapely. For each loop, its Hausdorff distance to the boundary of the rectangle grown
# (or shrunk) by the offset with round joins (both curves sampled every 0.05 mm), and its
# orientation.
import json
import sys

from shapely.geometry import LinearRing, LineString, box


def one_way(a, b):
    steps = max(1, int(a.length / 0.05))
    return max(b.distance(a.interpolate(a.length * i / steps)) for i in range(steps + 1))


data = json.load(open(sys.argv[1]))
x, y, w, h = data["rect"]
out = []
for case in data["cases"]:
    shape = box(x, y, x + w, y + h)
    if case["offset"] != 0:
        shape = shape.buffer(case["offset"], resolution=64)
    loop = LineString(case["points"])
    out.append({
        "hausdorff": max(one_way(loop, shape.exterior), one_way(shape.exterior, loop)),
        "ccw": LinearRing(case["points"]).is_ccw,
    })
print(json.dumps(out))
