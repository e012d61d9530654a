"""SVG geometry checked against svgelements.

  svg_oracle.py generate DIR SEED COUNT   writes DIR/NNNN.svg and DIR/NNNN.names.json
  svg_oracle.py compare DIR               reads DIR/NNNN.ours (the import's result) and
                                          prints one line per disagreement, then a summary

Both results are mapped to one frame: svgelements' pixels times 25.4/96 with y
mirrored about the page height, which is the import's millimetres.
"""

import decimal
import glob
import json
import math
import os
import random
import sys

K = 25.4 / 96  # millimetres per user unit

# ---------------------------------------------------------------- generate

ALIGNS = ["xMinYMin", "xMidYMin", "xMaxYMin", "xMinYMid", "xMidYMid", "xMaxYMid",
          "xMinYMax", "xMidYMax", "xMaxYMax"]
# Page numbers per unit that give pages of about 50 to 200 mm.
PAGE_RANGE = {"": (200, 700), "px": (200, 700), "mm": (50, 200), "cm": (5, 20),
              "in": (2, 8), "pt": (150, 500), "pc": (12, 45)}
UNIT_PX = {"": 1, "px": 1, "mm": 96 / 25.4, "cm": 96 / 2.54, "in": 96, "pt": 96 / 72, "pc": 16}


class Writer:
    """Numbers in the forms path data allows: 12.5, .5, 125e-1, 1.25E+1, -.5e2, and
    run together where the next one cannot join the one before (1.5.5, 10-5)."""

    def __init__(self, rng):
        self.rng = rng

    def number(self, value):
        m = round(value * 1000)
        if m == 0:
            return self.rng.choice(["0", "0.0", ".0", "0e3", "-0"])
        form = self.rng.randrange(6)
        if form == 5:  # -.5e2
            digits = str(abs(m))
            return "%s.%se%d" % ("-" if m < 0 else "", digits, len(digits) - 3)
        if form == 0:
            return "%de-3" % m
        if form == 1:
            return "%dE-3" % m
        if form == 2:
            return format(decimal.Decimal(m).scaleb(-3), "E" if self.rng.randrange(2) else "e")
        text = str(decimal.Decimal(m).scaleb(-3))
        if "." in text:
            text = text.rstrip("0").rstrip(".")
        if text.lstrip("-").startswith("0.") and self.rng.randrange(2):
            text = text.replace("0.", ".", 1)  # .5 and -.5
        return text

    def join(self, values, compact=True):
        """Numbers and flags (given as text) with blanks or commas between
        them, or nothing where the next number cannot run into the last."""
        out, last = "", ""
        for v in values:
            t = v if isinstance(v, str) else self.number(v)
            if out:
                joinable = compact and not isinstance(v, str) and not last.isalpha() and (
                    t[0] == "-" or (t[0] == "." and "." in last and "e" not in last.lower()))
                out += "" if joinable and self.rng.randrange(2) else \
                    self.rng.choice([" ", ",", ", ", "  ", "\n"])
            out += t
            last = t
        return out


