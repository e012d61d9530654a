# What fontTools reads from a font, in plain lines for the font tests, and the
# test fonts fontTools builds (CFF2, WOFF, collections, subsets).
#
#   font_oracle.py outlines FONT FACE STEP   glyphs 0, STEP, 2 STEP ...: "gid|x,y,t ...|..."
#                                            (t: o on-curve, q quadratic, c cubic); "skip gid"
#                                            for glyphs placed by point matching or seac accents
#   font_oracle.py cmap FONT FACE            "platform encoding format", then "cp gid"
#   font_oracle.py metrics FONT FACE         "key=value" lines, then "gid advance lsb"
#   font_oracle.py kern FONT FACE            "left right value" of the kern table
#   font_oracle.py gpos FONT FACE N SEED     GPOS "kern" sums: "left right value" for all
#                                            pairs of covered left glyphs (N = 0) or N random ones
#   font_oracle.py measure FONT FACE SIZE HEX  per character of the UTF-8 text HEX: "kerning
#                                            advance" in pixels, kerning before it at SIZE
#                                            (kern pairs, else GPOS "kern"), the advance at
#                                            SIZE rounded
#   font_oracle.py textpaths FONT FACE JSON  text laid out as the settings in file JSON say:
#                                            "P x,y,L x,y,C,c1x,c1y,c2x,c2y ..." per outline
#                                            path (quadratics raised to cubics) and "S line
#                                            byte x y" per caret stop, in mm
#   font_oracle.py unionarea FILE            area of the union of the rings in FILE (one
#                                            ring per line, "x y x y ..."), with shapely
#   font_oracle.py faces FONT                per face: "index|family|style|bold|italic|outlines"
#                                            (OS/2 fsSelection or head macStyle bits)
#   font_oracle.py bitmaponly IN OUT         IN without its glyf and loca tables
#   font_oracle.py cff2 OUT                  a CFF2 variable font from Nimbus Sans
#   font_oracle.py woff IN OUT               IN saved with flavor "woff"
#   font_oracle.py ttc OUT IN...             a collection of the fonts IN
#   font_oracle.py fea IN OUT FEATURES       IN with its layout tables made from feature text
#   font_oracle.py subset IN OUT TEXT        IN cut down to the glyphs of TEXT
#   font_oracle.py tables OUT6 OUT9          two small TrueType fonts with short loca and a
#                                            composite glyph: without and with cvt, fpgm, prep
#   font_oracle.py subsetcheck (SOURCE SUBSET)...  per subset: "checksums ok" (or the error
#                                            of reading it with checkChecksums=2), "sum S"
#                                            (all words), "loca F", "glyphs N SOURCE_N",
#                                            "tables T...", "kept G...", "mismatch G..."

import random
import sys

from fontTools.ttLib import TTFont, TTCollection
from fontTools.pens.recordingPen import RecordingPen

def open_font(path, face):
    return TTFont(path, fontNumber=int(face), lazy=False)


def num(v):
    return repr(v) if isinstance(v, float) else str(int(v))


def point_matched(glyf, name, seen=0):
    g = glyf[name]
    if not g.isComposite() or seen > 8:
        return False
    return any(hasattr(c, 'firstPt') or point_matched(glyf, c.glyphName, seen + 1)
               for c in g.components)


def glyf_contours(font, name):
    glyf = font['glyf']
    coords, ends, flags = glyf[name].getCoordinates(glyf)
    contours, first = [], 0
    for end in ends:
        pts = ['%s,%s,%s' % (num(coords[i][0]), num(coords[i][1]), 'o' if flags[i] & 1 else 'q')
               for i in range(first, end + 1)]
        if pts:
            contours.append(' '.join(pts))
        first = end + 1
    return contours


def cff_contours(glyph_set, name):
    pen = RecordingPen()
    glyph_set[name].draw(pen)
    contours, current = [], []

    def close():
        # Drop a closing point equal to the first, and contours of one point.
        if len(current) >= 2 and current[-1][2] == 'o' and current[-1][:2] == current[0][:2]:
            current.pop()
        if len(current) >= 2:
            contours.append(' '.join('%s,%s,%s' % (num(x), num(y), t) for x, y, t in current))
        current.clear()

    for op, args in pen.value:
        if op == 'addComponent':
            return None
        if op == 'moveTo':
            close()
            current.append((args[0][0], args[0][1], 'o'))
        elif op == 'lineTo':
            current.append((args[0][0], args[0][1], 'o'))
        elif op == 'curveTo':
            current.extend([(args[0][0], args[0][1], 'c'), (args[1][0], args[1][1], 'c'),
                            (args[2][0], args[2][1], 'o')])
        elif op in ('closePath', 'endPath'):
            close()
    close()
    return contours


