/*
 * Traces vectors at a single depth. calcEngrave collects the usable vectors with their first
 * points, orders them from home and gives each a travel at safe Z, a plunge, the trace and a
 * retract.
 */
#include "toolpaths/drillengrave/engrave_operation.h"

#include <cmath>
#include <vector>

#include "base/errors.h"
#include "toolpaths/generators/generators.h"
#include "toolpaths/machining_time.h"
#include "toolpaths/toolpath_moves.h"

namespace torlen {

ToolpathPtr calcEngrave(std::span<const Path> paths, const std::shared_ptr<Tool>& tool,
                        double depth, const CutSetup& setup, const std::string& name) {
  if (!std::isfinite(depth)) throw ValueError("Engraving depth is not a finite number");
  if (!(setup.safeZ > setup.topZ)) throw ValueError("Safe Z must lie above the material surface");
  ToolpathPtr tp = newOperationToolpath(name, "Engrave", tool, setup);
  // kept and starts grow together, so an index from nearestOrder fits both. The pointers refer
  // into the caller's paths.
  std::vector<const Path*> kept;
  std::vector<Vec2> starts;
  for (const Path& path : paths) {
    if (path.verts.size() < 2) continue;
    kept.push_back(&path);
    starts.push_back(path.verts.front().p);
  }
  double z = setup.topZ - depth;
  for (int i : nearestOrder(starts, {setup.homeX, setup.homeY})) {
    Vec2 s = starts[i];
    travelAtSafeZ(*tp, s.x, s.y);
    addPlunge(*tp, s.x, s.y, z, 0);
    emitPathAtZ(*tp, *kept[i], z, setup.tolerance);
    // The retract rises from the point where the emitted trace really ended.
    Vec3 end = lastToolpathPoint(*tp);
    addRapid(*tp, end.x, end.y, setup.safeZ);
  }
  updateToolpathSeconds(*tp, 3000);
  return tp;
}

}  // namespace torlen
