"""A build without a service address, as `make run` builds this repository, on a fresh home and
with no network at all: every copy runs in a network namespace of its own with no interface
up (unshare -n). Each of the ten examples of the welcome page is copied from the examples the
program carries into ~/Torlen Examples, byte for byte, and opened as an example project (its
notice shows; Enter closes it); a copy installed with `cmake --install` takes them from beside
it. Help > Check for Updates says that this copy was built without
an update service, offers only Close, and neither it nor the automatic check at start queued a
request (lastUpdateCheck, set when one is queued, stays unset)."""

import json
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
import torlen_e2e as e2e

CARRIED = os.path.join(e2e.SOURCE_DIR, "assets", "examples")
WIDTH, HEIGHT = 560, 250
HELP_MENU = (352, e2e.MENU_BAR // 2)
HELP_ITEM_CHECK = (400, 157)


def netless_program(home, program=None, name="netless-torlen"):
    """The program behind `unshare -n`, which keeps the process id for the window's."""
    program = program or e2e.BINARY
    wrapper = os.path.join(home, name)
    with open(wrapper, "w") as f:
        # Without the right to make a network namespace, a user namespace brings it.
        f.write("#!/bin/sh\nif unshare -n true 2>/dev/null; then exec unshare -n '%s' \"$@\"; "
                "fi\nexec unshare -rn '%s' \"$@\"\n" % (program, program))
    os.chmod(wrapper, 0o755)
    return wrapper


def open_example(s, program, env, index, name, files_before):
    """Opens the example from the Welcome page and checks its copy in ~/Torlen Examples."""
    folder = os.path.join(s.home, "Torlen Examples")
    settings = s.read_settings()
    assert "lastUpdateCheck" not in settings or settings["lastUpdateCheck"] == 0, settings
    recent = [p for p in settings.get("recentFiles", []) if os.path.exists(p)]
    rows = max(1, min(len(recent), 8))
    app = s.start(env=env, binary=program)
    app.wait_title(r"Torlen - Welcome")
    app.wait_splash()
    e2e.held_still(app.grab, "the welcome page")
    app.click(*e2e.welcome_example(index, rows))
    app.wait_title(r"Torlen - %s" % name.replace(".", r"\."), timeout=30)
    with open(os.path.join(folder, name), "rb") as f, open(os.path.join(CARRIED, name), "rb") as g:
        assert f.read() == g.read(), "%s is not the carried copy" % name
    assert sorted(os.listdir(folder)) == sorted(files_before + [name]), os.listdir(folder)
    e2e.wait_until(lambda: e2e.example_notice_shown(app), 10, "the notice of %s" % name)
    app.key("Return")
    e2e.wait_until(lambda: not e2e.example_notice_shown(app), 10, "the notice to close")
    app.close()
    assert app.exit_code(timeout=10) == 0


def road():
    with open(os.path.join(CARRIED, "examples.json")) as f:
        files = [item["file"] for item in json.load(f)["items"]]
    assert len(files) == 10, files
    with e2e.Desktop("no_service", splash=False) as s:
        program = netless_program(s.home)
        folder = os.path.join(s.home, "Torlen Examples")
        # The automatic check is left to the build: without a service it stays off.
        env = {"TORLEN_NO_UPDATE_CHECK": ""}
        for index, name in enumerate(files):
            open_example(s, program, env, index, name, files[:index])

        # A copy installed with `cmake --install` finds the examples beside it
        # (share/torlen/examples) and writes none out into the cache.
        build = os.path.dirname(os.path.dirname(os.path.dirname(e2e.BINARY)))
        prefix = os.path.join(s.home, "prefix")
        subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True,
                       stdout=subprocess.DEVNULL)
        installed = netless_program(s.home, os.path.join(prefix, "bin", "torlen"),
                                    "netless-installed")
        os.remove(os.path.join(folder, files[8]))
        cache = os.path.join(s.home, "cache", "Torlen")
        for entry in os.listdir(cache):
            shutil.rmtree(os.path.join(cache, entry, "examples"), ignore_errors=True)
            marker = os.path.join(cache, entry, "examples.ok")
            if os.path.exists(marker):
                os.remove(marker)
        open_example(s, installed, env, 8, files[8], files[:8] + files[9:])
        assert not any(os.path.exists(os.path.join(cache, entry, "examples"))
                       for entry in os.listdir(cache)), "the installed copy wrote examples out"

        app = s.start(env=env, binary=program)
        app.wait_title(r"Torlen - Welcome")
        app.wait_splash()
        e2e.menu_item(app, HELP_MENU, HELP_ITEM_CHECK, "Help > Check for Updates...", closes=False)
        e2e.wait_until(lambda: e2e.prompt_shown(app, WIDTH, HEIGHT), 10, "Check for Updates")
        x, y = e2e.prompt_place(WIDTH, HEIGHT)
        assert e2e.primary_button(app.screenshot("no-service"), x, y, WIDTH, HEIGHT) is None
        app.close()
        assert app.exit_code(timeout=10) == 0
        settings = s.read_settings()
        assert "lastUpdateCheck" not in settings or settings["lastUpdateCheck"] == 0, settings


e2e.main(road)