def path_data(rng, w, x0, y0, size):
    """Random path data inside the box (x0, y0, size)."""
    def pt():
        return [x0 + rng.uniform(0, size), y0 + rng.uniform(0, size)]

    cur = pt()
    parts = [rng.choice("Mm") + w.join(cur)]  # m at the start is relative to (0, 0)
    drawn = 0
    previous = "M"
    for _ in range(rng.randint(2, 9)):
        kind = rng.choice("LHVCSQTAAZ" if drawn else "LHVCSQTA")
        # svgelements reflects a cubic's control for T after C and a
        # quadratic's for S after Q, where SVG takes the current point: those
        # pairs are left to the edge cases.
        if (kind == "T" and previous in "CS") or (kind == "S" and previous in "QT"):
            kind = "L"
        absolute = rng.randrange(2) == 0
        cmd = kind if absolute else kind.lower()
        groups = 1 + (rng.randrange(3) == 0) * rng.randint(1, 2)
        if kind == "Z":
            # A new subpath starts with a moveto: drawing straight after Z is
            # left to the edge cases.
            cur = pt()
            parts += [cmd, "M" + w.join(cur)]
            drawn = 0
            previous = "M"
            continue
        text = cmd
        for g in range(groups):
            if kind == "L":
                p = pt()
                vals = p if absolute else [p[0] - cur[0], p[1] - cur[1]]
                cur = p
            elif kind == "H":
                x = x0 + rng.uniform(0, size)
                vals = [x if absolute else x - cur[0]]
                cur = [x, cur[1]]
            elif kind == "V":
                y = y0 + rng.uniform(0, size)
                vals = [y if absolute else y - cur[1]]
                cur = [cur[0], y]
            elif kind in "CS":
                pts = [pt() for _ in range(3 if kind == "C" else 2)]
                flat = [c for p in pts for c in (p if absolute else [p[0] - cur[0], p[1] - cur[1]])]
                vals = flat
                cur = pts[-1]
            elif kind in "QT":
                pts = [pt() for _ in range(2 if kind == "Q" else 1)]
                vals = [c for p in pts for c in (p if absolute else [p[0] - cur[0], p[1] - cur[1]])]
                cur = pts[-1]
            else:  # A
                p = pt()
                chord = math.hypot(p[0] - cur[0], p[1] - cur[1])
                choice = rng.randrange(6)
                if choice == 0:
                    rx, ry = chord * rng.uniform(0.05, 0.4), chord * rng.uniform(0.05, 0.4)  # too small
                elif choice == 1:
                    rx, ry = 0, chord * rng.uniform(0.5, 2)  # zero: a line
                elif choice == 2:
                    rx = ry = chord * rng.uniform(0.5, 2)  # circular
                else:
                    rx, ry = chord * rng.uniform(0.3, 1.5), chord * rng.uniform(0.3, 1.5)
                rotation = rng.choice([0, 0, rng.uniform(-180, 360)])
                fa, fs = rng.randrange(2), rng.randrange(2)
                end = p if absolute else [p[0] - cur[0], p[1] - cur[1]]
                vals = [rx, ry, rotation, str(fa), str(fs)] + end
                cur = p
            sep = "" if g == 0 else rng.choice([" ", ","])
            text += sep + w.join(vals)
        parts.append(text)
        drawn += 1
        previous = kind
    if rng.randrange(3) == 0 and drawn:
        parts.append(rng.choice("Zz"))
    return rng.choice([" ", "", "\n"]).join(parts)


def transform_list(rng, w):
    items = []
    for _ in range(rng.randint(1, 3)):
        kind = rng.randrange(8)
        if kind == 0:
            items.append("translate(%s)" % w.join([rng.uniform(-30, 30), rng.uniform(-30, 30)]))
        elif kind == 1:
            items.append("translate(%s)" % w.number(rng.uniform(-30, 30)))
        elif kind == 2:
            items.append("scale(%s)" % w.number(rng.uniform(0.5, 1.5)))
        elif kind == 3:
            items.append("scale(%s)" % w.join([rng.uniform(0.5, 1.5), rng.uniform(0.5, 1.5)]))
        elif kind == 4:
            items.append("rotate(%s)" % w.number(rng.uniform(-180, 180)))
        elif kind == 5:
            items.append("rotate(%s)" % w.join([rng.uniform(-180, 180), rng.uniform(0, 100),
                                                 rng.uniform(0, 100)]))
        elif kind == 6:
            items.append("%s(%s)" % (rng.choice(["skewX", "skewY"]), w.number(rng.uniform(-30, 30))))
        else:
            items.append("matrix(%s)" % w.join([rng.uniform(0.7, 1.2), rng.uniform(-0.3, 0.3),
                                                 rng.uniform(-0.3, 0.3), rng.uniform(0.7, 1.2),
                                                 rng.uniform(-20, 20), rng.uniform(-20, 20)]))
    return rng.choice([" ", ",", " , "]).join(items)


