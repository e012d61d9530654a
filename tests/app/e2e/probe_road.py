"""Probing as a user takes it: a router over TCP to the simulated controller, whose axis runs
0.17 mm on past the touch; Connect, then on the Machine tab (scrolled to the Probe section)
"Probe Z" with a 10 mm plate. The controller takes the G38.2 move, then "G10 L20 P0 Z9.83": the
work Z at the contact (machine Z -12) is the plate's thickness, so its "$#" answer prints the
G54 Z offset -22.000, not -22.170 as the stop would give. "Probe wizard..." opens the wizard,
whose animation draws the plate in its colour."""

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
WIZARD_BUTTON = (1370, 776)
PLATE_COLOUR = (219, 168, 56)  # the plate's top face
TOOLBAR_STRIP = (0, e2e.MENU_BAR, e2e.WINDOW_WIDTH, e2e.MENU_BAR + e2e.TOOLBAR)


def road():
    arguments = ("--line-ms", "0.2", "--probe-ms", "100", "--probe-overshoot", "0.17")
    with e2e.Desktop("probe", splash=False) as s, e2e.Controller(s.out, arguments, desktop=s) as controller:
        settings = s.read_settings()
        with open(os.path.join(s.config_dir, "machines.json"), "w") as f:
            json.dump([{"name": "Bench router", "conn": 1, "host": "127.0.0.1",
                        "tcpPort": controller.port, "probeThickness": 10,
                        "probeDistance": 25}], f)
        settings["lastMachine"] = "Bench router"
        settings["demoMachinesAdded"] = True
        s.write_settings(settings)

        app = s.start()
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

        app.close()
        assert app.exit_code(timeout=10) == 0, app.stderr()
        taken = controller.taken()
        probe = [i for i, line in enumerate(taken) if line.startswith("G38.2 Z-25")]
        zero = [i for i, line in enumerate(taken) if line.startswith("G10 ")]
        assert len(probe) == 1 and zero == [probe[0] + 2], taken
        assert taken[zero[0]] == "G10 L20 P0 Z9.83", taken


if __name__ == "__main__":
    e2e.main(road)
