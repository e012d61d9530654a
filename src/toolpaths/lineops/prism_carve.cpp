/*
 * Carves sloping walls inside closed vectors by insetting their region once for each pass depth
 * and cutting every ring at one height. The point in ref follows the tool from ring to ring and on
 * into the next pass, where it steers both the ring order and the vertex each ring starts from.
 */
#include "toolpaths/lineops/prism_carve.h"

#include <algorithm>
#include <cmath>

#include "base/errors.h"
#include "geometry/polygon/polygon.h"
#include "toolpaths/generators/generators.h"
#include "toolpaths/lineops/line_checks.h"
#include "toolpaths/machining_time.h"
#include "toolpaths/move_limit.h"
#include "toolpaths/pocket/pocket.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/tool.h"
#include "tools/tool_shape.h"

namespace torlen {

ToolpathPtr calcPrismCarve(std::span<const Path> paths, const std::shared_ptr<Tool>& tool,
                           const PrismParams& params, const CutSetup& setup,
                           const std::string& name) {
  checkFiniteSetting(params.startDepth, "Start depth");
  checkFiniteSetting(params.depth, "Prism depth");
  // A cone is needed: at 180 degrees or more tan(half angle) is infinite or negative.
  if (!tool || !(tool->includedAngle >= 0 && tool->includedAngle < 180))
    throw ValueError(
        "Prism Carve needs a V-bit: the tool's included angle must lie between 0 and 180 degrees");
  checkSafeZAboveMaterial(setup);
  ToolpathPtr tp = newOperationToolpath(name, "Prism Carve", tool, setup);

  const double tol = setup.tolerance;
  PolygonSet region = closedPathsToPolygons(paths, tol);
  if (region.empty()) return tp;
  double step = params.passDepth > 0 ? params.passDepth : (tool ? tool->passDepth : 0);
  std::vector<double> depths = passDepths(params.startDepth, params.depth, step, params.passes);

  const double t = std::tan(halfAngle(*tool));
  const double tipRadius = tool->tipDiameter / 2;
  Vec2 ref{setup.homeX, setup.homeY};
  double made = 0;
  for (double z : depths) {
    // The inset shrinks as the pass gets deeper, which forms the slope. With a 90 degree bit, tip
    // radius 0.5 and depth 6, the pass at 2 is inset by 4.5 and the one at 6 by only 0.5.
    PolygonSet rings =
        offsetPolygons(region, -((params.depth - z) * t + tipRadius), tol, jkRound, {});
    // Each ring: at most a point per vertex and the closing one, two travels, the plunge and the
    // rise. Counted before the pass is cut.
    for (const Polyline& ring : rings) made += static_cast<double>(ring.size()) + 5;
    // The count runs on over the passes, so the limit holds for the whole toolpath.
    checkOperationMoves(made, "Prism Carve", "Pass depth");
    std::vector<Vec2> firsts;
    firsts.reserve(rings.size());
    for (const Polyline& ring : rings) firsts.push_back(ring.front());
    const double cutZ = setup.topZ - z;
    for (int i : nearestOrder(firsts, ref)) {
      Polyline ring = std::move(rings[i]);
      if (params.direction == cdClimb) std::reverse(ring.begin(), ring.end());
      // Done after the reversal, which would otherwise move the chosen start away from the front.
      ring = startRingNear(ring, ref);
      travelAtSafeZ(*tp, ring[0].x, ring[0].y);
      addPlunge(*tp, ring[0].x, ring[0].y, cutZ, 0);
      emitPathAtZ(*tp, pathFromPolyline(ring, 1.1 * tol, true), cutZ, tol);
      Vec3 at = lastToolpathPoint(*tp);
      addRapid(*tp, at.x, at.y, setup.safeZ);
      // The order of this pass is already settled; the new value picks the next ring's start and
      // the next pass's order.
      ref = {at.x, at.y};
    }
  }
  updateToolpathSeconds(*tp, kDefaultRapidRate);
  return tp;
}

}  // namespace torlen
