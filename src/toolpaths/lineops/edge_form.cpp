#include "toolpaths/lineops/edge_form.h"

#include <algorithm>
#include <cmath>

#include "geometry/polygon/polygon.h"
#include "toolpaths/generators/generators.h"
#include "toolpaths/lineops/line_checks.h"
#include "toolpaths/machining_time.h"
#include "toolpaths/move_limit.h"
#include "toolpaths/profile/profile.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/tool_shape.h"

namespace torlen {
namespace {

constexpr const char* kEdgeForm = "Edge Form";

// A loop of one pass: an offset ring of a closed vector or a line beside an open one.
struct EdgeLoop {
  Polyline points;
  bool closed = false;
};

// The points the tool follows for one loop, at the tip height. The way in, where chips are
// cleared, runs from the first point to wayInEnd; the rest is the way out, then the climb out of
// an exit hole when there is one.
struct EdgeRoute {
  Polyline points;
  std::size_t wayInEnd = 0;
  bool exitClimb = false;
};

// The closed vectors flattened, with a grid of their first vertices.
struct EdgeSources {
  std::vector<Polyline> flat;
  PolygonSet polygons;
  BoundsGrid firsts;

  // The vector whose first vertex is nearest to any point of the ring, the first of ties.
  int match(const Polyline& ring) const { return firsts.nearestToAny(ring); }
};

EdgeSources edgeSources(const std::vector<Path>& closed, double tol) {
  std::vector<Polyline> flat;
  std::vector<Rect> firsts;
  flat.reserve(closed.size());
  for (const Path& p : closed) {
    flat.push_back(flattenPath(p, tol));
    Vec2 f = firstPoint(p);
    firsts.push_back(Rect{f.x, f.y, f.x, f.y});
  }
  return {std::move(flat), pathsToPolygons(closed, tol), BoundsGrid(firsts)};
}

// Loops run against the order the offsets give them: Climb outside or right, Conventional inside
// or left and on the line.
bool reverseEdgeLoop(const EdgeFormParams& p) {
  return p.side == csOutside ? p.direction == cdClimb : p.direction == cdConventional;
}

std::vector<EdgeLoop> edgePassLoops(const EdgeSources& sources, const std::vector<Polyline>& open,
                                    double d, const EdgeFormParams& params, double tol) {
  std::vector<EdgeLoop> loops;
  const bool reverse = reverseEdgeLoop(params);
  if (!sources.polygons.empty()) {
    PolygonSet rings =
        params.side == csOutside  ? offsetPolygons(sources.polygons, d, tol, jkRound, {})
        : params.side == csInside ? offsetPolygons(sources.polygons, -d, tol, jkRound, {})
                                  : sources.polygons;
    for (const Polyline& raw : rings) {
      if (raw.size() < 3) continue;
      int s = sources.match(raw);
      if (s < 0) continue;
      const Polyline& source = sources.flat[s];
      Polyline ring = alignLoopStart(raw, source, tol);
      if (reverse) {
        std::reverse(ring.begin(), ring.end());
        ring = alignLoopStart(ring, source, tol);
      }
      loops.push_back({std::move(ring), true});
    }
  }
  for (const Polyline& flat : open) {
    std::vector<Polyline> lines;
    if (params.side == csOnLine)
      lines = {flat};
    else
      lines = offsetPolyline(flat, params.side == csOutside ? d : -d, tol, jkRound, {});
    for (Polyline& line : lines) {
      if (line.size() < 2) continue;
      if (reverse) std::reverse(line.begin(), line.end());
      loops.push_back({std::move(line), false});
    }
  }
  return loops;
}

EdgeRoute edgeRoute(const EdgeLoop& loop, const EdgeFormParams& params) {
  const Polyline& p = loop.points;
  const std::size_t g = p.size();
  EdgeRoute r;
  if (params.plunge) {
    r.points = p;
    if (loop.closed) {
      r.points.push_back(p[0]);
      r.wayInEnd = g;
    } else {
      r.wayInEnd = g - 1;
      if (params.exitHole)
        r.exitClimb = true;
      else
        for (std::size_t i = g - 1; i-- > 0;) r.points.push_back(p[i]);
    }
    return r;
  }
  if (loop.closed) {
    Vec2 u = unitDirection(p[0], p[1]);
    bool left = params.side == csOnLine ? isCounterClockwise(p) : params.direction == cdClimb;
    Vec2 lead = p[0] + params.lead * (left ? leftNormal(u) : rightNormal(u));
    r.points.push_back(lead);
    r.points.insert(r.points.end(), p.begin(), p.end());
    r.points.push_back(p[0]);
    r.points.push_back(lead);
    r.wayInEnd = g + 1;
    return r;
  }
  r.points.push_back(p[0] - params.lead * unitDirection(p[0], p[1]));
  r.points.insert(r.points.end(), p.begin(), p.end());
  r.points.push_back(p[g - 1] + params.lead * unitDirection(p[g - 2], p[g - 1]));
  r.wayInEnd = g;
  return r;
}

// What one route's chip-clearing walk needs.
struct ChipWalk {
  std::vector<Vec3> wayIn;   // from where the tool stands
  std::vector<Vec3> wayOut;  // after the way in, the exit-hole climb included
  double counter = 0;        // cutting already counted at the first point
  double every = 0;
  bool plunge = false;
  double safeZ = 0;
};

// Walks the way in, backing out along the walked points to the entry (and up and back down to it
// without a plunge entry) every `every` of cutting, then the way out; `to` makes each move.
template <typename MoveTo>
void walkChipClearing(const ChipWalk& w, MoveTo&& to) {
  std::vector<Vec3> walked{w.wayIn.front()};
  Vec3 at = w.wayIn.front();
  double counter = w.counter;
  const std::size_t n = w.wayIn.size();
  for (std::size_t j = 1; j < n; ++j) {
    const Vec3 end = w.wayIn[j];
    while (true) {
      double a = length(end - at);
      if (a < 1e-9) break;
      if (counter + a < w.every - 1e-6) {
        to(end);
        walked.push_back(end);
        counter += a;
        at = end;
        break;
      }
      double f = std::clamp((w.every - counter) / a, 0.0, 1.0);
      Vec3 split = f >= 0.999999999 ? end : at + f * (end - at);
      bool atEnd = f >= 0.999999999;
      to(split);
      walked.push_back(split);
      at = split;
      if (atEnd && j + 1 == n) break;
      for (std::size_t i = walked.size() - 1; i-- > 0;) to(walked[i]);
      if (!w.plunge) {
        Vec3 entry = walked.front();
        to(Vec3{entry.x, entry.y, w.safeZ});
        to(entry);
      }
      for (std::size_t i = 1; i < walked.size(); ++i) to(walked[i]);
      counter = 0;
      if (atEnd) break;
    }
  }
  for (const Vec3& p : w.wayOut) to(p);
}

struct EdgeContext {
  const EdgeFormParams* params = nullptr;
  double z = 0;    // tip height
  double top = 0;  // material surface
  double safeZ = 0;
  bool clearing = false;
};

ChipWalk chipWalk(const EdgeRoute& r, const EdgeContext& ctx) {
  ChipWalk w;
  w.every = ctx.params->clearEvery;
  w.plunge = ctx.params->plunge;
  w.safeZ = ctx.safeZ;
  const Vec2 first = r.points.front();
  if (w.plunge) {
    w.wayIn.push_back({first.x, first.y, ctx.safeZ});
    w.counter = ctx.top - ctx.safeZ;
  }
  for (std::size_t i = 0; i <= r.wayInEnd; ++i)
    w.wayIn.push_back({r.points[i].x, r.points[i].y, ctx.z});
  for (std::size_t i = r.wayInEnd + 1; i < r.points.size(); ++i)
    w.wayOut.push_back({r.points[i].x, r.points[i].y, ctx.z});
  if (r.exitClimb) {
    Vec2 last = r.points.back();
    w.wayOut.push_back({last.x, last.y, ctx.top + 0.5});
  }
  return w;
}

// The moves cutting the route will make, at most: the travel, the entry, the walk and the rise.
double routeMoveCount(const EdgeRoute& r, const EdgeContext& ctx, double budget) {
  if (!ctx.clearing) return static_cast<double>(r.points.size()) + 5;
  double count = 5;
  walkChipClearing(chipWalk(r, ctx), [&](Vec3) {
    if (++count > budget) failOperationMoves(kEdgeForm, "Clear chips every");
  });
  return count;
}

void cutEdgeRoute(Toolpath& tp, const EdgeRoute& r, const EdgeContext& ctx) {
  const Vec2 first = r.points.front();
  travelAtSafeZ(tp, first.x, first.y);
  if (ctx.clearing) {
    if (!ctx.params->plunge) addPlunge(tp, first.x, first.y, ctx.z, 0);
    walkChipClearing(chipWalk(r, ctx), [&](Vec3 p) { edgeMoveTo(tp, p, ctx.safeZ); });
  } else {
    addPlunge(tp, first.x, first.y, ctx.z, 0);
    for (std::size_t i = 1; i < r.points.size(); ++i)
      addFeed(tp, r.points[i].x, r.points[i].y, ctx.z, 0);
    if (r.exitClimb) addPlunge(tp, r.points.back().x, r.points.back().y, ctx.top + 0.5, 0);
  }
  Vec3 at = lastToolpathPoint(tp);
  addRapid(tp, at.x, at.y, ctx.safeZ);
}

}  // namespace

void edgeMoveTo(Toolpath& toolpath, Vec3 point, double safeZ) {
  moveToward(toolpath, point, safeZ);
}

ToolpathPtr calcEdgeForm(std::span<const Path> paths, const std::shared_ptr<Tool>& tool,
                         const EdgeFormParams& params, const CutSetup& setup,
                         const std::string& name) {
  checkFiniteSetting(params.depth, "Tip depth");
  checkSafeZAboveMaterial(setup);
  const std::int64_t passes = std::max<std::int64_t>(
      1, checkedCount(static_cast<double>(params.passes), kMaxPassLevels, "Passes", "passes"));
  ToolpathPtr tp = newOperationToolpath(name, kEdgeForm, tool, setup);
  // The plunge route goes back along the vector and chip clearing backs out along it: the cut
  // order keeps both.
  tp->keepReversals = true;

  const double tol = setup.tolerance;
  std::vector<Path> closed;
  std::vector<Polyline> open;
  for (const Path& path : paths) {
    if (path.closed && path.verts.size() > 2)
      closed.push_back(path);
    else if (!path.closed && path.verts.size() >= 2)
      open.push_back(flattenPath(path, tol));
  }
  if (closed.empty() && open.empty()) return tp;
  const EdgeSources sources = edgeSources(closed, tol);

  const double radius = tool ? toolRadius(*tool) : 0;
  const double reach = clampValue(params.reach, 0, radius);
  const Rect& stock = setup.limitRect;
  RectReach stockReach{stock.maxX - stock.minX > 1e-9 && stock.maxY - stock.minY > 1e-9, stock,
                       radius};
  EdgeContext ctx;
  ctx.params = &params;
  ctx.top = setup.topZ;
  ctx.z = setup.topZ - params.depth;
  ctx.safeZ = setup.safeZ;
  ctx.clearing = params.clearChips && params.clearEvery > 1e-6;

  double made = 0;
  for (std::int64_t k = 1; k <= passes; ++k) {
    double d =
        radius - static_cast<double>(k) * reach / static_cast<double>(passes) + params.allowance;
    std::vector<EdgeLoop> loops = edgePassLoops(sources, open, d, params, tol);
    std::vector<Vec2> firsts;
    firsts.reserve(loops.size());
    for (const EdgeLoop& l : loops) firsts.push_back(l.points.front());
    Vec3 at = lastToolpathPoint(*tp);
    for (int i : nearestOrder(firsts, {at.x, at.y})) {
      EdgeRoute route = edgeRoute(loops[i], params);
      made += routeMoveCount(route, ctx, static_cast<double>(kMaxOperationMoves) - made);
      checkOperationMoves(made, kEdgeForm, ctx.clearing ? "Clear chips every" : "Passes");
      if (!params.plunge && !loops[i].closed)
        for (Vec2 lead : {route.points.front(), route.points.back()})
          if (nearRectTest(lead, stockReach)) ++tp->liftsInMaterial;
      cutEdgeRoute(*tp, route, ctx);
    }
  }
  updateToolpathSeconds(*tp, kDefaultRapidRate);
  return tp;
}

}  // namespace torlen
