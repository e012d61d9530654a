/*
 * Chooses the textures and colours for the simulated stock and passes them, with its height range,
 * to the general surface drawing functions. The top, bottom and sides are separate passes that
 * share the sim's surface, depth texture and underside textures. The colour choice rests on two
 * flags, recordCutColours and showToolpathColours, and asking for the skin may draw it first, so
 * textures are gathered before a pass starts. captureSceneDepth stands apart: it copies the
 * viewport's depth into a target kept on the sim.
 */
#include "simulation/stock/stock_drawing.h"

#include <algorithm>

#include "document/material.h"
#include "simulation/stock/stock_sim.h"

namespace torlen {

namespace {

// Both flags matter: without recorded cut colours the sim's colour texture is shown even when
// toolpath colours are off.
bool skinShown(const StockSimObject& sim) {
  return sim.recordCutColours && !sim.showToolpathColours;
}

Rgba8 skinSideColour(const StockSimObject& sim) {
  Rgb c = skinColor(sim.skin);
  auto byte = [](float v) {
    // The product is cut off, not rounded: 0.5 gives 127.
    return static_cast<std::uint8_t>(std::clamp(255.0f * v, 0.0f, 255.0f));
  };
  return {byte(c[0]), byte(c[1]), byte(c[2]), 255};
}

// What a pass draws with, by the sim's colour choice.
struct StockTextures {
  GpuTexture heights, top, underside, undersideColours;
};

StockTextures stockTextures(StockSimObject& sim) {
  UndersideTextures u = undersideTextures(sim);
  StockTextures t;
  t.heights = sim.depthTexture;
  t.top = simSurfaceColours(sim);
  t.underside = u.heights;
  // The skin only replaces underside colours that exist; with none, the empty handle is passed on.
  t.undersideColours = u.colours && skinShown(sim) ? simSkinTexture(sim) : u.colours;
  return t;
}

}  // namespace

GpuTexture simSurfaceColours(StockSimObject& sim) {
  return skinShown(sim) ? simSkinTexture(sim) : sim.colourTexture;
}

Rgba8 simBaseColour(const StockSimObject& sim) {
  // Fully transparent black when toolpath colours are shown. Unlike skinShown, this does not look
  // at recordCutColours.
  return sim.showToolpathColours ? Rgba8{0, 0, 0, 0} : skinSideColour(sim);
}

bool simBottomHidden(const StockSimObject& sim, const Vec3& eye) {
  // Once there are underside heights the bottom always counts as visible. Otherwise an eye
  // strictly above zBottom hides it: with zBottom at -20, an eye at z 50 does, one at -20 does
  // not.
  return !sim.undersideHeights && eye.z > sim.zBottom;
}

void drawSimStockTop(StockSimObject& sim, Renderer3DObject& r, int level, double alpha,
                     bool prepare, const Rect& hole) {
  StockTextures t = stockTextures(sim);
  drawSurfaceTop(r, *sim.surface, t.heights, t.top, true, sim.zBottom, sim.zTop, level, false, true,
                 sim.zBottom, t.underside, t.undersideColours, simBaseColour(sim), true, 0, 0,
                 alpha, prepare, hole);
}

void drawSimStockBottom(StockSimObject& sim, Renderer3DObject& r, int level, double alpha) {
  UndersideTextures u = undersideTextures(sim);
  GpuTexture top = simSurfaceColours(sim);
  // The bottom face: the skin when it is shown, else the underside's colours or the plain skin.
  GpuTexture bottom;
  // Unlike stockTextures, this uses the skin even when the underside has no colours of its own.
  if (skinShown(sim))
    bottom = simSkinTexture(sim);
  else
    bottom = u.colours ? u.colours : sim.skinTexture;
  drawSurfaceBottom(r, *sim.surface, sim.depthTexture, top, true, sim.zBottom, sim.zTop, level,
                    sim.zBottom, alpha, u.heights, bottom, simBaseColour(sim));
}

void drawSimStockSides(StockSimObject& sim, Renderer3DObject& r, int level, double alpha) {
  StockTextures t = stockTextures(sim);
  // The sides get the opaque skin colour in both colour modes, where the top and bottom passes
  // take simBaseColour.
  drawSurfaceSides(r, *sim.surface, t.heights, t.top, true, sim.zBottom, sim.zTop, level,
                   sim.zBottom, alpha, skinSideColour(sim), t.underside, t.undersideColours);
}

void prepareSimStock(StockSimObject& sim, Renderer3DObject& r, int level) {
  // Only heights are needed here, so this goes round stockTextures and does not cause the skin to
  // be drawn.
  UndersideTextures u = undersideTextures(sim);
  prepareSurface(r, *sim.surface, sim.depthTexture, true, sim.zBottom, sim.zTop, true, sim.zBottom,
                 true, level, false, 0, true, u.heights);
}

void measureSimStock(StockSimObject& sim, Renderer3DObject& r) {
  UndersideTextures u = undersideTextures(sim);
  measureSurfaceOnly(r, *sim.surface, sim.depthTexture, true, sim.zBottom, sim.zTop, true,
                     sim.zBottom, false, 0, u.heights);
}

SceneDepthCapture captureSceneDepth(StockSimObject& sim) {
  GpuRect v = getViewport();
  // A viewport of zero width or height, as with a minimised window, still gets a texture of at
  // least one texel.
  v.width = std::max<std::int64_t>(v.width, 1);
  v.height = std::max<std::int64_t>(v.height, 1);
  const GpuTexture& t = sim.sceneDepthTexture;
  // The target is reused from call to call and made anew only when the viewport's size changes.
  if (!t || !sim.sceneDepthFramebuffer || t->width != v.width || t->height != v.height) {
    if (sim.sceneDepthFramebuffer) freeGpuFramebuffer(sim.sceneDepthFramebuffer);
    if (sim.sceneDepthTexture) freeGpuTexture(sim.sceneDepthTexture);
    sim.sceneDepthFramebuffer = nullptr;
    sim.sceneDepthTexture = newGpuTexture(v.width, v.height, tfDepth24Stencil8, {}, false, true);
    sim.sceneDepthFramebuffer = newGpuFramebufferFrom(nullptr, sim.sceneDepthTexture);
  }
  // The rectangle returned is the raised one, so its size matches the depth texture.
  return {copyViewportDepth(sim.sceneDepthFramebuffer), v};
}

}  // namespace torlen
