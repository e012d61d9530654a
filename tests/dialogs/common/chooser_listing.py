"""Makes a folder for the file chooser's listing and prints what it must list.

usage: chooser_listing.py FOLDER basic|random

Writes one JSON object: for each type set ("svg", "all", "bare") the names in display order,
folders marked with a trailing "/". The order is folders first, then by the name with A-Z
folded to a-z compared byte by byte, the shorter name first on a tie, stable; names that begin
with "." are left out.
"""
import json
import os
import random
import sys

folder, mode = sys.argv[1], sys.argv[2]
os.makedirs(folder, exist_ok=True)
if mode == "basic":
    for name in ["b.svg", "A.svg", "notes.txt", ".hidden.svg", "PART.SVG", "readme"]:
        open(os.path.join(folder, name), "w").close()
    os.mkdir(os.path.join(folder, "z"))
    os.mkdir(os.path.join(folder, "real"))
    os.symlink(os.path.join(folder, "real"), os.path.join(folder, "link"))
    os.symlink(os.path.join(folder, "gone"), os.path.join(folder, "broken.svg"))
else:
    rng = random.Random(17)
    letters = "aAbBzZ_.-09 éÉßøЖж中😀"
    made = set()
    while len(made) < 2000:
        name = "".join(rng.choice(letters) for _ in range(rng.randint(1, 12)))
        name += rng.choice(["", ".svg", ".SVG", ".txt", ".Svg"])
        if name in (".", "..") or "/" in name or name in made:
            continue
        made.add(name)
        path = os.path.join(folder, name)
        if rng.random() < 0.1:
            os.mkdir(path)
        else:
            open(path, "w").close()


def fold(name):
    data = name.encode("utf-8", "surrogateescape")
    return bytes(c + 32 if 65 <= c <= 90 else c for c in data)


def listing(types):
    entries = []
    for entry in os.scandir(folder):
        if entry.name.startswith("."):
            continue
        if entry.is_dir():
            entries.append((entry.name, True))
            continue
        dot = entry.name.rfind(".")
        ext = entry.name[dot:].encode().lower().decode() if dot >= 0 else ""
        ext = "".join(c.lower() if "A" <= c <= "Z" else c for c in (entry.name[dot:] if dot >= 0 else ""))
        if not types or (ext == "" and "" in types) or (ext != "" and ext in types):
            entries.append((entry.name, False))
    entries.sort(key=lambda e: (not e[1], fold(e[0]), len(e[0].encode())))
    return [name + ("/" if is_dir else "") for name, is_dir in entries]


print(json.dumps({"svg": listing([".svg"]), "all": listing([]), "bare": listing([""])}))