def outlines(path, face, step):
    font = open_font(path, face)
    order = font.getGlyphOrder()
    glyph_set = font.getGlyphSet() if 'glyf' not in font else None
    for gid in range(0, len(order), int(step)):
        name = order[gid]
        if glyph_set is None:
            if point_matched(font['glyf'], name):
                print('skip', gid)
                continue
            contours = glyf_contours(font, name)
        else:
            contours = cff_contours(glyph_set, name)
            if contours is None:
                print('skip', gid)
                continue
        print('|'.join([str(gid)] + contours))


def subtable_score(t):
    if t.platformID == 3 and t.platEncID == 10 and t.format == 12:
        return 5
    if t.platformID == 3 and t.platEncID == 1 and t.format == 4:
        return 4
    if t.platformID == 0 and t.format == 12:
        return 3
    if t.platformID == 0 and t.format == 4:
        return 2
    return 1 if t.format == 0 else 0


def cmap(path, face):
    font = open_font(path, face)
    tables = font['cmap'].tables
    best = max(tables, key=lambda t: (subtable_score(t), -tables.index(t)))
    print(best.platformID, best.platEncID, best.format)
    mapping = {}
    for cp, name in best.cmap.items():
        gid = font.getGlyphID(name)
        if cp > 0x10FFFF or (best.format == 4 and cp == 0xFFFF):
            continue
        if gid != 0 or best.format == 12:
            mapping[cp] = gid
    if best.platformID == 3 and best.platEncID == 0:
        for cp in range(32, 256):
            if cp not in mapping and cp + 0xF000 in mapping:
                mapping[cp] = mapping[cp + 0xF000]
    for cp in sorted(mapping):
        print(cp, mapping[cp])


