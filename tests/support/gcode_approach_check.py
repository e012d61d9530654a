# Oracle: LinuxCNC's rs274 reads each program (run as support/rs274.h runs it: a home of its own,
# a tool table, a fresh parameter file) and its canonical calls are walked here.
#
# Two rules, each failure one line on standard output:
# - After the start of the program, a tool change (CHANGE_TOOL), a program stop (PROGRAM_STOP,
#   OPTIONAL_PROGRAM_STOP) or a probe (STRAIGHT_PROBE) nothing is known of where the machine is.
#   The first feed after it must be preceded by a rapid across to its start made at or above
#   safe Z from a height a rapid in Z alone has set (with --no-z, a rapid across is enough).
# - A numpy height grid of the stock (top at --top over --stock) is cut by every feed with the
#   tool's flat disc; a feed below the top whose tool centre crosses stock standing more than
#   --allowance above the feed's own height fails (a link fed across material left standing).
#
# usage: gcode_approach_check.py --safe-z Z --top T --stock X0 Y0 X1 Y1 --tool N=D ... FILE ...
import argparse
import math
import os
import re
import subprocess
import sys
import tempfile

import numpy as np

CALL = re.compile(r'^\s*\d+\s+N\.+\s+([A-Z_0-9]+)\((.*)\)\s*$')
TOL = 1e-3


