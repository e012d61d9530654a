#pragma once

// Passes of the 3D scene drawn when their situation arises: the Trace Image preview on the stock
// top, the relief's zero plane with the grid's outline, the laser spot of a laser tool, and the
// simulated stock drawn as one translucent body. Their batches and keys live in the scene cache.

#include <functional>
#include <string>

#include "geometry/core/core.h"

namespace torlen {

struct AppState;
struct StockSimObject;
struct Tool;
struct Renderer3DObject;

// The height above the tool point a laser's beam starts from without a focal length, mm.
constexpr double kLaserHeadHeight = 25;

// The trace preview's key: the shown trace's key, the number of paths and the stock-top Z.
std::string tracePreviewKey3D(const AppState& app);
// The tracer's preview outlines at the stock top, rebuilt only when their key changes.
void drawTracePreview3D(AppState& app);
// The relief's flat zero plane at its base Z, translucent, and the outline of the relief grid.
void drawZeroPlane3D(AppState& app);
// Beam and glow of a laser at position; the meshes are rebuilt only when the spot radius or the
// beam's ends change.
void drawLaserSpot(AppState& app, const Tool& tool, const Vec3& position);
// The simulated stock as one translucent body: a depth pass keeps the nearest surface, a colour
// pass shades it once. The GPU state is restored on every exit.
void drawTranslucentStock(AppState& app, StockSimObject& sim);
// The two passes of the translucent stock around draw (called with the opacity): depth alone,
// then colour over the nearest depth; colour writes, depth writes and the depth test less are
// back on however draw ends.
void translucentPasses(Renderer3DObject& r, const std::function<void(double)>& draw);

}  // namespace torlen