def length(rng, value, w):
    """A length in user units written with a random unit."""
    unit = rng.choice(["", "", "px", "mm", "cm", "in", "pt", "pc"])
    return w.number(value / UNIT_PX[unit]) + unit if unit else w.number(value)


def shape(rng, w, box, ident):
    x0, y0, size = box
    kind = rng.choice(["path", "path", "path", "rect", "circle", "ellipse", "line", "polyline",
                       "polygon"])
    attrs = {"id": ident}
    rnd = lambda lo, hi: rng.uniform(lo, hi)
    if kind == "path":
        attrs["d"] = path_data(rng, w, x0, y0, size)
    elif kind == "rect":
        width, height = rnd(size * 0.2, size), rnd(size * 0.2, size)
        corners = rng.randrange(6)
        # svgelements compares rx with a width in other units unconverted:
        # radii to be held are given with plain numbers.
        size_text = (lambda v: w.number(v)) if corners >= 4 else (lambda v: length(rng, v, w))
        attrs.update(x=length(rng, x0 + rnd(0, size * 0.5), w), y=length(rng, y0 + rnd(0, size * 0.5), w),
                     width=size_text(width), height=size_text(height))
        # svgelements holds rx to half the width but never ry to half the
        # height, so ry stays within it here; the edge cases hold ry.
        half = min(width, height) / 2
        if corners == 1:
            attrs["rx"] = w.number(rnd(0, half))
        elif corners == 2:
            attrs["ry"] = w.number(rnd(0, half))
        elif corners == 3:
            attrs["rx"] = w.number(rnd(0, width / 2))
            attrs["ry"] = w.number(rnd(0, height / 2))
        elif corners == 4:  # rx held to half the width
            attrs["rx"] = w.number(rnd(width / 2, width))
            attrs["ry"] = w.number(rnd(0, height / 2))
        elif corners == 5 and height > 2 * width:  # rx only, held, ry keeps it
            attrs["rx"] = w.number(rnd(width / 2, min(width, height / 2)))
    elif kind == "circle":
        attrs.update(cx=length(rng, x0 + rnd(0, size), w), cy=length(rng, y0 + rnd(0, size), w),
                     r=length(rng, rnd(size * 0.05, size * 0.5), w))
    elif kind == "ellipse":
        attrs.update(cx=w.number(x0 + rnd(0, size)), cy=w.number(y0 + rnd(0, size)),
                     rx=w.number(rnd(size * 0.05, size * 0.5)), ry=w.number(rnd(size * 0.05, size * 0.5)))
    elif kind == "line":
        attrs.update(x1=length(rng, x0 + rnd(0, size), w), y1=w.number(y0 + rnd(0, size)),
                     x2=w.number(x0 + rnd(0, size)), y2=length(rng, y0 + rnd(0, size), w))
    else:
        n = rng.randint(2 if kind == "polyline" else 3, 8)
        # svgelements splits point lists on blanks and commas only.
        attrs["points"] = w.join([v for _ in range(n) for v in (x0 + rnd(0, size), y0 + rnd(0, size))],
                                 compact=False)
    if rng.randrange(4) == 0:
        attrs["transform"] = transform_list(rng, w)
    return kind, attrs


def element(name, attrs, inner=""):
    text = "<" + name + "".join(' %s="%s"' % (k, v) for k, v in attrs.items())
    return text + (">" + inner + "</" + name + ">" if inner else "/>")


