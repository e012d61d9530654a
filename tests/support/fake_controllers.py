#!/usr/bin/env python3
"""Small GRBL-family devices on TCP for the discovery scan's tests, one process for many.

Each argument is KIND@HOST:PORT (port 0 lets the system pick). Kinds:
  grbl      greets "Grbl 1.1h ['$' for help]", answers "?" with an Idle status report
  fluidnc   a "[MSG:" banner and "Grbl 3.7 [FluidNC v3.7.8 ...]", answers "?" with Alarm
  hal       greets as grblHAL, answers "?" with Hold:0
  silent    accepts and says nothing
  status    no greeting; answers "?" with an Idle status report
  telnet    sends telnet IAC negotiation and "login: ", then nothing
Every byte a device receives is appended to RECORD/<index>.bytes, and the local address of
every connection it accepts to RECORD/<index>.peers. Prints "ready" and the ports, then serves
until its standard input closes.
"""
import argparse
import os
import select
import socket
import sys

STATUS = {
    'grbl': b'<Idle|MPos:0.000,0.000,0.000|FS:0,0>\r\n',
    'fluidnc': b'<Alarm|MPos:0.000,0.000,0.000|FS:0,0>\r\n',
    'hal': b'<Hold:0|MPos:0.000,0.000,0.000|FS:0,0>\r\n',
    'status': b'<Idle|MPos:1.000,2.000,3.000|FS:0,0>\r\n',
}
GREETING = {
    'grbl': b"\r\nGrbl 1.1h ['$' for help]\r\n",
    'fluidnc': b"[MSG:INFO: FluidNC v3.7.8 https://github.com/bdring/FluidNC]\r\n"
               b"[MSG:INFO: Connecting to STA SSID:shop]\r\n"
               b"Grbl 3.7 [FluidNC v3.7.8 (wifi) '$' for help]\r\n",
    'hal': b"GrblHAL 1.1f ['$' or '$HELP' for help]\r\n",
    'telnet': b'\xff\xfd\x18\xff\xfd\x20\xff\xfb\x01\xff\xfb\x03login: ',
}


def main():
    p = argparse.ArgumentParser()
    p.add_argument('--record', required=True)
    p.add_argument('devices', nargs='+')
    args = p.parse_args()

    listeners = {}
    ports = []
    for index, device in enumerate(args.devices):
        kind, _, where = device.partition('@')
        host, _, port = where.rpartition(':')
        s = socket.socket()
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind((host, int(port)))
        s.listen(256)
        listeners[s] = (index, kind)
        ports.append(str(s.getsockname()[1]))
        open(os.path.join(args.record, '%d.bytes' % index), 'wb').close()
        open(os.path.join(args.record, '%d.peers' % index), 'w').close()
    print('ready', ' '.join(ports), flush=True)

    peers = {}
    while True:
        readable, _, _ = select.select([sys.stdin] + list(listeners) + list(peers), [], [])
        for r in readable:
            if r is sys.stdin:
                if not sys.stdin.buffer.read1(1):
                    return
            elif r in listeners:
                index, kind = listeners[r]
                try:
                    conn, _ = r.accept()
                except OSError:
                    continue
                with open(os.path.join(args.record, '%d.peers' % index), 'a') as f:
                    f.write('%s\n' % conn.getsockname()[0])
                peers[conn] = (index, kind)
                if kind in GREETING:
                    conn.sendall(GREETING[kind])
            else:
                index, kind = peers[r]
                try:
                    data = r.recv(4096)
                except OSError:
                    data = b''
                if not data:
                    del peers[r]
                    r.close()
                    continue
                with open(os.path.join(args.record, '%d.bytes' % index), 'ab') as f:
                    f.write(data)
                if b'?' in data and kind in STATUS:
                    try:
                        r.sendall(STATUS[kind])
                    except OSError:
                        pass


if __name__ == '__main__':
    main()
