#include "toolpaths/pocket/clear_pocket.h"

#include <algorithm>
#include <span>
#include <vector>

#include "geometry/path/path.h"
#include "geometry/polygon/polygon.h"
#include "toolpaths/adaptive/adaptive.h"
#include "toolpaths/generators/generators.h"
#include "toolpaths/pocket/clearing_levels.h"
#include "toolpaths/pocket/ramp_entry.h"
#include "toolpaths/pocket/ring_start.h"
#include "toolpaths/progress.h"
#include "toolpaths/toolpath_moves.h"

namespace torlen {

namespace {

struct PocketCutState {
  CutDirection direction = cdClimb;
  Vec2 lastPos;
  double lastZ = 0;
  double cutZ = 0;
  PolygonSet linkRegion;
  Toolpath* toolpath = nullptr;
  double safeZ = 0;
  double rampStartZ = 0;
  RampSettings ramp;
  double tolerance = 0;
};

void updateLast(PocketCutState& st) {
  Vec3 p = lastToolpathPoint(*st.toolpath);
  st.lastPos = {p.x, p.y};
  st.lastZ = p.z;
}

int enterPass(const Polyline& pass, bool closed, PocketCutState& st) {
  Toolpath& tp = *st.toolpath;
  Vec2 p0 = pass[0];
  if (st.lastZ <= st.cutZ + 1e-9 && segmentInsideRegion(st.linkRegion, st.lastPos, p0)) {
    addFeed(tp, {p0.x, p0.y, st.cutZ}, 0);
    updateLast(st);
    return 0;
  }
  double zStart = 0;
  if (st.cutZ < st.lastZ && st.lastZ < st.safeZ - 1e-9 &&
      segmentInsideRegion(st.linkRegion, st.lastPos, p0)) {
    addFeed(tp, {p0.x, p0.y, st.lastZ}, 0);
    zStart = st.lastZ;
  } else {
    travelAtSafeZ(tp, p0.x, p0.y);
    zStart = std::min(st.safeZ, st.rampStartZ);
  }
  int result = 0;
  if (st.ramp.kind == rkNone || st.ramp.distance <= 1e-6 || zStart <= st.cutZ + 1e-9 ||
      pass.size() == 1) {
    addPlunge(tp, {p0.x, p0.y, st.cutZ}, 0);
  } else {
    if (lastToolpathPoint(tp).z > zStart + 1e-9) addRapid(tp, {p0.x, p0.y, zStart});
    result = rampInto(tp, pass, closed, zStart, st.cutZ, st.ramp, 0);
  }
  updateLast(st);
  return result;
}

void cutRing(Polyline ring, PocketCutState& st) {
  if (ring.empty()) return;
  if (st.direction == cdConventional) std::reverse(ring.begin(), ring.end());
  ring = startRingNear(ring, st.lastPos);
  int a = enterPass(ring, true, st);
  if (a > 0) std::rotate(ring.begin(), ring.begin() + a, ring.end());
  emitPathAtZ(*st.toolpath, pathFromPolyline(ring, 1.1 * st.tolerance, true), st.cutZ,
              st.tolerance);
  updateLast(st);
}

void cutLevel(const PolygonSet& level, PocketCutState& st) {
  checkOpStopRequest();
  std::vector<Vec2> firsts;
  for (const Polyline& ring : level) firsts.push_back(ring.empty() ? Vec2{} : ring[0]);
  for (int i : nearestOrder(firsts, st.lastPos)) cutRing(level[i], st);
}

// The rings half a step inside each outer ring of the innermost level, and a dot at the centre
// of a ring no wider than two steps, so that the tool passes over it.
PolygonSet centreLevel(const PolygonSet& innermost, double step, double tol) {
  PolygonSet extra;
  for (const Polyline& ring : innermost) {
    if (polygonArea(ring) <= 0) continue;
    for (Polyline& r : offsetPolygons({ring}, -0.5 * step, tol, jkRound, {}))
      extra.push_back(std::move(r));
    Rect b = polylinesBounds(std::span<const Polyline>(&ring, 1));
    if (b.maxX - b.minX <= 2 * step + tol && b.maxY - b.minY <= 2 * step + tol) {
      Vec2 c{};
      for (Vec2 p : ring) c = c + p;
      c = c / static_cast<double>(ring.size());
      extra.push_back({c, c + Vec2{tol, 0}, c + Vec2{tol, tol}});
    }
  }
  return extra;
}

}  // namespace

void clearPocket(Toolpath& toolpath, const PolygonSet& region, ClearStrategy strategy,
                 double stepover, double rasterAngle, CutDirection direction,
                 ProfilePassOrder profileOrder, double cutZ, double safeZ, double tol,
                 const RampSettings& ramp, double rampStartZ, const ClearingContext& ctx) {
  if (region.empty()) return;
  checkStepover(stepover);
  if (strategy == clAdaptive) {
    clearPocketAdaptive(toolpath, region, stepover, direction, cutZ, safeZ, tol, rampStartZ, ctx);
    return;
  }
  double radius = toolFlatRadius(toolpath.tool.get(), stepover);
  PocketCutState st;
  st.direction = direction;
  st.cutZ = cutZ;
  st.linkRegion = offsetPolygons(region, 2 * tol, tol, jkRound, {});
  st.toolpath = &toolpath;
  st.safeZ = safeZ;
  st.rampStartZ = rampStartZ;
  st.ramp = ramp;
  st.tolerance = tol;
  updateLast(st);

  if (strategy == clRaster) {
    std::vector<RasterRow> rows = rasterRows(region, stepover, rasterAngle);
    if (profileOrder == ppFirst)
      for (const Polyline& ring : region) cutRing(ring, st);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      checkOpStopRequest();
      RasterRow row = rows[i];
      if (i % 2 == 1) {
        std::reverse(row.begin(), row.end());
        for (LineSegment& s : row) std::swap(s.a, s.b);
      }
      for (const LineSegment& s : row) {
        enterPass({s.a, s.b}, false, st);
        addFeed(toolpath, {s.b.x, s.b.y, cutZ}, 0);
        updateLast(st);
      }
    }
    if (profileOrder == ppLast)
      for (const Polyline& ring : region) cutRing(ring, st);
    return;
  }

  std::vector<PolygonSet> levels = offsetLevels(region, stepover, tol, kMaxOffsetLevels);
  if (radius < 0.999 * stepover && !levels.empty()) {
    PolygonSet extra = centreLevel(levels.back(), stepover, tol);
    if (!extra.empty()) levels.push_back(std::move(extra));
  }
  int lowest = profileOrder == ppNone ? 0 : 1;
  if (profileOrder == ppFirst)
    for (const Polyline& ring : levels[0]) cutRing(ring, st);
  for (int k = static_cast<int>(levels.size()) - 1; k >= lowest; --k) cutLevel(levels[k], st);
  if (profileOrder == ppLast)
    for (const Polyline& ring : levels[0]) cutRing(ring, st);
}

}  // namespace torlen
