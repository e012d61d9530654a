#pragma once

// What the editing tools keep in step with the document for the 3D view: the relief surface,
// the toolpath line batches, the other side of a two-sided job, the side the simulation shows,
// and the toolpath move under the pointer with its arrows.

#include <cstdint>

#include "geometry/core/core.h"
#include "simulation/scene/scene.h"

namespace torlen {

struct AppState;

// Syncs and composes the relief, rebuilds the relief surface when the grid size changed,
// refills it and sets its base Z.
void refreshReliefSurface(AppState& app);
void refillSculptedRegion(AppState& app);
// The toolpath line batches, coloured by move kind.
void rebuildToolpathBatches(AppState& app);
void refreshReliefTiles(AppState& app, bool force);
void refreshOtherSideRelief(AppState& app, double viewportHeight);
void refreshOtherSideSim(AppState& app, double viewportHeight);
// The side the simulation shows: the document's active side, or the other side when the
// simulation shows that one.
int simulationSide(const AppState& app);

// The move of a toolpath nearest to a point, with its distance in mm; move -1 when none.
struct NearestMove {
  std::int64_t move = -1;
  double distance = 0;
};
NearestMove nearestToolpathMove(AppState& app, std::int64_t toolpath, const Vec3& point,
                                const Mat4& viewProj);
// The direction arrows of one move, lines below clipZ left out, behind the occluders hidden.
void drawToolpathArrows(AppState& app, std::int64_t toolpath, std::int64_t move, const Vec3& point,
                        const Mat4& viewProj, double clipZ, const LineSurfaces& occluders);

}  // namespace torlen
