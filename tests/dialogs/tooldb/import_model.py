"""A model of merging an imported tool library, written from its rules, and seeded cases.

Prints a JSON list of cases: the library, the file's tools, the import folder, whether the
file's folders are kept, and what the merge must give. A tool is its name, diameter and
folder; two tools have the same values when name and diameter match.
"""
import json
import random
import sys


def clean(path):
    return "/".join(p.strip() for p in path.replace("\n", " ").split("/") if p.strip())


def parent(path):
    return path.rsplit("/", 1)[0] if "/" in path else ""


def leaf(path):
    return path.rsplit("/", 1)[-1]


def join(a, b):
    return b if not a else a + "/" + b


def lies_in(path, folder):
    return path == folder or path.startswith(folder + "/")


def imported_folder(file_folder, target):
    s = clean(file_folder)
    if not target:
        return s
    if not s:
        return target
    if s.split("/")[0].lower() == leaf(target).lower():
        return join(parent(target), s)
    return join(target, s)


def merge(library, tools, folder_text, keep, file_name, kept_folders=()):
    lib = [dict(t) for t in library]
    target = clean(folder_text)
    added, dups, new_folders, clashes = [], [], [], 0
    next_id = max([t["id"] for t in lib], default=0) + 1

    def same_named(name, d):
        named = [i for i, t in enumerate(lib) if t["name"] == name]
        for i in named:
            if lib[i]["d"] == d:
                return i, True
        return None, bool(named)

    for t in tools:
        t = dict(t)
        same, named = same_named(t["name"], t["d"])
        if same is None and named:
            same, _ = same_named(t["name"] + " (imported)", t["d"])
        if same is not None:
            if same not in dups:
                dups.append(same)
            continue
        if named:
            t["name"] += " (imported)"
            clashes += 1
        t["folder"] = imported_folder(t["folder"], target) if keep else target
        if t["folder"] and t["folder"] not in new_folders:
            new_folders.append(t["folder"])
        t["id"] = next_id
        next_id += 1
        lib.append(t)
        added.append(t)
    kept = list(kept_folders)
    for p in new_folders:
        if p not in kept:
            kept.append(p)
    if target and new_folders and all(lies_in(p, target) for p in new_folders):
        new_folders = [target]
    msg = "Imported %d tool(s) from %s" % (len(added), file_name)
    if len(new_folders) == 1:
        msg += " into " + new_folders[0]
    elif len(new_folders) > 1:
        msg += " into %d folders" % len(new_folders)
    if dups:
        msg += " (%d already in the database)" % len(dups)
    if not added:
        lines = ["No tools were added."]
    else:
        line = "%d %s added" % (len(added), "tool was" if len(added) == 1 else "tools were")
        if len(new_folders) == 1:
            line += " to the folder " + new_folders[0]
        elif len(new_folders) > 1:
            line += " to the folders " + ", ".join(new_folders)
        else:
            line += ", in no folder"
        lines = [line + "."]
        if clashes:
            lines.append('%d of them had the name of a different tool you have and came in as '
                         '"name (imported)".' % clashes)
    move = new_folders[0] if len(new_folders) == 1 else ("" if new_folders else target)
    return lib, {
        "library": [[t["name"], t["folder"], t["id"]] for t in lib],
        "keptFolders": kept,
        "message": msg,
        "lines": lines,
        "duplicates": [lib[i]["name"] for i in dups],
        "moveFolder": move,
    }


def fixed_cases():
    lib = [{"name": "End Mill %d" % i, "d": float(i), "folder": "Shop", "id": i} for i in range(1, 4)]
    vtdb = ([{"name": "End Mill %d" % i, "d": float(i), "folder": ""} for i in range(1, 4)] +
            [{"name": "Bit %d" % i, "d": 1.0 + i, "folder": ""} for i in range(14)])
    spiral = [{"name": "S", "d": 3.0, "folder": "Cutters/Spiral"},
              {"name": "C", "d": 4.0, "folder": "compression"},
              {"name": "N", "d": 5.0, "folder": "cutters"}]
    clash = [{"name": "End Mill 1", "d": 9.0, "folder": "X"}, {"name": "Y", "d": 2.0, "folder": ""},
             {"name": "Y", "d": 2.0, "folder": ""}]
    return [
        (lib, vtdb, "Cutters", False, "Tools.vtdb"),
        (lib, spiral, "Cutters", True, "a.tools"),
        (lib, spiral, "Shop/Cutters", True, "a.tools"),
        (lib, spiral, "Cutters", False, "a.tools"),
        (lib, spiral, "", True, "a.tools"),
        (lib, clash, "", False, "c.tools"),
        (lib, clash, " Brand / ", True, "c.tools"),
        ([], [], "", True, "empty.tools"),
    ]


def seeded_cases(seed, count):
    rng = random.Random(seed)
    names = ["A", "B", "C", "D", "E"]
    folders = ["", "F", "F/G", "Brand", "brand/Sub", "H"]
    cases = []
    for _ in range(count):
        lib = [{"name": rng.choice(names), "d": float(rng.randint(1, 3)), "folder": rng.choice(folders),
                "id": rng.randint(1, 40)} for _ in range(rng.randint(0, 6))]
        tools = [{"name": rng.choice(names), "d": float(rng.randint(1, 3)), "folder": rng.choice(folders)}
                 for _ in range(rng.randint(0, 8))]
        cases.append((lib, tools, rng.choice(["", "Brand", "F", "Shop/brand"]), rng.random() < 0.6,
                       "s.tools"))
    return cases


def main():
    out = []
    for lib, tools, folder, keep, name in fixed_cases() + seeded_cases(int(sys.argv[1]), 40):
        merged, first = merge(lib, tools, folder, keep, name)
        _, again = merge(merged, tools, folder, keep, name, first["keptFolders"])
        out.append({"library": lib, "file": tools, "folder": folder, "keep": keep, "fileName": name,
                    "want": first, "again": again})
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    main()
