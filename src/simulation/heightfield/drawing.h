#pragma once

// Drawing a height-field surface with the renderer's blocks and floor programs: the top, the
// underside (as blocks or one flat quad), the four side walls, and a top-down picture into a
// target. heights and colours, when given, replace the surface's own textures.

#include <array>
#include <cstdint>

#include "geometry/core/core.h"
#include "gpu/gpu.h"
#include "simulation/heightfield/surface.h"
#include "simulation/scene/scene.h"

namespace torlen {

using Rgba8 = std::array<std::uint8_t, 4>;

void drawSurfaceTop(Renderer3DObject& r, HeightFieldSurfaceObject& s, const GpuTexture& heights,
                    const GpuTexture& colours, bool depthMode, double depthNear, double depthFar,
                    int level, bool gray, bool cutThrough, double bottomZ,
                    const GpuTexture& underside, const GpuTexture& undersideColors,
                    const Rgba8& sideColor, bool lodOn, int planePass, double planeZ, double alpha,
                    bool prepare, const Rect& hole);
void drawSurfaceBottom(Renderer3DObject& r, HeightFieldSurfaceObject& s, const GpuTexture& heights,
                       const GpuTexture& colours, bool depthMode, double depthNear, double depthFar,
                       int level, double bottomZ, double alpha, const GpuTexture& underside,
                       const GpuTexture& undersideColors, const Rgba8& sideColor);
void drawSurfaceSides(Renderer3DObject& r, HeightFieldSurfaceObject& s, const GpuTexture& heights,
                      const GpuTexture& colours, bool depthMode, double depthNear, double depthFar,
                      int level, double bottomZ, double alpha, const Rgba8& sideColor,
                      const GpuTexture& underside, const GpuTexture& undersideColors);
void drawFlatBottom(Renderer3DObject& r, HeightFieldSurfaceObject& s, const GpuTexture& heights,
                    const GpuTexture& colours, bool depthMode, double depthNear, double depthFar,
                    double bottomZ, double alpha, const GpuTexture& undersideColors);
// Draws the top at full detail filling the target exactly, seen from straight above. The
// camera, viewProj, viewport, blend, scissor and depth state come back as they were.
void renderSurfaceTopDown(Renderer3DObject& r, HeightFieldSurfaceObject& s,
                          const GpuFramebuffer& target, bool gray);

void setBlockUniforms(Renderer3DObject& r, HeightFieldSurfaceObject& s, const GpuTexture& heights,
                      const GpuTexture& colours, bool depthMode, double depthNear, double depthFar,
                      int step);
void bindUndersideTextures(Renderer3DObject& r, const GpuTexture& underside,
                           const GpuTexture& undersideColors);
void drawBlockRuns(Renderer3DObject& r, HeightFieldSurfaceObject& s);

}  // namespace torlen
