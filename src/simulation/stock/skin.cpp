// The material skin: the pattern of the stock's material drawn once per simulation into a
// texture of one texel per cell, sampled at each texel's corner.
#include <string>
#include <vector>

#include "base/errors.h"
#include "document/material.h"
#include "simulation/stock/stock_steps.h"

namespace torlen {

namespace {

// One triangle with corners (-1, -1), (3, -1) and (-1, 3), which covers the whole viewport. The
// corners come from gl_VertexID, so the bound mesh's own vertex data is not read.
constexpr const char* kSkinTriangleVertex = R"(#version 330 core
void main() {
  int i = gl_VertexID;
  gl_Position = vec4(i == 1 ? 3.0 : -1.0, i == 2 ? 3.0 : -1.0, 0.0, 1.0);
}
)";

// The materials' own pattern functions (document/material.cpp: noiseLattice, hashNoise,
// smoothNoise, skinShade) with the same constants; a change there is a change here. A lattice
// coordinate is floor(v) as a signed 32-bit integer whose bits are then taken as unsigned: a
// negative float converted straight to uint is undefined and drivers differ.
constexpr const char* kSkinFragment = R"(#version 330 core
uniform int uPattern;
uniform vec3 uBase;
uniform float uCell;
uniform float uRingSpacing;
uniform float uContrast;
uniform float uAmount;
uniform float uSlate;
uniform vec2 uOffset;
out vec4 fragColor;
uint noiseLattice(float v) {
  // 2147483520 is the largest float below 2^31.
  return uint(int(clamp(floor(v), -2147483648.0, 2147483520.0)));
}
float hashNoise(uint x, uint y) {
  uint h = x * 374761393u + y * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h = h ^ (h >> 16);
  return float(h & 0xFFFFu) / 65535.0;
}
float smoothNoise(float x, float y) {
  float fx = floor(x), fy = floor(y);
  float tx = x - fx, ty = y - fy;
  float sx = tx * tx * (3.0 - 2.0 * tx), sy = ty * ty * (3.0 - 2.0 * ty);
  uint ix = noiseLattice(x), iy = noiseLattice(y);
  float a = hashNoise(ix, iy), b = hashNoise(ix + 1u, iy);
  float c = hashNoise(ix, iy + 1u), d = hashNoise(ix + 1u, iy + 1u);
  return mix(mix(a, b, sx), mix(c, d, sx), sy);
}
float shade(float wx, float wy) {
  if (uPattern == 0) {
    float warp = 12.0 * smoothNoise(0.02 * wx, 0.08 * wy) + 2.0 * smoothNoise(0.07 * wx, 0.3 * wy);
    float g = (0.15 * wy + warp) / uRingSpacing;
    float ring = 0.5 + 0.5 * sin(6.28318530718 * g);
    float fine = 0.5 * smoothNoise(0.9 * wx, 0.15 * wy);
    return (1.0 - uContrast) + uContrast * (0.7 * ring + 0.3 * fine) + 0.04;
  }
  if (uPattern == 1) return 1.0 - 0.5 * uAmount + uAmount * smoothNoise(1.3 * wx, 1.3 * wy);
  if (uPattern == 2) {
    float a = smoothNoise(2.2 * wx, 2.2 * wy);
    float b = smoothNoise(0.6 * wx + 7.0, 0.6 * wy + 3.0);
    float fleck = hashNoise(noiseLattice(3.0 * wx), noiseLattice(3.0 * wy));
    float dark = fleck < 0.12 ? -0.35 : (fleck > 0.94 ? 0.3 : 0.0);
    return 0.78 + 0.22 * (0.6 * a + 0.4 * b) + dark * uSlate;
  }
  if (uPattern == 3) {
    float warp = 6.0 * smoothNoise(0.05 * wx, 0.05 * wy) + 1.5 * smoothNoise(0.2 * wx, 0.2 * wy);
    float v = abs(sin(2.0 * (0.08 * wx + 0.05 * wy + warp)));
    float vein = pow(max(v, 1e-6), 14.0);
    float cloud = smoothNoise(0.15 * wx, 0.15 * wy);
    return 1.0 - 0.45 * vein - 0.06 * cloud;
  }
  float streak = smoothNoise(0.4 * wx, 9.0 * wy);
  float broad = smoothNoise(0.05 * wx, 0.6 * wy);
  return 0.86 + 0.1 * streak + 0.08 * broad;
}
void main() {
  // Texel (i, j) at its corner.
  vec2 ij = floor(gl_FragCoord.xy);
  vec2 w = ij * uCell + uOffset;
  fragColor = vec4(clamp(uBase * shade(w.x, w.y), 0.0, 1.0), 1.0);
}
)";

// Clears the caller's handle as well, because drawSkin and simSkinTexture take a non-null handle
// as a finished texture.
void freeSkinTexture(GpuTexture& t) {
  if (t) freeGpuTexture(t);
  t = nullptr;
}
void freeSkinTarget(GpuFramebuffer& f) {
  if (f) freeGpuFramebuffer(f);
  f = nullptr;
}

// A cols x rows RGBA8 texture with a colour target on it; on failure nothing of them is kept
// and the error passes on.
void makeSkinTarget(const StockSimObject& sim, GpuTexture& texture, GpuFramebuffer& target) {
  // Both handles are references to the sim's own fields. If this call throws, neither has been
  // assigned yet, so it can stay outside the try.
  texture = newGpuTexture(sim.cols, sim.rows, tfRGBA8, {}, false, true);
  try {
    target = newGpuFramebufferFrom(texture, nullptr);
    if (!framebufferComplete(target)) throw ValueError("Skin framebuffer incomplete");
  } catch (...) {
    // Resetting both fields to null makes the next drawSkin or simSkinTexture build them again
    // instead of using a half-made target.
    freeSkinTarget(target);
    freeSkinTexture(texture);
    throw;
  }
}

}  // namespace

