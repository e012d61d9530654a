"""An HTTPS server on 127.0.0.1 for the HTTPS client's tests (Python's standard library only).

Usage: https_server.py CERT KEY PORT_FILE BIG_FILE
It listens on a port the system picks, writes the port number to PORT_FILE and serves:
  GET  /big                  BIG_FILE
  GET  /small                "small body"
  GET  /missing              404 with a body
  GET  /cut                  announces 10 MB, sends 1 MB and closes the connection
  GET  /unsized              50,000 bytes without a length, ended by closing the connection
  GET  /stall                announces 1 MB and sends nothing
  GET  /to-small             302 to https://localhost:PORT/small
  GET  /to-relative          307 to /small
  GET  /to-http              302 to http://localhost:PORT/small
  GET  /loop/N               302 to /loop/N+1
  POST /echo?status=N        status N (200 when not given) with a JSON body that repeats the
                             request's method, body and headers
  POST /silent               never answers
  POST /to-http              302 to http://localhost:PORT/small
  POST /to-echo              303 to /echo (a GET then), /keep-echo 307 to /echo
"""

import http.server
import json
import os
import socketserver
import ssl
import sys
import time
import urllib.parse


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def redirect(self, status, location):
        self.answer(status, b"moved", [("Location", location)])

    def echo(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length) if length else b""
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
        status = int(query.get("status", ["200"])[0])
        text = json.dumps({
            "method": self.command,
            "body": body.decode("latin-1"),
            "headers": [[k, v] for k, v in self.headers.items()],
        }).encode()
        self.answer(status, text, [("Content-Type", "application/json")])

    def do_GET(self):
        port = self.server.server_address[1]
        path = urllib.parse.urlsplit(self.path).path
        if path == "/big":
            self.send_response(200)
            self.send_header("Content-Length", str(os.path.getsize(self.server.big_file)))
            self.end_headers()
            with open(self.server.big_file, "rb") as f:
                while chunk := f.read(1 << 20):
                    self.wfile.write(chunk)
        elif path == "/small":
            self.answer(200, b"small body")
        elif path == "/missing":
            self.answer(404, b"<h1>not here</h1>")
        elif path == "/cut":
            self.send_response(200)
            self.send_header("Content-Length", str(10 << 20))
            self.end_headers()
            self.wfile.write(b"c" * (1 << 20))
            self.wfile.flush()
            self.close_connection = True
        elif path == "/unsized":
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(b"u" * 50000)
            self.wfile.flush()
            self.close_connection = True
        elif path == "/stall":
            self.send_response(200)
            self.send_header("Content-Length", str(1 << 20))
            self.end_headers()
            self.wfile.flush()
            time.sleep(120)
        elif path == "/to-small":
            self.redirect(302, "https://localhost:%d/small" % port)
        elif path == "/to-relative":
            self.redirect(307, "/small")
        elif path == "/to-http":
            self.redirect(302, "http://localhost:%d/small" % port)
        elif path.startswith("/loop/"):
            self.redirect(302, "/loop/%d" % (int(path[6:]) + 1))
        elif path == "/echo":
            self.echo()
        else:
            self.answer(404, b"")

    def do_POST(self):
        path = urllib.parse.urlsplit(self.path).path
        if path == "/to-http":
            self.rfile.read(int(self.headers.get("Content-Length", "0")))
            self.redirect(302, "http://localhost:%d/small" % self.server.server_address[1])
        elif path == "/silent":
            time.sleep(120)
        elif path == "/to-echo":
            self.rfile.read(int(self.headers.get("Content-Length", "0")))
            self.redirect(303, "/echo")
        elif path == "/keep-echo":
            self.rfile.read(int(self.headers.get("Content-Length", "0")))
            self.redirect(307, "/echo")
        else:
            self.echo()


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True

    def get_request(self):
        sock, address = super().get_request()
        return self.tls.wrap_socket(sock, server_side=True, do_handshake_on_connect=False), address


def main():
    cert, key, port_file, big_file = sys.argv[1:5]
    server = Server(("127.0.0.1", 0), Handler)
    server.big_file = big_file
    server.tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    server.tls.load_cert_chain(cert, key)
    with open(port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(port_file + ".tmp", port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
