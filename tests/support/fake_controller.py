#!/usr/bin/env python3
"""A scripted GRBL-family controller on TCP, for the controller link's tests.

It listens on 127.0.0.1, prints its port, serves one connection and exits when
the link closes it. Like firmware it keeps received bytes in a receive buffer
of --rx bytes, drops bytes that arrive while the buffer is full, takes the
buffered lines one at a time (one every --line-ms) and answers each with "ok".
Real-time bytes act at once. It writes the lines it took, one per line, and
then "max <n>" (the most bytes its buffer held) and "dropped <n>" to --record; as
they come, the time of the connection, of every chunk of bytes taken, of any
further connection (accepted and left unserved) and of the end, to --record
plus ".trace".

Scripted behaviour: --swallow TEXT never answers the line TEXT; --fail TEXT
answers the line TEXT "error:20" and does not take it; with --hal the error
then latches as in grblHAL: every later line is answered "error:20" and not
taken until an empty line (answered "ok"), a "$" command or a soft reset;
--tool-mode V reports $341=V and holds in the Tool state after a line with M6
until "~"; --door TEXT opens the door after the line TEXT until "~"; --probe-ms MS
answers a G38.2 line "ok" and its contact "[PRB:0.000,0.000,-12.000:1]" MS ms
later, taking and answering further lines (a "$#" among them) meanwhile;
--planner-ms MS puts each taken line with X, Y or Z words into a planner that
carries out one line every MS ms: reports meanwhile still say Idle (as firmware
can before a cycle starts) with the planner's free blocks of 15 in Bf, and
MPos follows the absolute positions of the lines carried out; --report-before TEXT
sends a status report just before taking the line TEXT, as firmware answers a "?" that
came a moment ahead of the line.

Probing and offsets: --probe-contact Z is the machine Z of the contact (-12 unless
given); --probe-overshoot MM reports the contact in [PRB:] but leaves MPos MM further
along the probe's direction, as an axis that slows down after the touch;
--probe-fail answers the contact "[PRB:...:0]"; --silent-after-probe answers no "?"
after the contact; --silent-after TEXT (with --silent-count N, the N-th time) answers
nothing at all once it has taken the line TEXT, a controller that hangs while the
port stays open: it still takes bytes, and the trace notes "!", "~" and 0x18 as
"control 0x.." as they come. "G10 L20 P0 Z<v>" and "G10 L2 P0 Z<v>" set the G54 Z offset (the
first so that the current position reads v) that "$#" prints, with the last probe's
result. "$<n>=<v>" lines set the
setting, or are answered "error:10" with --refuse-setting N. --settings TEXT replaces
the "$$" answer (lines "n=v" separated by ";"); with --hal, "$ES" answers a
"[SETTING:...]" line of description per setting.

Bytes from 0x80 up are real-time too, as in GRBL: 0xA0 and 0xA1 toggle flood and mist
coolant (reported as "A:F", "A:M" in the status) in Idle, Run and Hold; each of these bytes is
noted in the trace as "realtime 0x.." as it comes.
"""
import re
import argparse
import select
import socket
import sys
import time

REALTIME = {ord('?'), ord('!'), ord('~'), 0x18}


