"""Advance widths and ink boxes of text in the DejaVu Sans faces, worked out by fontTools.

  text_oracle.py FONT...
      prints one JSON object: "widths", a list of [font, text, size, width] (user units: the
      sum of advances and pair kerning, from the kern table when the font has one, else from
      the GPOS pair adjustments of its kern lookups), and "boxes", a list of [font, anchor,
      x0, y0, x1, y1]: the ink box in canvas pixels of "Hi" drawn at x 100, y 40, size 30
      with that anchor.
"""

import json
import sys

from fontTools.pens.boundsPen import BoundsPen
from fontTools.ttLib import TTFont

TEXTS = ["Hello, World!", "AVATAR Wave To", "Typography fj", "Yo Vé LT Ťy", "1234567890",
         "T.y.V,A", "\u00c5ngstr\u00f6m \u2014 \u20ac5", "Hi"]
SIZES = [16, 37.5, 7]


def kern_table_pairs(font):
    pairs = {}
    if "kern" not in font:
        return pairs
    for table in font["kern"].kernTables:
        if getattr(table, "format", None) != 0 or not (table.coverage & 1) or table.coverage >> 8:
            continue
        for (left, right), value in table.kernTable.items():
            pairs[(font.getGlyphID(left), font.getGlyphID(right))] = value
    return pairs


def gpos_kern_lookups(font):
    if "GPOS" not in font:
        return []
    table = font["GPOS"].table
    indices = []
    for record in table.FeatureList.FeatureRecord:
        if record.FeatureTag == "kern":
            for i in record.Feature.LookupListIndex:
                if i not in indices:
                    indices.append(i)
    lookups = []
    for i in indices:
        lookup = table.LookupList.Lookup[i]
        subtables = []
        for st in lookup.SubTable:
            if lookup.LookupType == 9:
                st = st.ExtSubTable
            if st.LookupType == 2:
                subtables.append(st)
        lookups.append(subtables)
    return lookups


def pair_adjustment(font, subtable, left, right):
    """(found, x advance of the first glyph) for one pair adjustment subtable."""
    ln, rn = font.getGlyphName(left), font.getGlyphName(right)
    if ln not in subtable.Coverage.glyphs:
        return False, 0
    if subtable.Format == 1:
        pset = subtable.PairSet[subtable.Coverage.glyphs.index(ln)]
        for rec in pset.PairValueRecord:
            if rec.SecondGlyph == rn:
                v = rec.Value1
                return True, (getattr(v, "XAdvance", 0) or 0) if v else 0
        return False, 0
    c1 = subtable.ClassDef1.classDefs.get(ln, 0)
    c2 = subtable.ClassDef2.classDefs.get(rn, 0)
    v = subtable.Class1Record[c1].Class2Record[c2].Value1
    return True, (getattr(v, "XAdvance", 0) or 0) if v else 0


class Measure:
    def __init__(self, path):
        self.font = TTFont(path)
        self.cmap = self.font.getBestCmap()
        self.upem = self.font["head"].unitsPerEm
        self.hmtx = self.font["hmtx"]
        self.pairs = kern_table_pairs(self.font)
        self.lookups = [] if self.pairs else gpos_kern_lookups(self.font)
        self.glyphs = self.font.getGlyphSet()

    def glyph(self, ch):
        name = self.cmap.get(ord(ch))
        return self.font.getGlyphID(name) if name else 0

    def kerning(self, left, right):
        if not self.lookups:
            return self.pairs.get((left, right), 0)
        total = 0
        for subtables in self.lookups:
            for st in subtables:
                found, value = pair_adjustment(self.font, st, left, right)
                if found:
                    total += value
                    break
        return total

    def advance(self, gid):
        return self.hmtx[self.font.getGlyphName(gid)][0]

    def layout(self, text):
        """Glyph ids and pen positions in font units, and the width."""
        pen, prev, placed = 0, None, []
        for ch in text:
            gid = self.glyph(ch)
            if prev:
                pen += self.kerning(prev, gid)
            placed.append((gid, pen))
            pen += self.advance(gid)
            prev = gid
        return placed, pen


def main(fonts):
    widths, boxes = [], []
    for path in fonts:
        m = Measure(path)
        for text in TEXTS:
            _, w = m.layout(text)
            for size in SIZES:
                widths.append([path, text, size, w * size / m.upem])
        placed, w = m.layout("Hi")
        u = 30 / m.upem
        for anchor, shift in (("start", 0), ("middle", w / 2), ("end", w)):
            x0 = y0 = float("inf")
            x1 = y1 = float("-inf")
            for gid, pen in placed:
                bp = BoundsPen(m.glyphs)
                m.glyphs[m.font.getGlyphName(gid)].draw(bp)
                if bp.bounds:
                    gx0, gy0, gx1, gy1 = bp.bounds
                    x0 = min(x0, 100 + (pen - shift + gx0) * u)
                    x1 = max(x1, 100 + (pen - shift + gx1) * u)
                    y0 = min(y0, 40 - gy1 * u)
                    y1 = max(y1, 40 - gy0 * u)
            boxes.append([path, anchor, x0, y0, x1, y1])
    print(json.dumps({"widths": widths, "boxes": boxes}))


if __name__ == "__main__":
    main(sys.argv[1:])
