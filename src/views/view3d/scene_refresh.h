#pragma once

// What the 3D view keeps in step with the document: the toolpath line batches, the other side of
// a two-sided job and the side the simulation shows (the relief surface is the relief tools',
// commands/tools/relief3d/relief_surface.h).

#include <cstdint>

#include "geometry/core/core.h"
#include "simulation/scene/scene.h"

namespace torlen {

struct AppState;

// Brings the toolpath line batches in step with the document's toolpaths and clears
// toolpathBatchesDirty.
void rebuildToolpathBatches(AppState& app);
void refreshOtherSideRelief(AppState& app, double viewportHeight);
void refreshOtherSideSim(AppState& app, double viewportHeight);
// The side the simulation shows: the document's active side, or the other side when the
// simulation shows that one.
int simulationSide(const AppState& app);

}  // namespace torlen
