/*
 * Turns vectors into the moves of a bevel. Closed paths become shapes with holes, open ones
 * polylines, and they are visited nearest first from home. Each goes through all passes of the
 * plan from planChamfer, which gives a sideways offset and a tip depth per pass. The offset loops
 * of a pass are entered by lead, ramp or plunge, fed at one Z and lifted to safe Z. The last point
 * of the growing toolpath links the steps: it sets the order and start of the next pass's loops.
 */
#include "toolpaths/chamfer/chamfer_operation.h"

#include <algorithm>
#include <cmath>

#include "geometry/polygon/polygon.h"
#include "toolpaths/generators/islands.h"
#include "toolpaths/generators/leads.h"
#include "toolpaths/machining_time.h"
#include "toolpaths/move_limit.h"
#include "toolpaths/pocket/ramp_entry.h"
#include "toolpaths/pocket/ring_start.h"
#include "toolpaths/toolpath_moves.h"

namespace torlen {
namespace {

constexpr const char* kChamfer = "Chamfer";

// A shape (an outline and its holes) or an open polyline.
struct ChamferItem {
  // Holds the geometry when closed is true; line holds it otherwise. start() reads a first point
  // unchecked, so chamferItems must let no empty shape or line through.
  PolygonSet polygons;
  Polyline line;
  bool closed = false;
  Vec2 start() const { return closed ? polygons.front().front() : line.front(); }
  double points() const {
    if (!closed) return static_cast<double>(line.size());
    double n = 0;
    for (const Polyline& ring : polygons) n += static_cast<double>(ring.size());
    return n;
  }
};

struct ChamferLoop {
  Polyline points;
  bool closed = false;
};

std::vector<ChamferItem> chamferItems(std::span<const Path> paths, double tol) {
  std::vector<Path> closedPaths;
  std::vector<const Path*> openPaths;
  for (const Path& p : paths) {
    if (p.closed && p.verts.size() > 2)
      closedPaths.push_back(p);
    else if (p.verts.size() >= 2)
      openPaths.push_back(&p);
  }
  std::vector<ChamferItem> items;
  if (!closedPaths.empty())
    for (PolygonSet& group : groupIslands(pathsToPolygons(closedPaths, tol)))
      if (!group.empty() && !group.front().empty()) items.push_back({std::move(group), {}, true});
  for (const Path* p : openPaths) {
    // Duplicates go first, so a path that shrinks to a single point is dropped here; later code
    // needs two points to get a direction.
    Polyline line = dropDuplicatePoints(flattenPath(*p, tol), 1e-9, false);
    if (line.size() > 1) items.push_back({{}, std::move(line), false});
  }
  return items;
}

// An offset can split an item into several loops or leave none, so callers must accept any number.
// keepOrder false reverses each loop, which turns the direction of travel without touching the
// geometry.
std::vector<ChamferLoop> chamferLoops(const ChamferItem& item, double m, double tol, JoinKind join,
                                      bool keepOrder) {
  std::vector<ChamferLoop> loops;
  if (item.closed) {
    PolygonSet rings =
        std::abs(m) < 1e-9 ? item.polygons : offsetPolygons(item.polygons, m, tol, join, {});
    for (Polyline& ring : rings)
      if (ring.size() > 2) loops.push_back({std::move(ring), true});
  } else {
    for (Polyline& piece : offsetPolyline(item.line, m, tol, join, {}))
      if (piece.size() > 1) loops.push_back({std::move(piece), false});
  }
  if (!keepOrder)
    for (ChamferLoop& loop : loops) std::reverse(loop.points.begin(), loop.points.end());
  return loops;
}

// Lead-in and lead-out both take their side from here, each with its own travel direction u, so
// the tool arrives and leaves on the same side of the cut.
Vec2 chamferFreeSide(Vec2 u, CutDirection direction) {
  return direction == cdConventional ? rightNormal(u) : leftNormal(u);
}

void feedChamferPoints(Toolpath& tp, std::span<const Vec2> points, double z) {
  for (Vec2 q : points) addFeed(tp, q.x, q.y, z, 0);
}

}  // namespace

std::vector<Vec2> loopOverlapPath(const Polyline& loop, double length) {
  std::vector<Vec2> out;
  const std::size_t n = loop.size();
  if (n < 2 || !(length > 0)) return out;
  const double target = length - 1e-9;
  double walked = 0;
  // On a square of side 10 a length of 12 gives the second corner, then the point 2 along the next
  // side. The step limit ends the walk on a loop whose segments are all too short to count.
  for (std::size_t step = 0; step < 4 * n; ++step) {
    Vec2 a = loop[step % n], b = loop[(step + 1) % n];
    double seg = torlen::length(b - a);
    if (seg < 1e-12) continue;
    if (walked + seg >= target) {
      out.push_back(a + (b - a) * std::clamp((length - walked) / seg, 0.0, 1.0));
      return out;
    }
    walked += seg;
    out.push_back(b);
  }
  return out;
}

ToolpathPtr generateChamfer(std::span<const Path> paths, const std::shared_ptr<Tool>& tool,
                            const ChamferParams& params, const CutSetup& cut,
                            const std::string& name) {
  checkSafeZAboveMaterial(cut);
  ToolpathPtr tp = newOperationToolpath(name, kChamfer, tool, cut);
  const double tol = cut.tolerance;
  const ChamferPlan plan = planChamfer(tool.get(), params);
  if (plan.passCount == 0) return tp;
  const double sign = params.side == csInside ? -1 : 1;
  const bool same = static_cast<int>(params.side) == static_cast<int>(params.slope);
  // Changing one of side, slope and direction reverses the walk; changing two of them restores it.
  const bool keepOrder = same == (params.direction == cdClimb);
  const JoinKind join = params.sharpCorners ? jkMiter : jkRound;

  std::vector<ChamferItem> items = chamferItems(paths, tol);
  double estimate = 0;
  // A cheap bound from the unoffset points, checked before any offsetting: 60 points in 3 passes
  // count as (60 + 40) * 3 = 300. The loops' real sizes are checked again below.
  for (const ChamferItem& item : items) estimate += (item.points() + 40) * plan.passCount;
  checkOperationMoves(estimate, kChamfer, "Chamfer width");
  std::vector<Vec2> starts;
  for (const ChamferItem& item : items) starts.push_back(item.start());

  const bool useRamp = params.ramp.kind != rkNone && params.ramp.distance > 0;
  for (int index : nearestVisitOrder(starts, {cut.homeX, cut.homeY})) {
    const ChamferItem& item = items[static_cast<std::size_t>(index)];
    for (std::int64_t i = 0; i < plan.passCount; ++i) {
      const double m = sign * plan.passOffsets[static_cast<std::size_t>(i)];
      const double z = cut.topZ - plan.tipDepths[static_cast<std::size_t>(i)];
      std::vector<ChamferLoop> loops = chamferLoops(item, m, tol, join, keepOrder);
      Vec3 last = lastToolpathPoint(*tp);
      // Taken once per pass, so all loops of the pass are ordered and started relative to this
      // point, not to the end of the loop before.
      const Vec2 p = tp->moves.empty() ? Vec2{cut.homeX, cut.homeY} : Vec2{last.x, last.y};
      std::vector<Vec2> firsts;
      for (const ChamferLoop& loop : loops) firsts.push_back(loop.points.front());
      for (int li : nearestVisitOrder(firsts, p)) {
        ChamferLoop& loop = loops[static_cast<std::size_t>(li)];
        // Must come before pts, u and the overlap are taken, as they all depend on which point is
        // first. An open line keeps its own start.
        if (loop.closed) loop.points = startRingNear(loop.points, p);
        const Polyline& pts = loop.points;
        const Vec2 u = unitDirection(pts[0], pts[1]);
        const Vec2 nrm = chamferFreeSide(u, params.direction);
        std::vector<Vec2> overlap;
        if (loop.closed && params.overlap > 1e-6) overlap = loopOverlapPath(pts, params.overlap);
        // Checked before the loop adds a move: 100 points and 3 overlap points need room for 243
        // more.
        checkOperationMoves(
            static_cast<double>(tp->moves.size() + 2 * pts.size() + overlap.size()) + 40, kChamfer,
            "Chamfer width");
        std::vector<Vec2> cutList;
        // The rest of the cut when the tool already stands at pts[0] at full depth: a closed loop
        // returns to pts[0] and then runs on over the overlap.
        auto restOfLoop = [&] {
          cutList.insert(cutList.end(), pts.begin() + 1, pts.end());
          if (loop.closed) {
            cutList.push_back(pts[0]);
            cutList.insert(cutList.end(), overlap.begin(), overlap.end());
          }
        };
        // A lead-in takes precedence over a ramp; the ramp or plunge is used only when this list
        // is empty.
        std::vector<Vec2> leadIn = leadInPoints(pts[0], u, nrm, params.lead);
        if (!leadIn.empty()) {
          travelAtSafeZ(*tp, leadIn[0].x, leadIn[0].y);
          addPlunge(*tp, leadIn[0].x, leadIn[0].y, z, 0);
          feedChamferPoints(*tp, std::span(leadIn).subspan(1), z);
          addFeed(*tp, pts[0].x, pts[0].y, z, 0);
          restOfLoop();
        } else if (useRamp) {
          travelAtSafeZ(*tp, pts[0].x, pts[0].y);
          // The ramp starts 0.5 above the start depth, not at safe Z, so little of it is spent in
          // air.
          const double h = cut.topZ - params.startDepth + 0.5;
          addRapid(*tp, pts[0].x, pts[0].y, h);
          // k is the point of the loop where the ramp ends, and the cut goes on from there.
          auto k = static_cast<std::size_t>(rampInto(*tp, pts, loop.closed, h, z, params.ramp, 0));
          if (loop.closed) {
            cutList.insert(cutList.end(), pts.begin() + static_cast<std::ptrdiff_t>(k) + 1,
                           pts.end());
            cutList.push_back(pts[0]);
            // The stretch under the ramp was cut on a slope, so it is walked again at z. With 5
            // points and k = 2 the order is 3, 4, 0, 1, 2. The overlap starts at pts[0], so it is
            // added only when the loop also ends there.
            if (k > 0)
              cutList.insert(cutList.end(), pts.begin() + 1,
                             pts.begin() + static_cast<std::ptrdiff_t>(k) + 1);
            else
              cutList.insert(cutList.end(), overlap.begin(), overlap.end());
          } else {
            cutList.insert(cutList.end(), pts.begin() + 1, pts.end());
          }
        } else {
          travelAtSafeZ(*tp, pts[0].x, pts[0].y);
          addPlunge(*tp, pts[0].x, pts[0].y, z, 0);
          restOfLoop();
        }
        feedChamferPoints(*tp, cutList, z);
        if (params.lead.kind != lkNone) {
          Vec3 e3 = lastToolpathPoint(*tp);
          Vec2 e{e3.x, e3.y};
          // The lead-out follows the last segment cut. An open line of two points leaves one entry
          // in cutList, so the point before it comes from pts.
          Vec2 q = cutList.size() > 1 ? cutList[cutList.size() - 2]
                                      : (loop.closed ? pts.back() : pts[pts.size() - 2]);
          Vec2 v = unitDirection(q, e);
          feedChamferPoints(
              *tp, leadOutPoints(e, v, chamferFreeSide(v, params.direction), params.lead), z);
        }
        Vec3 end = lastToolpathPoint(*tp);
        // Lifting after each loop lets the next one, or the next pass, start with a travel at safe
        // Z.
        addRapid(*tp, end.x, end.y, cut.safeZ);
      }
    }
  }
  updateToolpathSeconds(*tp, kDefaultRapidRate);
  return tp;
}

}  // namespace torlen
