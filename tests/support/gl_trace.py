"""Runs a test case of a test program under apitrace and gives back the trace's GL calls."""
import os
import re
import subprocess
import sys


def trace_calls(folder, tests, case, api="gl", output=None):
    """The (name, arguments) of every GL call the case made, in order; exits on a failed trace.
    With a list as output, the case's standard output is appended to it."""
    trace = os.path.join(folder, "calls.trace")
    env = dict(os.environ)
    # apitrace's wrapper is preloaded ahead of the sanitizer runtime.
    env["ASAN_OPTIONS"] = "verify_asan_link_order=0:detect_leaks=0"
    run = subprocess.run(["apitrace", "trace", "--api", api, "-o", trace, tests,
                          "--gtest_filter=" + case, "--gtest_brief=1"],
                         env=env, capture_output=True, text=True)
    if run.returncode != 0 or not os.path.exists(trace):
        sys.exit("tracing failed:\n" + run.stdout + run.stderr)
    if output is not None:
        output.append(run.stdout)
    dump = subprocess.run(["apitrace", "dump", "--color=never", trace], capture_output=True,
                          text=True).stdout
    calls = []
    for line in dump.splitlines():
        call = re.match(r"\d+ (gl\w+)\((.*)\)", line)
        if call:
            calls.append(call.groups())
    return calls
