"""A private print server for the roads: cupsd with its own configuration folder, spool and
socket under a given folder, with a raw file queue "q" (the default, info "Office laser") that
keeps the exact bytes of every job in the spool (PreserveJobFiles).

    with CupsServer(folder) as cups:
        app = s.start(env=cups.environment())   # CUPS_SERVER names the socket
        ...
        cups.wait_completed(1)                  # the job reached the queue and finished
        cups.document(1)                        # the bytes the queue kept of job 1
"""

import os
import re
import shutil
import subprocess

import torlen_e2e as e2e


class CupsServer:
    def __init__(self, folder):
        self.folder = folder
        self.socket = os.path.join(folder, "cups.sock")
        self.spool = os.path.join(folder, "spool")
        self.process = None

    def environment(self):
        return {"CUPS_SERVER": self.socket}

    def _tool(self, arguments):
        env = dict(os.environ, CUPS_SERVER=self.socket, HOME=os.path.join(self.folder, "home"))
        return subprocess.run(arguments, env=env, capture_output=True, text=True)

    def _write(self, name, text):
        with open(os.path.join(self.folder, "root", name), "w") as f:
            f.write(text)

    def __enter__(self):
        if not shutil.which("cupsd"):
            raise AssertionError("cupsd not found (scripts/setup installs cups-daemon)")
        for sub in ("root/ppd", "spool/tmp", "cache", "state", "log", "home"):
            os.makedirs(os.path.join(self.folder, sub), exist_ok=True)
        self._write("cupsd.conf", "Listen %s\nLogLevel warn\nWebInterface No\n"
                    "PreserveJobFiles Yes\n<Location />\nOrder allow,deny\nAllow all\n"
                    "</Location>\n" % self.socket)
        f = self.folder
        self._write("cups-files.conf", "\n".join([
            "FileDevice Yes",
            "ServerRoot " + os.path.join(f, "root"),
            "RequestRoot " + self.spool,
            "TempDir " + os.path.join(self.spool, "tmp"),
            "CacheDir " + os.path.join(f, "cache"),
            "StateDir " + os.path.join(f, "state"),
            "ErrorLog " + os.path.join(f, "log", "error_log"),
            "AccessLog " + os.path.join(f, "log", "access_log"),
            "PageLog " + os.path.join(f, "log", "page_log"),
            "SystemGroup root", ""]))
        self.process = subprocess.Popen(
            ["cupsd", "-f", "-c", os.path.join(f, "root", "cupsd.conf"),
             "-s", os.path.join(f, "root", "cups-files.conf")],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        e2e.wait_until(lambda: "is running" in self._tool(["lpstat", "-r"]).stdout, 10,
                       "the private cupsd")
        for arguments in (["lpadmin", "-p", "q", "-E", "-m", "raw", "-D", "Office laser",
                           "-v", "file:///dev/null"], ["lpadmin", "-d", "q"]):
            done = self._tool(arguments)
            assert done.returncode == 0, done.stdout + done.stderr
        return self

    def __exit__(self, kind, value, trace):
        if self.process:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def completed_jobs(self):
        """The numbers of the jobs that finished on q."""
        out = self._tool(["lpstat", "-W", "completed", "-o", "q"]).stdout
        return sorted(int(n) for n in re.findall(r"\bq-([0-9]+)\b", out))

    def pending_jobs(self):
        return self._tool(["lpstat", "-o"]).stdout.strip()

    def wait_completed(self, count, timeout=30):
        return e2e.wait_until(lambda: len(self.completed_jobs()) >= count and
                              not self.pending_jobs() and self.completed_jobs(),
                              timeout, "%d finished job(s) on the private print queue" % count)

    def document(self, job):
        """The path of the bytes the queue kept of a job."""
        return os.path.join(self.spool, "d%05d-001" % job)
