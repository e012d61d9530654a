"""Input on a slow machine: every frame made 300 ms slower (TORLEN_FRAME_DELAY_MS), as on a
software renderer at its worst. Values typed at full speed into the Profile form, a Tab between
them, land in the fields they were aimed at: the saved project holds exactly the typed ones.
Pause, pressed while frames are being drawn, reaches the simulated controller as the feed hold
"!" without waiting for a frame."""

import ast
import json
import os
import re
import sys
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
import torlen_e2e as e2e
from Xlib import X, XK, display as xdisplay
from Xlib.ext import xtest

FRAME_DELAY_MS = 300
# The Profile form's "Start depth" and "Pass depth" fields, the form freshly opened in the right
# dock; Tab goes from "Start depth" to "Cut depth", and from "Pass depth" to the stepover, its
# share of the tool's diameter and the spindle speed.
START_DEPTH = (e2e.WINDOW_WIDTH - 86, 190)
PASS_DEPTH = (e2e.WINDOW_WIDTH - 75, 410)
REST_MACHINING = (e2e.WINDOW_WIDTH - 247, 285)
PAUSE_TRIES = 20


def saved_project(path):
    with open(path, "rb") as f:
        data = f.read()
    assert data.startswith(b"TORLEN1 project "), data[:40]
    end = data.index(b"\n")
    thumb_len, json_len = (int(n) for n in data[16:end].split(b" "))
    start = end + 1 + thumb_len
    return json.loads(zlib.decompress(data[start:start + json_len]))


def feed_hold_times(trace):
    """The times at which the controller took a chunk of bytes holding the feed hold "!"."""
    times = []
    with open(trace) as f:
        for line in f:
            found = re.match(r"([0-9.]+) took (b'.*'|b\".*\")$", line.rstrip("\n"))
            if found and b"!" in ast.literal_eval(found.group(2)):  # the trace writes a repr
                times.append(float(found.group(1)))
    return times


def status_polls(trace):
    """How many lone status queries "?" the controller took."""
    with open(trace) as f:
        return sum(1 for line in f if line.rstrip("\n").endswith(" took b'?'"))


