#!/usr/bin/python3
"""Traces the GPU scene tests with apitrace, replays the trace (which checks every call with
glGetError) and reads the dump: the replay must warn of no GL error, and primitive restart must
be on only around strip draws."""
import os
import re
import subprocess
import sys
import tempfile

tests, scenes = sys.argv[1], sys.argv[2]
with tempfile.TemporaryDirectory() as folder:
    trace = os.path.join(folder, "scenes.trace")
    env = dict(os.environ)
    # apitrace's wrapper is preloaded ahead of the sanitizer runtime.
    env["ASAN_OPTIONS"] = "verify_asan_link_order=0:detect_leaks=0"
    run = subprocess.run(["apitrace", "trace", "--api", "egl", "-o", trace, tests,
                          "--gtest_filter=" + scenes, "--gtest_brief=1"],
                         env=env, capture_output=True, text=True)
    if run.returncode != 0 or not os.path.exists(trace):
        sys.exit("tracing failed:\n" + run.stdout + run.stderr)
    replay = subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", "apitrace",
                             "replay", trace], capture_output=True, text=True)
    warnings = [line for line in (replay.stdout + replay.stderr).splitlines()
                if "glGetError" in line]
    if warnings:
        sys.exit("the replay saw GL errors:\n" + "\n".join(warnings[:20]))
    dump = subprocess.run(["apitrace", "dump", "--color=never", trace], capture_output=True,
                          text=True).stdout
    restart = False
    strips = 0
    for line in dump.splitlines():
        call = re.match(r"\d+ (gl\w+)\((.*)\)", line)
        if not call:
            continue
        name, arguments = call.groups()
        if "GL_PRIMITIVE_RESTART" in arguments and name in ("glEnable", "glDisable"):
            restart = name == "glEnable"
        elif name.startswith("glDraw") and restart:
            if "GL_TRIANGLE_STRIP" not in arguments:
                sys.exit("primitive restart was on for " + line)
            strips += 1
    if restart:
        sys.exit("primitive restart was left on")
    if strips == 0:
        sys.exit("the trace holds no restarted strip draw")
    print("replay clean; %d strip draws with primitive restart" % strips)
