# Reads a PWG Raster file (PWG 5102.4): prints one line per page with its size in pixels and
# resolution, then the colours at probe points given as fractions of the page, "x,y" each:
#   pwg_pages.py FILE 0.5,0.5 0.01,0.5 ...
# A line: "W H DPI r,g,b r,g,b ...".
import struct
import sys

path, probes = sys.argv[1], [tuple(map(float, p.split(','))) for p in sys.argv[2:]]
data = open(path, 'rb').read()
assert data[:4] == b'RaS2', 'not a PWG Raster file'
at = 4
while at < len(data):
    header = data[at:at + 1796]
    at += 1796
    dpi = struct.unpack('>I', header[276:280])[0]
    width, height = struct.unpack('>II', header[372:380])
    bpl = struct.unpack('>I', header[392:396])[0]
    rows = []
    while len(rows) < height:
        repeat = data[at] + 1
        at += 1
        row = bytearray()
        while len(row) < bpl:
            code = data[at]
            at += 1
            if code < 128:
                row += data[at:at + 3] * (code + 1)
                at += 3
            else:
                n = 257 - code
                row += data[at:at + 3 * n]
                at += 3 * n
        rows.extend([bytes(row)] * repeat)
    colours = []
    for fx, fy in probes:
        x, y = min(int(fx * width), width - 1), min(int(fy * height), height - 1)
        colours.append('%d,%d,%d' % tuple(rows[y][3 * x:3 * x + 3]))
    print(width, height, dpi, *colours)