def random_file(rng):
    w = Writer(rng)
    unit = rng.choice(list(PAGE_RANGE))
    lo, hi = PAGE_RANGE[unit]
    width, height = rng.uniform(lo, hi), rng.uniform(lo, hi)
    root = {"xmlns": "http://www.w3.org/2000/svg",
            "width": w.number(width) + unit, "height": w.number(height) + unit}
    if rng.randrange(4):
        vw, vh = rng.uniform(50, 400), rng.uniform(50, 400)
        vx, vy = rng.uniform(-50, 50), rng.uniform(-50, 50)
        root["viewBox"] = w.join([vx, vy, vw, vh])
        par = rng.randrange(5)
        if par == 1:
            root["preserveAspectRatio"] = "none"
        elif par >= 2:
            root["preserveAspectRatio"] = rng.choice(ALIGNS) + ["", " meet", " slice"][par - 2]
        box = (vx, vy, min(vw, vh))
    else:
        px = min(width, height) * UNIT_PX[unit]
        box = (0, 0, px)
    names = {}
    counter = [0]

    def body(depth, name):
        out = ""
        for _ in range(rng.randint(1, 4)):
            if depth < 3 and rng.randrange(3) == 0:
                attrs = {}
                inner_name = name
                if rng.randrange(2):
                    counter[0] += 1
                    attrs["id"] = "g%d" % counter[0]
                    inner_name = attrs["id"]
                if rng.randrange(3):
                    attrs["transform"] = transform_list(rng, w)
                out += element("g", attrs, body(depth + 1, inner_name) or "<desc>empty</desc>")
            else:
                counter[0] += 1
                ident = "s%d" % counter[0]
                x0, y0, size = box
                sub = (x0 + rng.uniform(0, size * 0.5), y0 + rng.uniform(0, size * 0.5), size * 0.5)
                kind, attrs = shape(rng, w, sub, ident)
                names[ident] = name
                out += element(kind, attrs)
        return out

    return element("svg", root, body(0, "")), names


