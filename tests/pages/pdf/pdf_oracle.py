#!/usr/bin/python3
# Oracle: qpdf, poppler-utils (pdftotext, pdffonts, pdfimages, pdftoppm), mutool, pikepdf,
# fontTools and hb-shape, all run from this one process so that a test program starts a single
# oracle. Reads a JSON request (argv[1]) and prints one JSON answer.
import io
import json
import struct
import subprocess
import sys
import zlib

import pikepdf
from fontTools.ttLib import TTFont


def run(args):
    p = subprocess.run(args, capture_output=True)
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


def plain(obj, depth=0):
    """A pikepdf object as JSON: names as "/X", references as "ref N"."""
    if obj is None or isinstance(obj, (bool, int, float, str)):
        return obj
    if not isinstance(obj, pikepdf.Object):
        return float(obj)  # a Decimal
    if depth > 0 and obj.is_indirect:
        return "ref %d" % obj.objgen[0]
    if isinstance(obj, pikepdf.Name):
        return str(obj)
    if isinstance(obj, pikepdf.String):
        return str(obj)
    if isinstance(obj, pikepdf.Array):
        return [plain(v, depth + 1) for v in obj]
    if isinstance(obj, (pikepdf.Dictionary, pikepdf.Stream)):
        out = {k: plain(v, depth + 1) for k, v in obj.items()}
        if isinstance(obj, pikepdf.Stream):
            raw = obj.read_raw_bytes()
            data = zlib.decompress(raw) if obj.get("/Filter") == "/FlateDecode" else raw
            if "/Length1" in obj:
                out["_data"] = "font"
            elif obj.get("/Subtype") == "/Image":
                out["_data"] = data.hex() if len(data) <= 4096 else "len %d" % len(data)
            else:
                out["_data"] = data.decode("latin-1")
        return out
    if isinstance(obj, bool):
        return obj
    try:
        return int(obj) if int(obj) == obj else float(obj)
    except (TypeError, ValueError):
        return str(obj)


def whole_sum(data):
    data = data + b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def check_font(data, source_path):
    out = {"sum": whole_sum(data)}
    try:
        sub = TTFont(io.BytesIO(data), checkChecksums=2, lazy=False)
        out["checksums"] = True
    except Exception as e:  # a bad checksum raises
        out["checksums"] = False
        out["error"] = str(e)
        return out
    src = TTFont(source_path)
    out["locaFormat"] = sub["head"].indexToLocFormat
    out["numGlyphs"] = sub["maxp"].numGlyphs
    out["sourceGlyphs"] = src["maxp"].numGlyphs
    order = src.getGlyphOrder()
    sloca, sglyf = src.reader["loca"], src.reader["glyf"]
    dloca, dglyf = sub.reader["loca"], sub.reader["glyf"]
    src_loca = src["loca"]
    sub_loca = sub["loca"]
    kept, mismatch = [], []
    for gid in range(len(order)):
        a = dglyf[sub_loca[gid]:sub_loca[gid + 1]]
        if len(a) == 0:
            continue
        kept.append(gid)
        b = sglyf[src_loca[gid]:src_loca[gid + 1]]
        if a.rstrip(b"\0") != b.rstrip(b"\0"):
            mismatch.append(gid)
    out["kept"] = kept
    out["mismatch"] = mismatch
    out["tables"] = sorted(sub.reader.keys())
    return out


def pixels(path, page, dpi, points):
    code, _, err = run(["pdftoppm", "-r", str(dpi), "-f", str(page), "-l", str(page), path,
                        path + ".px"])
    import glob
    name = sorted(glob.glob(path + ".px*.ppm"))[-1]
    with open(name, "rb") as f:
        raw = f.read()
    parts = raw.split(maxsplit=4)
    width, height = int(parts[1]), int(parts[2])
    body = parts[4]
    out = []
    for x, y in points:
        px, py = int(x / 25.4 * dpi), int(y / 25.4 * dpi)
        i = (py * width + px) * 3
        out.append(list(body[i:i + 3]))
    return out


def hb_advance(font, text):
    # Only kerning: every feature that could substitute or move glyphs is off.
    feats = "-liga,-clig,-calt,-ccmp,-locl,-rlig,-mark,-mkmk,-dlig,-hlig,+kern"
    code, out, err = run(["hb-shape", "--no-glyph-names", "--output-format=json",
                          "--features=" + feats, "--font-funcs=ot", font, "--", text])
    return sum(g["ax"] for g in json.loads(out)) if code == 0 else None


def main():
    req = json.load(open(sys.argv[1]))
    ans = {"qpdf": {}, "render": {}, "mutool": {}, "text": {}, "pdffonts": {}, "images": {},
           "objects": {}, "size": {}, "fonts": {}, "pixels": [], "measure": []}
    for name, path in req["files"].items():
        ans["qpdf"][name] = run(["qpdf", "--check", path])
        ans["render"][name] = run(["pdftoppm", "-r", "20", "-png", path, path + ".r"])[2]
        code, _, err = run(["mutool", "draw", "-q", "-r", "20", "-o", path + ".m%d.png", path])
        # Debian's mutool is built without colour management and says so on every run.
        err = "".join(l for l in err.splitlines(True) if "ICC support is not available" not in l)
        ans["mutool"][name] = err if code == 0 else "exit %d %s" % (code, err)
        ans["text"][name] = run(["pdftotext", "-raw", "-enc", "UTF-8", path, "-"])[1]
        ans["pdffonts"][name] = run(["pdffonts", path])[1]
        ans["images"][name] = run(["pdfimages", "-list", path])[1]
        pdf = pikepdf.open(path)
        ans["size"][name] = int(pdf.trailer.Size)
        objs = {}
        for obj in pdf.objects:
            if obj.is_indirect:
                objs[str(obj.objgen[0])] = plain(obj)
        ans["objects"][name] = objs
        fonts = []
        for obj in pdf.objects:
            if isinstance(obj, pikepdf.Dictionary) and obj.get("/Type") == "/FontDescriptor":
                base = str(obj.FontName)[1:]
                data = obj.FontFile2.read_bytes()
                source = req["sources"].get(base.split("+", 1)[1])
                result = check_font(data, source) if source else {"sum": whole_sum(data)}
                result["name"] = base
                fonts.append(result)
        ans["fonts"][name] = fonts
    for name, page, dpi, points in req.get("pixels", []):
        ans["pixels"].append(pixels(req["files"][name], page, dpi, points))
    for font, text in req.get("measure", []):
        ans["measure"].append(hb_advance(font, text))
    json.dump(ans, sys.stdout)


main()
