/*
 * Replaces runs of straight feed moves at one height with fewer lines and arcs that follow them
 * within a tolerance. The moves are read once in order: a run is gathered, fitted as a path and
 * written segment by segment, while other moves are copied as they are. The new list takes the old
 * one's place only at the end, because the loop reads the old one throughout.
 */
#include "toolpaths/arc_fit.h"

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "geometry/path/path.h"
#include "toolpaths/toolpath_moves.h"

namespace torlen {
namespace {

constexpr double kFitTolerance = 0.011;
constexpr double kMaxArcRadius = 5000;

// Height is compared with the run's own z, not the previous move's, so small differences can't add
// up to a slope. A dwell ends the run, since fitting could remove the point where it happens.
bool continuesRun(const Move& first, double z, const Move& move) {
  return move.kind == mkFeed && std::abs(move.z - z) <= 1e-7 && move.feed == first.feed &&
         move.power == first.power && move.dwell == 0;
}

Move runMove(MoveKind kind, Vec2 p, double z, const Move& first) {
  Move move;
  move.kind = kind;
  move.x = p.x;
  move.y = p.y;
  move.z = z;
  move.feed = first.feed;
  move.power = first.power;
  return move;
}

// The moves of one segment of the fitted path from a to b.
void appendSegment(std::vector<Move>& out, Vec2 a, const Vertex& vertex, Vec2 b, double z,
                   const Move& first) {
  if (vertex.kind != skArc || std::abs(vertex.bulge) < 1e-12) {
    out.push_back(runMove(mkFeed, b, z, first));
    return;
  }
  ArcInfo arc = arcFromBulge(a, b, vertex.bulge);
  // Very large arcs are written as chords instead. b is skipped among them and added once
  // afterwards, so the segment ends exactly on it.
  if (arc.radius > kMaxArcRadius) {
    Polyline chords;
    flattenArc(a, b, vertex.bulge, kFitTolerance, chords, false);
    for (Vec2 p : chords) {
      if (!equalWithin(p, b, 1e-9)) out.push_back(runMove(mkFeed, p, z, first));
    }
    out.push_back(runMove(mkFeed, b, z, first));
    return;
  }
  // Pieces of at most a half turn; |sweep| is below 2 pi, so the count is small.
  double count = std::ceil(std::abs(arc.sweep) / std::numbers::pi - 1e-9);
  // A sweep of 1.5 pi gives 2 pieces of 0.75 pi each. The small allowance keeps a half turn with
  // rounding error in one piece.
  auto pieces = static_cast<int>(count >= 1 ? count : 1);
  MoveKind kind = arc.ccw ? mkArcCCW : mkArcCW;
  for (int j = 1; j <= pieces; ++j) {
    // The last piece ends on b itself, not on a computed point, so rounding leaves no gap before
    // the next segment.
    Vec2 end = j == pieces
                   ? b
                   : pointOnCircle(arc.center, arc.radius, arc.startAngle + arc.sweep * j / pieces);
    Move move = runMove(kind, end, z, first);
    move.cx = arc.center.x;
    move.cy = arc.center.y;
    out.push_back(move);
  }
}

}  // namespace

void fitArcMoves(Toolpath& toolpath) {
  const std::vector<Move>& moves = toolpath.moves;
  std::vector<Move> out;
  out.reserve(moves.size());
  Polyline points;
  Vec3 previous = toolpathHome(toolpath);
  std::size_t i = 0;
  while (i < moves.size()) {
    const Move& first = moves[i];
    double z = previous.z;
    if (first.kind != mkFeed || std::abs(first.z - z) > 1e-7 || first.dwell != 0) {
      out.push_back(first);
      previous = moveEnd(first);
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < moves.size() && continuesRun(first, z, moves[end])) ++end;
    // One or two moves gain nothing from fitting and are copied unchanged.
    if (end - i < 3) {
      out.insert(out.end(), moves.begin() + static_cast<std::ptrdiff_t>(i),
                 moves.begin() + static_cast<std::ptrdiff_t>(end));
    } else {
      // The run starts where the tool already stands, so that point leads the list: 3 moves give 4
      // points.
      points.assign(1, Vec2{previous.x, previous.y});
      for (std::size_t k = i; k < end; ++k) points.push_back({moves[k].x, moves[k].y});
      Path path = pathFromPolyline(points, kFitTolerance, false);
      for (std::size_t v = 0; v + 1 < path.verts.size(); ++v) {
        appendSegment(out, path.verts[v].p, path.verts[v], path.verts[v + 1].p, z, first);
      }
    }
    previous = moveEnd(moves[end - 1]);
    i = end;
  }
  toolpath.moves = std::move(out);
}

}  // namespace torlen