def illustration_file(rng, index):
    """The shape of a file an illustration program saves: millimetre page
    with a viewBox, layers with labels, a named view, metadata, clip paths
    in defs, matrix transforms on groups and long style attributes."""
    w = Writer(rng)
    width, height = rng.choice([(210, 297), (297, 210), (100, 100), (148, 105)])
    style = ("fill:none;fill-opacity:1;stroke:#000000;stroke-width:0.264583px;stroke-linecap:butt;"
             "stroke-linejoin:miter;stroke-miterlimit:4;stroke-dasharray:none;stroke-opacity:1;"
             "paint-order:markers stroke fill;font-variation-settings:normal;opacity:1;"
             "vector-effect:none;stop-color:#000000;stop-opacity:1")
    names = {}
    layers = ""
    counter = 0
    for layer in range(rng.randint(1, 3)):
        label = rng.choice(["Layer %d" % (layer + 1), "Cut lines", "Engrave \u00e9t\u00e9", "Ebene %d" % layer])
        content = ""
        for _ in range(rng.randint(2, 5)):
            counter += 1
            ident = "path%d" % (1000 + counter)
            kind, attrs = shape(rng, w, (rng.uniform(0, width / 2), rng.uniform(0, height / 2),
                                         min(width, height) / 2), ident)
            attrs = {"style": style, **attrs}
            if kind == "path":
                attrs["inkscape:connector-curvature"] = "0"
                attrs["sodipodi:nodetypes"] = "cccc"
            if rng.randrange(3) == 0:
                attrs["clip-path"] = "url(#clipPath%d)" % layer
            content += "\n    " + element(kind, attrs)
            names[ident] = label
        if rng.randrange(2):
            counter += 1
            sub = "g%d" % (2000 + counter)
            counter += 1
            ident = "path%d" % (1000 + counter)
            kind, attrs = shape(rng, w, (10, 10, 40), ident)
            sub_label = rng.choice(["", "Details"])
            group_attrs = {"id": sub}
            if sub_label:
                group_attrs["inkscape:label"] = sub_label
            group_attrs["transform"] = "matrix(%s)" % w.join(
                [rng.uniform(0.8, 1.1), rng.uniform(-0.2, 0.2), rng.uniform(-0.2, 0.2),
                 rng.uniform(0.8, 1.1), rng.uniform(-10, 10), rng.uniform(-10, 10)])
            content += "\n    " + element("g", group_attrs, element(kind, attrs))
            names[ident] = sub_label or sub
        transform = "matrix(%s)" % w.join([rng.uniform(0.9, 1.1), rng.uniform(-0.1, 0.1),
                                            rng.uniform(-0.1, 0.1), rng.uniform(0.9, 1.1),
                                            rng.uniform(-20, 20), rng.uniform(-20, 20)])
        layers += ('\n  <g inkscape:label="%s" inkscape:groupmode="layer" id="layer%d" '
                   'transform="%s" style="display:inline">%s\n  </g>' % (label, layer + 1, transform, content))
    clips = "".join('<clipPath clipPathUnits="userSpaceOnUse" id="clipPath%d"><rect x="0" y="0" '
                    'width="50" height="50" style="%s"/></clipPath>' % (i, style) for i in range(3))
    text = ('<?xml version="1.0" encoding="UTF-8" standalone="no"?>\n'
            '<!-- Created with an illustration program -->\n'
            '<svg width="%smm" height="%smm" viewBox="0 0 %s %s" version="1.1" id="svg%d" '
            'inkscape:version="1.2.2 (b0a8486541, 2022-12-01)" sodipodi:docname="drawing.svg" '
            'xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape" '
            'xmlns:sodipodi="http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd" '
            'xmlns="http://www.w3.org/2000/svg" xmlns:svg="http://www.w3.org/2000/svg" '
            'xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" '
            'xmlns:cc="http://creativecommons.org/ns#" xmlns:dc="http://purl.org/dc/elements/1.1/">\n'
            '  <sodipodi:namedview id="namedview7" pagecolor="#ffffff" bordercolor="#000000" '
            'borderopacity="0.25" inkscape:showpageshadow="2" inkscape:pageopacity="0.0" '
            'inkscape:document-units="mm" showgrid="false" inkscape:zoom="0.73" inkscape:cx="396" '
            'inkscape:cy="561" inkscape:window-width="1920" inkscape:window-height="1016" '
            'inkscape:current-layer="layer1"><inkscape:page x="0" y="0" width="%s" height="%s" '
            'id="page1"/></sodipodi:namedview>\n'
            '  <defs id="defs2">%s<linearGradient id="lg1"><stop offset="0" style="stop-color:#000"/>'
            '</linearGradient></defs>\n'
            '  <metadata id="metadata5"><rdf:RDF><cc:Work rdf:about=""><dc:format>image/svg+xml'
            '</dc:format></cc:Work></rdf:RDF></metadata>%s\n</svg>\n'
            % (width, height, width, height, index, width, height, clips, layers))
    return text, names


def generate(folder, seed, count):
    rng = random.Random(seed)
    for i in range(count):
        text, names = illustration_file(rng, i) if i % 25 == 0 else random_file(rng)
        with open(os.path.join(folder, "%04d.svg" % i), "w", encoding="utf-8") as f:
            f.write(text)
        with open(os.path.join(folder, "%04d.names.json" % i), "w", encoding="utf-8") as f:
            json.dump(names, f)


# ---------------------------------------------------------------- compare

def patch_svgelements(se):
    """svgelements converts mm and cm with 0.0393701 in/mm, 5.4e-7 off 1/25.4:
    more than the area tolerance. Use the exact factors."""
    original = se.Length.value

    def value(self, *args, **kwargs):
        ppi = args[0] if args else kwargs.get("ppi")
        if ppi is not None and self.amount is not None and self.units in ("mm", "cm"):
            return self.amount * ppi / (25.4 if self.units == "mm" else 2.54)
        return original(self, *args, **kwargs)

    se.Length.value = value


GAUSS = [(-math.sqrt(0.6), 5 / 9), (0.0, 8 / 9), (math.sqrt(0.6), 5 / 9)]


