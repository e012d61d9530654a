#!/usr/bin/python3
"""Traces the toolpath pass's still frames with apitrace and reads the dump, between the test's
line-width markers: the first frame draws the picture (one clear of the toolpath target, one
line draw of the kept lines of every drawn toolpath, one resolve); frames 2 to 10 keep it, with
no clear, line draw, resolve or buffer upload."""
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
    def counts_of(calls):
        names = [n for n, _ in calls]
        return {
            "clears": names.count("glClear"),
            "line draws": sum(1 for n, a in calls if n.startswith("glDraw") and "GL_LINES" in a),
            "resolves": names.count("glBlitFramebuffer"),
        }
    first = counts_of(frames[0])
    if first != {"clears": 1, "line draws": drawn, "resolves": 1}:
        sys.exit("frame 1: %s, expected one clear, %d line draws, one resolve" % (first, drawn))
    for index, calls in enumerate(frames[1:], start=2):
        counts = counts_of(calls)
        counts["uploads"] = sum(1 for n, _ in calls if n in ("glBufferData", "glBufferSubData"))
        want = {"clears": 0, "line draws": 0, "resolves": 0, "uploads": 0}
        if counts != want:
            sys.exit("frame %d: %s, expected %s" % (index, counts, want))
    print("frame 1: one clear, %d line draws, one resolve; frames 2 to 10 keep the picture" % drawn)
