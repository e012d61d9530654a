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


def pack_clips_file(document, clips, thumbnail=b"", clips_line=None):
    """A clip pack's bytes: the container of kind "clips" and its CLIPS part. clips_line, when
    given, is written as the part's header line instead of the one the lengths make."""
    out = pack("clips", document, thumbnail)
    if clips_line is None:
        return out + section("CLIPS", clips)
    return out + clips_line + b"".join(clips)


def read_pack(data):
    """The pack's JSON (keys in order, as (key, value) lists), thumbnail and clips, read by the
    layout's rules: the CLIPS line within 2,049 bytes, 1 to 64 lengths of at most 512 MiB."""
    parts = unpack_head(data)
    rest = data[parts["end"]:]
    end = rest.find(b"\n", 0, 2049)
    if end < 0:
        raise ContainerError("no CLIPS line")
    fields = rest[:end].split()
    if fields[:1] != [b"CLIPS"] or not 2 <= len(fields) <= 65:
        raise ContainerError("bad CLIPS line")
    lengths = [int(f) for f in fields[1:]]
    if any(n > 1 << 29 for n in lengths):
        raise ContainerError("clip too long")
    clips, at = [], end + 1
    for n in lengths:
        if at + n > len(rest):
            raise ContainerError("cut short")
        clips.append(rest[at:at + n])
        at += n
    document = json.loads(parts["json"], object_pairs_hook=list)
    return {"kind": parts["kind"], "json": document, "thumbnail": parts["thumbnail"],
            "clips": clips}


def unpack_head(data):
    """The header, thumbnail and JSON text of a container, and where its parts area starts."""
    if not data.startswith(MAGIC):
        raise ContainerError("not a container")
    fields, start = _split_line(data, 0, 127)
    kind = fields[1].decode("latin-1")
    thumbnail_length, json_length = int(fields[2]), int(fields[3])
    json_start = start + thumbnail_length
    end = json_start + json_length
    if end > len(data):
        raise ContainerError("cut short")
    text = zlib.decompress(data[json_start:end]).decode("utf-8")
    return {"kind": kind, "thumbnail": data[start:json_start], "json": text, "end": end}


def read_json_bytes(data):
    """The parsed document of a container's bytes, each object as (key, value) pairs."""
    return json.loads(unpack_head(data)["json"], object_pairs_hook=list)
