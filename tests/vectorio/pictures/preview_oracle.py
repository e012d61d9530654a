"""Container files and what a preview reader must find in them.

  preview_oracle.py FOLDER SEED
      writes FOLDER/<case>.torlen files and FOLDER/expected.json: for each file where the
      header thumbnail lies ([offset, length], [0, 0] for none), the sheet previews [sheet, side,
      name hex, png hex] (the header thumbnail's own picture as "thumbnail") and the byte range
      of the JSON part, all worked out by the reader below, written from the container's rules
      alone.
"""

import json
import os
import random
import re
import sys
import zlib

MAGIC = b"TORLEN1 "
MAX_THUMB = 2_000_000
MAX_PARTS_AREA = 64 << 20
MAX_SECTION_PART = 2_000_000
SPACE = b" \t\n\v\f\r"


def png(tag, size=16):
    body = b"\x89PNG\r\n\x1a\n" + bytes([tag % 256]) * 4
    return (body + bytes(random.randrange(256) for _ in range(max(0, size - len(body)))))[:max(size, 0)]


def section(name, parts):
    return name + b"".join(b" %d" % len(p) for p in parts) + b"\n" + b"".join(parts)


def pack(thumb, json_part=None, tail=b"", kind=b"project", lengths=None):
    z = zlib.compress(b'{"format":"torlen"}' if json_part is None else json_part, 6)
    t, j = lengths if lengths else (len(thumb), len(z))
    return MAGIC + kind + b" %d %d\n" % (t, j) + thumb + z + tail


# The reader.

def header(data):
    if not data.startswith(MAGIC):
        return None
    end = data[:128].find(b"\n")
    if end < 0:
        return None
    fields = data[:end].split()
    if len(fields) != 4:
        return None
    if not all(re.fullmatch(rb"[0-9]+", f) for f in fields[2:]):
        return None
    thumb, js = int(fields[2]), int(fields[3])
    if thumb >= 1 << 63 or js >= 1 << 63:
        return None
    return end + 1, thumb, js


def thumbnail_range(data):
    h = header(data)
    if not h:
        return [0, 0]
    o, n, _ = h
    if not 8 <= n <= MAX_THUMB or o + n > len(data):
        return [0, 0]
    return [o, n] if data[o] == 0x89 and data[o + 1] == 0x50 else [0, 0]


def sections(area):
    while area:
        end = area[:2049].find(b"\n")
        if end < 0:
            return
        fields = area[:end].split()
        if len(fields) < 2 or len(fields) > 129 or not re.fullmatch(rb"[A-Z]+", fields[0]):
            return
        if not all(re.fullmatch(rb"[0-9]+", f) and int(f) <= MAX_SECTION_PART for f in fields[1:]):
            return
        at, parts = end + 1, []
        for f in fields[1:]:
            n = int(f)
            if at + n > len(area):
                return
            parts.append(area[at:at + n])
            at += n
        yield fields[0], parts
        area = area[at:]


def png_or_empty(part):
    return part if len(part) >= 8 and part[:4] == b"\x89PNG" else b""


def previews(data):
    if thumbnail_range(data)[1] == 0:
        return []
    o, n, j = header(data)
    e = o + n + j
    area = data[e:e + MAX_PARTS_AREA] if e < len(data) else b""
    tops, bottoms, names, have_sheets = [None], [], [], False
    for name, parts in sections(area):
        if name == b"SHEETS" and not have_sheets and len(parts) <= 63:
            have_sheets = True
            tops += [png_or_empty(p) for p in parts]
        elif name == b"BOTTOMS" and len(parts) <= 64:
            bottoms += [png_or_empty(p) for p in parts]
        elif name == b"NAMES" and len(parts) <= 64:
            names = [p.hex() for p in parts]
    out = []
    for i, top in enumerate(tops):
        name = names[i] if i < len(names) else ""
        out.append([i, 0, name, "thumbnail" if top is None else top.hex()])
        if i < len(bottoms) and bottoms[i]:
            out.append([i, 1, name, bottoms[i].hex()])
    return out


def json_range(data):
    h = header(data)
    if not h:
        return [0, 0]
    o, n, j = h
    return [min(o + n, len(data)), min(o + n + j, len(data))]


def cases():
    c = {}
    c["thumb7"] = pack(png(1, 7))
    c["thumb8"] = pack(png(2, 8))
    c["thumb2000000"] = pack(png(3, 2_000_000), tail=section(b"SHEETS", [png(4)]))
    c["thumb2000001"] = pack(png(5, 2_000_001))
    c["promisesmore"] = pack(png(6, 40), lengths=(5000, 10))[:200]
    c["notpng"] = pack(b"\x88" + png(7, 40)[1:], tail=section(b"SHEETS", [png(8)]))
    c["noparts"] = pack(png(9, 30))
    sheets63 = [png(10 + i, 12) for i in range(63)]
    c["sheets63"] = pack(png(11, 20), tail=section(b"SHEETS", sheets63))
    c["sheets64"] = pack(png(12, 20), tail=section(b"SHEETS", sheets63 + [png(99)]))
    c["sheetnotpng"] = pack(png(13, 20), tail=section(b"SHEETS", [png(14), b"GIF89a..", png(15)])
                            + section(b"BOTTOMS", [png(16), b"JFIF", b"", png(17)]))
    c["namesshort"] = pack(png(18, 20), tail=section(b"SHEETS", [png(19), png(20)])
                           + section(b"NAMES", [b"Top", b"Second"]))
    c["pngrenamed"] = png(21, 300)
    c["jsonhuge"] = pack(png(22, 20), lengths=(20, (1 << 63) - 1), tail=section(b"SHEETS", [png(2)]))
    c["jsonoverflow"] = pack(png(23, 20), lengths=(20, (1 << 63) - 10))
    c["kindtools"] = pack(png(24, 25), kind=b"tools", tail=section(b"NAMES", [b"Tools"]))
    # Seeded files of every part in random order, some damaged.
    for k in range(12):
        sheets = [png(30 + i, random.randrange(6, 40)) for i in range(random.randrange(0, 5))]
        bottoms = [random.choice([png(60 + i), b"", b"xx"]) for i in range(random.randrange(0, 6))]
        names = [("S%d é" % i).encode() for i in range(random.randrange(0, 6))]
        parts = [section(b"SHEETS", sheets) if sheets else b"",
                 section(b"BOTTOMS", bottoms) if bottoms else b"",
                 section(b"NAMES", names) if names else b"", section(b"ZZZ", [b"abc"])]
        random.shuffle(parts)
        tail = b"".join(parts)
        if random.random() < 0.3:
            tail = tail[:random.randrange(len(tail) + 1)]
        body = bytes(random.randrange(256) for _ in range(random.randrange(1, 3000)))
        c["seeded%d" % k] = pack(png(90 + k, random.randrange(8, 64)), json_part=body, tail=tail)
    return c


def main(folder, seed):
    random.seed(seed)
    expected = {}
    for name, data in cases().items():
        with open(os.path.join(folder, name + ".torlen"), "wb") as f:
            f.write(data)
        expected[name] = {"thumbnail": thumbnail_range(data), "previews": previews(data),
                          "json": json_range(data)}
    with open(os.path.join(folder, "expected.json"), "w") as f:
        json.dump(expected, f)


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]))