def utf16_text(data):
    text = data[:len(data) // 2 * 2].decode('utf_16_be', 'surrogatepass')
    return ''.join('\ufffd' if 0xD800 <= ord(c) <= 0xDFFF else c for c in text)


def name_text(rec):
    if rec.platformID == 3 and rec.platEncID in (1, 10):
        return utf16_text(rec.string), 3 if rec.langID == 0x409 else 2
    if rec.platformID == 0:
        return utf16_text(rec.string), 2
    if rec.platformID == 1 and rec.platEncID == 0:
        return rec.string.decode('mac_roman'), 1
    return '', 0


def best_names(font):
    best = {}
    for rec in font['name'].names if 'name' in font else []:
        if rec.nameID not in (1, 2, 4):
            continue
        text, rank = name_text(rec)
        if text and rank > best.get(rec.nameID, ('', 0))[1]:
            text = ''.join(' ' if ord(c) < 0x20 or 0x7F <= ord(c) <= 0x9F else c for c in text)
            best[rec.nameID] = (text, rank)
    family = best.get(1, ('', 0))[0]
    return family, best.get(2, ('', 0))[0], best.get(4, (family, 0))[0]


def metrics(path, face):
    font = open_font(path, face)
    head, hhea = font['head'], font['hhea']
    ascender, descender, line_gap = hhea.ascent, hhea.descent, hhea.lineGap
    bold = bool(head.macStyle & 1)
    italic = bool(head.macStyle & 2)
    os2 = font['OS/2'] if 'OS/2' in font else None
    if os2 is not None:
        bold = bold or bool(os2.fsSelection & 0x20)
        italic = italic or bool(os2.fsSelection & 1)
        if os2.fsSelection & 0x80 and os2.sTypoAscender != 0:
            ascender, descender, line_gap = os2.sTypoAscender, os2.sTypoDescender, os2.sTypoLineGap
        elif ascender == 0 and os2.usWinAscent != 0:
            ascender, descender = os2.usWinAscent, -os2.usWinDescent
    family, subfamily, full_name = best_names(font)
    order = font.getGlyphOrder()
    for key, value in [('unitsPerEm', head.unitsPerEm or 1000), ('ascender', ascender),
                       ('descender', descender), ('lineGap', line_gap),
                       ('numGlyphs', len(order)), ('numberOfHMetrics', hhea.numberOfHMetrics),
                       ('family', family), ('subfamily', subfamily), ('fullName', full_name),
                       ('bold', int(bold)), ('italic', int(italic)),
                       ('bounds', '%d %d %d %d' % (head.xMin, head.yMin, head.xMax, head.yMax))]:
        print('%s=%s' % (key, value))
    hmtx = font['hmtx']
    for gid, name in enumerate(order):
        advance, lsb = hmtx[name]
        print(gid, advance, lsb)


def kern(path, face):
    font = open_font(path, face)
    if 'kern' not in font or font['kern'].version != 0:
        return
    pairs = {}
    for sub in font['kern'].kernTables:
        if sub.format == 0 and sub.coverage & 1 and not (sub.coverage >> 8):
            for (left, right), value in sub.kernTable.items():
                pairs[(font.getGlyphID(left), font.getGlyphID(right))] = value
    for (left, right), value in sorted(pairs.items()):
        print(left, right, value)


def kern_subtables(font):
    gpos = font['GPOS'].table
    indices = []
    for record in gpos.FeatureList.FeatureRecord:
        if record.FeatureTag == 'kern':
            for i in record.Feature.LookupListIndex:
                if i not in indices:
                    indices.append(i)
    lookups = []
    for i in indices:
        if i >= len(gpos.LookupList.Lookup):
            continue
        lookup = gpos.LookupList.Lookup[i]
        subtables = []
        for st in lookup.SubTable:
            if lookup.LookupType == 9:
                if st.ExtensionLookupType != 2:
                    continue
                st = st.ExtSubTable
            elif lookup.LookupType != 2:
                continue
            if st.Format in (1, 2):
                subtables.append(st)
        lookups.append(subtables)
    return lookups


def pair_value(font, st, left, right):
    gid = font.getGlyphID
    if left not in st.cover:
        return None
    if st.Format == 1:
        for rec in st.PairSet[st.cover[left]].PairValueRecord:
            if gid(rec.SecondGlyph) == right:
                return getattr(rec.Value1, 'XAdvance', 0) or 0 if rec.Value1 else 0
        return None
    names = font.getGlyphOrder()
    class1 = st.ClassDef1.classDefs.get(names[left], 0)
    class2 = st.ClassDef2.classDefs.get(names[right], 0)
    if class1 >= st.Class1Count or class2 >= st.Class2Count:
        return None
    value = st.Class1Record[class1].Class2Record[class2].Value1
    return getattr(value, 'XAdvance', 0) or 0 if value else 0


def gpos(path, face, sample, seed):
    font = open_font(path, face)
    lookups = kern_subtables(font)
    gid = font.getGlyphID
    lefts = sorted({gid(g) for subtables in lookups for st in subtables for g in st.Coverage.glyphs})
    count = len(font.getGlyphOrder())
    if int(sample) == 0:
        pairs = [(left, right) for left in lefts for right in range(count)]
    else:
        # Half the right glyphs are ones the subtables name, so that the
        # sample holds kerned pairs.
        named = set()
        for subtables in lookups:
            for st in subtables:
                if st.Format == 1:
                    named.update(gid(r.SecondGlyph) for ps in st.PairSet for r in ps.PairValueRecord)
                else:
                    named.update(gid(g) for g in st.ClassDef2.classDefs)
        named = sorted(named)
        rng = random.Random(int(seed))
        pairs = [(rng.choice(lefts), rng.choice(named) if i % 2 else rng.randrange(count))
                 for i in range(int(sample))]
    # The coverage maps are built once per subtable: a pair then costs a lookup.
    for subtables in lookups:
        for st in subtables:
            st.cover = {gid(g): i for i, g in enumerate(st.Coverage.glyphs)}
    for left, right in pairs:
        total = 0
        for subtables in lookups:
            for st in subtables:
                if left not in st.cover:
                    continue
                value = pair_value(font, st, left, right)
                if value is not None:
                    total += value
                    break
        print(left, right, total)


def kerning_function(font):
    """Kerning in font units as the fonts' layout takes it: kern pairs, else GPOS "kern"."""
    gid = font.getGlyphID
    pairs = {}
    if 'kern' in font and font['kern'].version == 0:
        for sub in font['kern'].kernTables:
            if sub.format == 0 and sub.coverage & 1 and not (sub.coverage >> 8):
                for (left, right), value in sub.kernTable.items():
                    pairs[(gid(left), gid(right))] = value
    lookups = kern_subtables(font) if not pairs and 'GPOS' in font else []
    for subtables in lookups:
        for st in subtables:
            st.cover = {gid(g): i for i, g in enumerate(st.Coverage.glyphs)}

    def kerning(left, right):
        if pairs:
            return pairs.get((left, right), 0)
        total = 0
        for subtables in lookups:
            for st in subtables:
                value = pair_value(font, st, left, right)
                if value is not None:
                    total += value
                    break
        return total
    return kerning


def measure(path, face, size, text):
    import math
    font = open_font(path, face)
    upem = font['head'].unitsPerEm
    size = float(size)
    px = math.copysign(math.floor(abs(size) + 0.5), size)
    cmap = font.getBestCmap()
    order = font.getGlyphOrder()
    kerning = kerning_function(font)
    prev = 0
    for ch in bytes.fromhex(text).decode('utf-8'):
        g = font.getGlyphID(cmap[ord(ch)]) if ord(ch) in cmap else 0
        k = kerning(prev, g) * size / upem if prev else 0.0
        print(repr(k), repr(font['hmtx'][order[g]][0] * px / upem))
        prev = g


def vertical_metrics(font):
    hhea = font['hhea']
    ascender, descender, line_gap = hhea.ascent, hhea.descent, hhea.lineGap
    os2 = font['OS/2'] if 'OS/2' in font else None
    if os2 is not None:
        if os2.fsSelection & 0x80 and os2.sTypoAscender != 0:
            ascender, descender, line_gap = os2.sTypoAscender, os2.sTypoDescender, os2.sTypoLineGap
        elif ascender == 0 and os2.usWinAscent != 0:
            ascender, descender = os2.usWinAscent, -os2.usWinDescent
    return ascender, descender, line_gap


def recorded_paths(recording):
    """A RecordingPen's contours as vertices "x,y,L" or "x,y,C,c1x,c1y,c2x,c2y", each
    naming the segment that starts there; a closing point equal to the start is dropped."""
    from fontTools.pens.basePen import decomposeQuadraticSegment
    paths, verts = [], None
    for op, args in recording:
        if op == 'moveTo':
            verts = [[args[0], None]]
        elif op == 'lineTo':
            verts[-1][1] = ('L',)
            verts.append([args[0], None])
        elif op == 'curveTo':
            verts[-1][1] = ('C', args[0], args[1])
            verts.append([args[2], None])
        elif op == 'qCurveTo':
            if args[-1] is None:
                raise ValueError('contour without on-curve points')
            for c, p in decomposeQuadraticSegment(args):
                last = verts[-1][0]
                c1 = (last[0] + 2 / 3 * (c[0] - last[0]), last[1] + 2 / 3 * (c[1] - last[1]))
                c2 = (p[0] + 2 / 3 * (c[0] - p[0]), p[1] + 2 / 3 * (c[1] - p[1]))
                verts[-1][1] = ('C', c1, c2)
                verts.append([p, None])
        elif op in ('closePath', 'endPath'):
            first, last = verts[0][0], verts[-1][0]
            if len(verts) >= 2 and abs(first[0] - last[0]) <= 1e-7 and abs(first[1] - last[1]) <= 1e-7:
                verts.pop()
            if verts[-1][1] is None:
                verts[-1][1] = ('L',)
            if len(verts) > 1:
                paths.append(verts)
            verts = None
    out = []
    for verts in paths:
        words = []
        for p, seg in verts:
            if seg[0] == 'L':
                words.append('%r,%r,L' % (p[0], p[1]))
            else:
                words.append('%r,%r,C,%r,%r,%r,%r' % (p[0], p[1], seg[1][0], seg[1][1],
                                                       seg[2][0], seg[2][1]))
        out.append(' '.join(words))
    return out


def textpaths(path, face, spec_path):
    import json
    import math
    from fontTools.misc.transform import Transform
    from fontTools.pens.boundsPen import ControlBoundsPen
    from fontTools.pens.recordingPen import DecomposingRecordingPen
    from fontTools.pens.transformPen import TransformPen
    with open(spec_path) as f:
        spec = json.load(f)
    font = open_font(path, face)
    glyphs = font.getGlyphSet()
    order = font.getGlyphOrder()
    cmap = font.getBestCmap()
    upem = font['head'].unitsPerEm
    kerning = kerning_function(font)
    ascender, descender, line_gap = vertical_metrics(font)
    cap = 0
    if 72 in cmap and font.getGlyphID(cmap[72]) != 0:
        bounds = ControlBoundsPen(glyphs)
        glyphs[cmap[72]].draw(bounds)
        cap = bounds.bounds[3] if bounds.bounds else 0
    if not cap > 0:
        cap = 0.7 * upem
    if not cap > 1:
        cap = 1
    scale = spec['size'] / cap
    spacing = spec['charSpacing']
    step = spec['lineSpacing'] / 100 * (ascender - descender + line_gap) * scale
    lines = spec['text'].replace('\r', '').split('\n')

    def placed(line):
        out, pen, prev = [], 0.0, 0
        for ch in line:
            g = font.getGlyphID(cmap[ord(ch)]) if ord(ch) in cmap else 0
            if prev:
                pen += kerning(prev, g) * scale
            advance = font['hmtx'][order[g]][0] * scale * spacing / 100
            out.append((g, pen, advance, len(ch.encode('utf-8'))))
            pen += advance
            prev = g
        return out, pen

    def offset(width):
        return {0: 0.0, 1: -width / 2, 2: -width}[spec['align']]

    def draw(g, transform):
        recording = DecomposingRecordingPen(glyphs)
        glyphs[order[g]].draw(TransformPen(recording, transform))
        for p in recorded_paths(recording.value):
            print('P ' + p)

    if not spec['onCurve']:
        ax, ay = spec['anchor']
        rot = spec['rotation']
        c, s = math.cos(rot), math.sin(rot)
        for j, line in enumerate(lines):
            items, width = placed(line)
            x0, y, byte = offset(width), -j * step, 0
            for g, pen, advance, size in items:
                x = x0 + pen
                print('S %d %d %r %r' % (j, byte, ax + c * x - s * y, ay + s * x + c * y))
                draw(g, Transform().translate(ax, ay).rotate(rot).translate(x, y).scale(scale))
                byte += size
            x = x0 + width
            print('S %d %d %r %r' % (j, byte, ax + c * x - s * y, ay + s * x + c * y))
        return

    points, closed = spec['curve'], spec['closed']
    edges = list(zip(points, points[1:] + (points[:1] if closed else [])))
    lengths = [math.hypot(b[0] - a[0], b[1] - a[1]) for a, b in edges]
    total = sum(lengths)

    def along(d):
        if closed and total > 0:
            d = math.fmod(d, total)
            if d < 0:
                d += total
        if not closed and (d > total or d < 0):
            a, b = edges[-1] if d > total else edges[0]
            n = math.hypot(b[0] - a[0], b[1] - a[1])
            u = ((b[0] - a[0]) / n, (b[1] - a[1]) / n)
            base, t = (b, d - total) if d > total else (a, d)
            return (base[0] + u[0] * t, base[1] + u[1] * t), u
        for (a, b), n in zip(edges, lengths):
            if d <= n or (a, b) == edges[-1]:
                u = ((b[0] - a[0]) / n, (b[1] - a[1]) / n)
                return (a[0] + u[0] * d, a[1] + u[1] * d), u
            d -= n

    def lifted(d):
        p, u = along(d)
        off = spec['curveOffset']
        return (p[0] - u[1] * off, p[1] + u[0] * off), u

    items, width = placed(lines[0])
    if spec['curvePos'] is not None:
        start = spec['curvePos']
    else:
        start = {0: 0.0, 1: total / 2, 2: total}[spec['align']]
    start += offset(width)
    byte = 0
    for g, pen, advance, size in items:
        q, _ = lifted(start + pen)
        print('S 0 %d %r %r' % (byte, q[0], q[1]))
        q, u = lifted(start + pen + advance / 2)
        draw(g, Transform().translate(*q).rotate(math.atan2(u[1], u[0]))
             .translate(-advance / 2, 0).scale(scale))
        byte += size
    q, _ = lifted(start + width)
    print('S 0 %d %r %r' % (byte, q[0], q[1]))


def unionarea(path):
    from shapely.geometry import Polygon
    from shapely.ops import unary_union
    rings = []
    with open(path) as f:
        for line in f:
            v = [float(t) for t in line.split()]
            rings.append(Polygon(list(zip(v[0::2], v[1::2]))).buffer(0))
    print(repr(unary_union(rings).area))


def faces(path):
    with open(path, 'rb') as f:
        count = TTCollection(path).fonts.__len__() if f.read(4) == b'ttcf' else 1
    for index in range(count):
        font = TTFont(path, fontNumber=index, lazy=True)
        family, style, _ = best_names(font)
        bold = bool(font['head'].macStyle & 1) if 'head' in font else False
        italic = bool(font['head'].macStyle & 2) if 'head' in font else False
        if 'OS/2' in font:
            bold = bold or bool(font['OS/2'].fsSelection & 0x20)
            italic = italic or bool(font['OS/2'].fsSelection & 1)
        outlines = ('glyf' in font and 'loca' in font) or 'CFF ' in font or 'CFF2' in font
        print('%d|%s|%s|%d|%d|%d' % (index, family, style, bold, italic, outlines))


def bitmaponly(path, out):
    font = TTFont(path)
    font.recalcBBoxes = False
    for tag in ('glyf', 'loca', 'gvar', 'fpgm', 'prep', 'cvt '):
        if tag in font:
            del font[tag]
    font.save(out)


def cff2(out):
    from fontTools import varLib
    from fontTools.designspaceLib import AxisDescriptor, DesignSpaceDocument, SourceDescriptor
    from fontTools.fontBuilder import FontBuilder
    from fontTools.pens.t2CharStringPen import T2CharStringPen
    from fontTools.pens.transformPen import TransformPen

    source = TTFont('/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf')
    glyph_set = source.getGlyphSet()
    order = source.getGlyphOrder()

    def master(widen):
        builder = FontBuilder(1000, isTTF=False)
        builder.setupGlyphOrder(order)
        builder.setupCharacterMap(source.getBestCmap())
        charstrings, metrics = {}, {}
        for name in order:
            advance = source['hmtx'][name][0] * widen
            pen = T2CharStringPen(advance, glyph_set)
            glyph_set[name].draw(TransformPen(pen, (widen, 0, 0, 1, 0, 0)))
            charstrings[name] = pen.getCharString()
            metrics[name] = (round(advance), 0)
        builder.setupCFF('TorlenTest', {'FullName': 'Torlen Test'}, charstrings, {})
        for name, charstring in charstrings.items():
            bounds = charstring.calcBounds(builder.font['CFF '].cff.topDictIndex[0].CharStrings)
            metrics[name] = (metrics[name][0], round(bounds[0]) if bounds else 0)
        builder.setupHorizontalMetrics(metrics)
        builder.setupHorizontalHeader(ascent=800, descent=-200)
        builder.setupNameTable({'familyName': 'Torlen Test', 'styleName': 'Regular'})
        builder.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800,
                         usWinDescent=200)
        builder.setupPost()
        return builder.font

    doc = DesignSpaceDocument()
    axis = AxisDescriptor()
    axis.tag, axis.name, axis.minimum, axis.default, axis.maximum = 'wdth', 'Width', 100, 100, 120
    doc.addAxis(axis)
    for widen, location in [(1, 100), (1.2, 120)]:
        s = SourceDescriptor()
        s.font = master(widen)
        s.location = {'Width': location}
        doc.addSource(s)
    font, _, _ = varLib.build(doc, exclude=['MVAR', 'STAT'])
    font.save(out)


