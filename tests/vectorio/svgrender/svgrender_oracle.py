"""Seeded SVG documents inside the subset the renderer draws as SVG does, and their renderings
by librsvg (rsvg-convert) and CairoSVG.

  svgrender_oracle.py generate FOLDER SEED COUNT
      writes FOLDER/case_NNN.svg and FOLDER/sizes.txt ("name width height" per file, px).
  svgrender_oracle.py compare FOLDER SCALE...
      for every case and scale compares FOLDER/case_NNN@SCALE.png (ours) with librsvg's
      rendering of the same size, and librsvg's with CairoSVG's, all over white. Prints a line
      per case ("case_NNN@S ours P1 refs P2", PSNR in dB) and a last line
      "compared N of M, left out K, worst W".
"""

import io
import math
import os
import random
import subprocess
import sys

import cairosvg
import numpy as np
from PIL import Image

NAMES = ["black", "white", "red", "lime", "green", "blue", "yellow", "cyan", "aqua", "magenta",
         "fuchsia", "gray", "grey", "silver", "maroon", "olive", "navy", "purple", "teal",
         "orange", "brown", "pink", "gold", "darkgray", "lightgrey", "darkgreen", "darkblue",
         "darkred", "violet", "indigo", "tan", "beige"]
REFERENCE_AGREEMENT = 30.0


def num(v):
    return ("%.3f" % v).rstrip("0").rstrip(".")


def colour(r):
    k = r.randrange(4)
    if k == 0:
        return r.choice(NAMES)
    if k == 1:
        return "#%02x%02x%02x" % (r.randrange(256), r.randrange(256), r.randrange(256))
    if k == 2:
        return "#%x%x%x" % (r.randrange(16), r.randrange(16), r.randrange(16))
    return "rgb(%d,%d,%d)" % (r.randrange(256), r.randrange(256), r.randrange(256))


def point(r, w, h):
    return r.uniform(-0.1 * w, 1.1 * w), r.uniform(-0.1 * h, 1.1 * h)


def path_data(r, w, h):
    x, y = point(r, w, h)
    d = ["M%s %s" % (num(x), num(y))]
    for _ in range(r.randrange(2, 8)):
        c = r.choice("LlHhVvCcSsQqTtAa")
        rel = c.islower()

        def p():
            if rel:
                return "%s %s" % (num(r.uniform(-0.4 * w, 0.4 * w)), num(r.uniform(-0.4 * h, 0.4 * h)))
            return "%s %s" % tuple(num(v) for v in point(r, w, h))

        if c in "Ll":
            d.append(c + p())
        elif c in "Hh":
            d.append(c + num(r.uniform(-0.4 * w, 0.4 * w) if rel else r.uniform(0, w)))
        elif c in "Vv":
            d.append(c + num(r.uniform(-0.4 * h, 0.4 * h) if rel else r.uniform(0, h)))
        elif c in "Cc":
            d.append(c + " ".join([p(), p(), p()]))
        elif c in "SsQq":
            d.append(c + " ".join([p(), p()]))
        elif c in "Tt":
            d.append(c + p())
        else:
            rx, ry = r.uniform(2, 0.5 * w), r.uniform(2, 0.5 * h)
            d.append("%s%s %s %s %d %d %s" % (c, num(rx), num(ry), num(r.uniform(0, 90)),
                                             r.randrange(2), r.randrange(2), p()))
    if r.random() < 0.5:
        d.append(r.choice("Zz"))
    return " ".join(d)


