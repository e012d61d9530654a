#pragma once

// What the editing tools keep in step with the document for the 3D view: the relief surface,
// the toolpath line batches, the other side of a two-sided job and the side the simulation shows.

#include <cstdint>

#include "geometry/core/core.h"
#include "simulation/scene/scene.h"

namespace torlen {

struct AppState;

// Syncs and composes the relief, rebuilds the relief surface when the grid size changed,
// refills it and sets its base Z.
void refreshReliefSurface(AppState& app);
void refillSculptedRegion(AppState& app);
// Brings the toolpath line batches in step with the document's toolpaths and clears
// toolpathBatchesDirty.
void rebuildToolpathBatches(AppState& app);
void refreshReliefTiles(AppState& app, bool force);
void refreshOtherSideRelief(AppState& app, double viewportHeight);
void refreshOtherSideSim(AppState& app, double viewportHeight);
// The side the simulation shows: the document's active side, or the other side when the
// simulation shows that one.
int simulationSide(const AppState& app);

}  // namespace torlen
