#pragma once

// The swept-tool preview: for each simulated toolpath whose tool undercuts, the volume its
// undercutting part has swept so far is cut out of the drawn stock, so what a T-slot or a thread
// mill removes under the surface shows. UI thread only.

#include <cstdint>
#include <vector>

#include "commands/toolpaths/toolpath_preview.h"
#include "simulation/scene/swept_cuts.h"

namespace torlen {

struct AppState;
struct StockSimObject;

// The items of the simulation's undercutting toolpaths on the shown sheet and side, each drawn
// as far as playback has cut it (the move under way up to the tool).
std::vector<SweepItem> sweptToolpathItems(AppState& app, StockSimObject& sim);
// The items cut out of what the current target holds so far, at the opacity the stock is drawn
// with. Nothing without items or when the scene's depth cannot be captured.
void sweptToolpathPass(AppState& app, StockSimObject& sim, double opacity);

}  // namespace torlen
