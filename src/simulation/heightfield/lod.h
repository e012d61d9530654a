#pragma once

// The level of detail of a height-field surface: which cell centres each block draws, which
// tiles are in view, and the instance runs the passes draw.

#include <utility>

#include "gpu/gpu.h"
#include "simulation/heightfield/surface.h"
#include "simulation/scene/scene.h"

namespace torlen {

void prepareSurface(Renderer3DObject& r, HeightFieldSurfaceObject& s, const GpuTexture& heights,
                    bool depthMode, double depthNear, double depthFar, bool cutThrough,
                    double bottomZ, bool lodOn, int level, bool planeOn, double planeZ,
                    bool errorAllowed, const GpuTexture& underside);
// (zLo, zHi) of the drawn heights.
std::pair<double, double> surfaceZRange(const HeightFieldSurfaceObject& s, bool depthMode,
                                        double depthNear, double depthFar, bool widen,
                                        double bottomZ);
// Leaves out of the prepared instances the blocks (with a cell of margin, heights zLo ... zHi)
// that lie wholly outside viewProj's view; the side walls stay. For a draw of a small part of the
// view, after the prepare and before the passes, which then draw without preparing.
void cullBlockInstances(HeightFieldSurfaceObject& s, const Mat4& viewProj, double zLo, double zHi);
void buildBlockInstances(Renderer3DObject& r, HeightFieldSurfaceObject& s, double zLo, double zHi,
                         bool lodOn, int level, const SurfaceMeasureParams& params,
                         bool errorAllowed);

}  // namespace torlen
