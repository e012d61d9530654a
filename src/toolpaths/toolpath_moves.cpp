/*
 * Builds move lists, measures moves and flattens arcs into chords. The builders append through
 * addMove; a move stores only its end, so length and sweep need the start handed in, which is the
 * end of the move before or home. LinearizedMoveCursor does the splitting, and both
 * linearizedMoves functions drain it, so the lists and the cursor yield the same chords.
 */
#include "toolpaths/toolpath_moves.h"
#include "base/constants.h"

#include <cmath>
#include <numbers>

namespace torlen {
namespace {

constexpr double kMinChordStep = 1e-4;

bool isArc(MoveKind kind) { return kind == mkArcCW || kind == mkArcCCW; }

void addMove(Toolpath& toolpath, MoveKind kind, Vec3 p, double feed) {
  Move move;
  move.kind = kind;
  move.x = p.x;
  move.y = p.y;
  move.z = p.z;
  move.feed = feed;
  toolpath.moves.push_back(move);
}

// The number of chords of an arc of radius R and sweep s within the tolerance. The step is at
// least 1e-4 and |s| at most 2 pi, so the count stays below 62832.
std::int64_t chordCount(double radius, double sweep, double tolerance) {
  if (!(tolerance < radius)) return 1;
  // A chord spanning an angle step strays from its arc by R(1 - cos(step / 2)), which is solved
  // here for the tolerance. With R = 10 and tolerance 0.01, c is 0.999 and step about 0.0894, so a
  // quarter turn takes 18 chords.
  double c = 1 - tolerance / radius;
  double step = c <= -1 || std::isnan(c) ? kTwoPi : 2 * std::acos(c);
  // Tolerance 0 gives step 0 and a negative one NaN; the negated test catches both, which keeps
  // the division below bounded.
  if (!(step >= kMinChordStep)) step = kMinChordStep;
  double n = std::ceil(std::abs(sweep) / step);
  return n >= 1 ? static_cast<std::int64_t>(n) : 1;
}

}  // namespace

void addRapid(Toolpath& toolpath, Vec3 point) { addMove(toolpath, mkRapid, point, 0); }
void addRapid(Toolpath& toolpath, double x, double y, double z) { addRapid(toolpath, {x, y, z}); }
void addFeed(Toolpath& toolpath, Vec3 point, double feed) {
  addMove(toolpath, mkFeed, point, feed);
}
void addFeed(Toolpath& toolpath, double x, double y, double z, double feed) {
  addFeed(toolpath, {x, y, z}, feed);
}
void addPlunge(Toolpath& toolpath, Vec3 point, double feed) {
  addMove(toolpath, mkPlunge, point, feed);
}
void addPlunge(Toolpath& toolpath, double x, double y, double z, double feed) {
  addPlunge(toolpath, {x, y, z}, feed);
}

void addArc(Toolpath& toolpath, Vec3 end, Vec2 centre, int direction, double feed) {
  addMove(toolpath, direction == 0 ? mkArcCW : mkArcCCW, end, feed);
  // addMove sets no centre, so it is filled in on the move just appended.
  toolpath.moves.back().cx = centre.x;
  toolpath.moves.back().cy = centre.y;
}

void travelAtSafeZ(Toolpath& toolpath, double x, double y) {
  if (!toolpath.moves.empty()) {
    const Move last = toolpath.moves.back();
    // Climbs on the spot first, so that the sideways rapid runs at safeZ.
    if (last.z < toolpath.safeZ - 1e-9) addRapid(toolpath, last.x, last.y, toolpath.safeZ);
  }
  addRapid(toolpath, x, y, toolpath.safeZ);
}

Vec3 moveEnd(const Move& move) { return {move.x, move.y, move.z}; }

Vec3 toolpathHome(const Toolpath& toolpath) {
  return {toolpath.homeX, toolpath.homeY, toolpath.homeZ};
}

Vec3 lastToolpathPoint(const Toolpath& toolpath) {
  return toolpath.moves.empty() ? toolpathHome(toolpath) : moveEnd(toolpath.moves.back());
}

double arcSweep(Vec3 start, const Move& move) {
  double a0 = std::atan2(start.y - move.cy, start.x - move.cx);
  double a1 = std::atan2(move.y - move.cy, move.x - move.cx);
  // The 1e-12 margin treats a difference that is zero but for rounding as a full turn. From 170 to
  // -170 degrees the raw -340 becomes 20 anticlockwise and stays -340 clockwise.
  double s = a1 - a0;
  // Both angles lie in [-pi, pi]: at most two turns bring s round (NaN stays NaN).
  if (move.kind == mkArcCCW) {
    while (s <= 1e-12) s += kTwoPi;
  } else {
    while (s >= -1e-12) s -= kTwoPi;
  }
  return s;
}

double moveLength(Vec3 start, const Move& move) {
  if (!isArc(move.kind)) return length(moveEnd(move) - start);
  double radius = length(Vec2{start.x - move.cx, start.y - move.cy});
  double around = radius * arcSweep(start, move);
  double dz = move.z - start.z;
  return std::sqrt(around * around + dz * dz);
}

// Keeps the toolpath's address, so the toolpath must outlive the cursor.
LinearizedMoveCursor::LinearizedMoveCursor(const Toolpath& toolpath, double tolerance)
    : toolpath_(&toolpath), tolerance_(tolerance), previous_(toolpathHome(toolpath)) {}

// chords_ doubles as the state: at 0 the cursor loads the move at move_, otherwise it is part way
// through an arc. previous_ stays at the arc's start until the last chord is out, because the Z of
// each chord is interpolated from there.
bool LinearizedMoveCursor::next(IndexedMove& out) {
  const std::vector<Move>& moves = toolpath_->moves;
  if (chords_ == 0) {
    if (move_ >= moves.size()) return false;
    const Move& move = moves[move_];
    if (!isArc(move.kind)) {
      out = {move, static_cast<std::int64_t>(move_)};
      previous_ = moveEnd(move);
      ++move_;
      return true;
    }
    radius_ = length(Vec2{previous_.x - move.cx, previous_.y - move.cy});
    sweep_ = arcSweep(previous_, move);
    a0_ = std::atan2(previous_.y - move.cy, previous_.x - move.cx);
    chords_ = chordCount(radius_, sweep_, tolerance_);
    chord_ = 1;
  }
  const Move& move = moves[move_];
  Move c;
  c.kind = mkFeed;
  c.feed = move.feed;
  c.power = move.power;
  out.index = static_cast<std::int64_t>(move_);
  if (chord_ < chords_) {
    double f = static_cast<double>(chord_) / static_cast<double>(chords_);
    double angle = a0_ + sweep_ * f;
    c.x = move.cx + radius_ * std::cos(angle);
    c.y = move.cy + radius_ * std::sin(angle);
    c.z = previous_.z + (move.z - previous_.z) * f;
    ++chord_;
  } else {
    // The last chord takes the stored end rather than a computed one, so rounding or an off-centre
    // arc leaves no gap before the next move. The dwell goes on this chord alone, so it is not
    // repeated along the arc.
    c.x = move.x;
    c.y = move.y;
    c.z = move.z;
    c.dwell = move.dwell;
    previous_ = moveEnd(move);
    chords_ = 0;
    ++move_;
  }
  out.move = c;
  return true;
}

std::vector<IndexedMove> linearizedMovesIndexed(const Toolpath& toolpath, double tolerance) {
  std::vector<IndexedMove> out;
  // A lower bound: each move yields at least one entry, and arcs may yield more.
  out.reserve(toolpath.moves.size());
  LinearizedMoveCursor cursor(toolpath, tolerance);
  for (IndexedMove m; cursor.next(m);) out.push_back(m);
  return out;
}

std::vector<Move> linearizedMoves(const Toolpath& toolpath, double tolerance) {
  std::vector<Move> out;
  out.reserve(toolpath.moves.size());
  LinearizedMoveCursor cursor(toolpath, tolerance);
  for (IndexedMove m; cursor.next(m);) out.push_back(m.move);
  return out;
}

}  // namespace torlen
