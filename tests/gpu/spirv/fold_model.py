#!/usr/bin/env python3
"""The model of the shader compiler's constant folding and conversions: numpy's 32-bit
arithmetic, and glibc's strtof through ctypes for float literals.

Usage: fold_model.py SEED COUNT. Prints one case a line, tab-separated:
  fold KIND OP X Y RESULT      (32-bit patterns in decimal; RESULT "-" when not folded)
  negate KIND X RESULT         (unary minus of a constant)
  convert FROM TO X RESULT
  literal TEXT BITS
"""
import ctypes
import random
import sys
import warnings

import numpy as np

warnings.simplefilter("ignore")  # wrapping and NaN results are the point

seed, count = int(sys.argv[1]), int(sys.argv[2])
rng = random.Random(seed)

INT_MIN, INT_MAX, UINT_MAX = -(2**31), 2**31 - 1, 2**32 - 1


def bits_of(kind, value):
    """The 32-bit pattern of a numpy scalar, as an unsigned decimal."""
    return int(np.array(value, dtype={"int": np.int32, "uint": np.uint32, "float": np.float32}[kind])
               .view(np.uint32))


def value_of(kind, pattern):
    return np.array(pattern, dtype=np.uint32).view(
        {"int": np.int32, "uint": np.uint32, "float": np.float32}[kind])[()]


def fold(kind, op, x, y):
    a, b = value_of(kind, x), value_of(kind, y)
    if kind == "float":
        if op == "/" and b == 0:
            return None
        with np.errstate(all="ignore"):
            r = {"+": np.add, "-": np.subtract, "*": np.multiply, "/": np.divide}[op](a, b)
        return bits_of(kind, np.float32(r))
    shift = int(y) & 31
    if op in "+-*":
        r = {"+": np.add, "-": np.subtract, "*": np.multiply}[op](
            np.array([a]), np.array([b]))[0]
        return bits_of(kind, r)
    if op in ("&", "|", "^"):
        r = {"&": np.bitwise_and, "|": np.bitwise_or, "^": np.bitwise_xor}[op](a, b)
        return bits_of(kind, r)
    if op == "<<":
        return bits_of("uint", np.left_shift(np.uint32(x), np.uint32(shift)))
    if op == ">>":
        return bits_of(kind, np.right_shift(a, a.dtype.type(shift)))
    if b == 0:
        return None
    # C's truncating division and remainder (numpy's // and % floor), in 64 bits, then wrapped.
    ia, ib = int(a), int(b)
    q = abs(ia) // abs(ib) * (1 if (ia < 0) == (ib < 0) else -1)
    r = q if op == "/" else ia - q * ib
    return r & UINT_MAX


def convert(source, target, x):
    """The compiler's constant conversion; numpy's astype where the two agree."""
    v = value_of("int" if source == "bool" else source, x)
    if target == "bool":
        return int(v != 0)
    if source == "bool":
        return bits_of("float", np.float32(1.0 if x else 0.0)) if target == "float" else int(x != 0)
    if target == "float":
        return bits_of("float", np.float32(v))
    if source != "float":
        return x  # int and uint keep their bits
    # Unlike numpy, the compiler clamps before it truncates, and a NaN becomes 0.
    if np.isnan(v):
        return 0
    lo, hi = (np.float32(-2147483648.0), np.float32(2147483520.0)) if target == "int" else (
        np.float32(0.0), np.float32(4294967040.0))
    c = np.clip(v, lo, hi)
    return bits_of(target, np.trunc(c).astype(np.int64 if target == "int" else np.uint64)
                   .astype(np.int32 if target == "int" else np.uint32))


def edge_patterns(kind):
    if kind == "float":
        values = [0.0, -0.0, 1.0, -1.0, 2.0**24 + 1, float("inf"), float("-inf"), float("nan"),
                  1e-45, -1e-45, 3.4028234663852886e38, 2147483520.0, 2147483648.0, 4294967040.0,
                  4294967296.0, 3.9, -3.9, 0.5]
        return [bits_of("float", np.float32(v)) for v in values]
    return [0, 1, UINT_MAX, INT_MIN & UINT_MAX, INT_MAX, 2, 31, 32, 33, 63]


def random_pattern(kind):
    r = rng.random()
    if kind == "float" and r < 0.6:
        return bits_of("float", np.float32(rng.uniform(-1e6, 1e6) * 10 ** rng.randint(-40, 32)))
    if r < 0.3:
        return rng.choice(edge_patterns(kind))
    if r < 0.5:
        return rng.randint(0, 64) if rng.random() < 0.5 else (UINT_MAX - rng.randint(0, 64))
    return rng.getrandbits(32)


ops = {"int": ["+", "-", "*", "/", "%", "&", "|", "^", "<<", ">>"],
       "uint": ["+", "-", "*", "/", "%", "&", "|", "^", "<<", ">>"],
       "float": ["+", "-", "*", "/"]}
for kind in ("int", "uint", "float"):
    pairs = [(x, y) for x in edge_patterns(kind) for y in edge_patterns(kind)]
    pairs += [(random_pattern(kind), random_pattern(kind)) for _ in range(count)]
    for x, y in pairs:
        op = rng.choice(ops[kind])
        r = fold(kind, op, x, y)
        print(f"fold\t{kind}\t{op}\t{x}\t{y}\t{'-' if r is None else r}")

for kind in ("int", "uint", "float"):
    for x in edge_patterns(kind) + [random_pattern(kind) for _ in range(count // 10)]:
        r = np.negative(np.array([value_of(kind, x)]))[0]
        print(f"negate\t{kind}\t{x}\t{bits_of(kind, r)}")

for source in ("int", "uint", "float", "bool"):
    for target in ("int", "uint", "float", "bool"):
        if source == target:
            continue
        patterns = [0, 1, 2] if source == "bool" else edge_patterns(source) + [
            random_pattern(source) for _ in range(count // 10)]
        for x in patterns:
            print(f"convert\t{source}\t{target}\t{x}\t{convert(source, target, x)}")

libc = ctypes.CDLL("libc.so.6")
libc.strtof.restype = ctypes.c_float
libc.strtof.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_char_p)]
texts = ["1.", ".5", "2e3", "1.5", "0.1", "1e-45", "7e-46", "1e-46", "1.4e-45", "1e38",
         "3.4028235e38", "3.4028236e38", "1e39", "1.0000000596046447753906250001",
         "1.00000005960464477539062500", "16777217.0", "16777219.0", "1.17549435e-38",
         "1.1754942e-38", "123456789e-20", "0.000000000000000000000000000000000000000000001"]
for _ in range(count // 10):
    # Halfway between neighbouring floats, and random decimals of many digits.
    f = np.float32(rng.uniform(0.0, 1.0) * 10 ** rng.randint(-44, 38))
    g = np.nextafter(f, np.float32("inf"))
    mid = (float(f) + float(g)) / 2
    texts.append(f"{mid:.40e}" if rng.random() < 0.5 else repr(mid))
    texts.append(f"{rng.randint(0, 10**12)}.{rng.randint(0, 10**12):012d}e{rng.randint(-50, 40)}")
for text in texts:
    value = libc.strtof(text.encode(), None)
    print(f"literal\t{text}\t{bits_of('float', np.float32(value))}")
