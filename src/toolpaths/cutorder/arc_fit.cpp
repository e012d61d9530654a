#include "toolpaths/cutorder/arc_fit.h"

#include <cmath>
#include <numbers>
#include <span>
#include <utility>
#include <vector>

#include "geometry/path/path.h"
#include "geometry/polygon/polygon.h"
#include "toolpaths/toolpath_moves.h"

namespace torlen {
namespace {

constexpr double kFitTolerance = 0.011;
constexpr double kMaxArcRadius = 5000;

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

// Where p lies along the arc, 0 at its start and 1 at its end, held to [0, 1].
double fractionAlong(const ArcInfo& arc, Vec2 p) {
  double d = std::atan2(p.y - arc.center.y, p.x - arc.center.x) - arc.startAngle;
  double turn = 2 * std::numbers::pi;
  if (arc.sweep < 0) d = -d;
  d = std::fmod(std::fmod(d, turn) + turn, turn);
  // A point just before the start comes out near a full turn.
  if (d > (std::abs(arc.sweep) + turn) / 2) d -= turn;
  return clampValue(d / std::abs(arc.sweep), 0, 1);
}

// The fit checks the points of the run and the middles of its edges; between those the arc can
// bulge a little further from the run. True when the arc stays within the tolerance of every
// edge it replaces, sampled along the part of the arc beside each edge.
bool arcFollowsPoints(const ArcInfo& arc, std::span<const Vec2> stretch) {
  constexpr int kSamples = 8;
  for (std::size_t e = 1; e < stretch.size(); ++e) {
    Vec2 p = stretch[e - 1];
    Vec2 q = stretch[e];
    double fp = fractionAlong(arc, p);
    double fq = fractionAlong(arc, q);
    for (int k = 0; k <= kSamples; ++k) {
      double f = fp + (fq - fp) * k / kSamples;
      Vec2 onArc = pointOnCircle(arc.center, arc.radius, arc.startAngle + arc.sweep * f);
      if (distToSegment(p, q, onArc) > kFitTolerance) return false;
    }
  }
  return true;
}

// The moves of one segment of the fitted path, which replaces the points of the stretch (its
// first and last points are the segment's ends).
void appendSegment(std::vector<Move>& out, std::span<const Vec2> stretch, const Vertex& vertex,
                   double z, const Move& first) {
  Vec2 a = stretch.front();
  Vec2 b = stretch.back();
  if (vertex.kind != skArc || std::abs(vertex.bulge) < 1e-12) {
    out.push_back(runMove(mkFeed, b, z, first));
    return;
  }
  ArcInfo arc = arcFromBulge(a, b, vertex.bulge);
  if (!arcFollowsPoints(arc, stretch)) {
    for (std::size_t k = 1; k < stretch.size(); ++k)
      out.push_back(runMove(mkFeed, stretch[k], z, first));
    return;
  }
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
  auto pieces = static_cast<int>(count >= 1 ? count : 1);
  MoveKind kind = arc.ccw ? mkArcCCW : mkArcCW;
  for (int j = 1; j <= pieces; ++j) {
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
    if (end - i < 3) {
      out.insert(out.end(), moves.begin() + static_cast<std::ptrdiff_t>(i),
                 moves.begin() + static_cast<std::ptrdiff_t>(end));
    } else {
      points.assign(1, Vec2{previous.x, previous.y});
      for (std::size_t k = i; k < end; ++k) points.push_back({moves[k].x, moves[k].y});
      Path path = pathFromPolyline(points, kFitTolerance, false);
      // Every vertex is one of the points, in order: find the stretch each segment replaces.
      std::size_t from = 0;
      for (std::size_t v = 0; v + 1 < path.verts.size(); ++v) {
        std::size_t to = from + 1;
        while (to + 1 < points.size() && !(points[to] == path.verts[v + 1].p)) ++to;
        std::span<const Vec2> stretch(points.data() + from, to - from + 1);
        appendSegment(out, stretch, path.verts[v], z, first);
        from = to;
      }
    }
    previous = moveEnd(moves[end - 1]);
    i = end;
  }
  toolpath.moves = std::move(out);
}

}  // namespace torlen
