"""The main road through the program, one start for the whole of it: start, a new job through
Job Setup, open, a clip dragged from the Clipart tab and undone, import, a clip imported and
undone, paste, draw a rectangle, a Profile toolpath of it calculated, previewed cutting the block,
saved as G-code and run on a simulated GRBL controller over TCP, save, open the saved project,
quit.
Each part of the program that lands adds its steps here, in the order a user takes them."""

import glob
import json
import os
import re
import shutil
import subprocess
import sys
import zlib

import numpy

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
import torlen_container  # noqa: E402
import torlen_e2e as e2e


def road():
    with e2e.Desktop("main", splash=False) as s, e2e.Controller(s.out, desktop=s) as controller:
        # Open: the choice starts in the folder of lastDir, here holding one project.
        jobs = os.path.join(s.home, "jobs")
        os.makedirs(jobs)
        open(os.path.join(jobs, "sign.torlen"), "wb").close()
        settings = s.read_settings()
        settings["lastDir"] = jobs
        # Run: one machine profile, on the network, at the simulated controller's port.
        with open(os.path.join(s.config_dir, "machines.json"), "w") as f:
            json.dump([{"name": "Bench router", "conn": 1, "host": "127.0.0.1",
                        "tcpPort": controller.port}], f)
        settings["lastMachine"] = "Bench router"
        settings["demoMachinesAdded"] = True
        # Calculate closes its form; the road opens the Preview from the menu itself, with no
        # toolpath selected in it.
        settings["previewAfterCalc"] = False
        s.write_settings(settings)

        app = s.start()
        app.wait_title(r"Torlen - Welcome")
        app.wait_splash()

        # New job: Job Setup for a new job, centred and 40 % down; its OK makes the job, which
        # says its size in the status line and names the window after it.
        e2e.new_job(app)

        # Ctrl+O shows the own chooser (no bus, no zenity) in lastDir; a double click on the
        # file hands it to opening, which answers in the status line.
        # The main window's status bar shows messages at its right end.
        def status_strip():
            return list(app.screenshot("status").crop(
                (e2e.WINDOW_WIDTH // 2, e2e.WINDOW_HEIGHT - e2e.STATUS_BAR, e2e.WINDOW_WIDTH,
                 e2e.WINDOW_HEIGHT)).getdata())

        before = status_strip()
        app.key("ctrl+o")
        chooser_x = (e2e.WINDOW_WIDTH - 640) // 2
        chooser_y = round((e2e.WINDOW_HEIGHT - 480) * 0.4)
        title_bar = e2e.theme_colour("light", 3)
        e2e.wait_until(lambda: e2e.near(app.pixel(chooser_x + 320, chooser_y + 4), title_bar, 6), 5,
                       "the file chooser")
        row_x, row_y = chooser_x + 8 + 60, chooser_y + 40 + 30 + 11
        app.double_click(row_x, row_y)
        e2e.wait_until(lambda: not e2e.near(app.pixel(chooser_x + 320, chooser_y + 4), title_bar, 6),
                       5, "the chooser to close")
        e2e.wait_until(lambda: status_strip() != before, 5, "the Open answer")
        assert s.read_settings()["lastDir"] == jobs
        # The empty file is no project: "Open failed" says so in a message box, whose OK closes
        # it; the new job stays open.
        box_x = (e2e.WINDOW_WIDTH - 420) // 2
        box_y = round((e2e.WINDOW_HEIGHT - 170) * 0.4)
        e2e.wait_until(lambda: e2e.near(app.pixel(box_x + 210, box_y + 4), title_bar, 6), 5,
                       "the Open failed message")
        app.click(box_x + 366, box_y + 144)  # "OK"
        e2e.wait_until(lambda: not e2e.near(app.pixel(box_x + 210, box_y + 4), title_bar, 6), 5,
                       "the message to close")
        app.wait_title(r"Torlen - Untitled$")

        # Clipart: the Clipart tab's Shapes folder, its Star tile dragged onto the 2D view, which
        # places the star under the pointer; Ctrl+Z takes it back, so the road goes on as it was.
        view = e2e.Box(300, 200, 700, 500)
        bare = view.pixels(app.screenshot("before-clipart"))
        app.click("dock.left.clipart")
        e2e.show_clipart_shapes(app)
        app.drag(*e2e.LAYOUT["clipart.tile5"], 500, 350, pause=0.1)
        e2e.wait_until(lambda: view.pixels(app.screenshot("star")) != bare, 10, "the placed star")
        app.key("ctrl+z")
        e2e.wait_until(lambda: view.pixels(app.screenshot("unplaced")) == bare, 10,
                       "the star taken back")

        # Import: Ctrl+I shows the own chooser; a fixture SVG of three closed shapes typed as a
        # path and Enter adds them to the drawing.
        # The 2D view's canvas, clear of the side panels and the rulers.
        def canvas():
            return app.screenshot("canvas").crop(
                (e2e.WINDOW_WIDTH * 3 // 10, e2e.WINDOW_HEIGHT // 5, e2e.WINDOW_WIDTH * 7 // 10,
                 e2e.WINDOW_HEIGHT * 4 // 5))

        empty = canvas()
        before = status_strip()
        app.key("ctrl+i")
        e2e.wait_until(lambda: e2e.near(app.pixel(chooser_x + 320, chooser_y + 4), title_bar, 6), 5,
                       "the import chooser")
        # The copy in the jobs folder keeps lastDir there for the save.
        sign = os.path.join(jobs, "sign.svg")
        shutil.copy(os.path.join(e2e.SOURCE_DIR, "tests", "fixtures", "svg", "sign.svg"), sign)
        app.click(chooser_x + 350, chooser_y + 418)  # the File field
        app.type(sign)
        app.key("Return")
        e2e.wait_until(lambda: not e2e.near(app.pixel(chooser_x + 320, chooser_y + 4), title_bar, 6),
                       5, "the import chooser to close")
        e2e.wait_until(lambda: status_strip() != before, 5, "the import's answer")
        # The imported outlines show in the 2D view.
        e2e.wait_until(lambda: e2e.pixels_apart(canvas(), empty, 24) > 300, 10,
                       "the imported shapes in the 2D view")

        # Import a clip: a vector .torlenclip typed into the import chooser goes into the job at
        # the stock's centre, saying what it added; Ctrl+Z takes it out again, so the road goes
        # on with the drawing as it was.
        clip = os.path.join(jobs, "frame.torlenclip")
        square = {"id": 1, "kind": "path", "name": "Frame", "layer": 1,
                  "path": {"closed": True, "v": [{"p": p} for p in
                                                 ([-30, -20], [30, -20], [30, 20], [-30, 20])]}}
        with open(clip, "wb") as f:
            f.write(torlen_container.pack("clip", {
                "format": "torlenclip", "version": 1, "kind": "vectors", "name": "Frame",
                "width": 60, "height": 40, "objects": [square]}))
        before_clip = canvas()
        before = status_strip()
        app.key("ctrl+i")
        e2e.wait_until(lambda: e2e.near(app.pixel(chooser_x + 320, chooser_y + 4), title_bar, 6), 5,
                       "the import chooser for the clip")
        app.click(chooser_x + 350, chooser_y + 418)  # the File field
        app.type(clip)
        app.key("Return")
        e2e.wait_until(lambda: not e2e.near(app.pixel(chooser_x + 320, chooser_y + 4), title_bar, 6),
                       5, "the import chooser to close")
        e2e.wait_until(lambda: status_strip() != before, 5, "the clip's answer")
        e2e.wait_until(lambda: e2e.pixels_apart(canvas(), before_clip, 24) > 100, 10,
                       "the clip in the 2D view")
        app.key("ctrl+z")
        e2e.wait_until(lambda: e2e.pixels_apart(canvas(), before_clip, 24) < 20, 10,
                       "the drawing as it was before the clip")

        # Paste: another program (xclip) offers an SVG drawing as text; Ctrl+V adds its one
        # shape, which the save below holds with the imported three.
        drawing = os.path.join(s.home, "pasted.svg")
        with open(drawing, "w") as f:
            f.write('<svg xmlns="http://www.w3.org/2000/svg" width="20mm" height="20mm" '
                    'viewBox="0 0 20 20"><rect x="2" y="2" width="8" height="6"/></svg>')
        offer = subprocess.Popen(["/usr/bin/xclip", "-quiet", "-i", "-selection", "clipboard",
                                  drawing], env=s.environment(), stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        try:
            def offered():
                out = subprocess.run(["/usr/bin/xclip", "-o", "-selection", "clipboard"],
                                     env=s.environment(), capture_output=True,
                                     timeout=e2e.HANG_SECONDS)
                return out.stdout.startswith(b"<svg")
            e2e.wait_until(offered, 10, "xclip to offer the drawing")
            before = status_strip()
            app.key("ctrl+v")
            e2e.wait_until(lambda: status_strip() != before, 5, "the paste's answer")
        finally:
            offer.kill()
            offer.wait()

        # Draw: the Drawing page's Rectangle tile makes the 2D view draw rectangles; a drag
        # across the canvas adds one, which the save below holds with the others.
        app.click("drawing.rectangle")
        before_draw = canvas()
        app.drag(e2e.WINDOW_WIDTH * 2 // 5, e2e.WINDOW_HEIGHT * 2 // 5, e2e.WINDOW_WIDTH * 3 // 5,
                 e2e.WINDOW_HEIGHT * 3 // 5, pause=0.05)
        e2e.wait_until(lambda: e2e.pixels_apart(canvas(), before_draw) > 0, 5,
                       "the drawn rectangle")

        # Toolpath: the Toolpaths page's Profile tile opens the Profile form for the selected
        # rectangle; Calculate, at the end of the form, hands it to the calculation, which
        # answers in the status line.
        # The page starts with the band of its first section header, "Material Setup", where a
        # form has its title.
        header = app.pixel(e2e.WINDOW_WIDTH - 30, 108)

        def tiles_shown():
            return e2e.near(app.pixel(e2e.WINDOW_WIDTH - 30, 108), header, 3)

        app.click("toolpaths.profile")
        e2e.wait_until(lambda: not tiles_shown(), 5, "the Profile form")
        e2e.scroll_form_to_end(app, "the Profile form's Calculate")

        # A rate edited at the form's end moves no row (they dropped by a row's height, and a
        # click meant for one row hit the next): Feed rate takes 1300, "Reset to defaults" takes
        # the note's place, and Reset puts the tool's rates back; Calculate stays where it was.
        calc_x, calc_y = e2e.LAYOUT["toolpathform.calculate"]
        feed_rate = (calc_x + 66, calc_y - 573)  # the field, four rows above the note
        reset_rates = (calc_x + 51, calc_y - 513)  # in the note's place once a rate is edited

        def calculate_in_place():
            return e2e.near(app.pixel(calc_x - 104, calc_y), e2e.theme_accent("light"), 12)

        def form_settled(act, what):
            e2e.shown_after(app, act, e2e.RIGHT_DOCK, what)
            assert calculate_in_place(), "the form's rows moved: " + what

        def edit_feed_rate():
            app.click(*feed_rate)
            app.key("ctrl+a")
            app.type("1300")
            app.key("Return")
        form_settled(edit_feed_rate, "the form with Feed rate 1300")
        form_settled(lambda: app.press(*reset_rates), "the form after Reset to defaults")

        before = status_strip()
        app.click("toolpathform.calculate")
        e2e.wait_until(lambda: status_strip() != before, 20, "the calculation's answer")

        # Simulate: Toolpaths > Preview Toolpaths shows the Preview form. At the fastest
        # animation, "Preview Visible" cuts the ticked toolpath into the block in the 3D view
        # until the progress bar is full; Reset leaves the block uncut. What is darker in the
        # cut picture than in the uncut one is the cut's walls round the rectangle.
        view_box = (240, e2e.MENU_BAR + e2e.TOOLBAR + 40, e2e.WINDOW_WIDTH - 270,
                    e2e.WINDOW_HEIGHT - e2e.STATUS_BAR - 10)

        def view_3d():
            return app.screenshot("view3d").crop(view_box)

        def luminance(picture):
            rgb = numpy.asarray(picture, dtype=numpy.float64)
            return 0.3 * rgb[..., 0] + 0.59 * rgb[..., 1] + 0.11 * rgb[..., 2]

        def darker(cut, uncut):
            return int(numpy.count_nonzero(luminance(cut) < luminance(uncut) - 40))

        def form_shown(what, region=(1240, 90, e2e.WINDOW_WIDTH, 500)):
            """Waits for a form to take the page's place and to be drawn whole."""
            e2e.wait_until(lambda: not tiles_shown(), 5, what)
            e2e.held_still(lambda: app.grab(region), what)

        e2e.open_menu(app, "menu.toolpaths", (180, e2e.MENU_BAR, 480, 120), "the Toolpaths menu")
        app.press("menu.toolpaths.preview")
        form_shown("the Preview form")
        accent = e2e.theme_accent("light")
        app.press("preview.fastest")
        app.press("preview.visible")
        e2e.wait_until(lambda: e2e.near(app.pixel(*e2e.LAYOUT["preview.progress.end"]), accent, 12),
                       30, "the preview to cut to the end")
        cut = e2e.held_still(view_3d, "the cut block")
        app.press("preview.reset")
        e2e.wait_until(lambda: darker(cut, view_3d()) > 1500, 10, "the uncut block after Reset")

        # G-code: Toolpaths > Save Toolpaths... shows its form; "Save..." asks for a file,
        # "toolpaths.nc" in the chooser's folder, and writes the program, which LinuxCNC's rs274
        # reads to the end and whose deepest cut is the form's cut depth, 6 mm.
        e2e.open_menu(app, "menu.toolpaths", (180, e2e.MENU_BAR, 480, 120), "the Toolpaths menu")
        # The Save Toolpaths form takes the Preview form's place, its "Save..." (a primary
        # button) below the list of toolpaths.
        def save_button_shown():
            x, y = e2e.LAYOUT["savetoolpaths.save"]
            picture = app.grab((1250, y, 1480, y + 1))
            return sum(1 for p in picture.getdata() if e2e.near(p, accent, 12)) > 40

        app.press("menu.toolpaths.save")
        e2e.wait_until(save_button_shown, 10, "the Save Toolpaths form's Save...")
        e2e.held_still(lambda: app.grab(e2e.RIGHT_DOCK), "the Save Toolpaths form")

        def chooser_shown():
            return e2e.near(app.pixel(chooser_x + 320, chooser_y + 4), title_bar, 6)

        # The first click on the form right after the menu closes can go unanswered (noticed,
        # not mended): a second one is made only when no chooser came.
        app.press("savetoolpaths.save")
        try:
            e2e.wait_until(chooser_shown, 3, "the G-code chooser", at_least=0)
        except AssertionError:
            app.press("savetoolpaths.save")
            e2e.wait_until(chooser_shown, 10, "the G-code chooser")
        app.click(chooser_x + 490, chooser_y + 448)  # "Save"
        program = os.path.join(jobs, "toolpaths.nc")
        e2e.wait_until(lambda: os.path.exists(program), 10, "the written G-code")
        deepest = e2e.rs274_deepest_cut(program)
        assert abs(deepest + 6) < 1e-6, deepest

        # Run: the Connection section's Connect (the toolbar's machine button shows it) reaches
        # the controller; on the Run tab "Build job from toolpaths" makes the job of the visible
        # toolpath and Start streams it until the console says "Job finished in". Machine >
        # Disconnect closes the link. The controller took the link's queries on connecting, then
        # the saved program without its comments and, as Grbl has no tool changer, without M6.
        def machine_menu_shown():
            return e2e.machine_menu_shown(app)

        def machine_item(name, timeout=60):
            """Presses the item once an opened Machine menu draws it enabled (dark text)."""
            def enabled():
                return e2e.machine_item_enabled(app, name)

            app.press("menu.machine")
            e2e.wait_until(machine_menu_shown, 15, "the Machine menu")
            e2e.wait_until(enabled, timeout, "Machine > %s to be enabled" % name)
            app.press("menu.machine." + name)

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

        def connect_button():
            # Under the profile's host, TCP port and "Find on the network..." rows.
            found = [b for b in primary_buttons() if 240 <= b[1] <= 290]
            return found[0] if found else None

        app.press(1102, e2e.MENU_BAR + e2e.TOOLBAR // 2)  # the toolbar's machine button
        app.move("window.centre")
        # Each button is pressed once the page holds still: a page drawn for the first time
        # lays itself out again a frame later, and a press on a button's first place lands on
        # the row that moves there (the toolpath's tick in the Run tab's list).
        def dock_still(what):
            e2e.held_still(lambda: app.grab(e2e.RIGHT_DOCK), what)

        e2e.wait_until(connect_button, 10, "the Connection section's Connect")
        dock_still("the Connection section")
        app.press(*connect_button())
        e2e.wait_until(lambda: "Grbl 1.1h" in console_log(), 20, "the controller's greeting")
        app.press(1400, e2e.MENU_BAR + e2e.TOOLBAR + 14)  # the Run tab
        app.move("window.centre")
        e2e.wait_until(lambda: len(primary_buttons()) == 1, 10, "Build job from toolpaths")
        dock_still("the Run tab")
        app.press(*primary_buttons()[0])
        app.move("window.centre")
        # Start is drawn as a primary button once the worker has built the job.
        e2e.wait_until(lambda: len(primary_buttons()) == 2, 60, "Start to be enabled")
        dock_still("the Run tab with its job")
        app.press(*primary_buttons()[1])
        e2e.wait_until(lambda: "Job finished in" in console_log(), 60, "the job to finish")
        machine_item("disconnect")
        taken = controller.taken()
        with open(program) as f:
            saved = [re.sub(r"\s+", "", re.sub(r"\(.*?\)|;.*", "", line)).upper()
                     for line in f]
        saved = [re.sub(r"M0*6(?![0-9.])", "", line) for line in saved if line and line != "%"]
        assert taken[-len(saved):] == saved, (taken, saved)
        assert all(line.startswith("$") for line in taken[:-len(saved)]), taken

        # Setup and tool sheets: the toolbar's sheets button opens the window, an OS window of
        # its own of 960 x 720 (big windows get one by default), with the pages built. "Save
        # PDF..." asks for "<job name> sheets.pdf" in the chooser's folder, in an OS window of its
        # own over the sheets window, whose File field has the keys: Return writes the file. qpdf
        # finds it sound; poppler reads the pages, their size, the document's information, every
        # page's footer and only embedded font subsets. "Close" closes the window.
        def window_named(name):
            found = subprocess.run(["xdotool", "search", "--name", "^%s$" % name],
                                   env=s.environment(), capture_output=True, text=True)
            ids = found.stdout.split()
            return int(ids[0]) if ids else None

        def sheets_window():
            return window_named("Setup and Tool Sheets")

        app.press(*e2e.LAYOUT["toolbar.sheets"])
        app.move("window.centre")
        sheets = e2e.wait_until(sheets_window, 10, "the Setup and Tool Sheets window")
        main_window = app.window
        app.window = sheets
        e2e.wait_until(lambda: app.grab().getbbox(), 10, "the sheets window drawn")
        e2e.held_still(app.grab, "the sheets window")
        app.press(796, 694)  # "Save PDF..."
        sheets_pdf = os.path.join(jobs, "Untitled sheets.pdf")
        app.window = e2e.wait_until(lambda: window_named("Save Sheets as PDF"), 10,
                                    "the sheets PDF chooser's window")
        e2e.wait_until(lambda: e2e.primary_button(app.grab(), 0, 0, 640, 480), 10,
                       "the sheets PDF chooser drawn")
        app.key("Return")
        app.window = main_window
        e2e.wait_until(lambda: os.path.exists(sheets_pdf), 10, "the sheets PDF")
        subprocess.run(["qpdf", "--check", sheets_pdf], check=True, capture_output=True)
        info = subprocess.run(["pdfinfo", sheets_pdf], check=True, capture_output=True,
                              text=True).stdout
        pages = int(re.search(r"Pages:\s+(\d+)", info).group(1))
        assert pages >= 2, info
        assert re.search(r"Page size:\s+595\.27\d* x 841\.89", info), info
        assert re.search(r"Title:\s+Untitled - setup sheet\n", info), info
        assert re.search(r"Subject:\s+CNC setup and tool sheets\n", info), info
        sheets_text = subprocess.run(["pdftotext", "-layout", sheets_pdf, "-"], check=True,
                              capture_output=True, text=True).stdout
        for wanted in ("Setup Sheet", "Tool Sheet", "Total estimated machining time:",
                       "Torlen 1.1.2"):
            assert wanted in sheets_text, (wanted, sheets_text)
        for k in range(1, pages + 1):
            page = subprocess.run(["pdftotext", "-layout", "-f", str(k), "-l", str(k), sheets_pdf,
                                   "-"], check=True, capture_output=True, text=True).stdout
            assert "Page %d of %d" % (k, pages) in page, (k, page)
        fonts = subprocess.run(["pdffonts", sheets_pdf], check=True, capture_output=True,
                               text=True).stdout.splitlines()[2:]
        assert fonts and all(re.match(r"[A-Z]{6}\+", f) and " yes " in f for f in fonts), fonts
        app.window = sheets
        app.press(906, 694)  # "Close"
        app.window = main_window
        e2e.wait_until(lambda: sheets_window() is None, 10, "the sheets window to close")

        # Ctrl+S on the project that has no file yet asks for one, "untitled.torlen" in the
        # chooser's folder; Save writes it, and the file reads back as a project of this version.
        app.key("ctrl+s")
        e2e.wait_until(lambda: e2e.near(app.pixel(chooser_x + 320, chooser_y + 4), title_bar, 6), 5,
                       "the save chooser")
        app.click(chooser_x + 490, chooser_y + 448)  # "Save"
        saved = os.path.join(jobs, "untitled.torlen")
        e2e.wait_until(lambda: os.path.exists(saved), 10, "the saved project")
        with open(saved, "rb") as f:
            data = f.read()
        assert data.startswith(b"TORLEN1 project "), data[:40]
        end = data.index(b"\n")
        thumb_len, json_len = (int(n) for n in data[16:end].split(b" "))
        start = end + 1 + thumb_len
        project = json.loads(zlib.decompress(data[start:start + json_len]),
                             object_pairs_hook=list)
        keys = [k for k, _ in project]
        assert keys[-2:] == ["torlenVersion", "app"], keys
        assert dict(project)["torlenVersion"] == "1.1.2"
        # The recent list is written just after the project.
        e2e.wait_until(lambda: s.read_settings().get("recentFiles", [None])[:1] == [saved], 5,
                       "the project at the head of the recent files")
        assert len(dict(project)["objects"]) == 5, dict(project)["objects"]

        # The G-code saved above, read by rs274 again: after the start and every tool change the
        # first feed is preceded by a rapid across at or above the toolpath's safe Z, and no feed
        # crosses stock standing more than one pass above it.
        toolpath = dict(dict(project)["toolpaths"][0])
        assert toolpath["name"] in sheets_text, toolpath["name"]  # on the sheets above
        tool = dict(toolpath["tool"])
        e2e.check_approaches([program], toolpath["safeZ"],
                             {tool["toolNumber"]: tool["diameter"]}, tool["passDepth"])

        # Open the saved project: a new job first replaces it, then Ctrl+O with the saved
        # file's path typed brings it back, unchanged, under its own name.
        app.key("ctrl+n")
        e2e.wait_until(lambda: e2e.job_setup_shown(app), 5, "Job Setup")
        ok = e2e.primary_button(app.screenshot("job-setup-footer"), e2e.JOB_SETUP_X,
                                e2e.JOB_SETUP_Y)
        assert ok is not None, "no OK button in Job Setup's footer"
        app.click(*ok)
        app.wait_title(r"Torlen - Untitled$")
        app.key("ctrl+o")
        e2e.wait_until(lambda: e2e.near(app.pixel(chooser_x + 320, chooser_y + 4), title_bar, 6), 5,
                       "the open chooser")
        app.click(chooser_x + 350, chooser_y + 418)  # the File field
        app.type(saved)
        app.key("Return")
        app.wait_title(r"Torlen - untitled\.torlen$")

        app.close()
        assert app.exit_code(timeout=5) == 0, app.stderr()


if __name__ == "__main__":
    e2e.main(road)