def woff(path, out):
    font = TTFont(path, recalcBBoxes=False, recalcTimestamp=False)
    font.flavor = 'woff'
    font.save(out)


def ttc(out, *paths):
    collection = TTCollection()
    collection.fonts = [TTFont(p) for p in paths]
    collection.save(out)


def fea(path, out, features):
    from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
    font = TTFont(path)
    for tag in ('GPOS', 'GSUB', 'GDEF', 'kern'):
        if tag in font:
            del font[tag]
    addOpenTypeFeaturesFromString(font, features)
    font.save(out)


def subset(path, out, text):
    import logging
    from fontTools import subset as ftsubset
    logging.getLogger('fontTools.subset').setLevel(logging.ERROR)
    options = ftsubset.Options()
    options.layout_features = ['kern']
    options.notdef_outline = True
    font = TTFont(path)
    subsetter = ftsubset.Subsetter(options)
    subsetter.populate(text=text)
    subsetter.subset(font)
    font.save(out)


def tables(out6, out9):
    from fontTools.fontBuilder import FontBuilder
    from fontTools.pens.ttGlyphPen import TTGlyphPen
    from fontTools.ttLib.tables._g_l_y_f import Glyph, GlyphComponent

    def box(x0, y0, x1, y1):
        pen = TTGlyphPen(None)
        pen.moveTo((x0, y0)); pen.lineTo((x0, y1)); pen.lineTo((x1, y1)); pen.lineTo((x1, y0))
        pen.closePath()
        return pen.glyph()

    for out, hinted in ((out6, False), (out9, True)):
        fb = FontBuilder(1000, isTTF=True)
        order = ['.notdef', 'a', 'b', 'acomp', 'c']
        fb.setupGlyphOrder(order)
        fb.setupCharacterMap({0x61: 'a', 0x62: 'b', 0x63: 'c', 0xE1: 'acomp'})
        comp = Glyph()
        comp.numberOfContours = -1
        parts = []
        for name, dx in (('a', 0), ('b', 300)):
            c = GlyphComponent()
            c.glyphName, c.x, c.y, c.flags = name, dx, 0, 0x4
            parts.append(c)
        comp.components = parts
        fb.setupGlyf({'.notdef': box(50, 0, 450, 700), 'a': box(10, 0, 200, 500),
                      'b': box(20, 0, 100, 700), 'acomp': comp, 'c': box(0, 0, 300, 300)})
        fb.setupHorizontalMetrics({n: (500, 10) for n in order})
        fb.setupHorizontalHeader(ascent=800, descent=-200)
        fb.setupNameTable({'familyName': 'Torlen Subset', 'styleName': 'Regular'})
        fb.setupOS2()
        fb.setupPost()
        if hinted:
            from fontTools.ttLib import newTable
            for tag, data in (('fpgm', b'\xb0\x00'), ('prep', b'\xb0\x01')):
                t = newTable(tag)
                t.decompile(data, fb.font)
                fb.font[tag] = t
            cvt = newTable('cvt ')
            cvt.decompile(b'\x00\x00\x00\x64\x00\xc8', fb.font)
            fb.font['cvt '] = cvt
        fb.font['head'].indexToLocFormat = 0
        fb.save(out)


