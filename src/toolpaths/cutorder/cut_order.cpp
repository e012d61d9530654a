/*
 * Runs the chosen steps on one toolpath in a fixed order: reorder chains, optimise links, merge
 * straight runs, fit arcs. If reordering changed the moves, the links are optimised for both
 * orders and the cheaper result stays, since less travel between chains need not mean less time
 * once the links change. Of these steps, laser toolpaths get only the merging.
 */
#include "toolpaths/cutorder/cut_order.h"

#include <utility>
#include <vector>

#include "toolpaths/cutorder/arc_fit.h"
#include "toolpaths/cutorder/chain_order.h"
#include "toolpaths/cutorder/link_optimisation.h"
#include "toolpaths/cutorder/straight_runs.h"
#include "toolpaths/machining_time.h"
#include "toolpaths/progress.h"
#include "toolpaths/toolpath_bounds.h"
#include "toolpaths/toolpath_grid.h"

namespace torlen {
namespace {

bool anySwitch(const CutOrderOptions& o) {
  return o.stayDown || o.lowLifts || o.areaFirst || o.partsFirst || o.rapidDown || o.mergeLines ||
         o.fitArcs;
}

void optimizeLinksIn(Toolpath& toolpath, const CutOrderOptions& options, double topZ, double from,
                     double to) {
  OpSubRange range(from, to);
  optimizeLinks(toolpath, options, topZ);
}

}  // namespace

double cutOrderCost(Toolpath& toolpath) {
  double cost = updateToolpathSeconds(toolpath, kDefaultRapidRate);
  double h = toolpath.safeZ - 1e-6;
  double previousZ = toolpath.homeZ;
  for (const Move& move : toolpath.moves) {
    // Each rapid from below safe height up to it costs one extra second, so 44 s with 1 retract
    // (45) beats 40 s with 6 (46).
    if (move.kind == mkRapid && move.z >= h && previousZ < h) cost += 1;
    previousZ = move.z;
  }
  return cost;
}

void optimizeCutOrder(Toolpath& toolpath, const CutOrderOptions& options, double topZ) {
  if (!toolpath.tool || toolpath.moves.size() < 2 || !anySwitch(options)) return;
  if (!toolpathCoordinatesUsable(toolpath)) return;
  bool laser = isLaserToolpath(toolpath);
  if (!laser) {
    std::vector<Move> unordered = toolpath.moves;
    if (options.partsFirst && !toolpath.keepReversals && !toolpath.keepCutOrder) {
      OpSubRange range(0, 0.2);
      reorderCutChains(toolpath);
    }
    if (options.stayDown || options.lowLifts || options.rapidDown) {
      // Reordering changed nothing, so one run of the link step is enough.
      if (toolpath.moves == unordered) {
        optimizeLinksIn(toolpath, options, topZ, 0.2, 0.9);
      } else {
        optimizeLinksIn(toolpath, options, topZ, 0.2, 0.55);
        double costA = cutOrderCost(toolpath);
        // Keeps the first result and puts the original order back for the second run.
        std::vector<Move> candidateA = std::exchange(toolpath.moves, std::move(unordered));
        optimizeLinksIn(toolpath, options, topZ, 0.55, 0.9);
        double costB = cutOrderCost(toolpath);
        // A tie goes to the reordered moves.
        if (costA <= costB) toolpath.moves = std::move(candidateA);
      }
    }
  }
  checkOpStop(0.9);
  if (options.mergeLines) mergeStraightRuns(toolpath);
  if (options.fitArcs && !laser) fitArcMoves(toolpath);
  checkOpStop(1.0);
  toolpath.linkRegion.clear();
  updateToolpathSeconds(toolpath, kDefaultRapidRate);
}

}  // namespace torlen
