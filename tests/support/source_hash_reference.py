"""Reference of the toolpath source hash, the stock key and the moves hash, in Python integers.

Doubles travel as 16-digit hex strings of their IEEE-754 bits so that -0.0, NaN payloads,
infinities and subnormals arrive unchanged. hash_text calls libfarmhash's util::Fingerprint64.
"""

import ctypes
import struct

M = (1 << 64) - 1

_farm = ctypes.CDLL("libfarmhash.so.0")
_fp64 = _farm._ZN4util13Fingerprint64EPKcm
_fp64.restype = ctypes.c_uint64
_fp64.argtypes = [ctypes.c_char_p, ctypes.c_size_t]


def mix(h, v):
    t = ((h + v) * 1025) & M
    return t ^ (t >> 6)


def scramble(h):
    t = (h * 9) & M
    return ((t ^ (t >> 11)) * 32769) & M


def finish(h):
    u = scramble(h)
    return 1 if u == 0 else u


def hi_xor_lo(p, q):
    r = p * q
    return (r >> 64) ^ (r & M)


def hash_int(v):
    a = hi_xor_lo(0xA0761D6478BD642F, (v & M) ^ 0xE7037ED1A0B428DB)
    return hi_xor_lo(a, 0xEB44ACCAB455D16D)


def bits(hexstr):
    return int(hexstr, 16)


def hash_float_bits(b):
    """hash_int of the bits of x + 0.0: -0.0 becomes +0.0 and a signalling NaN turns quiet."""
    if b == 0x8000000000000000:
        b = 0
    elif (b >> 52) & 0x7FF == 0x7FF and b & ((1 << 52) - 1):
        b |= 1 << 51
    return hash_int(b)


def hash_float(x):
    return hash_float_bits(struct.unpack("<Q", struct.pack("<d", x))[0])


def hash_text(s):
    data = s.encode() if isinstance(s, str) else bytes(s)
    return _fp64(data, len(data))


def hash_bytes(data):
    if not data:
        return 0
    h = 0
    for b in data:
        h = mix(h, b)
    return scramble(h)


def moves_hash(moves):
    """moves: [kind, x, y, z, cx, cy] with the coordinates as hex bits."""
    if not moves:
        return 0
    h = 0
    for m in moves:
        h = mix(h, hash_int(m[0]))
        for c in m[1:]:
            h = mix(h, hash_float_bits(bits(c)))
    return scramble(h)


def stock_key(toolpaths, flip_count, flip_axis, cells):
    h = 0
    for tp in toolpaths:
        h = mix(h, tp["id"] & M)
        h = mix(h, moves_hash(tp["moves"]))
        h = mix(h, hash_float_bits(bits(tp["burnDepth"])))
        if tp.get("tool") is not None:
            h = mix(h, hash_text(tp["tool"]))
    if flip_count > 0:
        h = mix(h, hash_text("flip"))
        h = mix(h, hash_int(flip_count))
        h = mix(h, hash_int(1 if flip_axis else 0))
    if cells != 1536:
        h = mix(h, hash_text("grid"))
        h = mix(h, hash_int(cells))
    return finish(h)


def mix_vertex(h, v):
    """v: [x, y, bulge, kind, c1x, c1y, c2x, c2y]."""
    h = mix(h, hash_float_bits(bits(v[0])))
    h = mix(h, hash_float_bits(bits(v[1])))
    h = mix(h, hash_float_bits(bits(v[2])))
    h = mix(h, v[3])
    if v[3] == 2:
        for c in v[4:8]:
            h = mix(h, hash_float_bits(bits(c)))
    return h


def source_hash(case):
    """The hash of a toolpath without model tabs or relief: sources, stock key, avoid areas."""
    h = hash_text(case["opKind"])
    for src in case["sources"]:
        if "missing" in src:
            h = mix(mix(h, hash_text("missing")), src["missing"] & M)
            continue
        if "box" in src:
            for c in src["box"]:
                h = mix(h, hash_float_bits(bits(c)))
            if "bitmap" in src:
                for n in src["bitmap"]:
                    h = mix(h, n)
        for path in src["paths"]:
            h = mix(h, 1 if path["closed"] else 0)
            for v in path["verts"]:
                h = mix_vertex(h, v)
    if case.get("stockKey"):
        h = mix(h, case["stockKey"])
    for area in case["avoid"]:
        h = mix(mix(mix(h, hash_text("avoid")), hash_float_bits(bits(area["clearance"]))),
                1 if area["passOver"] else 0)
        for path in area["paths"]:
            if not path["closed"]:
                continue
            for v in path["verts"]:
                h = mix_vertex(h, v)
    return finish(h)
