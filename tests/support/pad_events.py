"""Writes the kernel's input_event records (x86-64: two longs of time, type, code, value) for
the words of the command line to standard output, hex-encoded. The codes come from
python3-evdev's table, not from the program's own headers.

A word is CODE=VALUE for an axis or a button (ABS_X=16384, BTN_SOUTH=1), SYN for SYN_REPORT,
or DROPPED for SYN_DROPPED."""
import struct
import sys

from evdev import ecodes

out = b""
for word in sys.argv[1:]:
    if word == "SYN":
        kind, code, value = ecodes.EV_SYN, ecodes.SYN_REPORT, 0
    elif word == "DROPPED":
        kind, code, value = ecodes.EV_SYN, ecodes.SYN_DROPPED, 0
    else:
        name, value = word.split("=")
        code = ecodes.ecodes[name]
        kind = ecodes.EV_ABS if name.startswith("ABS_") else ecodes.EV_KEY
        value = int(value)
    out += struct.pack("llHHi", 0, 0, kind, code, value)
sys.stdout.write(out.hex())
