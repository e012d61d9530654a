#!/usr/bin/python3
"""Expected answers for the pasted-text tests, from Python's standard library and ezdxf.

  urilists COUNT SEED  prints a JSON array of {"text": hex, "paths": [hex, ...]}: generated
                       URI lists and their paths as urllib.parse reads them ([] when a line is
                       unusable)
  drawings DIR         writes SVG files (xml.etree, checked by svgelements) and DXF files
                       (ezdxf) into DIR
"""
import json
import random
import sys
import urllib.parse

BLANKS = b" \t\n\v\f\r"


def split_lines(text):
    lines, at = [], 0
    while True:
        ends = [i for i in (text.find(b"\r", at), text.find(b"\n", at)) if i >= 0]
        if not ends:
            lines.append(text[at:])
            return lines
        end = min(ends)
        lines.append(text[at:end])
        at = end + 1
        if text[end:end + 1] == b"\r" and text[at:at + 1] == b"\n":
            at += 1


def unquote_line(line):
    line = line.strip(BLANKS)
    if len(line) > 1 and line[:1] == line[-1:] and line[:1] in (b'"', b"'"):
        return line[1:-1]
    return line


def is_absolute(p):
    if not p:
        return False
    if p[:1] == b"/":
        return True
    if len(p) > 2 and chr(p[0]).isascii() and chr(p[0]).isalpha() and p[1:2] == b":" \
            and p[2:3] in (b"\\", b"/"):
        return True
    return p.startswith(b"\\\\")


def uri_path(entry):
    parts = urllib.parse.urlsplit(entry)
    if parts.scheme != b"file":
        return None
    if entry[5:7] == b"//":
        if not parts.path.startswith(b"/"):
            return None
        if parts.netloc.lower() not in (b"", b"localhost"):
            return None
    path = urllib.parse.unquote_to_bytes(parts.path)
    if not path or b"\0" in path:
        return None
    return path


def expected_paths(text):
    paths, first = [], True
    for line in split_lines(text):
        line = line.strip(BLANKS + b"\0")
        if not line or line.startswith(b"#"):
            continue
        was_first, first = first, False
        if was_first and line in (b"copy", b"cut"):
            continue
        entry = unquote_line(line)
        if entry[:5].lower() == b"file:":
            path = uri_path(entry)
            if path is None:
                return []
            paths.append(path)
        elif is_absolute(entry) and b"\0" not in entry:
            paths.append(entry)
        else:
            return []
    return paths


NAME_CHARS = "abcXYZ019_-.~ ()+,;=@!$&'"


def random_escape(rng):
    kind = rng.randrange(6)
    if kind == 0:
        return "%" + rng.choice("0123456789abcdefABCDEF") + rng.choice("0123456789abcdefABCDEF")
    if kind == 1:
        return "%" + rng.choice("gG%z ")  # broken
    if kind == 2:
        return "%C3%A9"
    if kind == 3:
        return "%00" if rng.random() < 0.3 else "%20"
    if kind == 4:
        return "%"
    return "%FF"


def random_path(rng):
    parts = []
    for _ in range(rng.randrange(1, 4)):
        seg = "".join(rng.choice(NAME_CHARS) for _ in range(rng.randrange(1, 6)))
        if rng.random() < 0.4:
            seg += random_escape(rng)
        parts.append(seg.strip() or "x")
    return "/" + "/".join(parts) + rng.choice([".svg", ".DXF", ".png", ""])


def random_line(rng):
    kind = rng.randrange(10)
    path = random_path(rng)
    if kind <= 3:
        scheme = rng.choice(["file", "FILE", "File"])
        host = rng.choice(["", "", "localhost", "LocalHost", "server", "host.example"])
        if rng.random() < 0.1:
            return scheme + "://" + host  # a host without a path
        if rng.random() < 0.15 and not host:
            return scheme + ":" + path
        return scheme + "://" + host + path
    if kind == 4:
        return path.replace("%", "pc")
    if kind == 5:
        return '"' + path.replace("%", "pc") + '"'
    if kind == 6:
        return "# comment " + path
    if kind == 7:
        return rng.choice(["C:\\Users\\a b.svg", "c:/x.dxf", "\\\\share\\d.svg", "notes"])
    if kind == 8:
        return rng.choice(["copy", "cut", ""])
    return "'" + "file://" + path + "'"


def random_list(rng):
    lines = [random_line(rng) for _ in range(rng.randrange(1, 5))]
    if rng.random() < 0.3:
        lines.insert(0, rng.choice(["copy", "cut"]))
    if rng.random() < 0.7:  # most lists usable, so the paths are compared too
        lines = [l for l in lines if not l.lower().startswith("file://server")
                 and not l.lower().startswith("file://host") and l != "notes"]
    ending = rng.choice(["\r\n", "\n", "\r"])
    text = ending.join(lines).encode("ascii")
    if rng.random() < 0.2:
        text = b"\0" * rng.randrange(1, 3) + text + b"\0"
    if rng.random() < 0.5:
        text += ending.encode()
    return text


def uri_lists(count, seed):
    rng = random.Random(seed)
    cases = []
    for _ in range(count):
        text = random_list(rng)
        cases.append({"text": text.hex(), "paths": [p.hex() for p in expected_paths(text)]})
    print(json.dumps(cases))


def drawings(folder):
    import xml.etree.ElementTree as ET
    import ezdxf
    import svgelements

    svg = ET.Element("svg", xmlns="http://www.w3.org/2000/svg", width="100mm", height="50mm",
                     viewBox="0 0 100 50")
    ET.SubElement(svg, "rect", x="10", y="10", width="30", height="20")
    ET.SubElement(svg, "path", d="M 50 10 L 90 40 Z")
    tree = ET.ElementTree(svg)
    tree.write(folder + "/plain.svg", xml_declaration=True, encoding="utf-8")
    ET.indent(tree)
    tree.write(folder + "/indented.svg", xml_declaration=False, encoding="utf-8")
    for name in ("plain.svg", "indented.svg"):
        shapes = list(svgelements.SVG.parse(folder + "/" + name).elements())
        assert len(shapes) >= 3, name

    for version in ("R12", "R2000", "R2018"):
        doc = ezdxf.new(version)
        doc.modelspace().add_line((0, 0), (10, 5))
        doc.modelspace().add_circle((5, 5), 3)
        doc.saveas(folder + "/drawing_" + version + ".dxf")


if __name__ == "__main__":
    if sys.argv[1] == "urilists":
        uri_lists(int(sys.argv[2]), int(sys.argv[3]))
    elif sys.argv[1] == "drawings":
        drawings(sys.argv[2])
    else:
        sys.exit("unknown command " + sys.argv[1])
