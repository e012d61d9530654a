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
answers a probe line "ok" and its contact MS ms later (see Probing), taking and answering
further lines that do not move (a "$#" among them) meanwhile; --planner-ms MS puts each
taken move into a planner that carries out one every MS ms: reports meanwhile still say
Idle (as firmware can before a cycle starts) with the planner's free blocks of 15 in Bf,
and MPos follows the moves carried out; --report-before TEXT
sends a status report just before taking the line TEXT, as firmware answers a "?" that
came a moment ahead of the line.

Motion: the machine starts at 0,0,0. G0, G1, G2, G3 and G38.2-G38.5 lines (and "$J=" jogs)
move it to their end, in G90 or G91 as the lines set it, from the G54 offset (in machine
coordinates with G53); at once, or through the planner with --planner-ms. Reports give MPos
and the G54 offset as WCO. "G10 L20 P0" and "G10 L2 P0" with any of X, Y and Z set the G54
offset (the first so that the position reads the values), which "$#" prints with the last
probe's result; the trace notes each such line's offset as "g54 x,y,z".

Probing: the plate is hooked over the front left corner of the stock. --probe-contact Z is
the machine Z where the tool's tip touches the plate's top (-12 unless given);
--probe-contact-x X and --probe-contact-y Y are the machine X and Y of the tool's centre
where its side touches the plate's X and Y lip, coming from -X and -Y below the plate's top.
With them the plate's top lies at X and Y above those; without them a probe down touches
the top anywhere and a probe along X or Y touches nothing. A probe move runs until it
touches, answered "ok" at once and its "[PRB:x,y,z:1]" (the contact in machine coordinates)
--probe-ms later, while the state reads Run and only lines that do not move wait; the
machine comes to rest --probe-overshoot MM past the contact along the move (no further than
its end), as an axis that slows down after the touch. A probe that touches nothing ends at
the move's end with "[PRB:...:0]"; --probe-fail answers any probe so where it started. The
trace notes each as "probe contact x,y,z rest x,y,z" or "probe missed". --silent-after-probe
answers no "?" after the contact; --silent-after TEXT (with --silent-count N, the N-th time)
answers nothing at all once it has taken the line TEXT, a controller that hangs while the
port stays open: it still takes bytes, and the trace notes "!", "~" and 0x18 as "control
0x.." as they come.

Settings: "$<n>=<v>" lines set the setting, or are answered "error:10" with
--refuse-setting N. --settings TEXT replaces the "$$" answer (lines "n=v" separated by
";"); with --hal, "$ES" answers a "[SETTING:...]" line of description per setting.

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
WORD = re.compile(r'([A-Z])\s*([-+]?(?:[0-9]+\.?[0-9]*|\.[0-9]+))')
MOTION = {0.0, 1.0, 2.0, 3.0}
PROBES = {38.2, 38.3, 38.4, 38.5}


def words(line):
    """The line's words as (letter, number), its comments left out."""
    code = re.sub(r'\([^)]*\)', ' ', line.upper()).split(';', 1)[0]
    return [(letter, float(value)) for letter, value in WORD.findall(code)]


def xyz(values):
    return ','.join('%.3f' % v for v in values)


