#!/usr/bin/python3
"""Traces the toolpath pass's still frames with apitrace and reads the dump: in frames 2 to 10,
between the test's line-width markers, one clear of the toolpath target, one line draw per
drawn toolpath, one resolve, and no buffer upload."""
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from gl_trace import trace_calls

tests, case, drawn = sys.argv[1], sys.argv[2], int(sys.argv[3])
with tempfile.TemporaryDirectory() as folder:
    frames, current = [], None
    for name, arguments in trace_calls(folder, tests, case):
        if name == "glLineWidth" and "3.25" in arguments:
            current = []
        elif name == "glLineWidth" and "3.75" in arguments:
            frames.append(current)
            current = None
        elif current is not None:
            current.append((name, arguments))
    if len(frames) != 10:
        sys.exit("expected 10 marked passes, found %d" % len(frames))
    for index, calls in enumerate(frames[1:], start=2):
        names = [n for n, _ in calls]
        counts = {
            "clears": names.count("glClear"),
            "line draws": sum(1 for n, a in calls if n.startswith("glDraw") and "GL_LINES" in a),
            "resolves": names.count("glBlitFramebuffer"),
            "uploads": sum(1 for n in names if n in ("glBufferData", "glBufferSubData")),
        }
        want = {"clears": 1, "line draws": drawn, "resolves": 1, "uploads": 0}
        if counts != want:
            sys.exit("frame %d: %s, expected %s" % (index, counts, want))
    print("frames 2 to 10: one clear, %d line draws, one resolve, no upload each" % drawn)
