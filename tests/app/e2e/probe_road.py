"""Probing as a user takes it: a router over TCP to the simulated controller, whose axes run
0.17 mm on past each touch; Connect, then on the Machine tab (scrolled to the Probe section)
"Probe Z" with a 10 mm plate. The controller takes the G38.2 move, then "G10 L20 P0 Z9.83": the
work Z at the contact (machine Z -12) is the plate's thickness, so its "$#" answer prints the
G54 Z offset -22.000, not -22.170 as the stop would give. "Probe XYZ" then runs the corner's
routine on the plate hooked over the front left corner (its X lip touched at machine X -3.4, its
Y lip at Y -2.6, by a 6 mm tool): each zero set is the contact's, the tool's radius and the lip
added for X and Y, the plate's thickness for Z, within 0.001 mm, not where the axis stopped.
"Probe wizard..." opens the wizard, whose animation draws the plate in its colour, and whose
own "Probe XYZ" sets the same zeros from a second run of touches."""

import glob
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
import torlen_e2e as e2e

# Places at UI scale 1 in the main window with a new job, the right dock at its default width.
MACHINE_BUTTON = (1102, e2e.MENU_BAR + e2e.TOOLBAR // 2)  # the toolbar's last cell
CONNECT_BUTTON = (1370, 262)  # below the network profile's fields
DOCK_CONTENT = (1370, 500)
# With the dock scrolled to its end, connected: the Probe section's buttons.
PROBE_Z_BUTTON = (1430, 656)
PROBE_XYZ_BUTTON = (1310, 656)
WIZARD_BUTTON = (1370, 776)
PLATE_COLOUR = (219, 168, 56)  # the plate's top face
TOOLBAR_STRIP = (0, e2e.MENU_BAR, e2e.WINDOW_WIDTH, e2e.MENU_BAR + e2e.TOOLBAR)
# The plate, in machine coordinates: its top, where the 6 mm tool's centre touches its X and Y
# lips; the lips 10 mm wide and the plate 10 mm thick, as the profile gives them.
CONTACT = (-3.4, -2.6, -12.0)
OVERSHOOT = 0.17
LIP, RADIUS, THICKNESS = 10.0, 3.0, 10.0


def numbers(text):
    return [float(v) for v in text.split(",")]


def probed(controller):
    """The touches and the G54 offsets set, in the order the controller's trace noted them:
    ("contact", point, rest) and ("g54", offset)."""
    events = []
    with open(controller.record + ".trace") as f:
        for line in f:
            words = line.split()
            if len(words) == 6 and words[1:3] == ["probe", "contact"] and words[4] == "rest":
                events.append(("contact", numbers(words[3]), numbers(words[5])))
            elif len(words) == 3 and words[1] == "g54":
                events.append(("g54", numbers(words[2])))
    return events


def corner_run(controller, since):
    """The zeros of the Probe XYZ run after the first `since` events, once its three touches
    (Z, X, Y) have each been followed by a zero, before the next touch: per axis, its contact,
    rest and zero."""
    events = probed(controller)[since:]
    touches = [n for n, event in enumerate(events) if event[0] == "contact"]
    zeros = {}
    for i, n in enumerate(touches):
        end = touches[i + 1] if i + 1 < len(touches) else len(events)
        offsets = [event[1] for event in events[n + 1:end] if event[0] == "g54"]
        assert offsets or end == len(events), ("a touch without its zero", events)
        if not offsets:
            return None
        _, contact, rest = events[n]
        axis = [k for k in range(3) if abs(rest[k] - contact[k]) > 1e-9]
        assert len(axis) == 1, events[n]
        zeros[axis[0]] = (contact, rest, offsets[0])
    return zeros if len(zeros) == 3 else None


def check_corner_zeros(zeros):
    """Each axis' zero is its contact's: X and Y at the lip plus the tool's radius from the
    stock's edge, Z at the plate's thickness below the contact; the axis came to rest past it."""
    for k, (contact, rest, g54) in zeros.items():
        assert abs(contact[k] - CONTACT[k]) < 1e-9, (k, contact)
        assert abs(abs(rest[k] - contact[k]) - OVERSHOOT) < 1e-6, (k, contact, rest)
        want = contact[k] - THICKNESS if k == 2 else contact[k] + LIP + RADIUS
        assert abs(g54[k] - want) <= 0.001, ("XYZ"[k], g54[k], want, zeros)


def road():
    arguments = ("--line-ms", "0.2", "--probe-ms", "100", "--probe-overshoot", str(OVERSHOOT),
                 "--probe-contact-x", str(CONTACT[0]), "--probe-contact-y", str(CONTACT[1]),
                 "--probe-contact", str(CONTACT[2]))
    with e2e.Desktop("probe", splash=False) as s, e2e.Controller(s.out, arguments, desktop=s) as controller:
        settings = s.read_settings()
        with open(os.path.join(s.config_dir, "machines.json"), "w") as f:
            json.dump([{"name": "Bench router", "conn": 1, "host": "127.0.0.1",
                        "tcpPort": controller.port, "probeThickness": THICKNESS,
                        "probeLipX": LIP, "probeLipY": LIP, "probeDistance": 25}], f)
        settings["lastMachine"] = "Bench router"
        settings["demoMachinesAdded"] = True
        s.write_settings(settings)

        state_path = os.path.join(s.home, "ui-state.json")
        app = s.start(env={"TORLEN_TEST_UI_STATE": state_path})
        app.wait_title(r"Torlen - Welcome")
        app.wait_splash()
        e2e.new_job(app)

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

        def connect_is_primary():
            return e2e.near(app.pixel(CONNECT_BUTTON[0] - 60, CONNECT_BUTTON[1]), accent, 40)

        # The main window's chrome is drawn over a frame or two: its toolbar is pressed once it
        # holds still.
        e2e.held_still(lambda: app.grab(TOOLBAR_STRIP), "the toolbar", interval=0.3)
        app.press(*MACHINE_BUTTON)
        app.move("window.centre")
        e2e.wait_until(connect_is_primary, 5, "the Connection section's Connect")
        e2e.held_still(lambda: app.grab(e2e.RIGHT_DOCK), "the Connection section")
        app.press(*CONNECT_BUTTON)
        e2e.wait_until(lambda: "Grbl 1.1h" in console_log(), 20, "the controller's greeting")
        app.move("window.centre")
        e2e.wait_until(lambda: not connect_is_primary(), 5, "Disconnect in place of Connect")
        e2e.held_still(lambda: app.grab(e2e.RIGHT_DOCK), "the connected Machine tab")
        # Scrolled to its end: the dock has moved and holds still, the pointer off its buttons.
        e2e.shown_after(app, lambda: app.wheel(*DOCK_CONTENT, notches=60), e2e.RIGHT_DOCK,
                        "the Machine tab scrolled")
        app.move("window.centre")
        e2e.held_still(lambda: app.grab(e2e.RIGHT_DOCK), "the Probe section", interval=0.3)

        app.press(*PROBE_Z_BUTTON)
        e2e.wait_until(lambda: "G10 L20 P0 Z9.83" in console_log(), 20,
                       "the Z zero from the contact")
        e2e.wait_until(lambda: "[G54:0.000,0.000,-22.000]" in console_log(), 20,
                       "the controller's G54 Z at the contact less the plate")

        def probe_buttons():
            """The Probe XYZ buttons that take presses: none while a probing run goes on."""
            with open(state_path) as f:
                state = json.load(f)
            return [b["rect"] for b in state["buttons"]
                    if b["label"] == "Probe XYZ" and b["enabled"]]

        # Probe XYZ over the corner, from the Probe section, once the Z run has ended.
        e2e.wait_until(probe_buttons, 10, "the end of the Z run")
        before = len(probed(controller))
        app.press(*PROBE_XYZ_BUTTON)
        check_corner_zeros(e2e.wait_until(lambda: corner_run(controller, before), 30,
                                          "the corner's three zeros"))
        e2e.wait_until(probe_buttons, 10, "the end of the corner's run")
        app.press(*WIZARD_BUTTON)
        app.move(20, e2e.WINDOW_HEIGHT - 20)

        def plate_drawn():
            picture = app.screenshot("wizard")
            plate = 0
            for x in range(300, 1100, 4):
                for y in range(150, 650, 4):
                    if e2e.near(picture.getpixel((x, y)), PLATE_COLOUR, 6):
                        plate += 1
            return plate > 100

        e2e.wait_until(plate_drawn, 10, "the wizard's plate")

        # The wizard's own Probe XYZ, over the stock's left of the dock: the same zeros again.
        wizard_xyz = e2e.wait_until(
            lambda: [r for r in probe_buttons() if r["x"] + r["w"] < e2e.RIGHT_DOCK[0]], 10,
            "the wizard's Probe XYZ")[0]
        before = len(probed(controller))
        app.press(int(wizard_xyz["x"] + wizard_xyz["w"] / 2), int(wizard_xyz["y"] + 10))
        app.move(20, e2e.WINDOW_HEIGHT - 20)
        check_corner_zeros(e2e.wait_until(lambda: corner_run(controller, before), 30,
                                          "the wizard's three zeros"))

        app.close()
        assert app.exit_code(timeout=10) == 0, app.stderr()
        taken = controller.taken()
        # Probe Z's touch, then its zero after "G90".
        probe = [i for i, line in enumerate(taken) if line.startswith("G38.2 Z-25")]
        zero = [i for i, line in enumerate(taken) if line.startswith("G10 ")]
        assert probe and zero and zero[0] == probe[0] + 2, taken
        assert taken[zero[0]] == "G10 L20 P0 Z9.83", taken


if __name__ == "__main__":
    e2e.main(road)
