#pragma once

// Measuring a height-field surface on the GPU where its cells changed: a normal per cell and,
// per block, the error of its coarser levels and whether it mixes cells of a class (holes and
// material, or the zero plane and relief). The block information is read back asynchronously;
// each read carries the generation it measured, so a result older than a later change of the
// same blocks leaves them stale.

#include <cstdint>

#include "gpu/gpu.h"
#include "simulation/heightfield/surface.h"
#include "simulation/scene/scene.h"

namespace torlen {

// What a measurement depends on: the heights (the surface's own when nil), the underside (only
// with cutThrough), the depth mapping, the surface's scale and offset, and the class: the cells
// cut down to bottomZ with cutThrough, else the zero plane at planeZ with planeOn, else none.
SurfaceMeasureParams measureParams(const HeightFieldSurfaceObject& s, const GpuTexture& heights,
                                   bool depthMode, double depthNear, double depthFar,
                                   bool cutThrough, double bottomZ, bool planeOn, double planeZ,
                                   const GpuTexture& underside);
// The raw height that the draws turn into world z.
double rawFromWorldZ(const HeightFieldSurfaceObject& s, bool depthMode, double depthNear,
                     double depthFar, double z);
// The same textures, flags and float32 values (a NaN never equals).
bool sameMeasureParams(const SurfaceMeasureParams& a, const SurfaceMeasureParams& b);
// Brings the normal and block textures up to date where cells changed and starts a read of the
// blocks measured. False when measuring is off (the option frag) or impossible; a GPU that
// cannot render into the textures turns frag off for the renderer.
bool measureBlocks(Renderer3DObject& r, HeightFieldSurfaceObject& s,
                   const SurfaceMeasureParams& params);
// measureBlocks over at most mostTiles (-1: all) of the tiles whose cells changed, in tile order;
// the others stay dirty for a later call.
bool measureSomeBlocks(Renderer3DObject& r, HeightFieldSurfaceObject& s,
                       const SurfaceMeasureParams& params, std::int64_t mostTiles);
// Takes in the finished reads, oldest first; with wait the oldest is waited for (at most 10 s
// each); with late (and no wait) a read is first polled in the call after the one that saw it.
void collectReads(HeightFieldSurfaceObject& s, bool wait, bool late);
// measureParams and measureBlocks for an owner that does not draw the surface this frame.
void measureSurfaceOnly(Renderer3DObject& r, HeightFieldSurfaceObject& s, const GpuTexture& heights,
                        bool depthMode, double depthNear, double depthFar, bool cutThrough,
                        double bottomZ, bool planeOn, double planeZ, const GpuTexture& underside);
// measureSurfaceOnly over at most mostTiles (at least 1) of the changed tiles; true when no tile
// is left to measure (or measuring is off or impossible).
bool measureSurfaceTiles(Renderer3DObject& r, HeightFieldSurfaceObject& s,
                         const GpuTexture& heights, bool depthMode, double depthNear,
                         double depthFar, bool cutThrough, double bottomZ, bool planeOn,
                         double planeZ, const GpuTexture& underside, std::int64_t mostTiles);
// Starts the reads of every block measured and not read yet and takes them all in, waiting for
// each: the blocks' information is then as complete as the measurement.
void collectAllReads(HeightFieldSurfaceObject& s);
// The monotonic clock in nanoseconds, and the milliseconds from such a stamp to now.
std::int64_t monotonicNs();
double msSince(std::int64_t t);

}  // namespace torlen
