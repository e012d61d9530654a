/*
 * Builds the toolpaths for one half of an inlay from closed paths. calcInlay turns the paths into
 * polygons, picks the region to cut (the shape itself for the female half, a band around it for
 * the male half) and turns the rings back into closed paths. A cone tool then goes to the V-carve
 * calculation, any other to the pocket calculation. The polygon helpers return new sets and leave
 * their input alone.
 */
#include <algorithm>
#include <cmath>

#include "geometry/path/path_build.h"
#include "geometry/polygon/polygon_offset.h"
#include "geometry/polygon/polygon_ops.h"
#include "geometry/polygon/polyline.h"
#include "toolpaths/generators/islands.h"
#include "toolpaths/inlay/inlay.h"
#include "toolpaths/pocket/pocket_operation.h"
#include "toolpaths/vcarve/vcarve_operation.h"
#include "tools/tool.h"
#include "tools/tool_shape.h"

namespace torlen {

// Reflects x about the middle of the box around the whole set, so that box stays put: with x from
// 2 to 10, a point at 3 lands at 9. A reflection reverses winding, so the points are walked
// backwards to keep each ring's direction.
std::vector<Polyline> mirrorPolylines(std::span<const Polyline> polylines) {
  const Rect box = polylinesBounds(polylines);
  std::vector<Polyline> out;
  out.reserve(polylines.size());
  for (const Polyline& line : polylines) {
    Polyline mirrored;
    mirrored.reserve(line.size());
    for (auto it = line.rbegin(); it != line.rend(); ++it)
      mirrored.push_back({box.minX + box.maxX - it->x, it->y});
    out.push_back(std::move(mirrored));
  }
  return out;
}

std::vector<Polyline> translatePolylines(std::span<const Polyline> polylines, double dx,
                                         double dy) {
  std::vector<Polyline> out(polylines.begin(), polylines.end());
  for (Polyline& line : out)
    for (Vec2& p : line) p = {p.x + dx, p.y + dy};
  return out;
}

void initCutSetup(CutSetup& setup) {
  setup = CutSetup{};
  setup.safeZ = 0;
  setup.homeX = setup.homeY = setup.homeZ = 0;
  setup.topZ = setup.bottomZ = 0;
  setup.tolerance = 0;
  setup.limitRect = Rect{0, 0, 0, 0};
  setup.restActive = false;
}

std::vector<ToolpathPtr> calcInlay(std::span<const Path> paths, const std::shared_ptr<Tool>& tool,
                                   const InlayParams& params, const CutSetup& setup,
                                   const std::string& name) {
  PolygonSet polygons = closedPathsToPolygons(paths, setup.tolerance);
  const bool male = params.kind == ikMale;
  const std::string fullName = name + (male ? " (Male)" : " (Female)");
  // Without closed shapes the caller still gets one named toolpath, not an empty list.
  if (polygons.empty()) return {newOperationToolpath(fullName, "Inlay", tool, setup)};
  const bool cone = isConeTool(tool.get());
  const double tanHalf = cone ? std::tan(halfAngle(*tool)) : 0;

  PolygonSet region;
  double top = 0, bottom = params.depth;
  if (!male) {
    region = std::move(polygons);
  } else {
    if (params.mirror) polygons = mirrorPolylines(polygons);
    // The plug left standing is smaller than the shape by the side gap all round.
    const PolygonSet inner =
        offsetPolygons(polygons, -params.sideGap, setup.tolerance, jkRound, {});
    bottom = inlayMaleDepth(tool.get(), params);
    double width = 0;
    if (cone) {
      top = inlayContactDepth(tool.get(), params);
      // A cone widens by twice the tangent per unit of depth. With a 45 degree half angle, top 2,
      // bottom 5 and a zero tip, the band needs 3 * 2 + 0.2 = 6.2.
      width = (bottom - top) * 2 * tanHalf + tool->tipDiameter + 0.2;
    } else {
      width = 2 * (tool ? toolRadius(*tool) : 0) + 0.2;
    }
    const double grow = std::isnan(width) ? params.stepWidth : std::max(params.stepWidth, width);
    const PolygonSet outer = offsetPolygons(polygons, grow, setup.tolerance, jkRound, {});
    region = differencePolygons(outer, inner);
  }

  std::vector<Path> carve;
  carve.reserve(region.size());
  for (const Polyline& ring : region) carve.push_back(pathFromPoints(ring, true));

  std::vector<ToolpathPtr> out;
  if (cone) {
    VCarveParams v;
    v.startDepth = top;
    v.useFlatDepth = true;
    // Depth is passed relative to the start depth: top 2 and bottom 5 give 3.
    v.flatDepth = bottom - top;
    v.clearanceTool = params.clearanceTool;
    v.clearanceStrategy = params.clearanceStrategy;
    v.adaptive = params.adaptive;
    v.sampling = 0.05;
    v.clearFromTop = top > 0;
    out = calcVCarve(carve, tool, v, setup, fullName);
  } else {
    PocketParams p;
    p.startDepth = 0;
    p.cutDepth = bottom;
    p.passDepth = params.passDepth;
    p.strategy = clOffset;
    p.rasterAngle = 0;
    p.direction = params.direction;
    p.allowance = 0;
    p.profilePass = ppLast;
    p.ramp.kind = rkNone;
    p.ramp.distance = 10;
    p.clearanceTool = params.clearanceTool;
    p.clearanceStepover = 0;
    p.finish.enabled = false;
    p.finish.allowance = 0.25;
    p.adaptive.lift = 0.25;
    p.adaptive.helixAngle = 5;
    // Strategies other than adaptive are cut as offset; adaptive replaces the lift and helix
    // values set above.
    if (params.clearanceStrategy == clAdaptive) {
      p.strategy = clAdaptive;
      p.adaptive = params.adaptive;
    }
    out = calcPocket(carve, tool, p, setup, fullName);
  }
  // The pocket and V-carve calculations made these toolpaths, so their kind is overwritten here.
  for (const ToolpathPtr& tp : out)
    if (tp) tp->opKind = "Inlay";
  return out;
}

}  // namespace torlen
