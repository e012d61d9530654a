# Makes the font folders of the drawing form tests with fontTools, and answers canDrawText's
# question for a font and texts from the font's own tables.
#   font_fixtures.py make <folder>
#   font_fixtures.py draws <font file> <text file>   (one text per line, UTF-8 with errors
#                                                     replaced; prints 1 or 0 per line)
import logging
import os
import sys

from fontTools import subset
from fontTools.pens.recordingPen import RecordingPen
from fontTools.ttLib import TTFont, newTable

DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
DEJAVU_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"


def rename(font, family, style="Regular"):
    names = font["name"]
    for record in list(names.names):
        if record.nameID in (1, 2, 3, 4, 6, 16, 17):
            names.removeNames(nameID=record.nameID)
    for nid, text in ((1, family), (2, style), (3, family + " " + style),
                      (4, family + " " + style), (6, (family + "-" + style).replace(" ", ""))):
        names.setName(text, nid, 3, 1, 0x409)
        names.setName(text, nid, 1, 0, 0)


def subset_font(source, codepoints):
    options = subset.Options()
    options.name_IDs = ["*"]
    options.notdef_outline = True
    font = TTFont(source)
    sub = subset.Subsetter(options)
    sub.populate(unicodes=codepoints)
    sub.subset(font)
    return font


def padded(source, path, family, size):
    font = TTFont(source)
    rename(font, family)
    table = newTable("TTst")
    table.data = b""
    font["TTst"] = table
    font.save(path)
    have = os.path.getsize(path)
    table.data = b"\0" * (size - have - 16 - 64)
    font.save(path)
    have = os.path.getsize(path)
    with open(path, "ab") as f:
        f.write(b"\0" * (size - have))
    assert os.path.getsize(path) == size


def make(folder):
    os.makedirs(folder, exist_ok=True)
    latin = subset_font(DEJAVU, range(0x20, 0x7F))
    latin_path = os.path.join(folder, "latin.tmp")
    latin.save(latin_path)
    for i in range(45):
        font = TTFont(latin_path)
        rename(font, "Torlen Family %02d" % i)
        font.save(os.path.join(folder, "family%02d.ttf" % i))
    symbols = subset_font(DEJAVU, list(range(0x2600, 0x2660)) + [0x20])
    rename(symbols, "Torlen Test Symbols")
    symbols.save(os.path.join(folder, "symbols.ttf"))
    padded(latin_path, os.path.join(folder, "big.ttf"), "Torlen Big", 4000001)
    padded(latin_path, os.path.join(folder, "fits.ttf"), "Torlen Fits", 4000000)
    font = TTFont(latin_path)
    rename(font, "Torlen Damaged")
    font.save(os.path.join(folder, "damaged.ttf"))
    font = subset_font(DEJAVU_BOLD, range(0x20, 0x7F))
    rename(font, "Torlen Family 00", "Bold")
    font["OS/2"].usWeightClass = 700
    font["OS/2"].fsSelection = (font["OS/2"].fsSelection & ~0x40) | 0x20
    font["head"].macStyle |= 1
    font.save(os.path.join(folder, "family00-bold.ttf"))
    os.remove(latin_path)


def draws(font_path, text_path):
    font = TTFont(font_path)
    cmap = font.getBestCmap()
    glyphs = font.getGlyphSet()
    with open(text_path, "rb") as f:
        texts = f.read().decode("utf-8", errors="replace").split("\n")
    for text in texts:
        points = [ord(c) for c in text if c != " "]
        if not all(p in cmap for p in points):
            print(0)
            continue
        drawn = 0
        for p in points:
            pen = RecordingPen()
            glyphs[cmap[p]].draw(pen)
            drawn += any(op == "closePath" for op, _ in pen.value)
        print(1 if drawn else 0)


if __name__ == "__main__":
    logging.disable(logging.WARNING)
    if sys.argv[1] == "make":
        make(sys.argv[2])
    else:
        draws(sys.argv[2], sys.argv[3])