def polynomial_area(point, derivative):
    """Green's integral of a polynomial curve of degree 3 or less: three-point
    Gauss-Legendre is exact for its degree-5 integrand."""
    total = 0.0
    for x, weight in GAUSS:
        t = 0.5 + 0.5 * x
        (px, py), (dx, dy) = point(t), derivative(t)
        total += weight * 0.5 * (px * dy - py * dx) * 0.5
    return total


def cubic(p0, p1, p2, p3):
    def point(t):
        u = 1 - t
        return tuple(u * u * u * a + 3 * u * u * t * b + 3 * u * t * t * c + t * t * t * d
                     for a, b, c, d in zip(p0, p1, p2, p3))

    def derivative(t):
        u = 1 - t
        return tuple(3 * u * u * (b - a) + 6 * u * t * (c - b) + 3 * t * t * (d - c)
                     for a, b, c, d in zip(p0, p1, p2, p3))
    return point, derivative


def our_area(verts, closed):
    """Exact signed area of our Path: lines, bulge arcs, cubic Beziers."""
    n = len(verts)
    area = 0.0
    for i in range(n if closed else n - 1):
        x, y, kind, bulge, c1x, c1y, c2x, c2y = verts[i]
        nx, ny = verts[(i + 1) % n][0], verts[(i + 1) % n][1]
        if kind == 2:
            area += polynomial_area(*cubic((x, y), (c1x, c1y), (c2x, c2y), (nx, ny)))
            continue
        area += 0.5 * (x * ny - nx * y)
        if kind == 1 and abs(bulge) >= 1e-12:
            sweep = 4 * math.atan(bulge)
            chord = math.hypot(nx - x, ny - y)
            r = chord / (2 * math.sin(abs(sweep) / 2))
            area += 0.5 * r * r * (sweep - math.sin(sweep))
    return area


def their_area(segments, se):
    """Exact signed area of svgelements' segments in their own coordinates."""
    area = 0.0
    for s in segments:
        if isinstance(s, se.Move):
            continue
        if isinstance(s, (se.Line, se.Close)):
            area += 0.5 * (s.start.x * s.end.y - s.end.x * s.start.y)
        elif isinstance(s, se.CubicBezier):
            area += polynomial_area(*cubic(tuple(s.start), tuple(s.control1), tuple(s.control2),
                                           tuple(s.end)))
        elif isinstance(s, se.QuadraticBezier):
            p0, q, p2 = tuple(s.start), tuple(s.control), tuple(s.end)
            c1 = tuple(a + (b - a) * 2 / 3 for a, b in zip(p0, q))
            c2 = tuple(a + (b - a) * 2 / 3 for a, b in zip(p2, q))
            area += polynomial_area(*cubic(p0, c1, c2, p2))
        elif isinstance(s, se.Arc):
            if s.start == s.end and s.sweep == 0:
                continue
            c = s.center
            # C x (P1 - P0) + rx ry sweep, halved: the ellipse's own term does
            # not depend on the rotation.
            area += 0.5 * (c.x * (s.end.y - s.start.y) - c.y * (s.end.x - s.start.x)) + \
                0.5 * s.rx * s.ry * s.sweep
        else:
            raise ValueError("segment %r" % type(s))
    return area


SAGITTA = 1e-4  # mm: how far the samples' chords may fall inside a curve


