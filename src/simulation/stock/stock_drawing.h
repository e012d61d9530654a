#pragma once

// Drawing the simulated stock through its height-field surface: heights straight from the
// depth texture (depth 0 at zBottom, 1 at zTop), holes where the stock is cut through, the
// underside when it was turned over, and the colours by the sim's choice: the cut colours while
// showToolpathColours is set, else the material skin when recordCutColours is set, else the
// colour texture (which then still holds the skin). UI thread only.

#include <cstdint>

#include "geometry/core/core.h"
#include "gpu/gpu.h"
#include "simulation/heightfield/heightfield.h"
#include "simulation/scene/scene.h"

namespace torlen {

struct StockSimObject;

// The three passes of a frame, in the renderer's camera, into the current target. The top
// prepares the surface when prepare is set; hole leaves out what lies over that rectangle
// (empty when minX > maxX).
void drawSimStockTop(StockSimObject& sim, Renderer3DObject& r, int level, double alpha,
                     bool prepare, const Rect& hole);
void drawSimStockBottom(StockSimObject& sim, Renderer3DObject& r, int level, double alpha);
void drawSimStockSides(StockSimObject& sim, Renderer3DObject& r, int level, double alpha);
// The level of detail and, when it is done, the measuring, without drawing.
void prepareSimStock(StockSimObject& sim, Renderer3DObject& r, int level);
// Keeps the surface measured when the stock is not drawn.
void measureSimStock(StockSimObject& sim, Renderer3DObject& r);
// The top's colour texture (new reference).
GpuTexture simSurfaceColours(StockSimObject& sim);
// The colour of bare material on the top's steep faces: (0, 0, 0, 0) while the cut colours are
// shown, else the skin's colour.
Rgba8 simBaseColour(const StockSimObject& sim);
// No underside and the eye above zBottom: the flat bottom face cannot be seen.
bool simBottomHidden(const StockSimObject& sim, const Vec3& eye);

struct SceneDepthCapture {
  bool ok = false;
  GpuRect viewport;
};
// Copies the depth drawn so far in the current target, within the viewport, into the sim's
// scene-depth texture (remade when the viewport's size changes).
SceneDepthCapture captureSceneDepth(StockSimObject& sim);

}  // namespace torlen
