"""Checks our named character references against Python's html.entities.html5.

Arguments: a file of "name<TAB>hex bytes" lines, one per entry of our table, and a file holding
our packed text. Exits non-zero and says why on any difference.
"""
import sys
from html.entities import html5

expected = {k[:-1]: v for k, v in html5.items() if k.endswith(";")}
ours = {}
with open(sys.argv[1], encoding="ascii") as f:
    for line in f:
        name, hexbytes = line.rstrip("\n").split("\t")
        ours[name] = bytes.fromhex(hexbytes)
problems = []
if len(ours) != len(expected):
    problems.append(f"{len(ours)} entries, expected {len(expected)}")
for name, value in expected.items():
    if ours.get(name) != value.encode("utf-8"):
        problems.append(f"{name}: {ours.get(name)!r} != {value.encode('utf-8')!r}")
packed = "".join(
    name + "=" + ",".join("%x" % ord(c) for c in value) + ";"
    for name, value in sorted(expected.items(), key=lambda kv: kv[0].encode())
)
with open(sys.argv[2], encoding="ascii") as f:
    if f.read() != packed:
        problems.append("packed text differs from the one rebuilt from html5")
for p in problems[:20]:
    print(p)
sys.exit(1 if problems else 0)
