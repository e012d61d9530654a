#!/usr/bin/python3
"""Traces the live steps of a component scale drag in the 3D view with apitrace and reads the
dump: between each pair of glFinish calls (one step and its frame) the textures are updated
only in rectangles within the 20 x 20 cells the drag reaches (the heights and the highlight),
never the whole 1000 x 500-cell relief. There are 5 such frames."""
import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from gl_trace import trace_calls

tests, case = sys.argv[1], sys.argv[2]
with tempfile.TemporaryDirectory() as folder:
    inside = False
    frames = 0
    uploads = 0
    for name, arguments in trace_calls(folder, tests, case):
        if name == "glFinish":
            inside = not inside
            if inside:
                uploads = 0
            else:
                frames += 1
                if uploads == 0:
                    sys.exit("frame %d of the drag uploaded nothing" % frames)
        elif inside and name == "glTexImage2D":
            sys.exit("a drag frame made a texture anew: glTexImage2D(%s)" % arguments)
        elif inside and name == "glTexSubImage2D":
            # apitrace names each argument: "xoffset = 20, yoffset = 20, width = 20, ...".
            named = dict(re.findall(r"(\w+) = (-?\d+)", arguments))
            x, y = int(named["xoffset"]), int(named["yoffset"])
            w, h = int(named["width"]), int(named["height"])
            if x < 20 or y < 20 or x + w > 40 or y + h > 40:
                sys.exit("frame %d uploaded %d x %d at (%d, %d)" % (frames + 1, w, h, x, y))
            uploads += 1
    if inside or frames != 5:
        sys.exit("expected 5 marked frames, found %d" % frames)
    print("5 drag frames, each uploading only the cells the drag reaches (%d in the last)" % uploads)
