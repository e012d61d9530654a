"""The Machine panel as a user takes it: the toolbar's machine button opens the Machine tab on its
Connection section; "Demo CNC" chosen in the profile combo and Connect reach the built-in
simulator, and the primary Connect button gives way to Disconnect. In the Console tab "$$" typed
and Enter go to the controller: console.log holds the ">" line of the command and then the "<"
lines of its answer. "Machine Setup..." opens Machine Setup in an OS window of its own
(820 x 640); Duplicate and a typed name make a renamed copy of the profile, and machines.json
holds it, with the 40 keys of a profile, once the program has quit. Narrowed to 302 pixels,
the window keeps the view at its narrowest and the Machine tab at its narrowest, 120 pixels:
scrolled from its top to its last button, every button shows its label whole (or a short one),
inside the panel and clear of the others. Grown taller and wider than its first size, then
shrunk below it, the window shows its status bar along its new bottom edge each time."""

import glob
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
import torlen_e2e as e2e

# Places at UI scale 1 in the main window with a new job, the right dock at its default width.
MACHINE_BUTTON = (1102, e2e.MENU_BAR + e2e.TOOLBAR // 2)  # the toolbar's last cell
MACHINE_TAB = (1355, e2e.MENU_BAR + e2e.TOOLBAR + 14)
PROFILE_COMBO = (1408, 142)
DEMO_CNC_ITEM = (1370, 193)  # the combo's second row: My machine, Demo CNC, Demo Laser
PROFILE_LIST = (1230, 160, 1480, 230)  # where the profile combo's list shows
CONNECT_BUTTON = (1370, 212)  # below the simulator's line
SERIAL_CONNECT_Y = 262  # below the serial profile's fields
SETUP_BUTTON = (1370, 242)  # below Disconnect and Reset once connected
COMMAND_FIELD = (1365, 797)  # under the console's view, above Clear
# Places in Machine Setup's own window: the list's Duplicate and the detail's Name field.
DUPLICATE_BUTTON = (159, 548)
NAME_FIELD = (600, 20)
CLOSE_BUTTON = (766, 614)

TOOLBAR_STRIP = (0, e2e.MENU_BAR, e2e.WINDOW_WIDTH, e2e.MENU_BAR + e2e.TOOLBAR)
# The widest window that leaves the view at its narrowest (160) and the right panel at its
# narrowest (120), the left one folded to its strip (22).
NARROW_WIDTH = 302
# Taller and wider than the window's first size, then lower and narrower.
GROWN = (e2e.WINDOW_WIDTH + 260, e2e.WINDOW_HEIGHT + 300)
SHRUNK = (e2e.WINDOW_WIDTH - 300, e2e.WINDOW_HEIGHT - 180)


PROFILE_KEYS = [
    "name", "conn", "port", "baud", "host", "tcpPort", "firmware", "rxBuffer", "pollMs", "travel",
    "jogSteps", "jogFeedXY", "jogFeedZ", "spindleRpm", "spindleMax", "safeZ", "probeThickness",
    "probeFeed", "probeDistance", "probeRetract", "probeLipX", "probeLipY", "probePlateSize",
    "probeLipDrop", "laser", "keyboardJog", "stripComments", "resetOnConnect",
    "pauseOnToolChange", "showEnvelope", "showBed", "softLimits", "keepOutAvoid", "startup", "wcs",
    "macros", "motion", "motionSaved", "uid", "modified"]


def top_level(s, name):
    found = subprocess.run(["xdotool", "search", "--name", "^%s$" % name],
                           env=s.environment(), capture_output=True, text=True)
    ids = found.stdout.split()
    return int(ids[0]) if ids else None


def read_state(state_path):
    with open(state_path) as f:
        return json.load(f)


def right_panel(state_path):
    content = [d["content"] for d in read_state(state_path)["docks"] if d["side"] == 1]
    return content[0] if content else None


def whole_labels(app, state_path, dock):
    """The Machine tab read from its top to its last button ("Go to park", the demo's macro):
    every button wholly shown in the panel has its label whole (or a short one), inside the
    panel and clear of the others."""
    def shown():
        """The buttons wholly inside the panel, once two looks at the state agree."""
        first, second = read_state(state_path), read_state(state_path)
        if not second["idle"] or first["buttons"] != second["buttons"]:
            return None
        top, bottom = dock["y"], dock["y"] + dock["h"]
        return [b for b in second["buttons"] if b["rect"]["x"] >= dock["x"] - 1
                and b["rect"]["y"] >= top and b["rect"]["y"] + b["rect"]["h"] <= bottom]

    middle = (int(dock["x"] + dock["w"] / 2), int(dock["y"] + dock["h"] / 2))
    app.wheel(*middle, notches=60, down=False)
    app.move("window.centre")
    # At the top once the Connection section's Disconnect shows.
    e2e.wait_until(lambda: any(b["label"] == "Disconnect" for b in shown() or []), 10,
                   "the Machine tab's top")
    last = None
    for _ in range(40):
        app.move("window.centre")
        buttons = e2e.wait_until(lambda: (lambda b: b is not None and b != last and b)(shown()),
                                 10, "the Machine tab scrolled on")
        for b in buttons:
            r = b["rect"]
            assert not b["cut"], ("cut", dock["w"] + 1, b)
            assert r["x"] + r["w"] <= dock["x"] + dock["w"] + 1, ("past the panel", b)
            for o in buttons:
                q = o["rect"]
                apart = (r["x"] + r["w"] <= q["x"] or q["x"] + q["w"] <= r["x"]
                         or r["y"] + r["h"] <= q["y"] or q["y"] + q["h"] <= r["y"])
                assert o is b or apart, ("overlapping", b, o)
        if any(b["label"] == "Go to park" for b in buttons):
            return
        last = buttons
        app.wheel(*middle, notches=5)
    raise AssertionError("the Machine tab's end was not reached")


def road():
    with e2e.Desktop("machine_panel", splash=False) as s:
        state_path = os.path.join(s.home, "ui-state.json")
        app = s.start(env={"TORLEN_TEST_UI_STATE": state_path})
        app.wait_title(r"Torlen - Welcome")
        app.wait_splash()
        e2e.new_job(app)
        # The main window's chrome is drawn over a frame or two: its toolbar is pressed once it
        # holds still.
        e2e.held_still(lambda: app.grab(TOOLBAR_STRIP), "the toolbar", interval=0.3)

        def console_log():
            text = ""
            for path in glob.glob(os.path.join(s.home, "state", "**", "console.log"),
                                  recursive=True):
                with open(path, errors="replace") as f:
                    text += f.read()
            with open(os.path.join(s.out, "console.log"), "w") as f:
                f.write(text)  # kept with the road's evidence
            return text

        accent = e2e.theme_accent("light")

        def connect_is_primary(y=CONNECT_BUTTON[1]):
            return e2e.near(app.pixel(CONNECT_BUTTON[0] - 60, y), accent, 40)

        # The toolbar's machine button shows the Connection section, here of the serial profile
        # (ports, port and baud above Connect); the profile combo lists the demo machines.
        app.press(*MACHINE_BUTTON)
        e2e.wait_until(lambda: connect_is_primary(SERIAL_CONNECT_Y), 5,
                       "the Connection section's Connect button")
        e2e.open_list(app, PROFILE_COMBO, PROFILE_LIST, "the profile list")
        app.press(*DEMO_CNC_ITEM)
        e2e.wait_until(lambda: s.read_settings().get("lastMachine") == "Demo CNC", 5,
                       "Demo CNC chosen")
        e2e.wait_until(connect_is_primary, 5, "Connect under the simulator's line")
        app.press(*CONNECT_BUTTON)
        e2e.wait_until(lambda: "Grbl 1.1h" in console_log(), 20, "the simulator's greeting")
        app.move("window.centre")
        e2e.wait_until(lambda: not connect_is_primary(), 5, "Disconnect in place of Connect")

        # The Console tab: "$$" typed into the command field and Enter.
        e2e.shown_after(app, lambda: app.press(*e2e.LAYOUT["dock.right.console"]), e2e.RIGHT_DOCK,
                        "the Console tab")
        # Keys typed after a press go where the press put the focus, however slow the frames
        # (the slow frames road): no wait between them.
        app.press(*COMMAND_FIELD)
        app.type("$$")
        app.key("Return")

        def answered():
            lines = console_log().splitlines()
            sent = [i for i, line in enumerate(lines) if line.endswith("> $$")]
            return sent and any(" < $110=" in line for line in lines[sent[-1]:])

        e2e.wait_until(answered, 10, "the answer to $$ in console.log")

        # Machine Setup from the Connection section, in its own window: Duplicate, a new name.
        e2e.shown_after(app, lambda: app.press(*MACHINE_TAB), e2e.RIGHT_DOCK, "the Machine tab")
        app.press(*SETUP_BUTTON)
        window = e2e.wait_until(lambda: top_level(s, "Machine Setup"), 10,
                                "the Machine Setup window")
        size = subprocess.run(["xwininfo", "-id", str(window)], env=s.environment(),
                              capture_output=True, text=True).stdout
        assert "Width: 820" in size and "Height: 640" in size, size
        main_window = app.window
        app.window = window
        app.move(400, 300)
        # A press on the window before its first frames are drawn goes nowhere.
        e2e.wait_until(lambda: app.grab().getbbox(), 10, "the Machine Setup window drawn")
        e2e.held_still(app.grab, "the Machine Setup window")
        name_row = (NAME_FIELD[0] - 170, NAME_FIELD[1] - 10, NAME_FIELD[0] + 200,
                    NAME_FIELD[1] + 10)
        e2e.shown_after(app, lambda: app.press(*DUPLICATE_BUTTON), name_row, "the copy's name")
        app.press(*NAME_FIELD)
        app.key("ctrl+a")
        app.type("Road router")
        app.key("Return")
        e2e.held_still(lambda: app.grab(name_row), "the typed name")
        app.press(*CLOSE_BUTTON)
        app.window = main_window
        e2e.wait_until(lambda: top_level(s, "Machine Setup") is None, 10, "the window to close")

        # The Machine tab's labels whole at the panel's default width, then at its narrowest.
        whole_labels(app, state_path, right_panel(state_path))
        subprocess.run(["xdotool", "windowsize", str(app.window), str(NARROW_WIDTH),
                        str(e2e.WINDOW_HEIGHT)], env=s.environment(), check=True)
        narrow = e2e.wait_until(lambda: (right_panel(state_path) or {}).get("w") == 119
                                and right_panel(state_path), 10, "the Machine tab at 120 pixels")
        whole_labels(app, state_path, narrow)

        # Grown past its first size, then shrunk below it, the window is drawn whole at each
        # size: its status bar runs along the new bottom edge, none of it left unpainted.
        for size in GROWN, SHRUNK:
            e2e.resize_window(s, app.window, *size)
            e2e.wait_until(lambda: e2e.drawn_at(state_path, *size), 10, "a frame of %d x %d" % size)
            e2e.wait_until(lambda: e2e.status_bar_shown(app.screenshot("resized"), *size), 10,
                           "the status bar along the bottom of %d x %d" % size)

        app.close()
        assert app.exit_code(timeout=10) == 0, app.stderr()
        with open(os.path.join(s.config_dir, "machines.json")) as f:
            profiles = json.load(f)
        names = [p["name"] for p in profiles]
        assert names == ["My machine", "Demo CNC", "Road router", "Demo Laser"], names
        assert all(list(p.keys()) == PROFILE_KEYS for p in profiles), profiles
        copy, original = profiles[2], profiles[1]
        assert {k: v for k, v in copy.items() if k not in ("name", "uid", "modified")} == \
            {k: v for k, v in original.items() if k not in ("name", "uid", "modified")}


if __name__ == "__main__":
    e2e.main(road)