def shape(r, w, h, similar, gain):
    kind = r.choice(["rect", "circle", "ellipse", "line", "polyline", "polygon", "path", "path"])
    a = {}
    if kind == "rect":
        x, y = point(r, w, h)
        a.update(x=num(x), y=num(y), width=num(r.uniform(3, 0.6 * w)), height=num(r.uniform(3, 0.6 * h)))
        if r.random() < 0.4:
            a["rx"] = num(r.uniform(0, 8))
            if r.random() < 0.5:
                a["ry"] = num(r.uniform(0, 8))
    elif kind == "circle":
        x, y = point(r, w, h)
        a.update(cx=num(x), cy=num(y), r=num(r.uniform(2, 0.4 * min(w, h))))
    elif kind == "ellipse":
        x, y = point(r, w, h)
        a.update(cx=num(x), cy=num(y), rx=num(r.uniform(2, 0.4 * w)), ry=num(r.uniform(2, 0.4 * h)))
    elif kind == "line":
        (x1, y1), (x2, y2) = point(r, w, h), point(r, w, h)
        a.update(x1=num(x1), y1=num(y1), x2=num(x2), y2=num(y2))
    elif kind in ("polyline", "polygon"):
        a["points"] = " ".join("%s,%s" % tuple(num(v) for v in point(r, w, h))
                               for _ in range(r.randrange(3, 8)))
    else:
        a["d"] = path_data(r, w, h)
    filled = kind != "line" and r.random() < 0.7
    stroked = similar and (kind == "line" or not filled or r.random() < 0.6)
    a["fill"] = colour(r) if filled else "none"
    if filled and r.random() < 0.3:
        a["fill-opacity"] = num(r.uniform(0.2, 1))
    if stroked:
        a["stroke"] = colour(r)
        # A bevel stays a bevel up to 2.5 canvas pixels wide; gain bounds the pixels per unit.
        join = r.choice(["round", "bevel"])
        width = r.uniform(0.2, 2.5) / gain if join == "bevel" else r.uniform(0.5, 6)
        a["stroke-width"] = num(width)
        a["stroke-linejoin"] = join
        a["stroke-linecap"] = r.choice(["butt", "square", "round"])
        if r.random() < 0.3:
            a["stroke-opacity"] = num(r.uniform(0.2, 1))
        dashed = r.random() < 0.35
        if dashed:
            # Dashes and gaps of at least 2 canvas pixels and a stroke's width: finer ones are
            # mostly caps, which the renderer draws as polygons of 8 or more sides.
            least = max(4 / gain, width)
            a["stroke-dasharray"] = " ".join(num(r.uniform(least, least + 12))
                                             for _ in range(r.choice([1, 2, 2, 4])))
        # The renderer joins every vertex of a flattened curve, so a butt or square end near
        # one rounds off, and it does not join the last dash of a closed shape to the first:
        # those ends are round here, as they are drawn there.
        curved = (kind in ("circle", "ellipse") or "rx" in a or
                  any(c in a.get("d", "") for c in "CcSsQqTtAa"))
        closed = kind in ("rect", "circle", "ellipse", "polygon") or "z" in a.get("d", "").lower()
        if (curved and not closed) or (dashed and (curved or closed)):
            a["stroke-linecap"] = "round"
    # Opacity on a shape that paints one thing only: SVG groups fill and stroke first.
    if (filled != stroked) and r.random() < 0.25:
        a["opacity"] = num(r.uniform(0.2, 1))
    attrs = " ".join('%s="%s"' % kv for kv in a.items())
    return "<%s %s/>" % (kind, attrs)


def transform(r, w, h):
    """A transform text and its largest scale; scale(sx sy) last, the only one that is not a
    similarity."""
    k = r.randrange(7)
    if k == 0:
        return "translate(%s %s)" % (num(r.uniform(-w / 4, w / 4)), num(r.uniform(-h / 4, h / 4))), 1
    if k == 1:
        return "rotate(%s)" % num(r.uniform(-30, 30)), 1
    if k == 2:
        return "rotate(%s %s %s)" % (num(r.uniform(-180, 180)), num(w / 2), num(h / 2)), 1
    if k == 3:
        return "scale(%s)" % num(r.uniform(0.5, 1.5)), 1.5
    if k == 4:
        s, t = r.uniform(0.6, 1.3), math.radians(r.uniform(-90, 90))
        return "matrix(%s %s %s %s %s %s)" % tuple(num(v) for v in (
            s * math.cos(t), s * math.sin(t), -s * math.sin(t), s * math.cos(t),
            r.uniform(-w / 3, w / 3), r.uniform(-h / 3, h / 3))), 1.3
    if k == 5:
        return "translate(%s) scale(%s)" % (num(r.uniform(0, w / 3)), num(r.uniform(0.7, 1.2))), 1.2
    return "scale(%s %s)" % (num(r.uniform(0.5, 1.5)), num(r.uniform(0.5, 1.5))), 1.5