// Both sources are handed out as copies of the same text that makeSkinShader compiles.
std::string skinVertexSource() { return kSkinTriangleVertex; }
std::string skinFragmentSource() { return kSkinFragment; }

// Has to run before the first drawSkin, which uses this shader. One shader serves all skins, since
// the pattern and its parameters are uniforms, so setSimSkin does not rebuild it.
void makeSkinShader(StockSimObject& sim) {
  sim.skinShader = newGpuShader(kSkinTriangleVertex, kSkinFragment, 0);
}

// Draws the unflipped skin when it is not there yet; otherwise returns at once. The result stays
// until setSimSkin drops it, so a change to the cell size or skinOffset alone does not redraw it.
void drawSkin(StockSimObject& sim) {
  if (sim.skinTexture && sim.skinFramebuffer) return;
  freeSkinTexture(sim.skinTexture);
  makeSkinTarget(sim, sim.skinTexture, sim.skinFramebuffer);
  // Saved before the render target changes and restored last, since this can run in the middle of
  // a frame, when a draw first asks for the skin.
  SimGpuState state = saveGpuState();
  bool depth = depthTestEnabled();
  renderTo(sim.skinFramebuffer, ClearOp{});
  setDepthTest(false);
  // State left over from the caller would end up in the cached texture: blending would mix in old
  // texels, a scissor would leave some undrawn, culling could drop the triangle and a colour mask
  // could block the writes.
  setBlendMode(bmOff);
  noScissor();
  setFaceCulling(false);
  setColorWrite(true);
  const GpuShader& p = sim.skinShader;
  useShader(p);
  SkinPattern params = skinParams(sim.skin);
  Rgb base = skinColor(sim.skin);
  // Picks the branch in the shader's shade function: 0 to 3 have their own, and any other value
  // gets the final streak pattern.
  setUniformInt(p, "uPattern", skinPatternKind(sim.skin));
  setUniformVec3(p, "uBase", {base[0], base[1], base[2]});
  setUniformFloat(p, "uCell", sim.cell);
  // All four parameters are set whatever the pattern, but each is read by one branch only: ring
  // spacing and contrast by 0, amount by 1, slate by 2. Ring spacing is a divisor there, so it
  // must not be zero for pattern 0.
  setUniformFloat(p, "uRingSpacing", params.ringSpacing);
  setUniformFloat(p, "uContrast", params.contrast);
  setUniformFloat(p, "uAmount", params.amount);
  setUniformFloat(p, "uSlate", params.slate);
  // Added after scaling by the cell size: with cell 0.5 and offset (10, 0), texel (4, 2) samples
  // the pattern at (12, 1).
  setUniformVec2(p, "uOffset", sim.skinOffset.x, sim.skinOffset.y);
  drawMesh(sim.triangleMesh, pkTriangles, 0, 3);
  endRenderTo(nullptr);
  // Depth testing was read separately above and is only turned back on if it was on before.
  if (depth) setDepthTest(true);
  restoreGpuState(state);
}

void setSimSkin(StockSimObject& sim, std::uint8_t skin) {
  // With the same skin already drawn, the mirrored copy stays valid too, so nothing is freed.
  if (skin == sim.skin && sim.skinTexture) return;
  sim.skin = skin;
  // The mirrored copy is made from the skin texture, so it goes with it. Nothing is redrawn here;
  // the next simSkinTexture or readSkinPixels does that.
  freeSkinTexture(sim.flippedSkinTexture);
  freeSkinTarget(sim.flippedSkinFramebuffer);
  freeSkinTexture(sim.skinTexture);
  freeSkinTarget(sim.skinFramebuffer);
}

// Gives the skin as the stock now lies, drawing or mirroring it on first need. setSimSkin frees
// these textures, and so can a later call after turning the other way, so fetch the handle for
// each draw instead of keeping it.
GpuTexture simSkinTexture(StockSimObject& sim) {
  drawSkin(sim);
  if (!sim.flipped) return sim.skinTexture;
  // A copy mirrored the other way belongs to an earlier turn over.
  if (sim.flippedSkinTexture && sim.flippedSkinFramebuffer &&
      sim.flippedSkinAcrossColumns == sim.flipAcrossColumns)
    return sim.flippedSkinTexture;
  freeSkinTexture(sim.flippedSkinTexture);
  freeSkinTarget(sim.flippedSkinFramebuffer);
  makeSkinTarget(sim, sim.flippedSkinTexture, sim.flippedSkinFramebuffer);
  // The sizes match, so texels are copied one to one, and the last two arguments are opposites, so
  // exactly one axis is mirrored.
  blitFramebuffer(sim.skinFramebuffer, sim.flippedSkinFramebuffer, 0, 0, sim.cols, sim.rows, 0, 0,
                  true, false, sim.flipAcrossColumns, !sim.flipAcrossColumns);
  sim.flippedSkinAcrossColumns = sim.flipAcrossColumns;
  return sim.flippedSkinTexture;
}

// Reads the skin as drawn, without the mirroring that simSkinTexture applies to a flipped stock.
// The buffer is sized first at four bytes per texel: 200 × 100 cells take 80,000 bytes.
std::vector<std::uint8_t> readSkinPixels(StockSimObject& sim) {
  drawSkin(sim);
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(sim.cols * sim.rows * 4));
  readFramebufferPixels(sim.skinFramebuffer, 0, 0, sim.cols, sim.rows, pixels);
  return pixels;
}

}  // namespace torlen
