#pragma once

// Small operations the 3D view calls while it draws and handles the pointer: the side it shows,
// the preview mesh of a toolpath, the box around dragged components, the base-height readout,
// live component moves and the height handles of model tabs.

#include <cstdint>
#include <memory>
#include <utility>

#include "geometry/core/core.h"

namespace torlen {

struct AppState;
struct Toolpath;
struct SweptToolMesh;

// The job side (0 top, 1 bottom) the 3D view shows: the other side while the preview turns the
// stock over during its run and has not turned it yet.
int viewedSide(const AppState& app);
// The preview mesh of the toolpath: the document's own for a document toolpath, else one built
// on first use and kept while the toolpath lives; none when it has no swept solid.
std::shared_ptr<SweptToolMesh> toolpathMeshFor(AppState& app,
                                               const std::shared_ptr<Toolpath>& toolpath);
// The meshes the cache of non-document toolpaths holds now.
std::size_t cachedToolpathMeshes(AppState& app);
// Frees every cached mesh: on the UI thread while the graphics still exist.
void releaseToolpathMeshCache(AppState& app);

struct ComponentDragBox {
  Vec2 min, max;
  double zMin = 0, zMax = 0;
};
// The box drawn around the components during a handle drag.
ComponentDragBox componentDragBox3D(AppState& app);
// The largest base height among the selected components of the live relief, at least 0.
double selectedBaseHeight(AppState& app);
// Moves the dragged components to their start cells + (dx, dy), recomposing and repainting
// only the cells they left and reached.
void moveComponentsLive(AppState& app, std::int64_t dx, std::int64_t dy);
// (bottom z, top z) of the model tab being edited.
std::pair<double, double> tabHeightBase(AppState& app);
// Sets the tab's thickness and top from a z range, cut to the stock and on 0.1 mm steps.
void setModelTabZ(AppState& app, std::int64_t index, std::int64_t side, double z1, double z2);
// A drag of the tab's top (handle 8) or bottom handle by dz mm from the z range it had at the
// press (tabHeightDrag).
void dragModelTabHeight(AppState& app, std::int64_t index, double dz);

// How a toolpath's preview mesh is built; tests put a counter in its place.
using ToolpathMeshBuilder = std::shared_ptr<SweptToolMesh> (*)(AppState& app,
                                                               const Toolpath& toolpath);
void setToolpathMeshBuilder(ToolpathMeshBuilder builder);  // nullptr restores the real one

}  // namespace torlen
