/*
 * Turns a pocket region into clearing moves at one depth, replaying a recent engine result when
 * the inputs match. clearPocketAdaptive fills the engine's options, gets passes and walls from
 * adaptiveClearCached, then writes the passes in the engine's order and the walls after them. Each
 * move starts from the toolpath's last point, so the order of emission decides which links, ramps
 * and retracts are chosen. The cache and the run counter are per thread and need no locking.
 */
#include "toolpaths/adaptive/adaptive_pocket.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "geometry/polygon/polygon.h"
#include "toolpaths/adaptive/adaptive_pocket_steps.h"
#include "toolpaths/pocket/pocket.h"
#include "toolpaths/progress.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/tool.h"

namespace torlen {

namespace {

// The whole key is kept and compared, so a hash collision never replays another region.
struct CacheEntry {
  std::uint64_t hash = 0;
  std::int64_t points = 0;
  std::vector<std::uint64_t> key;
  AdaptiveResult result;
};

// Holds at most two entries, oldest first; a hit does not reorder them.
thread_local std::vector<CacheEntry> tCache;
thread_local std::int64_t tRuns = 0;

// The hash takes each word byte by byte, lowest byte first, and serves only to reject entries
// quickly.
struct CacheKey {
  std::vector<std::uint64_t> words;
  std::int64_t points = 0;
  std::uint64_t hash = 1469598103934665603ull;