def segment_samples(s, se, m):
    """Points of one segment in its own coordinates, close enough that their
    chords stay within SAGITTA of the curve once mapped by m (pixels) and K."""
    import numpy as np
    stretch = np.linalg.svd(np.array([[m.a, m.c], [m.b, m.d]]), compute_uv=False)[0] * K
    if isinstance(s, (se.Line, se.Close)):
        n = 2
    elif isinstance(s, se.Arc):
        r = max(s.rx, s.ry) * stretch
        step = math.sqrt(8 * SAGITTA / r) if r > 0 else 1.0
        n = int(abs(s.sweep) / step) + 2
    else:
        # A polynomial curve sampled at n even steps of t strays at most
        # max|B''| / (8 n^2) from its chords.
        if isinstance(s, se.CubicBezier):
            p = [s.start, s.control1, s.control2, s.end]
            second = 6 * max(abs(p[0] - 2 * p[1] + p[2]), abs(p[1] - 2 * p[2] + p[3]))
        else:
            second = 2 * abs(s.start - 2 * s.control + s.end)
        n = int(math.sqrt(second * stretch / (8 * SAGITTA))) + 2
    return s.npoint(np.linspace(0, 1, n))


def directed_distance(points, line, step=0.05):
    """The largest distance from the points to the polyline, exactly: the
    polyline is cut into pieces of at most `step`, and each point is measured
    against every piece whose midpoint may be nearer than the nearest one
    found among its nearest midpoints."""
    import numpy as np
    from scipy.spatial import cKDTree
    lengths = np.hypot(*np.diff(line, axis=0).T)
    cuts = np.maximum(1, np.ceil(lengths / step)).astype(int)
    first = np.concatenate([np.repeat(np.arange(len(cuts)), cuts), [len(cuts) - 1]])
    starts = np.concatenate([[0], np.cumsum(cuts)[:-1]])
    t = np.concatenate([(np.arange(cuts.sum()) - np.repeat(starts, cuts)) / np.repeat(cuts, cuts),
                        [1.0]])
    dense = line[first] + (line[first + 1] - line[first]) * t[:, None]
    a, b = dense[:-1], dense[1:]
    half = np.hypot(*(b - a).T).max() / 2

    def to_pieces(p, pieces):
        ab = b[pieces] - a[pieces]
        ap = p[:, None, :] - a[pieces]
        length2 = np.maximum((ab * ab).sum(-1), 1e-300)
        u = np.clip((ap * ab).sum(-1) / length2, 0, 1)
        return np.hypot(*np.moveaxis(ap - ab * u[..., None], -1, 0))

    tree = cKDTree((a + b) / 2)
    best = np.full(len(points), np.inf)
    todo = np.arange(len(points))
    for k in (12, 96, len(a)):
        k = min(k, len(a))
        near_distance, near = tree.query(points[todo], k=k)
        near_distance = near_distance.reshape(len(todo), k)
        near = near.reshape(len(todo), k)
        best[todo] = to_pieces(points[todo], near).min(axis=1)
        if k == len(a):
            break
        todo = todo[near_distance[:, -1] <= best[todo] + half]
        if len(todo) == 0:
            break
    return float(best.max())


def hausdorff(a, b):
    """shapely's discrete Hausdorff distance (vertices of each polyline to the
    other one); for large point sets the same measure through a k-d tree."""
    from shapely.geometry import LineString
    if len(a) * len(b) <= 200000:
        return LineString(a).hausdorff_distance(LineString(b))
    return max(directed_distance(a, b), directed_distance(b, a))


def read_ours(path):
    shapes = []
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    i = 0
    while i < len(lines) and lines[i]:
        _, closed, nverts, nflat = lines[i].split()
        name = lines[i + 1][5:]
        i += 2
        verts = []
        for _ in range(int(nverts)):
            v = lines[i].split()
            verts.append(tuple(float(a) for a in v[:2]) + (int(v[2]),) + tuple(float(a) for a in v[3:]))
            i += 1
        flat = []
        for _ in range(int(nflat)):
            flat.append(tuple(float(a) for a in lines[i].split()))
            i += 1
        shapes.append({"closed": closed == "1", "name": name, "verts": verts, "flat": flat})
    return shapes


