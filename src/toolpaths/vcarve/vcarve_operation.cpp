/*
 * Turns closed shapes into a V-bit toolpath whose depth follows the distance to the boundary, plus
 * a separate clearing toolpath when a clearance tool is given and fits. calcVCarve fills a Carve
 * with the geometry and limits that the helpers read. For each stage stageRuns cuts the medial
 * axis chains into runs, cutRuns orders and writes them, and the areas wider than the bit's reach
 * are cleared as pockets. The V-bit's helpers append to one toolpath and go on from its last
 * point, so the order of calls is the order of cutting.
 */
#include "toolpaths/vcarve/vcarve_operation.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "geometry/exact/exact.h"
#include "geometry/polygon/polygon.h"
#include "toolpaths/cutorder/cutorder.h"
#include "toolpaths/generators/generators.h"
#include "toolpaths/machining_time.h"
#include "toolpaths/pocket/pocket.h"
#include "toolpaths/progress.h"
#include "toolpaths/toolpath_moves.h"
#include "toolpaths/vcarve/run_order.h"
#include "tools/tool.h"
#include "tools/tool_shape.h"

namespace torlen {
namespace {

constexpr RampSettings kNoRamp{rkNone, 0};

// CPU time of the calling thread only: waiting and work done on other threads are not counted.
double threadCpuMs() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// Writes the time since it was made into *total when it goes, on every way out of the call.
struct CallTimer {
  double* total;
  // Its initialiser reads total, which must therefore stay declared above it.
  double start = total ? threadCpuMs() : 0;
  ~CallTimer() {
    if (total) *total = threadCpuMs() - start;
  }
};

// A negative distance shrinks the set, a positive one grows it.
PolygonSet offsetBy(const PolygonSet& set, double distance, double tol) {
  return offsetPolygons(set, distance, tol, jkRound, {});
}

ToolpathPtr vcarveToolpathFor(const std::string& name, const std::shared_ptr<Tool>& tool,
                              const CutSetup& setup, const PolygonSet& region) {
  ToolpathPtr tp = newOperationToolpath(name, "V-Carve", tool, setup);
  tp->linkRegion = region;
  return tp;
}

void vcarveRiseToSafeZ(Toolpath& tp) {
  Vec3 at = lastToolpathPoint(tp);
  addRapid(tp, at.x, at.y, tp.safeZ);
}

// What one carve works with, computed once.
struct Carve {
  // params and setup are borrowed from the arguments of calcVCarve, so a Carve must not outlive
  // that call.
  const VCarveParams* params = nullptr;
  const CutSetup* setup = nullptr;
  PolygonSet region;
  double tipRadius = 0;
  double halfAngle = 0;  // radians
  double slope = 0;      // tan of the half angle
  double surface = 0;    // the carve's top, topZ - startDepth
  double limit = 0;      // depth limit below the surface
  double depth = 0;      // deepest depth the shapes need, at most the limit
  std::int64_t stages = 1;
  LinkContext link;
};

double regionPerimeter(const PolygonSet& region) {
  double length = 0;
  for (const Polyline& ring : region) length += polylineLength(ring, true);
  return length;
}

// full is the depth at which the bit cuts at its whole radius. With clearFromTop the start depth
// uses up part of it: full 10, startDepth 3 and flatDepth 8 give 7, but 8 without clearFromTop.
// The 0.01 keeps the limit positive when the start depth takes all the room.
double depthLimit(const VCarveParams& p, double full) {
  if (p.useFlatDepth && p.flatDepth > 0) {
    if (!p.clearFromTop) return std::min(p.flatDepth, full);
    double room = full - p.startDepth;
    return room > 0.01 ? std::min(p.flatDepth, room) : std::min(p.flatDepth, 0.01);
  }
  if (!p.clearFromTop) return full;
  return std::clamp(full - p.startDepth, 0.01, 1e9);
}

// The depth at which the flanks touch a boundary r away; 0 for a shape narrower than the tip.
double touchDepth(double r, const Carve& c) {
  // A near-zero half angle would make the slope a useless divisor. For a pointed bit with slope 1,
  // a radius of 3 gives depth 3.
  if (r <= c.tipRadius || c.halfAngle <= 1e-6) return 0;
  return (r - c.tipRadius) / c.slope;
}

using Run = std::vector<Vec3>;

// The radius at distance u along an axis edge of length len between radii r1 and r2. An edge
// between two circumcentres is the bisector of two boundary samples, so the radius is their
// distance, sqrt((u - u0)^2 + h^2); an edge into a corner, whose ends fit no such pair, is
// linear.
double edgeRadius(double r1, double r2, double len, double u) {
  // u0 is the foot of the perpendicular from the boundary sample to the edge's line, and h2 the
  // squared distance to it. With r1 = r2 = 5 and len = 6, u0 is 3 and h2 is 16, so the radius
  // halfway is 4, where a straight line would give 5.
  double u0 = (r1 * r1 - r2 * r2 + len * len) / (2 * len);
  double h2 = r1 * r1 - u0 * u0;
  // No sample fits such ends: r1 = 3, r2 = 0 and len = 5 give h2 = -2.56. The tolerance keeps
  // rounding near zero from choosing this branch.
  if (h2 < -1e-9 * std::max(1.0, r1 * r1)) return r1 + (r2 - r1) * u / len;
  return std::sqrt((u - u0) * (u - u0) + std::max(h2, 0.0));
}

// The chains with points inserted at most step apart along their longer edges, so that the
// depths between samples follow the radius rather than a straight line between its ends.
std::vector<MedialChain> densified(const std::vector<MedialChain>& chains, double step) {
  std::vector<MedialChain> out;
  out.reserve(chains.size());
  for (const MedialChain& chain : chains) {
    MedialChain dense;
    for (std::size_t i = 0; i < chain.size(); ++i) {
      if (i > 0) {
        const MedialNode &a = chain[i - 1], &b = chain[i];
        double len = length(b.center - a.center);
        // Points are inserted only when there are two or more pieces, so edgeRadius never divides
        // by a zero length. A length of 0.7 with step 0.25 makes three pieces and two new points.
        auto pieces = static_cast<std::int64_t>(std::ceil(len / step));
        for (std::int64_t k = 1; k < pieces; ++k) {
          double u = len * static_cast<double>(k) / static_cast<double>(pieces);
          dense.push_back({a.center + (u / len) * (b.center - a.center),
                           edgeRadius(a.radius, b.radius, len, u)});
        }
      }
      dense.push_back(chain[i]);
    }
    out.push_back(std::move(dense));
  }
  return out;
}

// The stretches of each chain whose radius is within reach at stage depth x, each point at the
// depth that lets the flanks touch both edges, the ends at the reach crossing.
std::vector<Run> stageRuns(const std::vector<MedialChain>& chains, double x, const Carve& c) {
  // The widest radius whose edges the flanks still touch at depth x.
  double w = c.slope * x + c.tipRadius;
  std::vector<Run> runs;
  auto at = [&](const MedialNode& node) {
    double u = std::min(touchDepth(node.radius, c), x);
    return Vec3{node.center.x, node.center.y, c.surface - u};
  };
  for (const MedialChain& chain : chains) {
    Run run;
    for (std::size_t i = 0; i < chain.size(); ++i) {
      const MedialNode& node = chain[i];
      bool inside = node.radius <= w + 1e-9;
      if (i > 0) {
        const MedialNode& prev = chain[i - 1];
        bool wasInside = prev.radius <= w + 1e-9;
        // One radius is within w + 1e-9 and the other beyond it, so they differ and the division
        // below is sound. Radii 1, 3, 1 with w = 2 cross halfway along both edges and give two
        // runs, one on each side of the wide middle.
        if (wasInside != inside) {
          double f = (w - prev.radius) / (node.radius - prev.radius);
          Vec2 p = prev.center + f * (node.center - prev.center);
          Vec3 cross{p.x, p.y, c.surface - x};
          if (inside) {
            run = {cross};
          } else {
            run.push_back(cross);
            if (run.size() > 1) runs.push_back(std::move(run));
            run.clear();
          }
        }
      }
      if (inside) run.push_back(at(node));
    }
    if (run.size() > 1) runs.push_back(std::move(run));
  }
  return runs;
}

// Squared and in XY only; a difference in height does not count.
double distance2(Vec3 a, Vec3 b) {
  double dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

void enterRun(Toolpath& tp, const Run& run, double x, const Carve& c) {
  Vec3 q = run.front();
  if (c.setup->cutOrder.stayDown && !tp.moves.empty()) {
    Vec3 p = lastToolpathPoint(tp);
    // A bit already at safeZ gains nothing from a low link and takes the ordinary way below.
    if (p.z < tp.safeZ - 1e-9) {
      double h = linkHeight(p, q, x, c.link);
      // A finite height means the link may be used: lift to it if it is higher, cross at it, then
      // plunge if the run starts lower. Otherwise control falls through to the travel at safeZ.
      if (std::isfinite(h)) {
        if (h > p.z + 1e-9) addRapid(tp, p.x, p.y, h);
        // The limit is 1e-9 squared, so a run starting where the last one ended gets no sideways
        // move.
        if (distance2(p, q) > 1e-18) addFeed(tp, q.x, q.y, h, 0);
        if (q.z < h - 1e-9) addPlunge(tp, q, 0);
        return;
      }
    }
  }
  travelAtSafeZ(tp, q.x, q.y);
  addPlunge(tp, q, 0);
}

// The runs nearest end first from the toolpath's position, thinned and cut.
void cutRuns(Toolpath& tp, std::vector<Run> runs, double x, const Carve& c) {
  // Must keep the order and count of runs, since the picks index into both.
  std::vector<std::pair<Vec2, Vec2>> ends;
  ends.reserve(runs.size());
  for (const Run& run : runs)
    ends.emplace_back(Vec2{run.front().x, run.front().y}, Vec2{run.back().x, run.back().y});
  Vec3 from = lastToolpathPoint(tp);
  for (RunPick pick : runOrder(ends, {from.x, from.y})) {
    Run& run = runs[pick.index];
    // Turned before thinning and entry, so that the front is the end runOrder chose to enter. The
    // loop below starts at 1 because enterRun has already reached the first point.
    if (pick.reversed) std::reverse(run.begin(), run.end());
    Run thin = simplifyPolyline3d(run, 0.005);
    enterRun(tp, thin, x, c);
    for (std::size_t i = 1; i < thin.size(); ++i) addFeed(tp, thin[i], 0);
    if (!c.setup->cutOrder.stayDown) vcarveRiseToSafeZ(tp);
  }
}

void clearFloor(Toolpath& tp, const PolygonSet& area, double stepover, ProfilePassOrder order,
                double z, const CutSetup& setup) {
  clearPocket(tp, area, clOffset, stepover, 0, cdClimb, order, z, setup.safeZ, setup.tolerance,
              kNoRamp, 0, ClearingContext{});
}

// centre is where the mill's axis may go, already inset by its radius. Depths are measured down
// from topZ and end at startDepth + limit, the same floor that the V-bit cuts.
ToolpathPtr clearanceToolpath(const PolygonSet& centre, const Carve& c, const std::string& name) {
  const VCarveParams& p = *c.params;
  const CutSetup& setup = *c.setup;
  const Tool& mill = *p.clearanceTool;
  ToolpathPtr tp = vcarveToolpathFor(name + " [Clear]", p.clearanceTool, setup, c.region);
  double z0 = p.clearFromTop ? 0 : p.startDepth;
  ClearingContext ctx = clearingContextFor(p.adaptive, setup, {});
  for (const PolygonSet& area : orderIslands(centre, setup.cutOrder, {setup.homeX, setup.homeY})) {
    std::vector<double> depths = depthLevels(z0, p.startDepth + c.limit, mill.passDepth);
    for (std::size_t k = 0; k < depths.size(); ++k) {
      // The first level is entered from 0.5 above the starting height, later ones from the floor
      // of the level before. With topZ 0, z0 1 and levels 3 and 5, the entries are -0.5 and -3.
      double entry = k == 0 ? setup.topZ - z0 + 0.5 : setup.topZ - depths[k - 1];
      clearPocket(*tp, area, p.clearanceStrategy, mill.stepover, 0, cdClimb, ppLast,
                  setup.topZ - depths[k], setup.safeZ, setup.tolerance, kNoRamp, entry, ctx);
    }
  }
  if (!tp->moves.empty()) vcarveRiseToSafeZ(*tp);
  updateToolpathSeconds(*tp, kDefaultRapidRate);
  return tp;
}

// The modulo closes each ring by joining its last point to its first.
std::vector<std::pair<Vec2, Vec2>> boundarySegments(const PolygonSet& region) {
  std::vector<std::pair<Vec2, Vec2>> out;
  for (const Polyline& ring : region)
    for (std::size_t i = 0; i < ring.size(); ++i)
      out.emplace_back(ring[i], ring[(i + 1) % ring.size()]);
  return out;
}

}  // namespace

std::vector<ToolpathPtr> calcVCarve(std::span<const Path> paths, const std::shared_ptr<Tool>& tool,
                                    const VCarveParams& params, const CutSetup& setup,
                                    const std::string& name, VCarveTimes* times) {
  // Cleared before anything can return, so an early exit leaves no old figures behind.
  if (times) *times = {};
  CallTimer timer{times ? &times->totalMs : nullptr};
  double tol = setup.tolerance;
  Carve c;
  c.params = &params;
  c.setup = &setup;
  c.region = closedPathsToPolygons(paths, tol);
  ToolpathPtr tp = vcarveToolpathFor(name, tool, setup, c.region);
  if (c.region.empty()) return {tp};
  double radius = tool ? toolRadius(*tool) : 0;
  c.tipRadius = tool ? tool->tipDiameter / 2 : 0;
  c.halfAngle = tool ? halfAngle(*tool) : 0;
  c.slope = std::tan(c.halfAngle);
  c.surface = setup.topZ - params.startDepth;
  // With radius 6, tip radius 0.5 and slope 1 this is 5.5. The value 1e9 stands for no limit from
  // the bit, and the test for a flat below leaves out such limits.
  double full = radius > c.tipRadius && c.slope > 1e-9 ? (radius - c.tipRadius) / c.slope : 1e9;
  double perimeter = regionPerimeter(c.region);
  // Aims at 15000 samples within the clamp: a perimeter of 3000 gives 0.2, while one above 3750
  // stays at 0.25 and takes more samples. The count is checked before the medial axis is built
  // from them.
  double step = params.sampling > 0 ? params.sampling : std::clamp(perimeter / 15000, 0.05, 0.25);
  checkedCount(std::ceil(perimeter / step), kMaxVCarveSamples, "Sampling", "boundary samples");
  c.limit = depthLimit(params, full);

  double medialStart = times ? threadCpuMs() : 0;
  MedialGraph axis = medialAxis(c.region, step, 12.0, 3, checkOpStopRequest);
  if (times) times->medialAxisMs = threadCpuMs() - medialStart;
  checkOpStop(0.5);
  std::vector<MedialChain> chains = densified(medialAxisChains(axis), step);
  double widest = 0;
  for (const MedialNode& node : axis.nodes) widest = std::max(widest, node.radius);
  c.depth = std::min(c.limit, touchDepth(widest, c));
  // Without a pass depth the whole carve is one stage. The floor of 1e-6 on the next line prevents
  // a division by zero when the depth is 0.
  double passDepth = tool && tool->passDepth > 0 ? tool->passDepth : c.depth;
  passDepth = std::max(passDepth, 1e-6);
  // Depth 5 with pass depth 2 gives three equal stages. The 1e-9 keeps a quotient just over a
  // whole number from adding another.
  c.stages = std::max<std::int64_t>(1, checkedCount(std::ceil(c.depth / passDepth - 1e-9),
                                                    kMaxVCarveStages, "Pass depth", "stages"));

  c.link.margin = tol;
  c.link.tipRadius = c.tipRadius;
  c.link.halfAngle = c.halfAngle;
  // Declared at this level because c.link.grid points to it until the last run is cut.
  SegmentGrid boundary;
  if (setup.cutOrder.stayDown) {
    c.link.boundary = boundarySegments(c.region);
    boundary = buildSegmentGrid(c.region, 1.0);
    c.link.grid = &boundary;
  }
  c.link.step = step;
  c.link.carveTop = c.surface;
  c.link.lowLiftZ = setup.topZ + std::max(setup.cutOrder.gap, 0.0);
  c.link.feedRate = tool ? std::max(feedRateMmMin(*tool), 1.0) : 1;
  c.link.plungeRate = tool ? std::max(plungeRateMmMin(*tool), 1.0) : 1;

  // The flat: where the shape is wider than the bit reaches at the depth limit.
  bool flat = c.limit < 1e8 && widest > c.slope * c.limit + c.tipRadius + 1e-9;
  PolygonSet flatArea, millCentre, milled;
  double millRadius = params.clearanceTool ? toolRadius(*params.clearanceTool) : 0;
  if (flat) {
    // Inset by the bit's reach at the limit, so the edge of the flat is where the flanks meet the
    // floor.
    flatArea = offsetBy(c.region, -(c.slope * c.limit + c.tipRadius), tol);
    if (params.clearanceTool) {
      // millCentre holds the positions the mill's axis can take. milled is the area it sweeps,
      // drawn in by 2 tol so that the V-bit's clearing overlaps it slightly.
      millCentre = offsetBy(flatArea, -millRadius, tol);
      if (!millCentre.empty()) milled = offsetBy(millCentre, millRadius - 2 * tol, tol);
    }
  }

  std::vector<ToolpathPtr> out;
  auto n = static_cast<double>(c.stages);
  for (std::int64_t e = 1; e <= c.stages; ++e) {
    checkOpStop(0.5 + 0.4 * static_cast<double>(e - 1) / n);
    bool last = e == c.stages;
    // The last stage takes the limit itself. Without a flat that is at least the depth needed, so
    // rounding cannot leave the widest points out; stageRuns still holds each point to its own
    // touch depth.
    double x = last ? c.limit : std::min(c.limit, static_cast<double>(e) * c.depth / n);
    double reach = c.slope * x + c.tipRadius;
    cutRuns(*tp, stageRuns(chains, x, c), x, c);
    double z = c.surface - x;
    if (!last) {
      // What the flanks cannot span at this depth, less what the clearance mill removes.
      PolygonSet wide = offsetBy(c.region, -reach, tol);
      if (!milled.empty()) wide = differencePolygons(wide, milled);
      // The tip's width plus the sideways reach the flanks gain in one stage: tip radius 0.25, 2
      // deep per stage and slope 1 give 2.5.
      double stepover = 2 * c.tipRadius + std::max((c.depth / n) * c.slope, 0.1);
      Vec3 at = lastToolpathPoint(*tp);
      for (const PolygonSet& area : orderIslands(wide, setup.cutOrder, {at.x, at.y}))
        clearFloor(*tp, area, stepover, ppLast, z, setup);
      if (!wide.empty()) vcarveRiseToSafeZ(*tp);
      continue;
    }
    if (!flat) continue;
    // Traces the edge of the flat at floor depth before the inside is cleared, starting each ring
    // near the bit's position.
    for (const Polyline& raw : flatArea) {
      if (raw.size() < 2) continue;
      Vec3 at = lastToolpathPoint(*tp);
      Polyline ring = startRingNear(raw, {at.x, at.y});
      travelAtSafeZ(*tp, ring[0].x, ring[0].y);
      addPlunge(*tp, ring[0].x, ring[0].y, z, 0);
      emitPathAtZ(*tp, pathFromPolyline(ring, 1.1 * tol, true), z, tol);
      vcarveRiseToSafeZ(*tp);
    }
    // Passes q apart leave ridges (q - 2 tipRadius) / (2 slope) high, so this spacing holds them
    // to 0.05. With a pointed bit and slope 1, a stepover of 0.5 is cut to 0.1; the lower bound of
    // 0.02 can allow higher ridges on very steep bits.
    double ridge = 2 * c.tipRadius + 0.1 * c.slope;
    double q = std::max(tool ? tool->stepover : 0, 0.1);
    if (q > ridge) q = std::max(ridge, 0.02);
    if (params.clearanceTool && !millCentre.empty())
      out.push_back(clearanceToolpath(millCentre, c, name));
    std::vector<PolygonSet> floors;
    if (!params.clearanceTool) {
      floors = {flatArea};
    } else {
      // What the mill leaves for the V-bit, such as tight corners, or the whole flat where the
      // mill does not fit.
      PolygonSet left = millCentre.empty()
                            ? flatArea
                            : differencePolygons(flatArea, offsetBy(millCentre, millRadius, tol));
      // Shrinking and growing back drops slivers narrower than about 4 tol, which would only add
      // needless moves.
      left = offsetBy(offsetBy(left, -2 * tol, tol), 2 * tol, tol);
      if (!left.empty()) {
        // Grown to overlap the milled floor, then clipped so that the tip's centre stays within
        // the flat.
        PolygonSet floor = intersectPolygons(offsetBy(left, c.tipRadius + 0.02, tol), flatArea);
        Vec3 at = lastToolpathPoint(*tp);
        floors = orderIslands(floor, setup.cutOrder, {at.x, at.y});
      }
    }
    for (const PolygonSet& area : floors) clearFloor(*tp, area, q, ppNone, z, setup);
    if (!floors.empty()) vcarveRiseToSafeZ(*tp);
  }
  // An empty toolpath stays empty, and one already at safeZ gets no second rise.
  if (!tp->moves.empty() && lastToolpathPoint(*tp).z < tp->safeZ - 1e-9) vcarveRiseToSafeZ(*tp);
  updateToolpathSeconds(*tp, kDefaultRapidRate);
  // Goes in after any clearance toolpath, so the V-bit's toolpath is the last in the result.
  out.push_back(std::move(tp));
  return out;
}

}  // namespace torlen
