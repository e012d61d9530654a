"""A G-code program without T words run from the Run tab, as a user takes it: the Connection
section's Connect reaches the simulated controller over TCP; on the Run tab "G-code file", then
"Open G-code file..." and the program chosen in the program's own chooser. Start refuses while the
tool in the spindle at the start has no tool picked (the controller takes no program line); a 6 mm
end mill picked in that row's tool combo (its name typed in the list's search) lets Start run the program, and the controller took
every line of the file in order. Started again, the controller hangs mid-job (it answers nothing
more, its port open): the program gives it up with feed hold "!", then soft reset 0x18, before it
closes the connection, and says "The controller stopped answering; Torlen sent feed hold and
reset"."""

import glob
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
import torlen_e2e as e2e

PROGRAM = ["G21 G90", "G0 Z5", "G0 X10 Y10", "G1 Z-1 F300", "G1 X40 Y10 F600", "G1 X40 Y30",
           "G0 Z5"]
RUN_TAB = (1400, e2e.MENU_BAR + e2e.TOOLBAR + 14)
GCODE_SOURCE = (1432, 142)  # "G-code file", the right half of the Job section's first row
OPEN_GCODE = (1305, 172)  # "Open G-code file...", the left half of the row under it
TOOL_COMBO = (1385, 401)  # the tool combo of "The tool in the spindle at the start"
TOOL_LIST = (1205, 420, 1495, 700)  # where the open combo's list shows, over the Run section
PICK_MARK = (1248, 388, 1276, 416)  # the warning icon left of a tool combo waiting for a pick
JOB_SECTION = (1205, 125, 1495, 200)  # the Job section's first rows
OPEN_ROW = (1205, 160, 1495, 185)  # the row under the source choice
STATUS_LINE = (0, e2e.WINDOW_HEIGHT - e2e.STATUS_BAR, 700, e2e.WINDOW_HEIGHT)