def main():
    p = argparse.ArgumentParser()
    p.add_argument('--hal', action='store_true')
    p.add_argument('--rx', type=int, default=128)
    p.add_argument('--line-ms', type=float, default=0.5)
    p.add_argument('--record', required=True)
    p.add_argument('--swallow', default=None)
    p.add_argument('--fail', default=None)
    p.add_argument('--tool-mode', default=None)
    p.add_argument('--door', default=None)
    p.add_argument('--probe-ms', type=float, default=None)
    p.add_argument('--planner-ms', type=float, default=None)
    p.add_argument('--report-before', default=None)
    p.add_argument('--probe-contact', type=float, default=-12.0)
    p.add_argument('--probe-overshoot', type=float, default=0.0)
    p.add_argument('--probe-fail', action='store_true')
    p.add_argument('--silent-after-probe', action='store_true')
    p.add_argument('--silent-after', default=None)
    p.add_argument('--silent-count', type=int, default=1)
    p.add_argument('--refuse-setting', type=int, default=None)
    p.add_argument('--settings', default=None)
    args = p.parse_args()

    listener = socket.socket()
    listener.bind(('127.0.0.1', 0))
    listener.listen(1)
    print(listener.getsockname()[1], flush=True)
    conn, peer = listener.accept()
    trace = open(args.record + '.trace', 'w', buffering=1)
    trace.write('%.3f accepted %s\n' % (time.time(), peer))
    conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    greeting = (b"GrblHAL 1.1f ['$' or '$HELP' for help]\r\n" if args.hal
                else b"Grbl 1.1h ['$' for help]\r\n")
    buffer = bytearray()
    taken = []
    stats = {'most': 0, 'dropped': 0}
    try:
        serve(conn, listener, args, greeting, buffer, taken, stats, trace)
        trace.write('%.3f the link closed the connection\n' % time.time())
    except OSError as error:
        trace.write('%.3f error %s\n' % (time.time(), error))
        # the link closed the connection, perhaps with replies unread
        print('fake_controller: %s' % error, file=sys.stderr, flush=True)
    with open(args.record, 'w') as record:
        for line in taken:
            record.write(line + '\n')
        record.write('max %d\ndropped %d\n' % (stats['most'], stats['dropped']))


