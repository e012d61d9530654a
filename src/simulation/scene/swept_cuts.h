#pragma once

// Toolpath sweeps of undercutting tools subtracted from the drawn stock in screen space: face
// counting and depth peeling over three layers find the far wall behind each cut surface
// point, an optional march carries a wall that stands in air on to the stock surface, and a
// composite lays the result over the scene with its depth. UI thread only.

#include <array>
#include <cstdint>

#include "geometry/core/core.h"
#include "gpu/gpu.h"
#include "simulation/scene/renderer.h"
#include "simulation/scene/static_mesh.h"

namespace torlen {

using Rgba8 = std::array<std::uint8_t, 4>;

// One sweep to draw; the cutter fields are those of its SweepCut.
struct SweepItem {
  StaticMesh mesh;
  std::int64_t indexLimit = 0;
  double cutStep = 1e12;
  Vec3 cutPos;
  Vec3 cutLeft;
  Vec3 cutFwd;
  std::uint8_t showCutter = 0;
  Vec3 cutColor{-1, 0, 0};  // x < 0: the stock's own colour
};

// sceneDepth: a depth texture of the view drawn so far, the viewport's size, not the current
// target's own depth attachment. stockHeights holds 0 … 1 between bottomZ and topZ, or nil for
// no march. sideColor: alpha 0 takes the colour of the deepest cell around. Draws into the
// current target and viewport; leaves depth test and writes on (LESS), blending and culling off.
// A target the GPU cannot make raises its error; an incomplete one draws nothing.
void drawSweptCuts(Renderer3DObject& renderer, const SweepItem* items, std::int64_t itemCount,
                   const GpuTexture& sceneDepth, const GpuTexture& stockColors,
                   const Vec2& stockOrigin, double cellSize, double alpha,
                   const GpuTexture& stockHeights, double bottomZ, double topZ,
                   const Rgba8& sideColor);

ShaderSources sweepProgramSources();
ShaderSources cutCompositeProgramSources();
ShaderSources wallProgramSources();

}  // namespace torlen