def road():
    with e2e.Desktop("slow_frames", splash=False) as s, e2e.Controller(s.out, desktop=s) as controller:
        jobs = os.path.join(s.home, "jobs")
        os.makedirs(jobs)
        settings = s.read_settings()
        settings["lastDir"] = jobs
        with open(os.path.join(s.config_dir, "machines.json"), "w") as f:
            json.dump([{"name": "Bench router", "conn": 1, "host": "127.0.0.1",
                        "tcpPort": controller.port}], f)
        settings["lastMachine"] = "Bench router"
        settings["demoMachinesAdded"] = True
        # The Preview stays closed after Calculate, as in the main road.
        settings["previewAfterCalc"] = False
        s.write_settings(settings)

        app = s.start(env={"TORLEN_FRAME_DELAY_MS": str(FRAME_DELAY_MS)})
        app.wait_title(r"Torlen - Welcome")
        app.wait_splash()
        e2e.new_job(app)

        app.click("drawing.rectangle")
        app.drag(e2e.WINDOW_WIDTH * 2 // 5, e2e.WINDOW_HEIGHT * 2 // 5, e2e.WINDOW_WIDTH * 3 // 5,
                 e2e.WINDOW_HEIGHT * 3 // 5, pause=0.05)
        app.click("toolpaths.profile")
        # The form is drawn: its "Rest machining" box, ticked, shows the accent colour.
        e2e.wait_until(lambda: e2e.near(app.pixel(*REST_MACHINING), e2e.theme_accent("light"), 40),
                       60, "the Profile form")

        # Each field's figures, a Tab after each, typed at full speed: they reach the program in
        # bursts that slow frames would otherwise apply after the Tabs had moved the focus on.
        def burst(field, text):
            app.click(*field)
            window = app.find_window()
            app._xdotool("key", "--window", window, "ctrl+a", "type", "--window", window,
                         "--delay", "0", text)

        burst(START_DEPTH, "1.5\t7\t")
        burst(PASS_DEPTH, "2.5\t1.2\t\t16000\t")

        # Calculate, at the end of the form, comes after the typing in the same queue.
        def status_strip():
            return list(app.screenshot("status").crop(
                (e2e.WINDOW_WIDTH // 2, e2e.WINDOW_HEIGHT - e2e.STATUS_BAR, e2e.WINDOW_WIDTH,
                 e2e.WINDOW_HEIGHT)).getdata())

        before = status_strip()
        app.key("Escape")  # the last Tab's field lets go, so the wheel scrolls the form
        for _ in range(20):
            app.click("toolpaths.content", button=5)
        app.click("toolpathform.calculate")
        e2e.wait_until(lambda: status_strip() != before, 40, "the calculation's answer")

        chooser_x = (e2e.WINDOW_WIDTH - 640) // 2
        chooser_y = round((e2e.WINDOW_HEIGHT - 480) * 0.4)
        title_bar = e2e.theme_colour("light", 3)
        app.key("ctrl+s")
        e2e.wait_until(lambda: e2e.near(app.pixel(chooser_x + 320, chooser_y + 4), title_bar, 6),
                       60, "the save chooser")
        app.click(chooser_x + 490, chooser_y + 448)  # "Save"
        saved = os.path.join(jobs, "untitled.torlen")
        e2e.wait_until(lambda: os.path.exists(saved), 60, "the saved project")
        # The menu is pressed once the chooser has closed: a press before then is the chooser's.
        e2e.wait_until(lambda: not e2e.near(app.pixel(chooser_x + 320, chooser_y + 4), title_bar,
                                            6), 60, "the save chooser to close")
        toolpaths = saved_project(saved)["toolpaths"]
        assert len(toolpaths) == 1, toolpaths
        depths = toolpaths[0]["params"]["p"]
        assert (depths["startDepth"], depths["cutDepth"]) == (1.5, 7), depths
        rates = toolpaths[0]["params"]["form"]["rates"]
        # The feed rate, only passed through by the last Tab, is as it was.
        wanted = {"passDepth": 2.5, "stepover": 1.2, "spindleSpeed": 16000, "feedRate": 1500}
        assert {k: rates[k] for k in wanted} == wanted, rates

        # Pause while connected: each press reaches the controller as "!" well before the frame
        # that was being drawn when it came has ended.
        trace = controller.record + ".trace"
        machine_item(app, "connect")
        # Pause is pressed once the link polls the controller's status: its greeting answered.
        e2e.wait_until(lambda: os.path.exists(trace) and status_polls(trace) >= 2, 30,
                       "the link's status polls")
        latencies = pause_latencies(s, trace)
        print("Pause to feed hold, ms:", " ".join("%.1f" % (1000 * t) for t in latencies))
        assert max(latencies) < FRAME_DELAY_MS / 2000, latencies

        app.close()
        assert app.exit_code(timeout=10) == 0, app.stderr()


def machine_item(app, name, timeout=30):
    """Presses the item once an opened Machine menu draws it enabled (dark text)."""
    def menu_shown():
        return e2e.machine_menu_shown(app)

    def enabled():
        return e2e.machine_item_enabled(app, name)

    deadline = time.monotonic() + timeout * e2e.PATIENCE
    while True:
        app.press("menu.machine")
        try:
            e2e.wait_until(menu_shown, 5, "the Machine menu", at_least=0)
            shown = True
        except AssertionError:
            shown = False
        if shown and enabled():
            break
        if shown:
            app.key("Escape")
            e2e.wait_until(lambda: not menu_shown(), 5, "the menu to close")
        assert time.monotonic() < deadline, "Machine > %s stayed disabled" % name
    app.press("menu.machine." + name)


def pause_latencies(s, trace):
    """Presses Pause PAUSE_TRIES times through XTest, at points spread over the frames, and
    returns the seconds from each key event to the controller taking the feed hold."""
    d = xdisplay.Display(s.display)
    code = d.keysym_to_keycode(XK.string_to_keysym("Pause"))
    latencies = []
    for i in range(PAUSE_TRIES):
        seen = len(feed_hold_times(trace))
        sent = time.time()
        xtest.fake_input(d, X.KeyPress, code)
        d.sync()
        xtest.fake_input(d, X.KeyRelease, code)
        d.sync()
        holds = e2e.wait_until(lambda: feed_hold_times(trace)[seen:], 5,
                               "the feed hold of try %d" % i)
        latencies.append(holds[0] - sent)
        time.sleep(0.05 + (i * 0.037) % (FRAME_DELAY_MS / 1000))
    d.close()
    return latencies


if __name__ == "__main__":
    e2e.main(road)
