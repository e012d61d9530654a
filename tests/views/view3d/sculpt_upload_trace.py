#!/usr/bin/python3
"""Traces a sculpt stroke's frames with apitrace and reads the dump: between each pair of
glFinish calls (the press and the drag's frames) the heights are written only by sub-uploads of
the rectangles the case printed as its dabs' ("dirty x y w h of cols rows"), and no texture is
uploaded whole."""
import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from gl_trace import trace_calls

tests, case = sys.argv[1], sys.argv[2]
with tempfile.TemporaryDirectory() as folder:
    output = []
    calls = trace_calls(folder, tests, case, output=output)
    dirty, size = set(), None
    for m in re.finditer(r"^dirty (\d+) (\d+) (\d+) (\d+) of (\d+) (\d+)$", "".join(output), re.M):
        x, y, w, h, cols, rows = map(int, m.groups())
        dirty.add((x, y, w, h))
        size = (cols, rows)
    if not dirty:
        sys.exit("the case printed no dirty rectangle")
    inside, frames, seen = False, 0, set()
    for name, arguments in calls:
        if name == "glFinish":
            inside = not inside
            frames += 0 if inside else 1
        elif inside and name in ("glTexImage2D", "glTexStorage2D"):
            sys.exit("a stroke frame called %s(%s)" % (name, arguments))
        elif inside and name == "glTexSubImage2D":
            fields = dict(re.findall(r"(\w+) = ([^,()]+)", arguments))
            rect = tuple(int(fields[k]) for k in ("xoffset", "yoffset", "width", "height"))
            if rect[2:] == size:
                sys.exit("a stroke frame uploaded a whole texture: %s" % arguments)
            if fields.get("type") == "GL_FLOAT":
                if rect not in dirty:
                    sys.exit("a stroke frame uploaded heights at %s, not a dab's rectangle %s"
                             % (rect, sorted(dirty)))
                seen.add(rect)
    if inside or frames != 5:
        sys.exit("expected 5 marked frames, found %d" % frames)
    if len(seen) < 2:
        sys.exit("only %d of the dabs' rectangles were uploaded in the marked frames" % len(seen))
    print("5 stroke frames: %d height sub-uploads, each a dab's rectangle, no whole upload"
          % len(seen))
