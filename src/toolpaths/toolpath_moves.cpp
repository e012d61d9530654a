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
  double c = 1 - tolerance / radius;
  double step = c <= -1 || std::isnan(c) ? kTwoPi : 2 * std::acos(c);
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
  toolpath.moves.back().cx = centre.x;
  toolpath.moves.back().cy = centre.y;
}

void travelAtSafeZ(Toolpath& toolpath, double x, double y) {
  if (!toolpath.moves.empty()) {
    const Move last = toolpath.moves.back();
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

std::vector<IndexedMove> linearizedMovesIndexed(const Toolpath& toolpath, double tolerance) {
  std::vector<IndexedMove> out;
  out.reserve(toolpath.moves.size());
  Vec3 previous = toolpathHome(toolpath);
  for (std::size_t i = 0; i < toolpath.moves.size(); ++i) {
    const Move& move = toolpath.moves[i];
    auto index = static_cast<std::int64_t>(i);
    if (!isArc(move.kind)) {
      out.push_back({move, index});
      previous = moveEnd(move);
      continue;
    }
    double radius = length(Vec2{previous.x - move.cx, previous.y - move.cy});
    double sweep = arcSweep(previous, move);
    double a0 = std::atan2(previous.y - move.cy, previous.x - move.cx);
    std::int64_t n = chordCount(radius, sweep, tolerance);
    Move chord;
    chord.kind = mkFeed;
    chord.feed = move.feed;
    chord.power = move.power;
    for (std::int64_t j = 1; j < n; ++j) {
      double f = static_cast<double>(j) / static_cast<double>(n);
      double angle = a0 + sweep * f;
      chord.x = move.cx + radius * std::cos(angle);
      chord.y = move.cy + radius * std::sin(angle);
      chord.z = previous.z + (move.z - previous.z) * f;
      out.push_back({chord, index});
    }
    chord.x = move.x;
    chord.y = move.y;
    chord.z = move.z;
    chord.dwell = move.dwell;
    out.push_back({chord, index});
    previous = moveEnd(move);
  }
  return out;
}

std::vector<Move> linearizedMoves(const Toolpath& toolpath, double tolerance) {
  std::vector<IndexedMove> indexed = linearizedMovesIndexed(toolpath, tolerance);
  std::vector<Move> out;
  out.reserve(indexed.size());
  for (const IndexedMove& m : indexed) out.push_back(m.move);
  return out;
}

}  // namespace torlen
