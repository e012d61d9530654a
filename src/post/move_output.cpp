/*
 * Writes one toolpath move as G-code through the blocks a post defines, falling back to other
 * blocks where the post lacks one. emitMove writes the motion by way of emitMotion and then the
 * dwell; emitMotion sorts the move into arc, plunge, retract, cut or rapid, sets the tokens and
 * then writes the block that uses them. The PostWriter carries the last feed, cut kind, laser
 * power and beam state from move to move, so moves must come in program order, each starting where
 * the one before ended.
 */
#include "post/move_output.h"

#include <algorithm>
#include <cmath>

#include "base/constants.h"
#include "base/errors.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/tool.h"

namespace torlen {

namespace {

constexpr double kStill = 1e-9;

[[noreturn]] void postFail(const PostWriter& w, const std::string& text) {
  throw ValueError("post-processor '" + w.post->name + "' " + text);
}

bool xyStill(Vec3 s, const Move& m) {
  return std::abs(m.x - s.x) <= kStill && std::abs(m.y - s.y) <= kStill;
}

bool zStill(Vec3 s, const Move& m) { return std::abs(m.z - s.z) <= kStill; }

void setEndTokens(PostWriter& w, const Move& m) { setPositionTokens(w, {m.x, m.y, m.z}); }

}  // namespace

// The first block opens a run of cuts and the plain one continues it while kind and feed stay the
// same. If the post has pbFeedRateChange, that block writes a new feed and the run goes on:
// straight cuts going from 1000 to 1500 give the change block and then the plain one, but without
// it the first block again. A lastKind of 0, as a rapid leaves it, forces the first block.
void emitCut(PostWriter& w, double feed, std::uint8_t kind, PostBlockId first, PostBlockId plain) {
  setNumber(w, pnFeedRate, feed * w.unitScale);
  bool changed = w.lastFeed < 0 || std::abs(w.lastFeed - feed) > kStill;
  bool usePlain;
  if (changed && writerHasBlock(w, pbFeedRateChange)) {
    writeBlock(w, pbFeedRateChange);
    usePlain = kind == w.lastKind;
  } else if (changed) {
    usePlain = false;
  } else {
    usePlain = kind == w.lastKind;
  }
  bool hasFirst = writerHasBlock(w, first), hasPlain = writerHasBlock(w, plain);
  if (!hasFirst && !hasPlain)
    postFail(w, "defines neither " + std::string(postBlockName(first)) + " nor " +
                    std::string(postBlockName(plain)));
  // A post that defines one block of the pair gets it for both roles.
  if (usePlain && !hasPlain) usePlain = false;
  if (!usePlain && !hasFirst) usePlain = true;
  writeBlock(w, usePlain ? plain : first);
  w.lastKind = kind;
  w.lastFeed = feed;
}

void laserPower(PostWriter& w, const Move& m, const Toolpath& toolpath) {
  double power = m.power > 0 ? m.power : toolpath.tool->power;
  power = std::clamp(power, 0.0, 100.0);
  setNumber(w, pnPower, power);
  // The beam is switched on once, with the power already in its token; while it stays on, a block
  // is written only when the power changes.
  if (!w.jetOn) {
    writeBlock(w, pbJetToolOn);
    w.jetOn = true;
  } else if (std::abs(power - w.lastPower) > kStill) {
    writeBlock(w, pbJetToolPower);
  }
  w.lastPower = power;
}

void jetToolOff(PostWriter& w) {
  if (!w.jetOn) return;
  writeBlock(w, pbJetToolOff);
  w.jetOn = false;
}

void setArcTokens(PostWriter& w, Vec3 s, const Move& m) {
  double k = w.unitScale;
  setNumber(w, pnArcIInc, (m.cx - s.x) * k);
  setNumber(w, pnArcJInc, (m.cy - s.y) * k);
  setNumber(w, pnArcIAbs, m.cx * k);
  setNumber(w, pnArcJAbs, m.cy * k);
  setNumber(w, pnArcStartX, s.x * k);
  setNumber(w, pnArcStartY, s.y * k);
  setNumber(w, pnArcMidZ, (s.z + m.z) / 2 * k);
  // The sweep's trigonometry only for posts that write a value made from it.
  const auto& used = w.numberUsed;
  if (!used[pnArcRadius] && !used[pnArcMidX] && !used[pnArcMidY] && !used[pnArcAngle]) return;
  double sweep = arcSweep(s, m);
  double r = std::hypot(s.x - m.cx, s.y - m.cy);
  // A negative radius marks an arc of more than half a turn: 270 degrees at radius 10 gives -10,
  // 90 degrees gives 10.
  setNumber(w, pnArcRadius, std::abs(sweep) > kPi + 1e-9 ? -r * k : r * k);
  double mid = std::atan2(s.y - m.cy, s.x - m.cx) + sweep / 2;
  setNumber(w, pnArcMidX, (m.cx + r * std::cos(mid)) * k);
  setNumber(w, pnArcMidY, (m.cy + r * std::sin(mid)) * k);
  setNumber(w, pnArcAngle, std::abs(sweep) * (180 / kPi));
}

std::vector<Move> linearizeArc(Vec3 s, const Move& m, double tolerance) {
  double r = std::hypot(s.x - m.cx, s.y - m.cy);
  double sweep = arcSweep(s, m);
  std::int64_t n = 1;
  if (tolerance < r) {
    // A chord across this angle strays from the arc by the tolerance: radius 10 and 0.01 give
    // about 0.0894 rad, so a quarter turn takes 18 pieces. The lower limit keeps the count bounded
    // when the tolerance is tiny beside the radius.
    double step = std::max(2 * std::acos(1 - tolerance / r), 1e-4);
    n = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(std::abs(sweep) / step)));
  }
  double a0 = std::atan2(s.y - m.cy, s.x - m.cx);
  std::vector<Move> pieces;
  pieces.reserve(static_cast<std::size_t>(n));
  for (std::int64_t i = 1; i <= n; ++i) {
    Move piece;
    piece.kind = mkFeed;
    piece.feed = m.feed;
    if (i == n) {
      piece.x = m.x, piece.y = m.y, piece.z = m.z;
    } else {
      double f = static_cast<double>(i) / static_cast<double>(n);
      double a = a0 + sweep * f;
      piece.x = m.cx + r * std::cos(a);
      piece.y = m.cy + r * std::sin(a);
      piece.z = s.z + (m.z - s.z) * f;
    }
    pieces.push_back(piece);
  }
  return pieces;
}