def serve(conn, listener, args, greeting, buffer, taken, stats, trace):
    greeted = False
    state = 'Idle'
    latched = False
    next_line = time.monotonic()
    probe_due = None
    planner = []
    planner_next = 0.0
    position = [0.0, 0.0, 0.0]
    waiting = []
    g54 = [0.0, 0.0, 0.0]
    last_probe = ['[PRB:0.000,0.000,0.000:0]']  # as "$#" repeats it
    silent = [False]
    coolant = {'F': False, 'M': False}
    if args.settings is not None:
        settings_table = dict(pair.split('=', 1) for pair in args.settings.split(';') if pair)
    else:
        settings_table = {'13': '0', '110': '5000.000'}
        if args.tool_mode is not None:
            settings_table['341'] = args.tool_mode

    hung = [False]
    silent_seen = [0]

    def send(text):
        if hung[0]:
            return
        conn.sendall(text.encode() if isinstance(text, str) else text)

    def status():
        free = args.rx - len(buffer)
        accessories = ''.join(k for k in 'FM' if coolant[k])
        return '<%s|MPos:%.3f,%.3f,%.3f|Bf:%d,%d|FS:0,0%s>\r\n' % (
            state, position[0], position[1], position[2], 15 - len(planner), free,
            '|A:' + accessories if accessories else '')

    def answer(line):
        nonlocal state, probe_due
        upper = line.upper()
        offset = re.match(r'G10 ?L(20|2) ?P0 ?Z(-?[0-9.]+)$', upper)
        setting = re.match(r'\$([0-9]+)=(.*)$', line)
        if line == args.report_before:
            send(status())
        if args.planner_ms is not None and re.search(r'[XYZ]-?[0-9.]', line.upper()):
            planner.append(line.upper())
        if args.probe_ms is not None and line.upper().startswith('G38.2'):
            probe_due = time.monotonic() + args.probe_ms / 1000.0
        if line == args.fail:
            send('error:20\r\n')
            return False
        if line == '$I':
            send('[VER:1.1f.20230101:]\r\n[OPT:VNMHL,35,%d,3,0]\r\nok\r\n' % args.rx)
        elif line == '$$':
            settings = ''.join('$%s=%s\r\n' % (n, settings_table[n])
                               for n in sorted(settings_table, key=int))
            send(settings + 'ok\r\n')
        elif line == '$ES' and args.hal:
            for n in sorted(settings_table, key=int):
                send('[SETTING:%s|0|Fake setting %s|units|0||0|100000]\r\n' % (n, n))
            send('ok\r\n')
        elif setting:
            if args.refuse_setting is not None and int(setting.group(1)) == args.refuse_setting:
                send('error:10\r\n')
            else:
                settings_table[setting.group(1)] = setting.group(2)
                send('ok\r\n')
        elif offset:
            value = float(offset.group(2))
            if offset.group(1) == '20':
                g54[2] = position[2] - value
            else:
                g54[2] = value
            send('ok\r\n')
        elif line == '$#':
            send('[G54:%.3f,%.3f,%.3f]\r\n[TLO:0.000]\r\n%s\r\nok\r\n'
                 % (g54[0], g54[1], g54[2], last_probe[0]))
        elif line == '$G':
            send('[GC:G0 G54 G17 G21 G90 G94 M5 M9 T0 F0 S0]\r\nok\r\n')
        elif line == args.swallow:
            pass
        else:
            send('ok\r\n')
        if args.tool_mode is not None and 'M6' in line.upper():
            state = 'Tool'
        if line == args.door:
            state = 'Door:0'
        return True

    while True:
        ready, _, _ = select.select([conn, listener], [], [], 0.0005)
        if listener in ready:
            # Served by no one: noted, and left waiting as a busy controller leaves it.
            extra, peer = listener.accept()
            trace.write('%.3f another connection from %s, not served\n' % (time.time(), peer))
            waiting.append(extra)
            ready = [r for r in ready if r is not listener]
        if ready:
            data = conn.recv(4096)
            trace.write('%.3f took %r\n' % (time.time(), data))
            if not data:
                return
            for b in data:
                if b >= 0x80:
                    trace.write('%.3f realtime 0x%02x\n' % (time.time(), b))
                    if b in (0xA0, 0xA1) and state in ('Idle', 'Run', 'Hold:0'):
                        key = 'F' if b == 0xA0 else 'M'
                        coolant[key] = not coolant[key]
                    continue
                if b in REALTIME:
                    if b != ord('?'):
                        trace.write('%.3f control 0x%02x\n' % (time.time(), b))
                    if b == ord('?'):
                        if not silent[0]:
                            send(status())
                    elif b == ord('~') and state in ('Tool', 'Door:0', 'Hold:0'):
                        state = 'Idle'
                    elif b == ord('!'):
                        state = 'Hold:0'
                    elif b == 0x18:
                        buffer.clear()
                        state = 'Idle'
                        latched = False
                        send(greeting)
                    continue
                if not greeted:
                    greeted = True
                    send(greeting)
                if len(buffer) >= args.rx:
                    stats['dropped'] += 1
                    continue
                buffer.append(b)
                stats['most'] = max(stats['most'], len(buffer))
        now = time.monotonic()
        if planner and now >= planner_next:
            if planner_next == 0.0:
                planner_next = now + args.planner_ms / 1000.0
            else:
                for axis, value in re.findall(r'([XYZ])(-?[0-9.]+)', planner.pop(0)):
                    position['XYZ'.index(axis)] = float(value)
                planner_next = now + args.planner_ms / 1000.0 if planner else 0.0
        if probe_due is not None and now >= probe_due:
            probe_due = None
            if args.probe_fail:
                last_probe[0] = '[PRB:0.000,0.000,%.3f:0]' % position[2]
            else:
                last_probe[0] = '[PRB:0.000,0.000,%.3f:1]' % args.probe_contact
                position[2] = args.probe_contact - args.probe_overshoot
            send(last_probe[0] + '\r\n')
            silent[0] = args.silent_after_probe
        if state == 'Idle' and now >= next_line and b'\n' in buffer:
            end = buffer.index(b'\n')
            line = buffer[:end].decode('utf-8', 'replace').strip()
            del buffer[:end + 1]
            next_line = now + args.line_ms / 1000.0
            if latched and not line.startswith('$'):
                if line:
                    send('error:20\r\n')
                else:
                    latched = False
                    send('ok\r\n')
            elif line:
                latched = False
                if answer(line):
                    taken.append(line)
                else:
                    latched = args.hal
                if line == args.silent_after:
                    silent_seen[0] += 1
                    if silent_seen[0] == args.silent_count:
                        hung[0] = True
                        trace.write('%.3f hung after %r\n' % (time.time(), line))


if __name__ == '__main__':
    main()
