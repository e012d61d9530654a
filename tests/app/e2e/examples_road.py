"""Example projects: the welcome page's first example is not on disk, so choosing it downloads it
from a local example service (tests/support/service_server.py) through the test build's HTTPS
seam into TORLEN_EXAMPLES_DIR, where it is checked and opened; the project is marked as an
example, so its notice shows, and Enter closes it. Quitting while the service holds the list
unanswered ends cleanly, without a crash report."""

import hashlib
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
import torlen_e2e as e2e
from service_server import ServiceServer


def road():
    with e2e.Desktop("examples", splash=False) as s:
        s.write_settings({"softwareWarned": s.glx_renderer(), "serviceBaseUrl": "https://localhost"})
        examples = os.path.join(s.home, "examples")
        project = e2e.project_bytes({"width": 200, "height": 120, "thickness": 12},
                                    extra={"demo": True})
        served = os.path.join(s.home, "house_sign.torlen")
        with open(served, "wb") as f:
            f.write(project)
        listing = json.dumps({"items": [{"file": "house_sign.torlen", "size": len(project),
                                         "sha512": hashlib.sha512(project).hexdigest()}]})

        with ServiceServer(os.path.join(s.home, "service")) as server:
            env = {"TORLEN_TEST_HTTPS": server.https_seam(), "TORLEN_EXAMPLES_DIR": examples}

            # The service holds the list unanswered: quitting does not wait for it.
            server.script({"/api/examples": [{"silent": True}]})
            app = s.start(env=env)
            app.wait_title(r"Torlen - Welcome")
            app.wait_splash()
            e2e.held_still(app.grab, "the welcome page")
            app.click(*e2e.welcome_example(0))
            e2e.wait_until(lambda: len(server.requests()) == 1, 10, "the list asked for")
            app.close()
            assert app.exit_code(timeout=5) == 0
            reports = os.path.join(s.config_dir, "crash-reports")
            assert not os.path.isdir(reports) or not os.listdir(reports), os.listdir(reports)
            assert os.listdir(examples) == [], os.listdir(examples)

            server.script({"/api/examples": [{"body": listing}],
                           "/api/examples/house_sign.torlen": [{"body_file": served}]})
            app = s.start(env=env)
            app.wait_title(r"Torlen - Welcome")
            app.wait_splash()
            e2e.held_still(app.grab, "the welcome page")
            app.click(*e2e.welcome_example(0))
            app.wait_title(r"Torlen - house_sign\.torlen", timeout=20)
            assert [r["path"] for r in server.requests()][-2:] == [
                "/api/examples", "/api/examples/house_sign.torlen"], server.requests()
            assert sorted(os.listdir(examples)) == ["house_sign.torlen"], os.listdir(examples)
            with open(os.path.join(examples, "house_sign.torlen"), "rb") as f:
                assert f.read() == project
            e2e.wait_until(lambda: e2e.example_notice_shown(app), 10, "the example's notice")
            app.key("Return")
            e2e.wait_until(lambda: not e2e.example_notice_shown(app), 10, "the notice to close")
            app.close()
            assert app.exit_code(timeout=10) == 0


e2e.main(road)