def subsetcheck(*pairs):
    import struct
    for source_path, path in zip(pairs[0::2], pairs[1::2]):
        data = open(path, 'rb').read()
        padded = data + b'\0' * (-len(data) % 4)
        total = sum(struct.unpack('>%dI' % (len(padded) // 4), padded)) & 0xFFFFFFFF
        try:
            sub = TTFont(path, checkChecksums=2, lazy=False)
            sub['glyf']
            print('checksums ok')
        except Exception as e:
            print('checksums ' + str(e).replace('\n', ' '))
            continue
        src = TTFont(source_path, lazy=False)
        print('sum %d' % total)
        print('loca %d' % sub['head'].indexToLocFormat)
        print('glyphs %d %d' % (sub['maxp'].numGlyphs, src['maxp'].numGlyphs))
        print('tables ' + ' '.join(t.replace(' ', '_') for t in sorted(sub.reader.keys())))
        sglyf, dglyf = src.reader['glyf'], sub.reader['glyf']
        sl, dl = src['loca'], sub['loca']
        kept, mismatch = [], []
        for gid in range(sub['maxp'].numGlyphs):
            a = dglyf[dl[gid]:dl[gid + 1]]
            if not a:
                continue
            kept.append(gid)
            if a.rstrip(b'\0') != sglyf[sl[gid]:sl[gid + 1]].rstrip(b'\0'):
                mismatch.append(gid)
        print('kept ' + ' '.join(map(str, kept)))
        print('mismatch ' + ' '.join(map(str, mismatch)))


if __name__ == '__main__':
    sys.stdout.reconfigure(encoding='utf-8')
    globals()[sys.argv[1]](*sys.argv[2:])
