"""Our filled shapes against librsvg's rendering of the same file.

  svg_render_oracle.py FILE.svg OURS PIXELS_PER_MM
      renders FILE.svg with rsvg-convert, fills the polygons of OURS (per shape a line
      "shape <count>" and then <count> points in millimetres, y up, and a line "page W H")
      and prints "iou <I> ours_outside <A> theirs_outside <B>", the areas in square
      millimetres.
"""

import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image


def read_ours(path):
    shapes, page = [], None
    with open(path) as f:
        lines = f.read().split("\n")
    i = 0
    while i < len(lines):
        head = lines[i].split()
        if head and head[0] == "page":
            page = (float(head[1]), float(head[2]))
        if head and head[0] == "shape":
            count = int(head[1])
            shapes.append([tuple(float(v) for v in lines[i + 1 + k].split()) for k in range(count)])
            i += count
        i += 1
    return shapes, page


def main(svg, ours_path, scale):
    shapes, (width, height) = read_ours(ours_path)
    size = (round(width * scale), round(height * scale))
    with tempfile.TemporaryDirectory() as folder:
        png = os.path.join(folder, "out.png")
        env = dict(os.environ, LANG="en_US.UTF-8", LC_ALL="en_US.UTF-8", LANGUAGE="en")
        subprocess.run(["rsvg-convert", "-w", str(size[0]), "-h", str(size[1]), "-o", png, svg],
                       check=True, env=env)
        theirs = np.asarray(Image.open(png).convert("RGBA"))[:, :, 3] >= 128
    # Pixel centres inside any of our contours (even-odd within each).
    px, py = np.meshgrid((np.arange(size[0]) + 0.5) / scale,
                         height - (np.arange(size[1]) + 0.5) / scale)
    ours = np.zeros(px.shape, dtype=bool)
    for points in shapes:
        inside = np.zeros(px.shape, dtype=bool)
        for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]):
            if y0 == y1:
                continue
            crosses = (y0 > py) != (y1 > py)
            x_at = x0 + (py - y0) * (x1 - x0) / (y1 - y0)
            inside ^= crosses & (px < x_at)
        ours |= inside
    pixel = 1.0 / (scale * scale)
    union = np.count_nonzero(ours | theirs)
    iou = np.count_nonzero(ours & theirs) / union if union else 1.0
    print("iou %.6f ours_outside %.6f theirs_outside %.6f" % (
        iou, np.count_nonzero(ours & ~theirs) * pixel, np.count_nonzero(theirs & ~ours) * pixel))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], float(sys.argv[3]))
