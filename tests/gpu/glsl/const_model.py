"""Integer constant expressions and their values, modelled with Python's unbounded integers.

Prints one case a line: the expression, a tab, then the value, "overflow" or "zero" (a zero
divisor). Operands are evaluated left to right, both sides always, and the first error met in
that order is the result, as a signed 64-bit folder must do it.
"""
import random
import sys

LO, HI = -(2 ** 63), 2 ** 63 - 1
OPS = ["+", "-", "*", "/", "%", "<<", ">>", "<", ">", "<=", ">=", "==", "!=", "&&", "||"]


class Overflow(Exception):
    pass


class Zero(Exception):
    pass


def checked(v):
    if v < LO or v > HI:
        raise Overflow()
    return v


def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a < 0) == (b < 0) else -q


def apply(op, a, b):
    if op in ("+", "-", "*"):
        return checked(a + b if op == "+" else a - b if op == "-" else a * b)
    if op in ("/", "%"):
        if b == 0:
            raise Zero()
        q = trunc_div(a, b)
        # Only the smallest value divided by -1 leaves the range; its remainder is refused too.
        if q > HI:
            raise Overflow()
        return q if op == "/" else a - q * b
    n = b & 63
    if op == "<<":
        v = (a << n) & (2 ** 64 - 1)
        return v - 2 ** 64 if v > HI else v
    if op == ">>":
        return a >> n
    return int({"<": a < b, ">": a > b, "<=": a <= b, ">=": a >= b, "==": a == b,
                "!=": a != b, "&&": a != 0 and b != 0, "||": a != 0 or b != 0}[op])


def leaf(rng):
    """A literal, or a parenthesised way to write a value near the ends of the range."""
    choice = rng.random()
    if choice < 0.3:
        v = rng.randint(0, 20)
        return str(v), v
    if choice < 0.55:
        v = HI - rng.randint(0, 3)
        return str(v), v
    if choice < 0.75:
        v = rng.randint(2 ** 31, 2 ** 33)
        return str(v), v
    if choice < 0.9:
        v = HI - rng.randint(0, 3)
        return "(-%d - 1)" % v, -v - 1
    v = rng.randint(0, 70)
    return "%du" % v, v


def expression(rng, depth):
    """(text, thunk) where the thunk evaluates in the folder's order."""
    if depth == 0 or rng.random() < 0.25:
        text, v = leaf(rng)
        return text, lambda: v
    if rng.random() < 0.15:
        op = rng.choice(["-", "!", "+"])
        text, inner = expression(rng, depth - 1)

        def pre():
            v = inner()
            if op == "-":
                return checked(-v)
            return v if op == "+" else int(v == 0)
        return "%s(%s)" % (op, text), pre
    op = rng.choice(OPS)
    lt, left = expression(rng, depth - 1)
    rt, right = expression(rng, depth - 1)

    def binary():
        a = left()
        b = right()
        return apply(op, a, b)
    return "(%s %s %s)" % (lt, op, rt), binary


def main():
    rng = random.Random(int(sys.argv[1]))
    count = int(sys.argv[2])
    out = []
    for _ in range(count):
        text, thunk = expression(rng, rng.randint(1, 4))
        try:
            result = str(thunk())
        except Overflow:
            result = "overflow"
        except Zero:
            result = "zero"
        out.append("%s\t%s" % (text, result))
    sys.stdout.write("\n".join(out) + "\n")


main()
