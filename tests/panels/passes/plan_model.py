#!/usr/bin/env python3
"""An independent model of a toolpath's depth-pass plan and the Edit Passes edits.

Reads one JSON object on standard input:
  {"start": S, "cut": C, "passDepth": P, "inches": bool,
   "plan": {"mode": 0|1|2, "count": n, "lastPass": e, "depths": [...]},
   "steps": [{"op": ..., ...}, ...]}
and writes, one line per step, the plan after it as JSON.

Modes: 0 from the pass depth, 1 evenly spaced, 2 by hand. Operations:
  press {"index": i, "at": d}   a press on line i with the pointer at depth d, then a drag frame
  drag {"index": i, "to": d}    one drag frame of pass i with the pointer at depth d
  add {"at": d}                 a double-click at depth d
  delete {"index": i}           "Delete pass" from the menu of line i
  even                          "Space evenly"
  bydepth                       "Use pass depth"
  count {"value": n}            "Number of passes" typed
  addpass                       "Add pass"
  lastpass                      "Set last pass thickness" clicked
"""

import json
import math
import sys


def pass_depths(a, b, p, plan):
    if b - a <= 1e-9:
        return [b]
    mode = plan["mode"]
    if mode == 2:
        inner = sorted(d for d in plan["depths"] if a + 1e-4 < d < b - 1e-4)
        levels = []
        for d in inner:
            if not levels or d > levels[-1] + 1e-4:
                levels.append(d)
        return levels + [b]

    def spaced(top, bottom, n):
        return [top + i * (bottom - top) / n for i in range(1, n + 1)]

    e = plan["lastPass"]
    thin = 1e-9 < e < (b - a) - 1e-9
    if mode == 0:
        bottom = b - e if thin else b
        n = 1 if p <= 0 else max(1, math.ceil((bottom - a) / p - 1e-9))
        levels = spaced(a, bottom, n)
        levels[-1] = bottom
        return levels + [b] if thin else levels
    count = plan["count"]
    if not thin:
        if count < 2:
            return [b]
        levels = spaced(a, b, count)
        levels[-1] = b
        return levels
    if count <= 1:
        return [b]
    levels = [a + i * (b - e - a) / (count - 1) for i in range(1, count)]
    return levels + [b]


class Model:
    def __init__(self, setup):
        self.a = setup["start"]
        self.b = setup["cut"]
        self.p = setup["passDepth"]
        self.inches = setup["inches"]
        self.plan = dict(setup["plan"])
        self.plan["depths"] = list(self.plan["depths"])

    def depths(self):
        return pass_depths(self.a, self.b, self.p, self.plan)

    def set_depths(self, depths):
        self.plan["mode"] = 2
        self.plan["depths"] = [d for d in depths if d < self.b - 1e-4]

    def rounded(self, d):
        step = 0.127 if self.inches else 0.1
        q = d / step
        return math.copysign(math.floor(abs(q) + 0.5), q) * step  # halves away from zero

    def drag(self, i, d):
        depths = self.depths()
        lo, hi = self.a + 0.01, self.b - 0.01
        if not (0 <= i < len(depths) - 1) or not lo <= hi:
            return i
        d = max(lo, min(hi, self.rounded(d)))
        if abs(d - depths[i]) <= 1e-9:
            return i
        if any(j != i and abs(x - d) <= 0.001 for j, x in enumerate(depths)):
            return i
        rest = depths[:i] + depths[i + 1:]
        at = sum(1 for x in rest if x < d)
        rest.insert(at, d)
        self.set_depths(rest)
        return at

    def can_add(self, depths, d):
        if not (self.a + 0.05 < d < self.b - 0.05):
            return False
        return all(abs(x - d) > 0.05 for x in depths)

    def add(self, d):
        depths = self.depths()
        d = self.rounded(d)
        if self.can_add(depths, d):
            self.set_depths(sorted(depths + [d]))

    def delete(self, i):
        depths = self.depths()
        if 0 <= i < len(depths) - 1:
            self.set_depths(depths[:i] + depths[i + 1:])

    def thicknesses(self, depths):
        out, previous = [], self.a
        for d in depths:
            out.append(d - previous)
            previous = d
        return out

    def add_in_thickest(self):
        depths = self.depths()
        thick = self.thicknesses(depths)
        best = 0
        for i in range(1, len(thick)):
            if thick[i] > thick[best] + 1e-9:
                best = i
        above = self.a if best == 0 else depths[best - 1]
        self.set_depths(depths[:best] + [(above + depths[best]) / 2] + depths[best:])

    def last_pass(self):
        if self.plan["mode"] == 2:
            return
        if self.plan["lastPass"] > 1e-9:
            self.plan["lastPass"] = 0.0
            return
        largest = max(self.thicknesses(self.depths()))
        self.plan["lastPass"] = min(max(0.25 * self.p, 0.1), 0.25 * largest)
        if self.plan["mode"] == 1 and self.plan["count"] <= 1:
            self.plan["count"] = 2

    def step(self, s):
        op = s["op"]
        if op == "press":
            self.drag(s["index"], s["at"])
        elif op == "drag":
            self.drag(s["index"], s["to"])
        elif op == "add":
            self.add(s["at"])
        elif op == "delete":
            self.delete(s["index"])
        elif op == "even":
            if self.plan["mode"] != 1:
                self.plan["count"] = len(self.depths())
                self.plan["mode"] = 1
        elif op == "bydepth":
            self.plan["mode"] = 0
        elif op == "count":
            self.plan["mode"] = 1
            self.plan["count"] = s["value"]
        elif op == "addpass":
            self.add_in_thickest()
        elif op == "lastpass":
            self.last_pass()
        else:
            raise ValueError("unknown step " + op)


def main():
    setup = json.load(sys.stdin)
    model = Model(setup)
    for s in setup["steps"]:
        model.step(s)
        print(json.dumps(model.plan))


if __name__ == "__main__":
    main()