class Machine:
    """Where the machine is and where the lines taken so far take it, the G54 offset and the
    plate a probe touches, all in machine coordinates."""

    def __init__(self, args):
        self.position = [0.0, 0.0, 0.0]  # as reported
        self.planned = [0.0, 0.0, 0.0]   # where the moves taken so far end
        self.g54 = [0.0, 0.0, 0.0]
        self.relative = False
        self.plate = [args.probe_contact_x, args.probe_contact_y, args.probe_contact]
        self.overshoot = args.probe_overshoot
        self.offset_set = False  # by the line taken last

    def take(self, line, apply=True):
        """Takes a line's modes and offsets (only looks with apply False); gives ('move' or
        'probe', target) for a line that moves, else None."""
        upper = line.upper()
        jog = upper.startswith('$J=')
        if upper.startswith('$') and not jog:
            return None
        found = words(upper[3:] if jog else upper)
        codes = [v for letter, v in found if letter == 'G']
        axes = {'XYZ'.index(letter): v for letter, v in found if letter in 'XYZ'}
        relative = self.relative
        for code in codes:
            if code in (90.0, 91.0):
                relative = code == 91.0
        if not jog and apply:
            self.relative = relative
        if 10.0 in codes:
            self.offset_set = apply
            level = dict(found).get('L')
            for k, v in axes.items() if apply else ():
                if level == 20.0:
                    self.g54[k] = self.planned[k] - v
                elif level == 2.0:
                    self.g54[k] = v
            return None
        if not axes or any(c in (4.0, 28.0, 30.0, 92.0) for c in codes):
            return None
        kind = 'probe' if any(c in PROBES for c in codes) else 'move'
        target = list(self.planned)
        for k, v in axes.items():
            if 53.0 in codes:
                target[k] = v
            elif relative:
                target[k] += v
            else:
                target[k] = self.g54[k] + v
        return kind, target

    def over_plate(self, point):
        return all(self.plate[k] is None or point[k] > self.plate[k] for k in (0, 1))

    def touch(self, start, end):
        """The probe's first touch on the plate between start and end: (contact, rest), or
        None when it touches nothing."""
        hits = []
        for k in range(3):
            a, b, face = start[k], end[k], self.plate[k]
            if face is None or a == b:
                continue
            # The top is met coming down, a lip coming from its outer side.
            if (k == 2 and not a >= face >= b) or (k < 2 and not a <= face <= b):
                continue
            u = (face - a) / (b - a)
            point = [s + u * (e - s) for s, e in zip(start, end)]
            point[k] = face
            if (k == 2 and self.over_plate(point)) or (k < 2 and point[2] < self.plate[2]):
                hits.append((u, point))
        if not hits:
            return None
        u, contact = min(hits)
        length = sum((e - s) ** 2 for s, e in zip(start, end)) ** 0.5
        on = min(1.0, u + self.overshoot / length)
        return contact, [s + on * (e - s) for s, e in zip(start, end)]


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
    p.add_argument('--probe-contact-x', type=float, default=None)
    p.add_argument('--probe-contact-y', type=float, default=None)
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
    probe = None  # the running probe: (where it ends, its report)
    planner = []  # the targets of the moves taken, to carry out
    planner_next = 0.0
    machine = Machine(args)
    position = machine.position
    waiting = []
    g54 = machine.g54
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
        shown = 'Run' if probe is not None and state == 'Idle' else state
        return '<%s|MPos:%s|Bf:%d,%d|FS:0,0|WCO:%s%s>\r\n' % (
            shown, xyz(position), 15 - len(planner), free, xyz(g54),
            '|A:' + accessories if accessories else '')

    def move(line):
        """Carries out the line's modes, offsets and move."""
        nonlocal probe, probe_due
        machine.offset_set = False
        motion = machine.take(line)
        if machine.offset_set:
            trace.write('%.3f g54 %s\n' % (time.time(), xyz(g54)))
        if motion is None:
            return
        kind, target = motion
        if kind == 'probe':
            if args.probe_ms is None:
                return
            start = list(machine.planned)
            touched = None if args.probe_fail else machine.touch(start, target)
            if touched:
                contact, rest = touched
                probe = (rest, '[PRB:%s:1]' % xyz(contact))
                trace.write('%.3f probe contact %s rest %s\n' % (time.time(), xyz(contact),
                                                                  xyz(rest)))
            else:
                rest = start if args.probe_fail else target
                probe = (rest, '[PRB:%s:0]' % xyz(rest))
                trace.write('%.3f probe missed\n' % time.time())
            probe_due = time.monotonic() + args.probe_ms / 1000.0
            machine.planned[:] = rest
        elif args.planner_ms is not None:
            planner.append(target)
            machine.planned[:] = target
        else:
            machine.planned[:] = target
            position[:] = target

    def answer(line):
        nonlocal state
        setting = re.match(r'\$([0-9]+)=(.*)$', line)
        if line == args.report_before:
            send(status())
        move(line)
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
                        # Motion stops where it is: the planner and a probe are dropped.
                        buffer.clear()
                        planner.clear()
                        probe = probe_due = None
                        planner_next = 0.0
                        machine.planned[:] = position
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
                position[:] = planner.pop(0)
                planner_next = now + args.planner_ms / 1000.0 if planner else 0.0
        if probe_due is not None and now >= probe_due:
            probe_due = None
            rest, last_probe[0] = probe
            probe = None
            position[:] = rest
            send(last_probe[0] + '\r\n')
            silent[0] = args.silent_after_probe
        if state == 'Idle' and now >= next_line and b'\n' in buffer:
            end = buffer.index(b'\n')
            line = buffer[:end].decode('utf-8', 'replace').strip()
            if probe is not None and machine.take(line, apply=False) is not None:
                continue  # a move waits for the probe to end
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
