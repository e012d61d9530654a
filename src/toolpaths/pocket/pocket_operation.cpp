/*
 * Builds the toolpaths of a pocket. The closed paths become a region, the region shrunk by
 * allowance and tool radius becomes the area for the tool's centre, and clearPocket clears that
 * area at one depth after another. When a larger clearance tool fits, its toolpath comes first and
 * the main tool takes what it leaves. calcPocket is the outer entry: with a finishing pass wanted,
 * it roughs with a larger allowance and then appends the finishing rings to the last toolpath, so
 * the main tool's must stay last in the list.
 */
#include "toolpaths/pocket/pocket_operation.h"

#include <algorithm>

#include "geometry/polygon/polygon.h"
#include "toolpaths/generators/generators.h"
#include "toolpaths/machining_time.h"
#include "toolpaths/pocket/clear_pocket.h"
#include "toolpaths/pocket/ring_start.h"
#include "toolpaths/progress.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/tool.h"
#include "tools/tool_shape.h"

namespace torlen {
namespace {

// The sign of distance decides: negative shrinks the set, positive grows it. Callers negate
// allowance and radius to get a centre area, and pass a positive distance to get back towards the
// tool's footprint.
PolygonSet inset(const PolygonSet& set, double distance, double tol) {
  return offsetPolygons(set, distance, tol, jkRound, {});
}

ToolpathPtr toolpathFor(const std::string& name, const std::shared_ptr<Tool>& tool,
                        const CutSetup& setup, const PolygonSet& region) {
  ToolpathPtr tp = newOperationToolpath(name, "Pocket", tool, setup);
  tp->linkRegion = region;
  return tp;
}

// A final rise to safe Z when it cut anything; an adaptive clearing against the machined surface
// that found nothing left is marked so. Then its time.
void closeToolpath(Toolpath& tp) {
  if (!tp.moves.empty()) {
    Vec3 at = lastToolpathPoint(tp);
    addRapid(tp, at.x, at.y, tp.safeZ);
  } else if (tp.restLimited) {
    tp.restEmptied = true;
  }
  updateToolpathSeconds(tp, kDefaultRapidRate);
}

// Where a level is entered from: half a millimetre above the start depth for the first, the
// level above for the others.
double entryZ(const CutSetup& setup, double startDepth, const std::vector<double>& depths,
              std::size_t k) {
  // Depths count downwards from topZ. With topZ 0, start depth 0 and depths 3 and 6, the first
  // level is entered from 0.5 and the second from -3.
  return k == 0 ? setup.topZ - startDepth + 0.5 : setup.topZ - depths[k - 1];
}

// The settings that stay the same from level to level; the area, the height and the clearing
// context are passed beside them.
struct LevelCut {
  ClearStrategy strategy = clOffset;
  double stepover = 0;
  double rasterAngle = 0;
  CutDirection direction = cdClimb;
  ProfilePassOrder profilePass = ppLast;
  RampSettings ramp;
};

void cutLevel(Toolpath& tp, const PolygonSet& area, const LevelCut& cut, const CutSetup& setup,
              double startDepth, const std::vector<double>& depths, std::size_t k,
              const ClearingContext& ctx) {
  clearPocket(tp, area, cut.strategy, cut.stepover, cut.rasterAngle, cut.direction, cut.profilePass,
              setup.topZ - depths[k], setup.safeZ, setup.tolerance, cut.ramp,
              entryZ(setup, startDepth, depths, k), ctx);
}

// The clearance toolpath over its centre area, each area through all its levels in turn.
ToolpathPtr clearanceToolpath(const PolygonSet& centre, const PocketParams& params,
                              const CutSetup& setup, const std::string& name,
                              const PolygonSet& region) {
  // The caller must have checked that there is a clearance tool.
  const Tool& big = *params.clearanceTool;
  ToolpathPtr tp = toolpathFor(name + " [Clear]", params.clearanceTool, setup, region);
  // The levels follow the clearance tool's own pass depth, not the pass settings in params, so
  // they can differ from the main tool's.
  std::vector<double> depths = depthLevels(params.startDepth, params.cutDepth, big.passDepth);
  LevelCut cut{params.strategy,
               params.clearanceStepover > 0 ? params.clearanceStepover : big.stepover,
               params.rasterAngle,
               params.direction,
               ppLast,
               params.ramp};
  ClearingContext ctx = clearingContextFor(params.adaptive, setup, {});
  std::vector<PolygonSet> groups = orderIslands(centre, setup.cutOrder, {setup.homeX, setup.homeY});
  for (std::size_t g = 0; g < groups.size(); ++g) {
    // The clearance toolpath takes the first 0.4 of the progress: with two groups it reports 0 and
    // then 0.2. pocketToolpaths starts the main tool at 0.4 to match.
    checkOpStop(0.4 * static_cast<double>(g) / static_cast<double>(groups.size()));
    for (std::size_t k = 0; k < depths.size(); ++k)
      cutLevel(*tp, groups[g], cut, setup, params.startDepth, depths, k, ctx);
  }
  closeToolpath(*tp);
  return tp;
}

void finishingPass(Toolpath& tp, const PolygonSet& region, double radius,
                   const PocketParams& params, const CutSetup& setup) {
  double tol = setup.tolerance;
  // Uses the allowance without the finishing share that roughing left standing. With allowance 0,
  // finishing allowance 0.5 and radius 3, roughing keeps the tool's centre 3.5 from the wall and
  // these rings run at 3.
  PolygonSet rings = inset(region, -(params.allowance + radius), tol);
  if (rings.empty()) return;
  std::vector<Vec2> firsts;
  for (const Polyline& ring : rings) firsts.push_back(ring.front());
  Vec3 at = lastToolpathPoint(tp);
  // Conventional cutting and the reverse setting cancel each other out: the rings are turned round
  // when exactly one of them is set.
  bool reverse = (params.direction == cdConventional) != params.finish.reverse;
  // The finishing pass goes to the full depth at once, not level by level.
  double z = setup.topZ - params.cutDepth;
  for (int i : nearestOrder(firsts, {at.x, at.y})) {
    Polyline ring = rings[i];
    if (ring.size() < 2) continue;
    if (reverse) std::reverse(ring.begin(), ring.end());
    // The order of the rings is fixed before the loop, but the start point on each is chosen from
    // where the tool really ended.
    at = lastToolpathPoint(tp);
    ring = startRingNear(ring, {at.x, at.y});
    travelAtSafeZ(tp, ring[0].x, ring[0].y);
    addPlunge(tp, ring[0].x, ring[0].y, z, 0);
    emitPathAtZ(tp, pathFromPolyline(ring, 1.1 * tol, true), z, tol);
    at = lastToolpathPoint(tp);
    addRapid(tp, at.x, at.y, tp.safeZ);
  }
  // Roughing may have marked the toolpath as having nothing left to cut; that no longer holds once
  // a finishing ring has been added. The time is worked out again because closeToolpath took it
  // before these moves.
  tp.restEmptied = tp.restEmptied && tp.moves.empty();
  updateToolpathSeconds(tp, kDefaultRapidRate);
}

}  // namespace

std::vector<ToolpathPtr> pocketToolpaths(std::span<const Path> paths,
                                         const std::shared_ptr<Tool>& tool,
                                         const PocketParams& params, const CutSetup& setup,
                                         const std::string& name) {
  double tol = setup.tolerance;
  PolygonSet region = closedPathsToPolygons(paths, tol);
  // Without a closed shape the result still holds one toolpath, so callers get an entry under the
  // name.
  if (region.empty()) return {newToolpath(name, "Pocket", tool)};
  double r = tool ? toolRadius(*tool) : 0;
  PolygonSet centre = inset(region, -(params.allowance + r), tol);
  double step = params.passDepth > 0 ? params.passDepth : (tool ? tool->passDepth : 0);
  std::vector<double> depths = passDepths(params.startDepth, params.cutDepth, step, params.passes);
  Vec2 home{setup.homeX, setup.homeY};

  std::vector<ToolpathPtr> out;
  PolygonSet rest, cleared;
  // A clearance tool no larger than the main tool is ignored. One too large to fit anywhere leaves
  // big empty, and the main tool then clears the whole pocket.
  if (params.clearanceTool && toolRadius(*params.clearanceTool) > r) {
    double rC = toolRadius(*params.clearanceTool);
    PolygonSet big = inset(region, -(params.allowance + rC), tol);
    if (!big.empty()) {
      out.push_back(clearanceToolpath(big, params, setup, name, region));
      // Where the main tool's footprint lies inside the larger one's: its centre area grown by
      // the difference of the radii. The allowance is already in both centre areas.
      PolygonSet done = inset(big, rC - r + 0.02, tol);
      // With radii 6 and 3, done is big grown by 3.02; the extra 0.02 keeps slivers thinner than
      // that out of rest.
      rest = differencePolygons(centre, done);
      // The clearance tool's footprint, grown by 0.01 less than its radius so that it claims
      // slightly less than was cut.
      cleared = inset(big, rC - 0.01, tol);
    }
  }
  bool afterClearance = !out.empty();
  double s = afterClearance ? 0.4 : 0;
  ToolpathPtr tp = toolpathFor(name, tool, setup, region);
  // Without a tool the stepover is 0, which clearPocket refuses with a ValueError as soon as there
  // is an area to clear.
  LevelCut cut{params.strategy,  tool ? tool->stepover : 0, params.rasterAngle,
               params.direction, params.profilePass,        params.ramp};
  auto levelProgress = [&](double t) { checkOpStop(s + (1 - s) * t); };
  std::size_t n = depths.size();
  // When the clearance tool took nothing from the main tool's area, the other branch clears it
  // with the chosen strategy and profile order.
  if (afterClearance && rest != centre) {
    bool adaptive = params.strategy == clAdaptive;
    // What is left is cleared by offset rings even when raster was chosen, with the profile ring
    // last.
    LevelCut restCut{adaptive ? clAdaptive : clOffset,
                     cut.stepover,
                     adaptive ? 0.0 : params.rasterAngle,
                     params.direction,
                     ppLast,
                     params.ramp};
    ClearingContext ctx =
        adaptive ? clearingContextFor(params.adaptive, setup, cleared) : ClearingContext{};
    // The adaptive strategy gets the whole centre area and learns from the context what is already
    // cleared; offset rings know nothing of that and get the rest alone.
    const PolygonSet& area = adaptive ? centre : rest;
    for (std::size_t k = 0; k < n; ++k) {
      levelProgress(static_cast<double>(k) / static_cast<double>(n));
      cutLevel(*tp, area, restCut, setup, params.startDepth, depths, k, ctx);
    }
  } else {
    ClearingContext ctx = clearingContextFor(params.adaptive, setup, {});
    // With areaFirst each island goes through all its depths before the next one starts; otherwise
    // the whole centre area is one entry and is cleared level by level.
    std::vector<PolygonSet> areas = setup.cutOrder.areaFirst
                                        ? orderIslands(centre, setup.cutOrder, home)
                                        : std::vector<PolygonSet>{centre};
    for (std::size_t a = 0; a < areas.size(); ++a) {
      for (std::size_t k = 0; k < n; ++k) {
        // With two areas and four levels, the third level of the second area gives (0.5 + 1) / 2 =
        // 0.75, reported as 0.85 after a clearance toolpath.
        levelProgress((static_cast<double>(k) / static_cast<double>(n) + static_cast<double>(a)) /
                      static_cast<double>(areas.size()));
        cutLevel(*tp, areas[a], cut, setup, params.startDepth, depths, k, ctx);
      }
    }
  }
  closeToolpath(*tp);
  // Nothing was left for the main tool once the clearance tool had cut.
  if (afterClearance && tp->moves.empty()) tp->restEmptied = true;
  out.push_back(std::move(tp));
  return out;
}

std::vector<ToolpathPtr> calcPocket(std::span<const Path> paths, const std::shared_ptr<Tool>& tool,
                                    const PocketParams& params, const CutSetup& setup,
                                    const std::string& name) {
  if (!finishPassWanted(params.finish)) return pocketToolpaths(paths, tool, params, setup, name);
  PocketParams rough = params;
  // Raised in a copy, since finishingPass below needs the caller's allowance unchanged.
  rough.allowance = params.allowance + params.finish.allowance;
  std::vector<ToolpathPtr> out = pocketToolpaths(paths, tool, rough, setup, name);
  PolygonSet region = closedPathsToPolygons(paths, setup.tolerance);
  if (out.empty() || region.empty()) return out;
  finishingPass(*out.back(), region, tool ? toolRadius(*tool) : 0, params, setup);
  return out;
}

}  // namespace torlen
