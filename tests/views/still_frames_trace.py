#!/usr/bin/python3
"""Traces the 3D view's still frames with apitrace and reads the dump: between each pair of
glFinish calls (one frame's drawView3D) there is no buffer or texture upload and no
pixel read, and there are 19 such frames."""
import os
import re
import subprocess
import sys
import tempfile

tests, case = sys.argv[1], sys.argv[2]
FORBIDDEN = ("glBufferData", "glBufferSubData", "glTexSubImage2D", "glTexImage2D", "glReadPixels")
with tempfile.TemporaryDirectory() as folder:
    trace = os.path.join(folder, "still.trace")
    env = dict(os.environ)
    # apitrace's wrapper is preloaded ahead of the sanitizer runtime.
    env["ASAN_OPTIONS"] = "verify_asan_link_order=0:detect_leaks=0"
    run = subprocess.run(["apitrace", "trace", "--api", "gl", "-o", trace, tests,
                          "--gtest_filter=" + case, "--gtest_brief=1"],
                         env=env, capture_output=True, text=True)
    if run.returncode != 0 or not os.path.exists(trace):
        sys.exit("tracing failed:\n" + run.stdout + run.stderr)
    dump = subprocess.run(["apitrace", "dump", "--color=never", trace], capture_output=True,
                          text=True).stdout
    inside = False
    frames = 0
    for line in dump.splitlines():
        call = re.match(r"\d+ (gl\w+)\((.*)\)", line)
        if not call:
            continue
        name, arguments = call.groups()
        if name == "glFinish":
            inside = not inside
            frames += 0 if inside else 1
        elif inside and name in FORBIDDEN:
            sys.exit("a still frame called " + line)
    if inside or frames != 19:
        sys.exit("expected 19 marked frames, found %d" % frames)
    print("19 still frames without uploads or reads")
