// Calls of the calculation start that other work lands; each does the least its owner must.

#include "commands/calc/calc.h"
#include "commands/toolpaths/toolpath_commands.h"
#include "simulation/stock/stock_sim.h"
#include "state/app_state.h"
#include "toolpaths/toolpath.h"

namespace torlen {

// Stand-in until the recalculation lists land.
std::vector<ToolpathPtr> predecessorToolpaths(const AppState& app, const Toolpath& toolpath) {
  std::vector<ToolpathPtr> out;
  if (!app.doc) return out;
  const bool twoSided = app.doc->job.doubleSided;
  if (twoSided && toolpath.side == 1)
    for (const ToolpathPtr& tp : app.doc->toolpaths)
      if (tp && tp->enabled && tp->sheet == toolpath.sheet && tp->side == 0) out.push_back(tp);
  const std::int64_t group = calcGroupOf(toolpath);
  for (const ToolpathPtr& tp : app.doc->toolpaths) {
    if (!tp) continue;
    if (calcGroupOf(*tp) == group) break;
    if (tp->enabled && tp->sheet == toolpath.sheet && (!twoSided || tp->side == toolpath.side))
      out.push_back(tp);
  }
  return out;
}

// Stand-in until the stepped pre-pass lands: draws every move at once.
bool stepRestSim(RestSimRun& run, double) {
  if (run.sim) advanceStockSim(*run.sim, -1);
  return true;
}

}  // namespace torlen
