"""Updates: Help > Check for Updates... asks a local update service (tests/support/service_server.py)
through the test build's HTTPS seam, with a manifest signed by a test key that the settings'
"updateKeys" trust. The build folder's copy offers 1.2.0, and "Install Update" leaves the checked
package in the home's Downloads folder; a package with one byte changed is deleted, and a manifest
with one byte changed offers no package at all; quitting while a check goes unanswered ends
cleanly. A copy installed with `cmake --install` replaces
its own program file with the package's, and "Restart Now" starts it when the program quits."""

import base64
import hashlib
import io
import json
import os
import stat
import subprocess
import sys
import tarfile
import time

import nacl.signing

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
import torlen_e2e as e2e
from service_server import ServiceServer

WIDTH, HEIGHT = 560, 250
# The Help menu, last in the bar; "Check for Updates..." is its last item, below "About Torlen".
HELP_MENU = (352, e2e.MENU_BAR // 2)
HELP_ITEM_CHECK = (400, 157)
PACKAGE = "torlen-1.2.0-linux-x64.tar.gz"
REQUEST = '{"version":"1.1.2","os":"linux","arch":"x64","kind":"tar"}'


def package_bytes(marker):
    """A tar.gz whose x/bin/torlen is a script that writes its working folder to marker."""
    script = ("#!/bin/sh\npwd > '%s'\n" % marker).encode()
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w:gz") as archive:
        info = tarfile.TarInfo("x/bin/torlen")
        info.size, info.mode = len(script), 0o755
        archive.addfile(info, io.BytesIO(script))
    return out.getvalue(), script


def answer(key, package, tamper_manifest=False):
    manifest = json.dumps({"version": "1.2.0", "files": [{
        "file": PACKAGE, "os": "linux", "arch": "x64", "kind": "tar", "size": len(package),
        "sha256": hashlib.sha256(package).hexdigest()}]}, indent=2) + "\n"
    signature = base64.b64encode(key.sign(manifest.encode()).signature).decode()
    if tamper_manifest:
        manifest = manifest.replace('  "files"', ' \t"files"', 1)
    return json.dumps({"version": "1.2.0", "manifest": manifest, "signature": signature,
                       "base": "https://localhost/dl"})


def check_for_updates(app):
    e2e.menu_item(app, HELP_MENU, HELP_ITEM_CHECK, "Help > Check for Updates...", closes=False)
    e2e.wait_until(lambda: e2e.prompt_shown(app, WIDTH, HEIGHT), 10, "Check for Updates")


def primary(app, name):
    x, y = e2e.prompt_place(WIDTH, HEIGHT)
    return e2e.primary_button(app.screenshot(name), x, y, WIDTH, HEIGHT)


def close_window(app):
    """By the close box at the title bar's right end."""
    x, y = e2e.prompt_place(WIDTH, HEIGHT)
    app.click(x + WIDTH - 19, y + 15)
    e2e.wait_until(lambda: not e2e.prompt_shown(app, WIDTH, HEIGHT), 5, "the window to close")


def road():
    with e2e.Desktop("update", splash=False) as s:
        key = nacl.signing.SigningKey.generate()
        public = base64.b64encode(bytes(key.verify_key)).decode()
        s.write_settings({"softwareWarned": s.glx_renderer(), "serviceBaseUrl": "https://localhost",
                          "updateKeys": [public]})
        downloads = os.path.join(s.home, "Downloads")
        os.makedirs(downloads)
        marker = os.path.join(s.home, "restarted")
        package, member = package_bytes(marker)
        served = os.path.join(s.home, "served.tar.gz")
        with open(served, "wb") as f:
            f.write(package)
        landed = os.path.join(downloads, PACKAGE)

        with ServiceServer(os.path.join(s.home, "service")) as server:
            def serve(text):
                server.script({"/api/update": [{"body": text}],
                               "/dl/" + PACKAGE: [{"body_file": served,
                                                    "content_type": "application/gzip"}]})

            serve(answer(key, package))
            app = s.start(env={"TORLEN_TEST_HTTPS": server.https_seam()})
            app.wait_title(r"Torlen - Welcome")
            app.wait_splash()
            assert server.requests() == [], "a request before the click"

            # The verified release: "Install Update" keeps the checked package in Downloads.
            check_for_updates(app)
            install = e2e.wait_until(lambda: primary(app, "available"), 10, "Install Update")
            taken = server.requests()
            assert [(r["method"], r["path"], r["body"]) for r in taken] == [
                ("POST", "/api/update", REQUEST)], taken
            app.click(*install)
            e2e.wait_until(lambda: os.path.exists(landed), 20, "the package in Downloads")
            with open(landed, "rb") as f:
                assert hashlib.sha256(f.read()).hexdigest() == hashlib.sha256(package).hexdigest()
            assert [r["path"] for r in server.requests()][-1] == "/dl/" + PACKAGE
            # Kept, not installed: once a frame has shown the download taken, the window offers
            # only "Close" (a slow frame still shows the Install button pressed).
            e2e.wait_until(lambda: primary(app, "kept") is None, 10,
                           "no primary button after keeping the package", interval=0.2)
            close_window(app)

            # One byte of the package changed: the download is deleted, nothing is offered.
            with open(served, "wb") as f:
                f.write(package[:-1] + bytes([package[-1] ^ 1]))
            serve(answer(key, package))
            check_for_updates(app)
            install = e2e.wait_until(lambda: primary(app, "tampered"), 10, "Install Update again")
            app.click(*install)
            e2e.wait_until(lambda: len(server.requests()) == 4, 20, "the second download")
            e2e.wait_until(lambda: not os.path.exists(landed), 10, "the tampered package to go")
            e2e.wait_until(lambda: primary(app, "refused") is None, 10,
                           "no primary button after a refused package", interval=0.2)
            assert not any(name.startswith(".") for name in os.listdir(downloads))
            close_window(app)
            with open(served, "wb") as f:
                f.write(package)

            # One byte of the manifest changed: 1.2.0 is shown without a package to install.
            serve(answer(key, package, tamper_manifest=True))
            check_for_updates(app)
            e2e.wait_until(lambda: len(server.requests()) == 5, 10, "the third check")
            time.sleep(1.0)
            assert primary(app, "unsigned") is None, "Install Update for an unverified manifest"
            close_window(app)

            # Quitting while the service holds a check unanswered ends cleanly, without a crash
            # report: the worker is left to the end of the process.
            server.script({"/api/update": [{"silent": True}]})
            check_for_updates(app)
            e2e.wait_until(lambda: len(server.requests()) == 6, 10, "the unanswered check")
            app.close()
            assert app.exit_code(timeout=5) == 0
            reports = os.path.join(s.config_dir, "crash-reports")
            assert not os.path.isdir(reports) or not os.listdir(reports), os.listdir(reports)

            # A copy installed into a prefix replaces its program file and restarts into it.
            build = os.path.dirname(os.path.dirname(os.path.dirname(e2e.BINARY)))
            prefix = os.path.join(s.home, "prefix")
            subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True,
                           stdout=subprocess.DEVNULL)
            program = os.path.join(prefix, "bin", "torlen")
            serve(answer(key, package))
            app = s.start(env={"TORLEN_TEST_HTTPS": server.https_seam()}, binary=program)
            app.wait_title(r"Torlen - Welcome")
            app.wait_splash()
            check_for_updates(app)
            install = e2e.wait_until(lambda: primary(app, "installed-available"), 10,
                                     "Install Update in the installed copy")
            app.click(*install)
            def replaced():
                with open(program, "rb") as f:
                    return f.read() == member
            e2e.wait_until(replaced, 20, "the program file replaced")
            assert stat.S_IMODE(os.stat(program).st_mode) == 0o755
            assert not os.path.exists(marker), "the new program ran before Restart Now"
            restart = e2e.wait_until(lambda: primary(app, "restart"), 10, "Restart Now")
            app.click(*restart)
            assert app.exit_code(timeout=10) == 0
            s.wait_file(marker, 10)
            with open(marker) as f:
                assert f.read().strip() == os.path.join(prefix, "bin")
            assert os.listdir(os.path.join(prefix, "bin")) == ["torlen"]


e2e.main(road)
