#pragma once

// Triangle and line batches built on the CPU, uploaded on their next draw after a change and
// drawn through the renderer with its camera. Lines are drawn plainly or over the simulated
// stock's height-field surfaces. UI thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/core/core.h"
#include "gpu/gpu.h"
#include "simulation/heightfield/surface.h"
#include "simulation/scene/renderer.h"

namespace torlen {

struct MeshVertex {
  float x, y, z;
  float nx, ny, nz;
  std::uint32_t colour;
};
static_assert(sizeof(MeshVertex) == 28);

struct LineVertex {
  float x, y, z;
  std::uint32_t colour;
};
static_assert(sizeof(LineVertex) == 16);

struct MeshBatchObject {
  MeshBatchObject() = default;
  MeshBatchObject(const MeshBatchObject&) = delete;
  MeshBatchObject& operator=(const MeshBatchObject&) = delete;
  ~MeshBatchObject();

  GpuMesh mesh;
  std::vector<MeshVertex> vertices;
  std::vector<std::uint32_t> indices;
  std::uint8_t dirty = 1;
  std::int64_t uploadedIndexCount = 0;
};
using MeshBatch = std::shared_ptr<MeshBatchObject>;

struct LineBatchObject {
  LineBatchObject() = default;
  LineBatchObject(const LineBatchObject&) = delete;
  LineBatchObject& operator=(const LineBatchObject&) = delete;
  ~LineBatchObject();

  GpuMesh mesh;
  std::vector<LineVertex> vertices;
  std::int64_t uploadedCount = 0;
  std::uint8_t dirty = 1;
};
using LineBatch = std::shared_ptr<LineBatchObject>;

// The surfaces lines are drawn over: A the stock's, B a finer patch drawn in A's place over
// its box. under is set when the lines lie outside a turned-over underside (none is buried).
struct LineSurfaces {
  HeightFieldSurface surfaceA;
  HeightFieldSurface surfaceB;
  double boxX0 = 0, boxY0 = 0, boxX1 = 0, boxY1 = 0;
  std::uint8_t under = 0;
};

// RGBA8 with r in the first byte; channels clamped to [0, 1], a channel that is not a number
// packs as 0.
std::uint32_t packColor(double r, double g, double b, double a);

MeshBatch newMeshBatch();
void addTriangle(MeshBatchObject& batch, const Vec3& a, const Vec3& b, const Vec3& c,
                 std::uint32_t colour);
void addQuad(MeshBatchObject& batch, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d,
             std::uint32_t colour);
void addQuadColors(MeshBatchObject& batch, const Vec3& a, const Vec3& b, const Vec3& c,
                   const Vec3& d, std::uint32_t colourA, std::uint32_t colourB,
                   std::uint32_t colourC, std::uint32_t colourD);
// Twelve triangles wound counter-clockwise seen from outside.
void addBox(MeshBatchObject& batch, const Vec3& min, const Vec3& max, std::uint32_t colour);
void clearMeshBatch(MeshBatchObject& batch);
void drawMeshBatch(Renderer3DObject& renderer, MeshBatchObject& batch, const Mat4& model,
                   double alpha, bool cull, bool unlit, bool screenSpace, bool noDepth);
void releaseMeshBatchGpu(MeshBatchObject& batch);
inline void destroyMeshBatch(MeshBatch& batch) { batch.reset(); }
inline MeshBatch sinkMeshBatch(MeshBatch& batch) { return std::move(batch); }
inline MeshBatch copyMeshBatch(const MeshBatch& batch) { return batch; }

LineBatch newLineBatch();
void addLine(LineBatchObject& batch, const Vec3& p0, const Vec3& p1, std::uint32_t colour);
void clearLineBatch(LineBatchObject& batch);
std::int64_t lineBatchLen(const LineBatchObject& batch);
// lineWidth in pixels, clipZ in mm, depthBias in NDC depth units.
void drawLines(Renderer3DObject& renderer, LineBatchObject& batch, bool depthTest, double lineWidth,
               bool clipBelow, double clipZ, double depthBias, const LineSurfaces& surfaces);
void drawLineBatch(Renderer3DObject& renderer, LineBatchObject& batch, const Mat4& matrix,
                   bool depthTest, double lineWidth, bool clipBelow, double clipZ, double depthBias,
                   const LineSurfaces& surfaces);
inline void destroyLineBatch(LineBatch& batch) { batch.reset(); }
inline LineBatch sinkLineBatch(LineBatch& batch) { return std::move(batch); }
inline LineBatch copyLineBatch(const LineBatch& batch) { return batch; }

// The surface-aware line program's sources.
ShaderSources surfaceLineProgramSources();

// count * stride, raising OverflowError when it does not fit.
std::int64_t checkedByteCount(std::int64_t count, std::int64_t stride);

}  // namespace torlen
