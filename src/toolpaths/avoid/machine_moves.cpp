/*
 * Applies the avoid areas to moves made by hand and to the frame traced round a job. For a move it
 * works out how far along the straight line the tool may go, as a fraction from 0 to 1. For a
 * frame it cuts the job's rectangle where it enters go-around areas, bridges the gaps with routes
 * and notes which edges pass over the other kind. The two kinds stay in separate sets throughout:
 * go-around areas block at all heights, pass-over areas only below the safe height.
 */
#include "toolpaths/avoid/machine_moves.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "toolpaths/avoid/obstacles.h"

namespace torlen {
namespace {

bool finiteVec3(Vec3 p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

Vec2 planXY(Vec3 p) { return {p.x, p.y}; }

// Appends p unless it lies within 1e-6 of the last point.
void appendDistinctPoint(std::vector<Vec2>& path, Vec2 p) {
  if (path.empty() || length(p - path.back()) > 1e-6) path.push_back(p);
}

// Copies only the obstacle part, so the given set stays as it is and the graph can serve a route
// search.
AvoidGraph graphOf(const ObstacleSet& set) {
  AvoidGraph graph;
  static_cast<ObstacleSet&>(graph) = set;
  return graph;
}

// The outline's edges cut where they enter the go-around set and bridged round it.
void routeFrameRound(FramePlan& plan, const std::array<Vec2, 4>& corners) {
  // The pieces outside the areas are kept in outline order, so each gap lies between one piece and
  // the next, with the last leading back to the first.
  struct Piece {
    Vec2 a, b;
  };
  std::vector<Piece> pieces;
  bool entered = false;
  for (std::size_t e = 0; e < corners.size(); ++e) {
    const Vec2 a = corners[e], b = corners[(e + 1) % corners.size()];
    for (const SegmentInterval& in : segmentIntervals(plan.aroundSet, a, b)) {
      if (in.inside)
        entered = true;
      else
        pieces.push_back({a + in.t0 * (b - a), a + in.t1 * (b - a)});
    }
  }
  // Nothing of the outline is outside the areas. The path is left as the four corners, and covered
  // tells the caller.
  if (pieces.empty()) {
    plan.covered = true;
    return;
  }
  // An outline that enters no area keeps its four corners, without the extra points cutting would
  // add.
  if (!entered) return;
  AvoidGraph graph = graphOf(plan.aroundSet);
  std::vector<Vec2> path, route;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    appendDistinctPoint(path, pieces[i].a);
    appendDistinctPoint(path, pieces[i].b);
    const Vec2 next = pieces[(i + 1) % pieces.size()].a;
    // Pieces that meet at a corner have no gap to bridge.
    if (!(length(next - pieces[i].b) > 1e-6)) continue;
    if (findRapidRoute(graph, pieces[i].b, next, route)) {
      path.insert(path.end(), route.begin(), route.end());
      ++plan.detours;
    } else {
      plan.covered = true;
    }
  }
  // The path is closed by its reader, from the last point to the first, so a repeated first point
  // would make an edge of no length.
  if (path.size() > 1 && !(length(path.back() - path.front()) > 1e-6)) path.pop_back();
  plan.path = std::move(path);
}

}  // namespace

KeepOut buildKeepOut(std::span<const AvoidArea> areas, double toolRadius) {
  KeepOut k;
  k.aroundSet = buildObstacleSet(areas, toolRadius, false);
  k.overSet = buildObstacleSet(areas, toolRadius, true);
  k.model.aroundSet = graphOf(k.aroundSet);
  k.model.overSet = k.overSet;
  return k;
}

bool keepOutIsEmpty(const KeepOut& k) {
  return k.aroundSet.polygons.empty() && k.overSet.polygons.empty();
}

bool isPointKeptOut(const KeepOut& k, Vec3 p, double safeHeight) {
  // A position that is not a number can't be shown to be outside, so it counts as kept out.
  if (!finiteVec3(p)) return true;
  if (isInsideObstacles(k.aroundSet, planXY(p))) return true;
  return p.z < safeHeight - 1e-9 && isInsideObstacles(k.overSet, planXY(p));
}

double allowedMoveFraction(const KeepOut& k, Vec3 from, Vec3 to, double safeHeight) {
  // Keeping the machine still is the safe answer to a target that is not a number.
  if (!finiteVec3(from) || !finiteVec3(to)) return 0;
  if (keepOutIsEmpty(k)) return 1;
  const Vec2 a = planXY(from), b = planXY(to);
  const bool vertical = std::abs(a.x - b.x) <= 1e-9 && std::abs(a.y - b.y) <= 1e-9;
  const double g = safeHeight - 1e-9;
  const bool inAround = isInsideObstacles(k.aroundSet, a);
  const bool inOver = from.z < g && isInsideObstacles(k.overSet, a);
  // A tool already inside an area may leave it but not go lower; straight up, or standing still,
  // is allowed in full.
  if (inAround || inOver) {
    if (to.z < from.z - 1e-9) return 0;
    if (vertical) return 1;
  } else if (vertical) {
    if (to.z >= from.z - 1e-9 || !isPointKeptOut(k, to, safeHeight)) return 1;
    // A vertical move starting outside can only be stopped by a pass-over area, and it ends at the
    // safe height: from 10 to 0 with safe height 5 gives 0.5.
    return std::clamp((from.z - safeHeight) / (from.z - to.z), 0.0, 1.0);
  }

  // Up to the first go-around area entered, past the one the tool stands in.
  double f = 1;
  bool leaving = inAround;
  for (const SegmentInterval& in : segmentIntervals(k.aroundSet, a, b)) {
    if (!in.inside) {
      leaving = false;
      continue;
    }
    // The stretch the tool stands in starts at 0 and is passed over, or the tool could never get
    // out. A later area still stops the move.
    if (leaving && in.t0 < 1e-12) continue;
    f = std::min(in.t0, 1.0);
    break;
  }
  // Up to where the move is below the safe height over a pass-over area.
  for (const SegmentInterval& in : segmentIntervals(k.overSet, a, b)) {
    // Areas beyond the stop already found don't matter, nor does the one being left.
    if (!in.inside || !(in.t0 < f) || (inOver && in.t0 < 1e-12)) continue;
    const double h = from.z + in.t0 * (to.z - from.z);
    if (h < g) {
      f = in.t0;
      continue;
    }
    const double gz = from.z + in.t1 * (to.z - from.z);
    // The move is high enough on entry but sinks too low inside, so it stops where it reaches the
    // safe height. From 10 to 0 with safe height 5 and a stretch from 0.2 to 0.8, the heights are
    // 8 and 2, and f = 0.2 + 0.6 * 3 / 6 = 0.5.
    if (gz < g) f = std::min(f, in.t0 + (in.t1 - in.t0) * (h - safeHeight) / (h - gz));
  }
  return f;
}

FramePlan planFrame(const Rect& job, std::span<const AvoidArea> areas, double toolRadius) {
  FramePlan plan;
  plan.aroundSet = buildObstacleSet(areas, toolRadius, false);
  plan.overSet = buildObstacleSet(areas, toolRadius, true);
  const std::array<Vec2, 4> corners = {
      Vec2{job.minX, job.minY}, {job.maxX, job.minY}, {job.maxX, job.maxY}, {job.minX, job.maxY}};
  plan.path.assign(corners.begin(), corners.end());
  if (!plan.aroundSet.polygons.empty()) routeFrameRound(plan, corners);
  // Must follow the routing, since detours change the path. Entry i belongs to the edge from point
  // i to the next, the last one closing the ring.
  for (std::size_t i = 0; i < plan.path.size(); ++i)
    plan.overEdges.push_back(
        frameEdgePassesOver(plan, plan.path[i], plan.path[(i + 1) % plan.path.size()]));
  return plan;
}

bool routeToFrameStart(const FramePlan& plan, Vec2 from, std::vector<Vec2>& waypoints) {
  waypoints.clear();
  // A plan without a path has no start to reach, so this succeeds with no waypoints.
  if (plan.path.empty()) return true;
  AvoidGraph graph = graphOf(plan.aroundSet);
  return findRapidRoute(graph, from, plan.path.front(), waypoints);
}

bool frameEdgePassesOver(const FramePlan& plan, Vec2 a, Vec2 b) {
  return !plan.overSet.polygons.empty() && segmentEntersObstacles(plan.overSet, a, b);
}

}  // namespace torlen
