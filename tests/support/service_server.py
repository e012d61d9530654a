"""A local stand-in for the maker's web services: an HTTPS server of Python's standard library on
127.0.0.1 with a certificate of a test CA made by openssl.

As a program: service_server.py CERT KEY PORT_FILE SCRIPT_FILE LOG_FILE
It listens on a port the system picks, writes the port number to PORT_FILE and answers every
request from SCRIPT_FILE, read anew for each request: a JSON object mapping a path ("/api/crash")
to a list of answers taken in turn, the last one repeating; a changed script starts again
from its first answers. An answer is an object with
"status" (200 when missing), "body" (text), "body_file" (a file whose bytes are the body),
"content_type" ("application/json") and "silent"
(true: never answer) and "delay" (seconds before answering). A path the script does not name gets 404. Every request is appended to
LOG_FILE as one JSON line with "method", "path", "headers" and "body" (text, UTF-8 with
replacement) before it is answered.

From a road: with ServiceServer(folder) as server, server.ca_file and server.port are what the
program's TORLEN_TEST_HTTPS takes ("<ca file>:<port>"), server.script({...}) sets the answers and
server.requests() reads the log.
"""

import http.server
import json
import os
import socketserver
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def handle_any(self):
        length = int(self.headers.get("Content-Length", "0") or 0)
        body = self.rfile.read(length) if length else b""
        path = urllib.parse.urlsplit(self.path).path
        server = self.server
        with server.lock:
            with open(server.log_file, "a", encoding="utf-8") as log:
                log.write(json.dumps({
                    "method": self.command,
                    "path": path,
                    "headers": [[k, v] for k, v in self.headers.items()],
                    "body": body.decode("utf-8", "replace"),
                }, ensure_ascii=False) + "\n")
            try:
                with open(server.script_file, encoding="utf-8") as f:
                    text = f.read()
                script = json.loads(text)
            except (OSError, ValueError):
                text, script = "", {}
            # A new script starts its answers from the first.
            if text != server.script_text:
                server.script_text = text
                server.taken = {}
            answers = script.get(path)
            if answers:
                taken = server.taken.get(path, 0)
                answer = answers[min(taken, len(answers) - 1)]
                server.taken[path] = taken + 1
            else:
                answer = {"status": 404, "body": ""}
        if answer.get("silent"):
            time.sleep(3600)
            return
        time.sleep(float(answer.get("delay", 0)))
        if "body_file" in answer:
            with open(answer["body_file"], "rb") as f:
                data = f.read()
        else:
            data = answer.get("body", "").encode("utf-8")
        self.send_response(int(answer.get("status", 200)))
        self.send_header("Content-Type", answer.get("content_type", "application/json"))
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    do_GET = handle_any
    do_POST = handle_any


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True

    def get_request(self):
        sock, address = super().get_request()
        return self.tls.wrap_socket(sock, server_side=True, do_handshake_on_connect=False), address


def make_certificates(folder):
    """A test CA and a certificate for localhost and 127.0.0.1 signed by it, in folder."""
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    p = lambda name: os.path.join(folder, name)
    with open(p("leaf.ext"), "w") as f:
        f.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n")
    quiet = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL, "check": True}
    subprocess.run(["openssl", "req", "-x509", *ec, "-keyout", p("ca.key"), "-out", p("ca.pem"),
                    "-days", "2", "-subj", "/CN=Torlen-test-CA"], **quiet)
    subprocess.run(["openssl", "req", *ec, "-keyout", p("leaf.key"), "-out", p("leaf.csr"),
                    "-subj", "/CN=localhost"], **quiet)
    subprocess.run(["openssl", "x509", "-req", "-in", p("leaf.csr"), "-CA", p("ca.pem"), "-CAkey",
                    p("ca.key"), "-CAcreateserial", "-days", "2", "-extfile", p("leaf.ext"),
                    "-out", p("leaf.pem")], **quiet)


class ServiceServer:
    def __init__(self, folder):
        self.folder = folder
        os.makedirs(folder, exist_ok=True)
        make_certificates(folder)
        self.ca_file = os.path.join(folder, "ca.pem")
        self.script_file = os.path.join(folder, "script.json")
        self.log_file = os.path.join(folder, "requests.log")
        self.script({})
        open(self.log_file, "w").close()
        port_file = os.path.join(folder, "port")
        self.process = subprocess.Popen([sys.executable, os.path.abspath(__file__),
                                         os.path.join(folder, "leaf.pem"),
                                         os.path.join(folder, "leaf.key"), port_file,
                                         self.script_file, self.log_file])
        deadline = time.time() + 60
        while not os.path.exists(port_file):
            if time.time() > deadline or self.process.poll() is not None:
                raise RuntimeError("the service server did not start")
            time.sleep(0.05)
        with open(port_file) as f:
            self.port = int(f.read())

    def script(self, answers):
        with open(self.script_file + ".tmp", "w", encoding="utf-8") as f:
            json.dump(answers, f)
        os.replace(self.script_file + ".tmp", self.script_file)

    def requests(self):
        with open(self.log_file, encoding="utf-8") as f:
            return [json.loads(line) for line in f if line.strip()]

    def https_seam(self):
        return "%s:%d" % (self.ca_file, self.port)

    def __enter__(self):
        return self

    def __exit__(self, *args):
        self.process.kill()
        self.process.wait()


def main():
    cert, key, port_file, script_file, log_file = sys.argv[1:6]
    server = Server(("127.0.0.1", 0), Handler)
    server.script_file = script_file
    server.log_file = log_file
    server.lock = threading.Lock()
    server.taken = {}
    server.script_text = None
    server.tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    server.tls.load_cert_chain(cert, key)
    with open(port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(port_file + ".tmp", port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
