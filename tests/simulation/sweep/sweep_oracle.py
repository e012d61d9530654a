"""Checks undercut sweep meshes with numpy and shapely.

Usage: sweep_oracle.py LIST. Each line of LIST names a case: the mesh file (int64 vertex count,
int64 index count, then 10 float32 per vertex and the uint32 indices) and, for a path that lies
in one plane, a text file of the outline (r z per line, from the floor's axis point to the roof's)
and the path pieces (each "piece" line followed by x y lines). Prints per case the number of
directed edges not matched by their reverse, the number of faces, and the swept volume that
shapely measures slice by slice (nan without a path file).
"""
import sys
from collections import Counter

import numpy as np
from shapely.geometry import LineString, MultiLineString


def read_mesh(path):
    with open(path, "rb") as f:
        nv, ni = np.frombuffer(f.read(16), dtype=np.int64)
        verts = np.frombuffer(f.read(int(nv) * 40), dtype=np.float32).reshape(-1, 10)
        idx = np.frombuffer(f.read(int(ni) * 4), dtype=np.uint32).reshape(-1, 3)
    return verts[:, 0:3], idx


def unmatched_edges(pos, tris):
    keys = [tuple(p) for p in pos.tolist()]
    edges = Counter()
    for a, b, c in tris.tolist():
        for u, v in ((a, b), (b, c), (c, a)):
            edges[(keys[u], keys[v])] += 1
    return sum(abs(n - edges.get((v, u), 0)) for (u, v), n in edges.items())


def swept_volume(text):
    outline, pieces = [], []
    for line in open(text):
        words = line.split()
        if words[0] == "piece":
            pieces.append([])
        elif pieces:
            pieces[-1].append((float(words[0]), float(words[1])))
        else:
            outline.append((float(words[0]), float(words[1])))
    outline = np.array(outline)
    outer = outline[1:-1]  # the radius at each height between floor and roof
    bottom, top = outer[0, 1], outer[-1, 1]
    lines = MultiLineString([LineString(p) for p in pieces])
    slices = 400
    dz = (top - bottom) / slices
    volume = 0.0
    for k in range(slices):
        z = bottom + (k + 0.5) * dz
        r = np.interp(z, outer[:, 1], outer[:, 0])
        volume += lines.buffer(r, resolution=256).area * dz
    return volume


def main():
    for line in open(sys.argv[1]):
        words = line.split()
        pos, tris = read_mesh(words[0])
        volume = swept_volume(words[1]) if len(words) > 1 else float("nan")
        print(unmatched_edges(pos, tris), len(tris), repr(volume))


main()
