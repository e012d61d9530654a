// Calls of the 3D view into parts that do not exist yet, each with its owner's signature: they
// do nothing or answer "none".

#include "document/document.h"
#include "simulation/scene/scene.h"
#include "state/app_state.h"
#include "views/view3d/camera_nav.h"
#include "views/view3d/cube_turn.h"
#include "views/view3d/scene_refresh.h"
#include "views/view3d/view_cube.h"

namespace torlen {

// Camera navigation (views/view3d/camera_nav).
DepthPick depthPick3D(AppState&, double, double) { return {}; }
Vec3 pointerPivot3D(AppState& app, double, double) {
  return app.renderer3d ? app.renderer3d->camera.target : Vec3{};
}
void wheelZoom3D(AppState&, bool, double, double) {}
void rotateGesture3D(AppState&, bool, double, double) {}

// The orientation cube (views/view3d/view_cube, views/view3d/cube_turn).
void drawViewCube(AppState&, const UiRect&, bool, int) {}
void stepViewCubeTurn(AppState&) {}

// The editing tools' scene refreshes and the simulation's playback.
void refreshReliefSurface(AppState&) {}
void refillSculptedRegion(AppState&) {}
void rebuildToolpathBatches(AppState&) {}
void refreshReliefTiles(AppState&, bool) {}
void refreshOtherSideRelief(AppState&, double) {}
void refreshOtherSideSim(AppState&, double) {}
int simulationSide(const AppState& app) {
  return app.doc ? static_cast<int>(app.doc->activeSide) : 0;
}
void simPlaybackStep(AppState&) {}
NearestMove nearestToolpathMove(AppState&, std::int64_t, const Vec3&, const Mat4&) { return {}; }
void drawToolpathArrows(AppState&, std::int64_t, std::int64_t, const Vec3&, const Mat4&, double,
                        const LineSurfaces&) {}

}  // namespace torlen
