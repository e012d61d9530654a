#pragma once

// Oracle: LinuxCNC's rs274. An operation's moves written as G-code run through the interpreter
// without an error, and each canonical motion is the move it came from: the same end point (to
// rs274's 4 decimals), arcs about the same centre turning the same way, and every traverse that
// moves in X or Y at or above safe Z.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

#include "support/ngc_writer.h"
#include "support/rs274.h"
#include "toolpaths/toolpath.h"

namespace torlen::test {

inline Rs274Result expectRs274MatchesMoves(const Toolpath& tp) {
  Rs274Result rs = runRs274(movesToNgc(tp, {}));
  EXPECT_EQ(rs.exitCode, 0) << rs.output.substr(rs.output.size() > 600 ? rs.output.size() - 600
                                                                       : 0);
  std::vector<CanonMove> motions;
  for (const CanonMove& m : rs.moves)
    if (m.kind != CanonKind::dwell) motions.push_back(m);
  // The first motion is the writer's rapid to home.
  EXPECT_EQ(motions.size(), tp.moves.size() + 1);
  if (motions.size() != tp.moves.size() + 1) return rs;
  constexpr double kPrinted = 6e-5;
  double px = tp.homeX, py = tp.homeY;
  int mismatches = 0;
  for (std::size_t i = 0; i < tp.moves.size() && mismatches < 5; ++i) {
    const Move& m = tp.moves[i];
    const CanonMove& c = motions[i + 1];
    bool same = std::abs(c.x - m.x) < kPrinted && std::abs(c.y - m.y) < kPrinted &&
                std::abs(c.z - m.z) < kPrinted;
    if (m.kind == mkArcCW || m.kind == mkArcCCW) {
      same = same && c.kind == CanonKind::arc && std::abs(c.cx - m.cx) < kPrinted &&
             std::abs(c.cy - m.cy) < kPrinted && (c.rotation > 0) == (m.kind == mkArcCCW);
    } else if (m.kind == mkRapid) {
      same = same && c.kind == CanonKind::traverse;
      bool acrossXY = std::abs(m.x - px) > 1e-9 || std::abs(m.y - py) > 1e-9;
      EXPECT_FALSE(acrossXY && c.z < tp.safeZ - kPrinted) << "traverse below safe Z, move " << i;
    } else {
      same = same && c.kind == CanonKind::feed;
    }
    if (!same) ++mismatches;
    EXPECT_TRUE(same) << "move " << i << " kind " << int(m.kind) << " at " << m.x << " " << m.y
                      << " " << m.z << ", rs274 " << c.x << " " << c.y << " " << c.z;
    px = m.x, py = m.y;
  }
  return rs;
}

}  // namespace torlen::test