def canonical(program, tools):
    with tempfile.TemporaryDirectory() as home:
        with open(os.path.join(home, 'tool.tbl'), 'w') as table:
            for n in tools:
                table.write('T%d P%d D6 Z0\n' % (n, n))
        open(os.path.join(home, 'run.var'), 'w').close()
        with open(os.path.join(home, 'prog.ngc'), 'wb') as f:
            f.write(program)
        run = subprocess.run(['rs274', '-t', 'tool.tbl', '-v', 'run.var', '-g', 'prog.ngc',
                              'canon.txt'], cwd=home, env=dict(os.environ, HOME=home),
                             stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        path = os.path.join(home, 'canon.txt')
        text = open(path).read() if os.path.exists(path) else ''
        return run.returncode, text + run.stdout.decode('latin-1')


def numbers(args):
    out = []
    for a in args.split(','):
        try:
            out.append(float(a))
        except ValueError:
            out.append(math.nan)
    return out


class Stock:
    def __init__(self, box, top, cell):
        self.x0, self.y0, x1, y1 = box
        self.cell = cell
        self.nx = int(math.ceil((x1 - self.x0) / cell)) + 1
        self.ny = int(math.ceil((y1 - self.y0) / cell)) + 1
        self.z = np.full((self.ny, self.nx), top, dtype=np.float64)
        xs = self.x0 + np.arange(self.nx) * cell
        ys = self.y0 + np.arange(self.ny) * cell
        self.gx, self.gy = np.meshgrid(xs, ys)

    def height(self, x, y):
        i = int(round((x - self.x0) / self.cell))
        j = int(round((y - self.y0) / self.cell))
        if 0 <= i < self.nx and 0 <= j < self.ny:
            return self.z[j, i]
        return -math.inf

    def stamp(self, x, y, z, r):
        i0 = max(0, int((x - r - self.x0) / self.cell) - 1)
        i1 = min(self.nx, int((x + r - self.x0) / self.cell) + 2)
        j0 = max(0, int((y - r - self.y0) / self.cell) - 1)
        j1 = min(self.ny, int((y + r - self.y0) / self.cell) + 2)
        if i0 >= i1 or j0 >= j1:
            return
        gx = self.gx[j0:j1, i0:i1]
        gy = self.gy[j0:j1, i0:i1]
        inside = (gx - x) ** 2 + (gy - y) ** 2 <= r * r
        block = self.z[j0:j1, i0:i1]
        block[inside] = np.minimum(block[inside], z)


def arc_points(start, end, centre, rotation, step):
    a0 = math.atan2(start[1] - centre[1], start[0] - centre[0])
    a1 = math.atan2(end[1] - centre[1], end[0] - centre[0])
    r = math.hypot(start[0] - centre[0], start[1] - centre[1])
    if rotation > 0:
        sweep = (a1 - a0) % (2 * math.pi)
    else:
        sweep = -((a0 - a1) % (2 * math.pi))
    if abs(end[0] - start[0]) < 1e-9 and abs(end[1] - start[1]) < 1e-9:
        sweep = 2 * math.pi if rotation > 0 else -2 * math.pi
    sweep += (abs(rotation) - 1) * 2 * math.pi * (1 if rotation > 0 else -1)
    n = max(1, int(math.ceil(abs(sweep) * max(r, 1e-9) / step)))
    for k in range(1, n + 1):
        t = k / n
        a = a0 + sweep * t
        yield (centre[0] + r * math.cos(a), centre[1] + r * math.sin(a),
               start[2] + (end[2] - start[2]) * t)


def line_points(start, end, step):
    d = math.hypot(end[0] - start[0], end[1] - start[1])
    n = max(1, int(math.ceil(d / step)))
    for k in range(1, n + 1):
        t = k / n
        yield tuple(start[i] + (end[i] - start[i]) * t for i in range(3))


def check(name, program, opts, radii):
    failures = []
    code, text = canonical(program, sorted(radii))
    if code != 0:
        return ['%s: rs274 failed (%d): %s' % (name, code, text[-300:])]
    stock = Stock(opts.stock, opts.top, opts.cell)
    pos = (0.0, 0.0, 0.0)  # where rs274 starts
    tool = opts.first_tool
    lost = 'the start of the program'
    z_known = False
    xy_known = False
    line_of_event = 0
    offset = (0.0, 0.0, 0.0)
    for line in text.splitlines():
        m = CALL.match(line)
        if not m:
            continue
        call, args = m.group(1), m.group(2)
        index = int(line.split()[0])
        if call == 'SET_G5X_OFFSET':
            v = numbers(args)
            new = (v[1], v[2], v[3])
            if pos is not None:
                pos = tuple(pos[i] + offset[i] - new[i] for i in range(3))
            offset = new
            continue
        if call in ('CHANGE_TOOL', 'SELECT_TOOL'):
            n = numbers(args)
            if n and not math.isnan(n[0]):
                tool = int(n[0])
        if call in ('CHANGE_TOOL', 'PROGRAM_STOP', 'OPTIONAL_PROGRAM_STOP', 'STRAIGHT_PROBE'):
            lost = {'CHANGE_TOOL': 'a tool change', 'PROGRAM_STOP': 'a program stop',
                    'OPTIONAL_PROGRAM_STOP': 'an optional stop',
                    'STRAIGHT_PROBE': 'a probe'}[call]
            z_known = xy_known = False
            line_of_event = index
            if call == 'STRAIGHT_PROBE':
                v = numbers(args)
                pos = (v[0], v[1], v[2])
            continue
        if call == 'STRAIGHT_TRAVERSE':
            v = numbers(args)
            end = (v[0], v[1], v[2])
            if lost:
                # A rapid that changes Z alone sets the height; one that keeps Z (at the same
                # place when rs274's idea of X and Y happens to be the start) goes across. The
                # canonical calls do not say which words a line held, only where it ended.
                moves_xy = abs(end[0] - pos[0]) > TOL or abs(end[1] - pos[1]) > TOL
                moves_z = abs(end[2] - pos[2]) > TOL
                high = pos[2] >= opts.safe_z - TOL and end[2] >= opts.safe_z - TOL
                if opts.no_z:
                    xy_known = xy_known or moves_xy or not moves_z
                elif not moves_xy and moves_z:
                    z_known = True
                elif not moves_xy and not z_known:
                    z_known = True  # a line that writes only what rs274 holds already
                elif not moves_xy:
                    xy_known = xy_known or high
                else:
                    xy_known = z_known and high
            pos = end
            continue
        if call not in ('STRAIGHT_FEED', 'ARC_FEED'):
            continue
        v = numbers(args)
        if call == 'STRAIGHT_FEED':
            end = (v[0], v[1], v[2])
            points = line_points(pos, end, stock.cell / 2) if pos else [end]
        else:
            end = (v[0], v[1], v[5])
            points = arc_points(pos, end, (v[2], v[3]), int(v[4]), stock.cell / 2)
        if lost:
            if not (xy_known and (z_known or opts.no_z)):
                failures.append('%s: canonical line %d: the first feed after %s (line %d) has '
                                'no rapid to its start at or above safe Z before it' %
                                (name, index, lost, line_of_event))
            lost = None
        r = radii.get(tool, 0) / 2
        if pos is not None and not opts.no_stock:
            # Measured on the stock as the move finds it: the tool's own front edge always cuts
            # ahead of its centre.
            points = list(points)
            worst = -math.inf
            at = None
            for p in points:
                if p[2] < opts.top - TOL:
                    standing = stock.height(p[0], p[1]) - p[2]
                    if standing > worst:
                        worst, at = standing, p
            for p in points:
                stock.stamp(p[0], p[1], p[2], r)
            if worst > opts.allowance + TOL:
                failures.append('%s: canonical line %d: feed to (%.4f, %.4f, %.4f) crosses stock '
                                'standing %.3f above it at (%.3f, %.3f)' %
                                (name, index, end[0], end[1], end[2], worst, at[0], at[1]))
        pos = end
    return failures


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--safe-z', type=float, required=True)
    ap.add_argument('--top', type=float, default=0)
    ap.add_argument('--stock', type=float, nargs=4, default=[-10, -10, 310, 210])
    ap.add_argument('--allowance', type=float, default=1e9)
    ap.add_argument('--tool', action='append', default=[])
    ap.add_argument('--first-tool', type=int, default=1)
    ap.add_argument('--no-z', action='store_true')
    ap.add_argument('--no-stock', action='store_true')
    ap.add_argument('--inches', action='store_true', help='the lengths above are mm; the '
                    'programs are in inches')
    ap.add_argument('files', nargs='+')
    opts = ap.parse_args()
    k = 1 / 25.4 if opts.inches else 1.0
    opts.safe_z *= k
    opts.top *= k
    opts.stock = [v * k for v in opts.stock]
    opts.allowance *= k
    opts.cell = 0.25 * k
    radii = {}
    for t in opts.tool:
        n, d = t.split('=')
        radii[int(n)] = float(d) * k
    if not radii:
        radii[1] = 6.0
    failures = []
    for f in opts.files:
        failures += check(os.path.basename(f), open(f, 'rb').read(), opts, radii)
    for line in failures:
        print(line)
    print('checked %d files, %d failures' % (len(opts.files), len(failures)))
    return 0


if __name__ == '__main__':
    sys.exit(main())