def road():
    # The second time it takes "G1 X40 Y30" the controller hangs.
    arguments = ("--line-ms", "0.2", "--silent-after", PROGRAM[5], "--silent-count", "2")
    with e2e.Desktop("run_tab", splash=False) as s, \
            e2e.Controller(s.out, arguments, desktop=s) as controller:
        jobs = os.path.join(s.home, "jobs")
        os.makedirs(jobs)
        program = os.path.join(jobs, "plain.nc")
        with open(program, "w") as f:
            f.write("\n".join(PROGRAM) + "\n")
        settings = s.read_settings()
        settings["lastDir"] = jobs
        with open(os.path.join(s.config_dir, "machines.json"), "w") as f:
            json.dump([{"name": "Bench router", "conn": 1, "host": "127.0.0.1",
                        "tcpPort": controller.port}], f)
        settings["lastMachine"] = "Bench router"
        settings["demoMachinesAdded"] = True
        s.write_settings(settings)

        app = s.start()
        app.wait_title(r"Torlen - Welcome")
        app.wait_splash()
        e2e.new_job(app)

        def console_log():
            text = ""
            for path in glob.glob(os.path.join(s.home, "state", "**", "*.log"), recursive=True):
                with open(path, errors="replace") as f:
                    text += f.read()
            with open(os.path.join(s.out, "console.log"), "w") as f:
                f.write(text)  # kept with the road's evidence
            return text

        accent = e2e.theme_accent("light")

        def primary_buttons():
            """The middles of the right dock's primary (accent-filled) buttons, top to bottom."""
            picture = app.screenshot("dock")
            x = e2e.WINDOW_WIDTH - 245  # left of the labels, inside Start (the first third)
            middles, run = [], []
            for y in range(e2e.MENU_BAR + e2e.TOOLBAR + 30, e2e.WINDOW_HEIGHT - e2e.STATUS_BAR):
                if e2e.near(picture.getpixel((x, y)), accent, 12):
                    run.append(y)
                    continue
                if len(run) >= 14:
                    middles.append((x, (run[0] + run[-1]) // 2))
                run = []
            return middles

        def pick_warned():
            picture = app.screenshot("pick").crop(PICK_MARK)
            return any(r > 170 and g < 120 and b < 120 for r, g, b in picture.getdata())

        def connect_button():
            found = [b for b in primary_buttons() if 240 <= b[1] <= 290]
            return found[0] if found else None

        app.press(1102, e2e.MENU_BAR + e2e.TOOLBAR // 2)  # the toolbar's machine button
        app.move("window.centre")
        # A button is pressed where it stands once the page holds still: a page drawn for the
        # first time lays itself out again a frame later.
        def dock_still(what):
            e2e.held_still(lambda: app.grab(e2e.RIGHT_DOCK), what)

        e2e.wait_until(connect_button, 10, "the Connection section's Connect")
        dock_still("the Connection section")
        app.press(*connect_button())
        e2e.wait_until(lambda: "Grbl 1.1h" in console_log(), 20, "the controller's greeting")

        # Each press waits for what the last one showed: the Run tab's Job section, then the row
        # of "Open G-code file..." under the source choice.
        e2e.shown_after(app, lambda: app.press(*RUN_TAB), JOB_SECTION, "the Run tab")
        e2e.shown_after(app, lambda: app.press(*GCODE_SOURCE), OPEN_ROW, "the file's row")
        app.press(*OPEN_GCODE)
        e2e.choose_file(app, program)
        app.move("window.centre")
        e2e.wait_until(lambda: len(primary_buttons()) == 1, 20, "Start with the program loaded")
        dock_still("the Run tab with the program")
        start = primary_buttons()[0]
        # Refused: the status line asks for the pick, and no line of the program goes out.
        before = console_log()
        e2e.shown_after(app, lambda: app.press(*start), STATUS_LINE, "the refusal")
        assert "G1 Z-1 F300" not in console_log()[len(before):], console_log()[len(before):]

        # The tool is picked as a user at the keyboard does: the list opens with its search field
        # focused, the name typed narrows it, Return takes the first match. Each step waits for
        # what the last one showed, as a user's eye does: on a slow frame the list opens late.
        e2e.open_list(app, TOOL_COMBO, TOOL_LIST, "the tool list")
        app.type("End Mill 6mm")
        app.key("Return")
        app.move("window.centre")
        e2e.wait_until(lambda: not pick_warned(), 15, "the picked tool")
        app.press(*start)
        e2e.wait_until(lambda: "Job finished in" in console_log(), 60, "the job to finish")

        # Again: the controller hangs at "G1 X40 Y30", its planner still running. Given up, it is
        # stopped first: feed hold, then reset, the last bytes before the close.
        app.move("window.centre")
        e2e.wait_until(lambda: len(primary_buttons()) == 1, 20, "Start after the job")
        dock_still("the Run tab after the job")
        app.press(*primary_buttons()[0])
        given_up = "The controller stopped answering; Torlen sent feed hold and reset"
        e2e.wait_until(lambda: given_up in console_log(), 60, "the silent controller given up")
        taken = controller.taken()
        # The program's lines as they are, after the link's queries on connecting, then again
        # up to the hang.
        program_lines = [line for line in taken if not line.startswith("$")]
        assert program_lines[:len(PROGRAM)] == PROGRAM, (taken, PROGRAM)
        assert program_lines[len(PROGRAM):len(PROGRAM) + 6] == PROGRAM[:6], taken
        with open(controller.record + ".trace") as f:
            trace = f.read().splitlines()
        hung = [i for i, line in enumerate(trace) if " hung after " in line]
        assert hung, trace[-20:]
        after = [line.split()[-1] for line in trace[hung[0]:] if " control " in line]
        assert "0x21" in after and "0x18" in after[after.index("0x21"):], after
        closed = [i for i, line in enumerate(trace) if "the link closed the connection" in line]
        resets = [i for i, line in enumerate(trace) if line.endswith("control 0x18")]
        assert closed and resets and resets[-1] < closed[0], trace[-20:]
        app.screenshot("given_up")  # kept with the road's evidence: the status line says so

        app.close()
        assert app.exit_code(timeout=5) == 0, app.stderr()


if __name__ == "__main__":
    e2e.main(road)
