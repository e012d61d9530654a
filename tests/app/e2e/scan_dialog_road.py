"""The connection scan dialog in a network namespace of the road's own, whose loopback carries
10.77.0.1/24: Machine > "Find controllers on the network..." opens the dialog and the fake
controllers see nothing; Scan asks first, Cancel sends nothing, a yes sweeps (every byte a fake
receives is the status query "?") and is kept in settings.json; the rows name each fake's
firmware, state and multicast DNS name; picking the Grbl row writes its address into
machines.json. The road refuses to press Scan unless the program runs in a network namespace
other than the machine's own."""

import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
import torlen_e2e as e2e

NAMESPACE_SETUP = ("ip addr add 10.77.0.1/24 dev lo && ip link set lo up && "
                   "ip link set lo multicast on && ip route add 224.0.0.0/4 dev lo")

# Places at UI scale 1 in the main window: the dialog and the question are centred in it.
FIND_ITEM = (384, 405)  # Machine > Find controllers on the network...
DIALOG_SCAN = (750, 289)
QUESTION_SCAN = (870, 501)
QUESTION_CANCEL = (966, 501)
SCAN_AGAIN = (612, 288)  # after a sweep, left of where Scan stood
FIRST_ROW = (616, 317)  # the first result row after a sweep: the Grbl fake, found, lowest address


HOST_NET = "TORLEN_ROAD_HOST_NET"


def host_namespaces():
    """The machine's network namespace: init's, where it can be read, and the one the road was
    started in."""
    found = {os.environ.get(HOST_NET) or os.readlink("/proc/self/ns/net")}
    try:
        found.add(os.readlink("/proc/1/ns/net"))
    except OSError:
        pass  # init's namespace is hidden from a sandbox
    return found


def own_namespace(pid="self"):
    return os.readlink("/proc/%s/ns/net" % pid) not in host_namespaces()


class Peer:
    """A Python helper that prints "ready" and ends when its standard input closes."""

    def __init__(self, words):
        self.process = subprocess.Popen(words, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True)
        line = self.process.stdout.readline()
        assert line.startswith("ready"), line

    def stop(self):
        self.process.stdin.close()
        self.process.wait(e2e.HANG_SECONDS)


def record(folder, index):
    path = os.path.join(folder, "%d.bytes" % index)
    return open(path, "rb").read() if os.path.exists(path) else b""


def road():
    if HOST_NET not in os.environ:
        # Tests run as root: the road goes on inside a namespace made for it alone.
        env = dict(os.environ, **{HOST_NET: os.readlink("/proc/self/ns/net")})
        run = subprocess.run(["unshare", "-n", "sh", "-c",
                              NAMESPACE_SETUP + " && exec " + sys.executable + " " +
                              os.path.abspath(__file__)], env=env)
        sys.exit(run.returncode)
    assert own_namespace(), "the road did not get a network namespace of its own"
    support = os.path.join(e2e.SOURCE_DIR, "tests", "support")
    with e2e.Desktop("scan_dialog", splash=False) as s:
        folder = os.path.join(s.home, "fakes")
        os.makedirs(folder)
        fakes = Peer([sys.executable, os.path.join(support, "fake_controllers.py"), "--record",
                      folder, "grbl@10.77.0.10:23", "fluidnc@10.77.0.20:23"])
        responder = Peer([sys.executable, os.path.join(support, "mdns_responder.py"), "--iface",
                          "10.77.0.1", "--port", "5353", "--record",
                          os.path.join(folder, "questions"), "--answers", json.dumps(
                              [{"type": "A", "name": "shop.local", "address": "10.77.0.10"}])])
        s.helpers += [fakes, responder]
        app = s.start()
        app.wait_title(r"Torlen - Welcome")
        app.wait_splash()
        accent = e2e.theme_accent("light")

        def lit(at):
            return e2e.near(app.pixel(*at), accent, 40)

        e2e.shown_after(app, lambda: app.click("menu.machine"),
                        (FIND_ITEM[0] - 40, FIND_ITEM[1] - 9, FIND_ITEM[0] + 80, FIND_ITEM[1] + 9),
                        "the Machine menu's Find item")
        app.press(*FIND_ITEM)
        e2e.wait_until(lambda: lit(DIALOG_SCAN), 10, "the dialog's Scan")
        time.sleep(0.5)
        assert record(folder, 0) == b"" and record(folder, 1) == b"", "a fake was reached"

        # Never a sweep of the machine's own networks.
        assert own_namespace(app.process.pid), "the program runs in the machine's own network"
        app.press(*DIALOG_SCAN)
        e2e.wait_until(lambda: lit(QUESTION_SCAN), 10, "the question")
        app.screenshot("question")
        app.press(*QUESTION_CANCEL)
        e2e.wait_until(lambda: not lit(QUESTION_SCAN), 10, "the question to close")
        time.sleep(0.5)
        assert record(folder, 0) == b"" and record(folder, 1) == b"", "Cancel swept"
        assert not s.read_settings().get("localNetworkAsked")

        app.press(*DIALOG_SCAN)
        e2e.wait_until(lambda: lit(QUESTION_SCAN), 10, "the question")
        app.press(*QUESTION_SCAN)
        e2e.wait_until(lambda: s.read_settings().get("localNetworkAsked") is True, 10,
                       "localNetworkAsked kept")
        e2e.wait_until(lambda: record(folder, 0) == b"?" and record(folder, 1) == b"?", 20,
                       "the status query at each fake")
        e2e.wait_until(lambda: lit(SCAN_AGAIN), 20, "the sweep's end")
        app.screenshot("found")
        app.press(*FIRST_ROW)
        profiles = os.path.join(s.config_dir, "machines.json")

        def picked():
            if not os.path.exists(profiles):
                return False
            first = json.load(open(profiles))[0]
            return first["conn"] == 1 and first["host"] == "10.77.0.10" and first["tcpPort"] == 23

        e2e.wait_until(picked, 10, "the Grbl fake's address in machines.json")
        assert record(folder, 0) == b"?" and record(folder, 1) == b"?"
        app.close()
        assert app.exit_code(timeout=10) == 0, app.stderr()


if __name__ == "__main__":
    e2e.main(road)
