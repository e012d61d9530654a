/*
 * Finds the corners of a rail and produces the contours the passes follow. Preparation offsets the
 * rail once to the full reach, and each pass is then an offset back from that outline. Corners are
 * therefore split in two: outside ones shape the outline, inside ones are kept as joins for the
 * way back. A rail must be prepared before contours are asked for, with the reach it was prepared
 * with.
 */
#include "toolpaths/moulding/moulding_rails.h"

#include <algorithm>
#include <cmath>

#include "base/constants.h"
#include "geometry/path/path.h"
#include "geometry/polygon/polygon.h"

namespace torlen {
namespace {

// cos 3 degrees: smaller turns are not corners.
constexpr double kRailCornerCos = 0.9986295347545738;

JoinKind railJoin(bool sharp) { return sharp ? jkMiter : jkRound; }

}  // namespace

std::vector<SweepRailCorner> railCorners(const Path& rail) {
  std::vector<SweepRailCorner> corners;
  const auto count = static_cast<std::int64_t>(rail.verts.size());
  const bool closed = rail.closed && count >= 3;
  const bool ccw = closed && isCounterClockwise(flattenPath(rail, 0.05));
  std::int64_t first = closed ? 0 : 1, last = closed ? count - 1 : count - 2;
  for (std::int64_t i = first; i <= last; ++i) {
    // Segment i leaves vertex i, so the one before it arrives there; the modulo gives vertex 0 of
    // a closed rail the closing segment.
    Vec2 in = segmentTangent(rail, (i + count - 1) % count, 1);
    Vec2 out = segmentTangent(rail, i, 0);
    if (lengthSquared(in) < 0.25 || lengthSquared(out) < 0.25) continue;
    in = normalisedOrZero(in);
    out = normalisedOrZero(out);
    if (dot(in, out) > kRailCornerCos) continue;
    // On a counter-clockwise ring a left turn bends away from the outer side, so a square's
    // corners are all outside. On an open rail a right turn is inside, and so is a full reversal.
    bool inside = closed ? ((cross(in, out) > 0) != ccw) : cross(in, out) <= 0;
    corners.push_back({rail.verts[static_cast<std::size_t>(i)].p, inside, in, out});
  }
  return corners;
}

MouldingRail prepareMouldingRail(const Path& rail, double tolerance, double reach,
                                 const MouldingParams& params) {
  MouldingRail r;
  const bool closed = rail.closed && rail.verts.size() > 2;
  Polyline points = dropDuplicatePoints(flattenPath(rail, tolerance), 1e-9, closed);
  if (points.size() < (closed ? 3u : 2u)) return r;
  r.points = std::move(points);
  r.closed = closed;
  r.ccw = closed && isCounterClockwise(r.points);
  r.reach = reach;
  r.sharpDefault = params.sharpCorners;
  // Taken from the rail itself, not the flattened points, whose facets are no corners of the rail.
  std::vector<SweepRailCorner> corners = railCorners(rail);
  std::vector<CornerJoin> outsideJoins;
  for (const SweepRailCorner& c : corners)
    if (!c.inside) outsideJoins.push_back({c.point, railJoin(cornerIsSharp(params, c.point))});
  const JoinKind join = railJoin(r.sharpDefault);
  if (closed) {
    Polyline ring = r.points;
    // The outline is built from a counter-clockwise ring whatever the rail's direction;
    // railPassLoops turns the contours back for a clockwise rail.
    if (!r.ccw) std::reverse(ring.begin(), ring.end());
    r.outline = offsetPolygons({ring}, reach, tolerance, join, outsideJoins);
  } else {
    r.outline = offsetPolyline(r.points, reach, tolerance, join, outsideJoins);
  }
  const bool leftSide = closed && !r.ccw;
  for (const SweepRailCorner& c : corners) {
    // Nearly parallel directions would make the division below blow up.
    if (!c.inside || std::abs(cross(c.inDir, c.outDir)) < 1e-9) continue;
    Vec2 nIn = leftSide ? leftNormal(c.inDir) : rightNormal(c.inDir);
    Vec2 nOut = leftSide ? leftNormal(c.outDir) : rightNormal(c.outDir);
    // Both segments are shifted by the reach and intersected. For an open rail running along +x to
    // the origin and then down, with reach 10, a is (0, -10), b is (-10, 0), s is -10 and they
    // meet at (-10, -10).
    Vec2 a = c.point + nIn * reach, b = c.point + nOut * reach;
    // a + s inDir = b + t outDir
    double s = cross(b - a, c.outDir) / cross(c.inDir, c.outDir);
    Vec2 meet = a + c.inDir * s;
    Vec2 nearest{kInf, kInf};
    double best = kInf;
    for (const Polyline& line : r.outline)
      for (Vec2 q : line)
        if (double d = length(q - meet); d < best) best = d, nearest = q;
    // The outline may have lost this corner, so a join is kept only when a vertex lies near the
    // computed point: within 2 for a reach of 10.
    if (best <= std::max(0.2 * reach, 0.5))
      r.insideJoins.push_back({nearest, railJoin(cornerIsSharp(params, c.point))});
  }
  return r;
}

std::vector<Polyline> railPassLoops(const MouldingRail& rail, double u, double tolerance) {
  std::vector<Polyline> loops;
  // With reach 20, the pass at u = 5 lies 15 back from the outline; at the reach itself the
  // outline is used unchanged.
  const double inward = rail.reach - u;
  const JoinKind join = railJoin(rail.sharpDefault);
  if (rail.closed) {
    PolygonSet rings = std::abs(inward) < 1e-9 ? rail.outline
                                               : offsetPolygons(rail.outline, -inward, tolerance,
                                                                join, rail.insideJoins);
    for (Polyline& ring : rings) {
      if (ring.size() <= 2) continue;
      if (!rail.ccw) std::reverse(ring.begin(), ring.end());
      loops.push_back(std::move(ring));
    }
    return loops;
  }
  for (const Polyline& line : rail.outline) {
    if (line.size() <= 1) continue;
    if (std::abs(inward) < 1e-9) {
      loops.push_back(line);
      continue;
    }
    // One offset can yield several pieces, so a single pass may have more than one contour.
    for (Polyline& piece : offsetPolyline(line, -inward, tolerance, join, rail.insideJoins))
      if (piece.size() > 1) loops.push_back(std::move(piece));
  }
  return loops;
}

std::vector<RailCornerPoint> pathCorners(const Path& rail) {
  std::vector<RailCornerPoint> out;
  for (const SweepRailCorner& corner : railCorners(rail))
    out.push_back({corner.point, corner.inside});
  return out;
}

}  // namespace torlen
