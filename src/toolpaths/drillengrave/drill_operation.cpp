/*
 * Turns vectors into drilled holes. calcDrill checks the settings before it creates a toolpath,
 * takes one point per vector from drillHoles and visits them in the order nearestOrder gives. Each
 * hole ends with a rapid to safe Z, from where the travel to the next one starts, and the time is
 * computed once all moves are in place.
 */
#include "toolpaths/drillengrave/drill_operation.h"

#include <algorithm>
#include <cmath>

#include "base/errors.h"
#include "toolpaths/generators/generators.h"
#include "toolpaths/machining_time.h"
#include "toolpaths/toolpath_moves.h"

namespace torlen {
namespace {

void requireFinite(double value, const char* setting) {
  if (!std::isfinite(value)) throw ValueError(std::string(setting) + " is not a finite number");
}

}  // namespace

std::vector<Vec2> drillHoles(std::span<const Path> paths) {
  std::vector<Vec2> holes;
  for (const Path& path : paths) {
    if (path.verts.empty()) continue;
    if (path.closed) {
      Rect r = pathBounds(path);
      holes.push_back({(r.minX + r.maxX) / 2, (r.minY + r.maxY) / 2});
    } else {
      holes.push_back(path.verts.front().p);
    }
  }
  return holes;
}

ToolpathPtr calcDrill(std::span<const Path> paths, const std::shared_ptr<Tool>& tool,
                      const DrillParams& params, const CutSetup& setup, const std::string& name) {
  requireFinite(params.startDepth, "Start depth");
  requireFinite(params.cutDepth, "Cut depth");
  if (!(setup.safeZ > setup.topZ)) throw ValueError("Safe Z must lie above the material surface");
  double depth = params.cutDepth - params.startDepth;
  // A peck depth that is zero, negative, NaN or not less than the hole's depth gives a single
  // plunge.
  bool pecking = params.peckDepth > 0 && params.peckDepth < depth;
  if (pecking && !(depth / params.peckDepth <= kMaxPecks))
    throw ValueError("Peck depth: more than 10000 pecks in one hole");
  double gap = params.retractGap > 0 ? params.retractGap : 0;  // NaN and below 0 count as 0
  double dwell = params.dwell > 0 ? params.dwell : 0;

  ToolpathPtr tp = newOperationToolpath(name, "Drill", tool, setup);
  tp->keepReversals = true;  // pecks and retracts are vertical links the cut order must keep
  std::vector<Vec2> holes = drillHoles(paths);
  if (holes.empty()) return tp;

  // Depths count downwards from topZ: with topZ 0, a start depth of 1 and a cut depth of 10, zt is
  // -1 and zb is -10.
  double zt = setup.topZ - params.startDepth;
  double zb = setup.topZ - params.cutDepth;
  for (int i : nearestOrder(holes, {setup.homeX, setup.homeY})) {
    Vec2 h = holes[i];
    travelAtSafeZ(*tp, h.x, h.y);
    // Every hole, the first as well, is entered from the height the pecks retract to, so the
    // drilling feed starts just above the hole's top and not at safe Z.
    if (zt + gap < setup.safeZ - 1e-9) addRapid(*tp, h.x, h.y, zt + gap);
    if (pecking) {
      double m = zt - params.peckDepth;
      while (true) {
        // In that hole pecks of 4 go to -5, -9 and, instead of -13, to -10.
        m = std::max(m, zb);
        addPlunge(*tp, h.x, h.y, m, 0);
        // Leaving before the retract keeps the plunge as the last move, which is where the dwell
        // is set below.
        if (m <= zb + 1e-9) break;
        addRapid(*tp, h.x, h.y, zt + gap);
        // With a gap of 2 the tool returns to 0.5 above the bottom just reached, and feeds from
        // there.
        addRapid(*tp, h.x, h.y, m + std::min(gap, 0.5));
        m -= params.peckDepth;
      }
    } else {
      addPlunge(*tp, h.x, h.y, zb, 0);
    }
    tp->moves.back().dwell = dwell;
    addRapid(*tp, h.x, h.y, setup.safeZ);
  }
  updateToolpathSeconds(*tp, 3000);
  return tp;
}

}  // namespace torlen