  void add(std::uint64_t w) {
    words.push_back(w);
    for (int k = 0; k < 8; ++k) {
      hash ^= (w >> (8 * k)) & 0xff;
      hash *= 1099511628211ull;
    }
  }
  // Minus zero is stored as plus zero, because the words are compared bit by bit and the two would
  // otherwise differ.
  void add(double v) { add(std::bit_cast<std::uint64_t>(v == 0 ? 0.0 : v)); }
  // Each ring's length goes before its points, so rings of 3 and 4 points give other words than
  // rings of 4 and 3.
  void add(const PolygonSet& set) {
    for (const Polyline& ring : set) {
      add(static_cast<std::uint64_t>(ring.size()));
      for (Vec2 p : ring) {
        add(p.x);
        add(p.y);
      }
      points += static_cast<std::int64_t>(ring.size());
    }
  }
};

AdaptiveResult runEngine(const PolygonSet& region, const AdaptiveOptions& options, Vec2 start) {
  // Counts real engine runs only; a cache hit leaves it unchanged.
  ++tRuns;
  return adaptiveClear(region, options, start);
}

}  // namespace

std::int64_t adaptiveRunsOnThisThread() { return tRuns; }

AdaptiveResult adaptiveClearCached(const PolygonSet& region, const AdaptiveOptions& options,
                                   Vec2 start, bool useCache) {
  // materialFilter and cellBudget are not in the key, so a caller that sets either must pass
  // useCache as false.
  if (!useCache) return runEngine(region, options, start);
  CacheKey key;
  key.add(region);
  key.add(options.excluded);
  key.add(options.radius);
  key.add(options.stepover);
  key.add(options.entryRadiusMax);
  key.add(static_cast<std::uint64_t>(options.climb ? 1 : 0));
  key.add(options.limitRect.minX);
  key.add(options.limitRect.minY);
  key.add(options.limitRect.maxX);
  key.add(options.limitRect.maxY);
  key.add(start.x);
  key.add(start.y);
  for (const CacheEntry& e : tCache)
    if (e.hash == key.hash && e.points == key.points && e.key == key.words) return e.result;
  AdaptiveResult result = runEngine(region, options, start);
  if (tCache.size() > 1) tCache.erase(tCache.begin());
  tCache.push_back({key.hash, key.points, std::move(key.words), result});
  return result;
}

void clearPocketAdaptive(Toolpath& toolpath, const PolygonSet& region, double stepover,
                         CutDirection direction, double cutZ, double safeZ, double tol,
                         double rampStartZ, const ClearingContext& ctx) {
  const Tool* tool = toolpath.tool.get();
  const double S = toolFlatRadius(tool, stepover);
  AdaptiveOptions options;
  options.radius = S;
  // A cut cannot be wider than the tool: with S = 3, a stepover of 8 becomes 6.
  options.stepover = std::min(stepover, 2 * S);
  options.climb = direction == cdClimb;
  // Below the tool radius, so the disc covers the helix's centre and leaves no core standing.
  options.entryRadiusMax = 0.9 * S;
  options.limitRect = ctx.limitRect;
  options.excluded = ctx.excluded;
  if (ctx.inMaterial) {
    // Copied so that the filter owns its test instead of referring to ctx.
    InMaterialTest test = ctx.inMaterial;
    double z = cutZ + 0.01;
    options.materialFilter = [test, z](Vec2 c) { return test(c, z); };
  }
  toolpath.keepCutOrder = true;
  if (ctx.restActive || ctx.inMaterial) toolpath.restLimited = true;

  AdaptiveResult result =
      adaptiveClearCached(region, options, {toolpath.homeX, toolpath.homeY}, !ctx.inMaterial);

  EntryContext ec;
  ec.toolpath = &toolpath;
  ec.cutZ = cutZ;
  ec.safeZ = safeZ;
  ec.entryZ = std::min(safeZ, rampStartZ);
  ec.lift = ctx.adaptive.lift > 0 ? ctx.adaptive.lift : 0;
  // NaN is handled first because clamp would let it through. The lower bound keeps the slope above
  // zero, which the ramp length below divides by.
  double angle =
      std::isnan(ctx.adaptive.helixAngle) ? 0.5 : std::clamp(ctx.adaptive.helixAngle, 0.5, 45.0);
  ec.slope = std::tan(angle * std::numbers::pi / 180);
  ec.arcDirection = options.climb ? 1 : 0;  // climb: anticlockwise about a hole
  ec.feedRate = tool ? std::max(feedRateMmMin(*tool), 1.0) : 1000;
  ec.plungeFeed = tool ? std::max(plungeRateMmMin(*tool), 1.0) : 300;
  ec.flatRadius = S;
  // Used only to check the straight links between walls; the passes bring their own links.
  PolygonSet linkRegion = offsetPolygons(region, 2 * tol, tol, jkRound, {});

  for (const AdaptivePass& pass : result.passes) {
    checkOpStopRequest();
    if (pass.points.empty()) continue;
    switch (pass.kind) {
      case pkRetract:
        retractAndEnter(pass.points[0], ec);
        break;
      case pkHelix:
        helixEntry(pass.entryCentre, pass.entryRadius, ec);
        for (std::size_t i = 1; i < pass.link.size(); ++i)
          addFeed(toolpath, pass.link[i].x, pass.link[i].y, cutZ, 0);
        break;
      case pkLinked:
        if (preferFeedLink(polylineLength(pass.link, false), ec))
          feedLinkWithLift(pass.link, ec);
        else
          retractAndEnter(pass.points[0], ec);
        break;
    }
    // A pass of one point is only an entry and has no path to cut.
    if (pass.points.size() > 1)
      emitPathAtZ(toolpath, pathFromPolyline(pass.points, 2 * tol, false), cutZ, tol);
  }

  const bool conventional = direction == cdConventional;
  // Walls are taken greedily, the nearest start first, measured from where the last one ended.
  std::vector<bool> pending(result.walls.size(), true);
  for (std::size_t cut = 0; cut < result.walls.size(); ++cut) {
    Vec3 at = lastToolpathPoint(toolpath);
    Vec2 pos{at.x, at.y};
    std::size_t pick = 0;
    double bestD = std::numeric_limits<double>::infinity();
    for (std::size_t w = 0; w < result.walls.size(); ++w) {
      if (!pending[w] || result.walls[w].points.empty()) continue;
      const WallPass& wall = result.walls[w];
      // An open wall cut conventionally is reversed below, so its last point is where the tool
      // will start.
      Vec2 s = !wall.closed && conventional ? wall.points.back() : wall.points.front();
      double d = lengthSquared(s - pos);
      if (d < bestD) {
        bestD = d;
        pick = w;
      }
    }
    // With no candidate left, pick stays 0: the loop ends here if wall 0 is done, while an empty
    // wall 0 is marked and skipped below.
    if (!pending[pick]) break;
    pending[pick] = false;
    const WallPass& wall = result.walls[pick];
    if (wall.points.empty()) continue;
    Polyline points = wall.points;
    if (conventional) std::reverse(points.begin(), points.end());
    // Must follow the reversal, which would otherwise move the chosen start to the ring's end.
    if (wall.closed) points = startRingNear(points, pos);
    Vec2 first = points[0];
    // A direct link needs the tool already at cutting depth, or at most the lift above it.
    if (at.z >= cutZ - 1e-9 && at.z <= cutZ + ec.lift + 1e-9 &&
        segmentInsideRegion(linkRegion, pos, first) && preferFeedLink(length(first - pos), ec)) {
      feedLinkWithLift({pos, first}, ec);
    } else {
      travelAtSafeZ(toolpath, first.x, first.y);
      // No height is left to ramp through, so the ramp length would be zero or negative.
      if (ec.entryZ <= cutZ + 1e-9) {
        addPlunge(toolpath, first.x, first.y, cutZ, 0);
      } else {
        if (lastToolpathPoint(toolpath).z > ec.entryZ + 1e-9)
          addRapid(toolpath, first.x, first.y, ec.entryZ);
        // Ramp length is depth over slope: 2 mm down at 45 degrees takes 2 mm, at 0.5 degrees
        // about 229 mm.
        RampSettings ramp{rkLinear, (ec.entryZ - cutZ) / ec.slope};
        int a = rampInto(toolpath, points, wall.closed, ec.entryZ, cutZ, ramp, 0);
        // The ring then starts at point a: with a = 1, points 0 1 2 3 become 1 2 3 0.
        if (wall.closed && a >= 1) std::rotate(points.begin(), points.begin() + a, points.end());
      }
    }
    // An open wall must be cut from its first point, so a tool left elsewhere by the ramp feeds
    // back at depth.
    if (!wall.closed) {
      Vec3 now = lastToolpathPoint(toolpath);
      if (length(Vec2{now.x, now.y} - first) > 1e-9) addFeed(toolpath, first.x, first.y, cutZ, 0);
    }
    emitPathAtZ(toolpath, pathFromPolyline(points, 1.1 * tol, wall.closed), cutZ, tol);
  }
}

}  // namespace torlen
