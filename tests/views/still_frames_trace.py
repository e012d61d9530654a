#!/usr/bin/python3
"""Traces the 3D view's frames with apitrace and reads the dump: between each pair of glFinish
calls (one frame's drawView3D) of a still scene there is no buffer or texture upload and no pixel
read; with "moving" (the pointer moves every frame) there is exactly one pixel read, the depth
under the pointer. There are 19 such frames."""
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
from gl_trace import trace_calls

tests, case = sys.argv[1], sys.argv[2]
moving = len(sys.argv) > 3 and sys.argv[3] == "moving"
FORBIDDEN = ("glBufferData", "glBufferSubData", "glTexSubImage2D", "glTexImage2D", "glReadPixels")
with tempfile.TemporaryDirectory() as folder:
    inside = False
    frames = 0
    reads = 0
    for name, arguments in trace_calls(folder, tests, case):
        if name == "glFinish":
            inside = not inside
            if inside:
                reads = 0
            else:
                frames += 1
                if moving and reads != 1:
                    sys.exit("frame %d with a moved pointer read pixels %d times" % (frames, reads))
        elif inside and moving and name == "glReadPixels":
            if "GL_DEPTH_COMPONENT" not in arguments:
                sys.exit("a moving frame read %s" % arguments)
            reads += 1
        elif inside and not moving and name in FORBIDDEN:
            sys.exit("a still frame called %s(%s)" % (name, arguments))
    if inside or frames != 19:
        sys.exit("expected 19 marked frames, found %d" % frames)
    print("19 %s frames" % ("moving-pointer frames with one depth read each" if moving
                            else "still frames without uploads or reads"))