def compare(folder):
    import numpy as np
    import svgelements as se
    patch_svgelements(se)
    files = sorted(glob.glob(os.path.join(folder, "*.svg")))
    compared = shapes_total = 0
    worst_h = worst_a = 0.0
    for svg_path in files:
        stem = svg_path[:-4]
        ours = read_ours(stem + ".ours")
        with open(stem + ".names.json", encoding="utf-8") as f:
            names = json.load(f)
        doc = se.SVG.parse(svg_path, reify=False)
        page_height = float(doc.height) * K
        theirs = []
        for e in doc.elements():
            if not isinstance(e, se.Shape):
                continue
            m = e.transform
            linear = np.array([[m.a, m.c], [m.b, m.d]])
            sigma = np.linalg.svd(linear, compute_uv=False)
            similar = abs(sigma[0] - sigma[1]) <= 1e-9 * sigma[0]
            subpaths = []
            for s in se.Path(e).segments(transformed=False):
                if isinstance(s, se.Move) or not subpaths:
                    subpaths.append([])
                if not isinstance(s, se.Move):
                    subpaths[-1].append(s)
            for segments in subpaths:
                if not segments:
                    continue
                points = []
                allowance = area_allowance = 0.0
                for s in segments:
                    points.extend(segment_samples(s, se, m))
                    if isinstance(s, se.Arc) and not (s.start == s.end and s.sweep == 0):
                        r = max(s.rx, s.ry)
                        if not similar or abs(s.rx - s.ry) > 1e-9 * r:
                            # The import draws these arcs as cubic pieces of at
                            # most a quarter turn: 2.72e-4 of the radius off.
                            r_mm = r * sigma[0] * K
                            allowance = max(allowance, 2.8e-4 * r_mm)
                            area_allowance += 2.8e-4 * r_mm * r_mm * abs(s.sweep)
                xy = np.array(points, dtype=float)
                mapped = np.column_stack([(m.a * xy[:, 0] + m.c * xy[:, 1] + m.e) * K,
                                          page_height - (m.b * xy[:, 0] + m.d * xy[:, 1] + m.f) * K])
                det = m.a * m.d - m.b * m.c
                theirs.append({"id": e.id, "closed": isinstance(segments[-1], se.Close),
                               "points": mapped, "allowance": allowance,
                               "area": -K * K * det * their_area(segments, se),
                               "area_allowance": area_allowance * 1.0})
        name = os.path.basename(svg_path)
        shapes_total += len(theirs)
        if len(theirs) != len(ours):
            print("FAIL %s: %d shapes, svgelements %d" % (name, len(ours), len(theirs)))
            continue
        for j, (a, b) in enumerate(zip(ours, theirs)):
            where = "%s shape %d (%s)" % (name, j, b["id"])
            if a["name"] != names.get(b["id"], "?"):
                print("FAIL %s: name %r, want %r" % (where, a["name"], names.get(b["id"])))
            if a["closed"] != b["closed"]:
                print("FAIL %s: closed %s, svgelements %s" % (where, a["closed"], b["closed"]))
                continue
            flat = list(a["flat"])
            if a["closed"]:
                flat.append(flat[0])
            distance = hausdorff(np.array(flat), b["points"])
            limit = 1e-3 + b["allowance"]
            worst_h = max(worst_h, distance / limit)
            if not distance <= limit:
                print("FAIL %s: Hausdorff distance %.3g mm > %.3g" % (where, distance, limit))
            if a["closed"]:
                ours_area = our_area(a["verts"], True)
                limit = 1e-6 * abs(b["area"]) + 1e-9 + b["area_allowance"]
                worst_a = max(worst_a, abs(ours_area - b["area"]) / limit)
                if not abs(ours_area - b["area"]) <= limit:
                    print("FAIL %s: area %.12g, svgelements %.12g" % (where, ours_area, b["area"]))
            compared += 1
    print("compared %d of %d shapes in %d files; worst distance %.2f and area %.2f of their limits"
          % (compared, shapes_total, len(files), worst_h, worst_a))


if __name__ == "__main__":
    if sys.argv[1] == "generate":
        generate(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    else:
        compare(sys.argv[2])