def group(r, w, h, depth, similar, gain):
    parts = []
    for _ in range(r.randrange(1, 5)):
        if depth < 3 and r.random() < 0.3:
            # Strokes are drawn only under similarities: the renderer makes them as wide in
            # every direction, SVG stretches them with the drawing.
            t, grow = transform(r, w, h) if r.random() < 0.7 else ("", 1)
            inner = similar and not (t.startswith("scale(") and " " in t)
            attrs = ' transform="%s"' % t if t else ""
            if r.random() < 0.3:
                attrs += ' fill="%s"' % colour(r)
            parts.append("<g%s>%s</g>" % (attrs, group(r, w, h, depth + 1, inner, gain * grow)))
        else:
            parts.append(shape(r, w, h, similar, gain))
    return "".join(parts)


def generate(folder, seed, count):
    r = random.Random(seed)
    with open(os.path.join(folder, "sizes.txt"), "w") as sizes:
        for i in range(count):
            w, h = r.randrange(48, 128), r.randrange(48, 128)
            root = 'width="%d" height="%d"' % (w, h)
            vw, vh = w, h
            if r.random() < 0.4:
                k = r.choice([0.5, 2, 4])
                vw, vh = w * k, h * k
                root += ' viewBox="%s %s %s %s"' % (num(r.uniform(-5, 5)), num(r.uniform(-5, 5)), num(vw), num(vh))
            # Canvas pixels per user unit at scale 2, at most.
            body = group(r, vw, vh, 0, True, 2 * w / vw)
            name = "case_%03d" % i
            with open(os.path.join(folder, name + ".svg"), "w") as f:
                f.write('<svg xmlns="http://www.w3.org/2000/svg" %s>%s</svg>\n' % (root, body))
            sizes.write("%s %d %d\n" % (name, w, h))


def over_white(img):
    a = np.asarray(img.convert("RGBA"), dtype=np.float64)
    alpha = a[:, :, 3:4] / 255
    return a[:, :, :3] * alpha + 255 * (1 - alpha)


def psnr(a, b):
    if a.shape != b.shape:
        return 0.0
    mse = np.mean((a - b) ** 2)
    return 99.0 if mse == 0 else 10 * math.log10(255 ** 2 / mse)


def compare(folder, scales):
    sizes = [line.split() for line in open(os.path.join(folder, "sizes.txt"))]
    compared = total = left_out = 0
    worst = 99.0
    env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
    for name, w, h in sizes:
        svg = os.path.join(folder, name + ".svg")
        for s in scales:
            total += 1
            W, H = int(w) * int(s), int(h) * int(s)
            png = subprocess.run(["rsvg-convert", "-w", str(W), "-h", str(H), svg],
                                 check=True, capture_output=True, env=env).stdout
            rsvg = over_white(Image.open(io.BytesIO(png)))
            cairo = over_white(Image.open(io.BytesIO(cairosvg.svg2png(
                url=svg, output_width=W, output_height=H))))
            ours = over_white(Image.open(os.path.join(folder, "%s@%s.png" % (name, s))))
            refs = psnr(rsvg, cairo)
            mine = psnr(ours, rsvg)
            tag = "%s@%s" % (name, s)
            if refs < REFERENCE_AGREEMENT:
                left_out += 1
                print("%s left out: references agree at %.1f dB" % (tag, refs))
                continue
            compared += 1
            worst = min(worst, mine)
            print("%s ours %.1f refs %.1f%s" % (tag, mine, refs, "" if mine >= 30 else " FAIL"))
    print("compared %d of %d, left out %d, worst %.1f" % (compared, total, left_out, worst))


if __name__ == "__main__":
    if sys.argv[1] == "generate":
        generate(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    else:
        compare(sys.argv[2], sys.argv[3:])
