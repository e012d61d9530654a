"""Reads and writes Torlen's container files (projects, clips, clip packs, tool files) on
their own, from the layout alone:

    "TORLEN1 " kind " " T " " J "\\n"   the header line, at most 127 bytes before its line feed
    T bytes                            the thumbnail (PNG bytes, or nothing)
    J bytes                            the document's JSON as a zlib stream
    sections                           NAME len1 len2 ... "\\n" and the parts' bytes

Used by the tests as a second reader beside the program's own."""

import json
import re
import zlib

MAGIC = b"TORLEN1 "


class ContainerError(ValueError):
    pass


def section(name, parts):
    if not parts:
        return b""
    line = name + "".join(" %d" % len(p) for p in parts) + "\n"
    return line.encode("ascii") + b"".join(parts)


def pack(kind, document, thumbnail=b"", sections=(), compact=True):
    """The file's bytes: document is a JSON value (or text, written as given); sections a list
    of (name, [bytes, ...])."""
    if isinstance(document, str):
        text = document
    elif compact:
        text = json.dumps(document, separators=(",", ":"), ensure_ascii=False)
    else:
        text = json.dumps(document, indent=2, ensure_ascii=False)
    data = zlib.compress(text.encode("utf-8"), 6)
    out = MAGIC + ("%s %d %d\n" % (kind, len(thumbnail), len(data))).encode("ascii")
    out += thumbnail + data
    for name, parts in sections:
        out += section(name, parts)
    return out


def _split_line(data, start, limit):
    end = data.find(b"\n", start, start + limit + 1)
    if end < 0:
        raise ContainerError("no line feed")
    return data[start:end].split(), end + 1


def unpack(data):
    """A dict with kind, thumbnail, json (text), and sections {name: [bytes, ...]}."""
    if not data.startswith(MAGIC):
        raise ContainerError("not a container")
    fields, start = _split_line(data, 0, 127)
    if len(fields) != 4 or not fields[2].isdigit() or not fields[3].isdigit():
        raise ContainerError("bad header line")
    kind = fields[1].decode("latin-1")
    thumbnail_length, json_length = int(fields[2]), int(fields[3])
    json_start = start + thumbnail_length
    if json_length == 0 or json_start + json_length > len(data):
        raise ContainerError("cut short")
    text = zlib.decompress(data[json_start:json_start + json_length]).decode("utf-8")
    sections = {}
    at = json_start + json_length
    while at < len(data):
        fields, at = _split_line(data, at, 2048)
        if len(fields) < 2 or not re.fullmatch(rb"[A-Z]+", fields[0]):
            raise ContainerError("bad section line")
        parts = []
        for length in map(int, fields[1:]):
            parts.append(data[at:at + length])
            at += length
        if at > len(data):
            raise ContainerError("section cut short")
        sections.setdefault(fields[0].decode("ascii"), []).extend(parts)
    return {"kind": kind, "thumbnail": data[start:json_start], "json": text,
            "sections": sections}


def read_json(path, ordered_pairs=False):
    """The kind and the parsed document of a file; ordered_pairs keeps each object as a list of
    (key, value) pairs, to check the order keys were written in."""
    with open(path, "rb") as f:
        parts = unpack(f.read())
    hook = {"object_pairs_hook": list} if ordered_pairs else {}
    return parts["kind"], json.loads(parts["json"], **hook), parts["thumbnail"]
