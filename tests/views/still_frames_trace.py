#!/usr/bin/python3
"""Traces the 3D view's still frames with apitrace and reads the dump: between each pair of
glFinish calls (one frame's drawView3D) there is no buffer or texture upload and no
pixel read, and there are 19 such frames."""
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
from gl_trace import trace_calls

tests, case = sys.argv[1], sys.argv[2]
FORBIDDEN = ("glBufferData", "glBufferSubData", "glTexSubImage2D", "glTexImage2D", "glReadPixels")
with tempfile.TemporaryDirectory() as folder:
    inside = False
    frames = 0
    for name, arguments in trace_calls(folder, tests, case):
        if name == "glFinish":
            inside = not inside
            frames += 0 if inside else 1
        elif inside and name in FORBIDDEN:
            sys.exit("a still frame called %s(%s)" % (name, arguments))
    if inside or frames != 19:
        sys.exit("expected 19 marked frames, found %d" % frames)
    print("19 still frames without uploads or reads")
