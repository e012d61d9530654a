"""Crash reports: a copy killed by SIGSEGV leaves one scrubbed report line; the next start offers
it in "Torlen closed unexpectedly", and "Send report" posts it to a local report service
(tests/support/service_server.py) through the test build's HTTPS seam; quitting while the
service never answers ends cleanly."""

import glob
import json
import os
import signal
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
import torlen_e2e as e2e
from service_server import ServiceServer

WORDS = {"USER": "roadtest-user", "LOGNAME": "roadtest-user", "HOSTNAME": "roadtest-host"}
WIDTH, HEIGHT = 600, 440
SENT = "Sent. Thank you: it helps make Torlen better."


def top_level(s, name):
    found = subprocess.run(["xdotool", "search", "--name", "^%s$" % name],
                           env=s.environment(), capture_output=True, text=True)
    ids = found.stdout.split()
    return int(ids[0]) if ids else None


def reports(s):
    return glob.glob(os.path.join(s.config_dir, "crash-reports", "*.json"))


def road():
    with e2e.Desktop("crash_report", splash=False) as s:
        s.write_settings({"softwareWarned": s.glx_renderer(), "serviceBaseUrl": "https://localhost"})
        app = s.start(env=WORDS)
        app.wait_title(r"Torlen - Welcome")
        app.wait_splash()
        # Two menu items, each leaving its entry in the trail.
        e2e.menu_item(app, "menu.file", e2e.LAYOUT["menu.file.preferences"],
                      "File > Preferences...", closes=False)
        preferences = e2e.wait_until(lambda: top_level(s, "Preferences"), 10,
                                     "the Preferences window")
        main_window, app.window = app.window, preferences
        try:
            e2e.wait_until(lambda: app.grab().getbbox(), 10, "the Preferences window drawn")
            e2e.held_still(app.grab, "the Preferences window")
        finally:
            app.window = main_window
        # Moved off the main window, whose menu the next steps look at.
        subprocess.run(["xdotool", "windowmove", str(preferences), "1520", "0"],
                       env=s.environment(), check=True)
        app.key("Escape")
        e2e.menu_item(app, "menu.toolpaths", e2e.LAYOUT["menu.toolpaths.preview"],
                      "Toolpaths > Preview Toolpaths...")
        os.kill(app.process.pid, signal.SIGSEGV)
        assert app.exit_code(timeout=10) == -signal.SIGSEGV
        said = app.stderr()
        line = "Torlen: SIGSEGV: Illegal storage access (attempt to read from nil?)\n"
        assert said.endswith(line), said[-500:]

        files = reports(s)
        assert len(files) == 1, files
        with open(files[0], encoding="utf-8") as f:
            text = f.read()
        assert text.endswith("}\n") and text.count("\n") == 1, text
        report = json.loads(text)
        assert report["kind"] == "signal" and report["error_type"] == "SIGSEGV", report
        assert "Menu: Preferences..." in report["trail"], report["trail"]
        assert any(entry.startswith("Menu: Preview") for entry in report["trail"]), report["trail"]
        for word in ("roadtest-user", "roadtest-host", s.home):
            assert word not in text, word

        with ServiceServer(os.path.join(s.home, "service")) as server:
            server.script({"/api/crash": [{"status": 200, "body": "{\"reference\":\"R7\"}"}]})
            app = s.start(env=dict(WORDS, TORLEN_TEST_HTTPS=server.https_seam()))
            app.wait_title(r"Torlen - Welcome")
            app.wait_splash()
            x, y = e2e.prompt_place(WIDTH, HEIGHT)
            e2e.wait_until(lambda: e2e.prompt_shown(app, WIDTH, HEIGHT), 10,
                           "Torlen closed unexpectedly")
            assert server.requests() == [], "a report left before the click"
            e2e.wait_primary_button(app, x, y, WIDTH, HEIGHT, "the report's footer")
            app.click(x + WIDTH // 2, y + 177)  # the field "What were you doing?"
            app.type("drawing a star")
            app.key("Tab")
            send = e2e.primary_button(app.screenshot("report"), x, y, WIDTH, HEIGHT)
            assert send is not None, "no Send report button"
            app.click(*send)
            e2e.wait_until(lambda: server.requests(), 20, "the report at the service")
            e2e.wait_until(lambda: not reports(s), 10, "the report file to go")
            taken = server.requests()
            assert len(taken) == 1 and taken[0]["method"] == "POST", taken
            assert taken[0]["path"] == "/api/crash", taken
            body = json.loads(taken[0]["body"])
            assert body["description"] == "drawing a star", body
            assert body["id"] == report["id"] and body["kind"] == "signal", body
            assert taken[0]["body"] == json.dumps(body, separators=(",", ":"), ensure_ascii=False)
            # "Close", 90 wide, takes the send button's place at the footer's right end.
            def close_button():
                sent = app.screenshot("sent")
                lit = [bx for bx in range(x + WIDTH // 2, x + WIDTH)
                       if e2e.near(sent.getpixel((bx, send[1])), e2e.theme_accent("light"), 40)]
                return lit and 80 <= lit[-1] - lit[0] <= 100 and lit[-1]
            right = e2e.wait_until(close_button, 5, "the Close button")
            app.click(right - 45, send[1])
            e2e.wait_until(lambda: not e2e.prompt_shown(app, WIDTH, HEIGHT), 5, "the window to close")
            app.close()
            assert app.exit_code(timeout=10) == 0

            # Quitting while the service never answers: the upload's thread is left to the
            # end of the process, which ends cleanly and leaves no report of its own.
            kept = os.path.join(s.config_dir, "crash-reports", "crash-1-00000000.json")
            with open(kept, "w", encoding="utf-8") as f:
                json.dump(dict(report, id="00000000" + report["id"][8:]), f)
            server.script({"/api/crash": [{"silent": True}]})
            app = s.start(env=dict(WORDS, TORLEN_TEST_HTTPS=server.https_seam()))
            app.wait_title(r"Torlen - Welcome")
            app.wait_splash()
            e2e.wait_until(lambda: e2e.prompt_shown(app, WIDTH, HEIGHT), 10, "the report again")
            app.move(20, 700)
            send = e2e.wait_until(
                lambda: e2e.primary_button(app.screenshot("again"), x, y, WIDTH, HEIGHT), 5,
                "Send report")
            app.click(*send)
            e2e.wait_until(lambda: len(server.requests()) == 2, 20, "the second send")
            app.close()
            assert app.exit_code(timeout=5) == 0
            assert reports(s) == [kept], reports(s)


e2e.main(road)