void emitMotion(PostWriter& w, Vec3 s, const Move& m, const Toolpath& toolpath) {
  const Tool& tool = *toolpath.tool;
  bool arc = m.kind == mkArcCW || m.kind == mkArcCCW;
  if (w.isLaser) {
    if (m.kind != mkRapid) {
      // A cut that goes nowhere must not switch the beam on. Arcs are exempt, since a full circle
      // ends where it starts.
      if (!arc && xyStill(s, m) && zStill(s, m)) return;
      laserPower(w, m, toolpath);
    } else {
      jetToolOff(w);
    }
  }
  if (arc) {
    PostBlockId first = m.kind == mkArcCW ? pbFirstCwArcMove : pbFirstCcwArcMove;
    PostBlockId plain = m.kind == mkArcCW ? pbCwArcMove : pbCcwArcMove;
    if (!writerHasBlock(w, first) && !writerHasBlock(w, plain)) {
      Vec3 at = s;
      for (const Move& piece : linearizeArc(s, m, 0.01)) {
        emitMotion(w, at, piece, toolpath);
        at = {piece.x, piece.y, piece.z};
      }
      return;
    }
    setArcTokens(w, s, m);
    setEndTokens(w, m);
    emitCut(w, m.feed > 0 ? m.feed : feedRateMmMin(tool), m.kind == mkArcCW ? 2 : 3, first, plain);
    return;
  }
  if (m.kind == mkFeed || m.kind == mkPlunge) {
    bool still = xyStill(s, m);
    if (still && zStill(s, m)) return;
    // Straight down counts as a plunge even for a feed move, so going from Z 5 to -2 at the same X
    // and Y takes the plunge rate when the move has no feed of its own. A feed move straight up is
    // a retract.
    bool plunge = still ? (m.kind == mkPlunge || m.z < s.z) : m.kind == mkPlunge;
    bool retract = still && !plunge;
    setEndTokens(w, m);
    if (plunge) {
      double feed = m.feed > 0 ? m.feed : plungeRateMmMin(tool);
      setNumber(w, pnPlungeRate, feed * w.unitScale);
      if (writerHasBlock(w, pbPlungeMove)) {
        setNumber(w, pnFeedRate, feed * w.unitScale);
        writeBlock(w, pbPlungeMove);
        w.lastKind = 0;
        w.lastFeed = feed;
      } else {
        emitCut(w, feed, 1, pbFirstFeedMove, pbFeedMove);
      }
      return;
    }
    double feed = m.feed > 0 ? m.feed : feedRateMmMin(tool);
    if (retract && writerHasBlock(w, pbRetractMove)) {
      setNumber(w, pnFeedRate, feed * w.unitScale);
      writeBlock(w, pbRetractMove);
      w.lastKind = 0;
      return;
    }
    emitCut(w, feed, 1, pbFirstFeedMove, pbFeedMove);
    return;
  }
  // A rapid.
  bool still = xyStill(s, m);
  if (still && zStill(s, m)) return;
  setEndTokens(w, m);
  if (still && m.z > s.z && writerHasBlock(w, pbRetractMove)) {
    writeBlock(w, pbRetractMove);
    w.lastKind = 0;
    return;
  }
  if (!writerHasBlock(w, pbRapidMove)) postFail(w, "has no RAPID_MOVE block");
  writeBlock(w, pbRapidMove);
  w.lastKind = 0;
}

void emitMove(PostWriter& w, Vec3 s, const Move& m, const Toolpath& toolpath) {
  emitMotion(w, s, m, toolpath);
  // The dwell is written even when emitMotion dropped the motion for going nowhere. The block is
  // looked for only here, so a post without one still serves moves that do not dwell.
  if (m.kind == mkRapid || !(m.dwell > 0)) return;
  setNumber(w, pnDwell, m.dwell);
  if (!writerHasBlock(w, pbDwellMove))
    postFail(w, "has no DWELL_MOVE block for the dwell at the bottom of the holes of '" +
                    toolpath.name +
                    "': add one (a line like \"G4[DWELL]\", with VAR DWELL = [DWELL|A|P|1.2]), "
                    "or set the toolpath's Dwell to 0");
  writeBlock(w, pbDwellMove);
  w.lastKind = 0;
}

}  // namespace torlen
