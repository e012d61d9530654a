/*
 * Turns the playback position of the simulation into swept tool meshes, each with the extent of
 * its cut so far, and has the renderer cut them out of the stock. sweptToolpathItems picks and
 * measures the meshes; sweptToolpathPass captures the scene depth and draws them, so the stock
 * must already be in the current target.
 */
#include "views/view3d/swept_preview.h"

#include <algorithm>

#include "commands/tools/relief3d/view3d_ops.h"
#include "document/document.h"
#include "simulation/scene/renderer.h"
#include "simulation/stock/stock_drawing.h"
#include "simulation/stock/stock_sim.h"
#include "simulation/sweep/sweep.h"
#include "state/app_state.h"
#include "views/view3d/scene_refresh.h"

namespace torlen {

std::vector<SweepItem> sweptToolpathItems(AppState& app, StockSimObject& sim) {
  std::vector<SweepItem> items;
  const auto& simulated = app.simulation.toolpaths;
  // Each queued toolpath made one group of the simulation, in queue order.
  if (!app.doc || simulated.size() != sim.groups.size()) return items;
  const View3DState& v = app.view3D;
  const int side = simulationSide(app);
  const bool twoSided = app.doc->job.doubleSided;
  const bool partial = v.simPartialIndex == sim.drawnCount && v.simPartialFraction > 0;
  // With 40 segments drawn, a partly cut one is segment 40; otherwise the last finished one is 39.
  // Nothing drawn gives 0 instead of -1.
  const std::int64_t position =
      partial ? sim.drawnCount : std::max<std::int64_t>(sim.drawnCount - 1, 0);
  // -1 matches no group, so without a valid tool position, or once the simulation is done, no
  // toolpath counts as under way.
  const std::int64_t current =
      v.simToolPosValid && !isSimDone(sim) ? groupOfSegment(sim, position) : -1;
  for (std::size_t k = 0; k < simulated.size(); ++k) {
    const auto i = static_cast<std::int64_t>(k);
    const ToolpathPtr& toolpath = simulated[k];
    if (!toolpath || toolpath->sheet != app.doc->activeSheet) continue;
    if (twoSided && toolpath->side != side) continue;
    if (!groupToolUndercuts(sim, i)) continue;
    const SweptToolMeshRef sweep = toolpathMeshFor(app, toolpath);
    if (!sweep || !sweep->mesh || !sweep->mesh->mesh) continue;
    std::int64_t moves = groupMovesDone(sim, i);
    // The move under way is counted too: source move 12 makes 13 moves. The maximum keeps finished
    // moves from being lost.
    if (i == current && partial)
      moves = std::max(moves, sourceMoveOfSegment(sim, i, sim.drawnCount) + 1);
    if (moves <= 0) continue;
    const SweepCut cut = sweepCutAt(sweep->playback, moves, i == current, app.simulation.toolPos);
    if (cut.indexLimit <= 0 && !cut.showCutter) continue;
    SweepItem item;
    item.mesh = sweep->mesh;
    item.indexLimit = cut.indexLimit;
    item.cutStep = cut.cutStep;
    item.cutPos = cut.cutPos;
    item.cutLeft = cut.cutLeft;
    item.cutFwd = cut.cutFwd;
    item.showCutter = cut.showCutter ? 1 : 0;
    if (app.settings.simColorCuts)
      item.cutColor = {toolpath->color[0], toolpath->color[1], toolpath->color[2]};
    else
      item.cutColor = {-1, -1, -1};
    items.push_back(std::move(item));
  }
  return items;
}

void sweptToolpathPass(AppState& app, StockSimObject& sim, double opacity) {
  if (!app.renderer3d) return;
  const std::vector<SweepItem> items = sweptToolpathItems(app, sim);
  // Ends before the depth capture, so a frame without items does not pay for it.
  if (items.empty()) return;
  if (!captureSceneDepth(sim).ok) return;
  const GpuTexture colours = simSurfaceColours(sim);
  drawSweptCuts(*app.renderer3d, items.data(), static_cast<std::int64_t>(items.size()),
                sim.sceneDepthTexture, colours, sim.origin, sim.cell, opacity, sim.depthTexture,
                sim.zBottom, sim.zTop, simBaseColour(sim));
}

}  // namespace torlen
