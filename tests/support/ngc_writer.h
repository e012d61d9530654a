#pragma once

// A test-only G-code writer: a move list as G0/G1/G2/G3 with I/J centres at full precision, for
// rs274 to read back.

#include <cmath>
#include <cstdio>
#include <string>

#include "toolpaths/toolpath.h"

namespace torlen::test {

// Feed rates the moves run at, mm/min: a move's own feed when set, else plunges and moves that
// end straight below their start (a full-circle helix too) at the plunge rate, the rest at the
// feed rate.
struct NgcRates {
  double feed = 1000;
  double plunge = 250;
};

// Fixed decimals: G-code has no exponents.
inline std::string ngcNumber(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.12f", v);
  return text;
}

// Starts with a rapid to home; G4 for dwells.
inline std::string movesToNgc(const Toolpath& tp, NgcRates rates) {
  std::string out = "G21 G90 G17 G94\nG0 X" + ngcNumber(tp.homeX) + " Y" + ngcNumber(tp.homeY) +
                    " Z" + ngcNumber(tp.homeZ) + "\n";
  double px = tp.homeX, py = tp.homeY, pz = tp.homeZ;
  for (const Move& m : tp.moves) {
    std::string xyz = " X" + ngcNumber(m.x) + " Y" + ngcNumber(m.y) + " Z" + ngcNumber(m.z);
    if (m.kind == mkRapid) {
      out += "G0" + xyz;
    } else {
      bool down = m.z < pz - 1e-9 && std::abs(m.x - px) <= 1e-9 && std::abs(m.y - py) <= 1e-9;
      double rate = m.feed > 0 ? m.feed : (m.kind == mkPlunge || down) ? rates.plunge : rates.feed;
      if (m.kind == mkArcCW || m.kind == mkArcCCW)
        out += (m.kind == mkArcCW ? "G2" : "G3") + xyz + " I" + ngcNumber(m.cx - px) + " J" +
               ngcNumber(m.cy - py);
      else
        out += "G1" + xyz;
      out += " F" + ngcNumber(rate);
    }
    out += "\n";
    if (m.dwell > 0) out += "G4 P" + ngcNumber(m.dwell) + "\n";
    px = m.x, py = m.y, pz = m.z;
  }
  return out + "M2\n";
}

}  // namespace torlen::test
