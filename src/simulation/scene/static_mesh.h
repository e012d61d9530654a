#pragma once

// Meshes uploaded once and then only drawn (the undercut sweep of one toolpath), pictures laid
// on a horizontal rectangle of the scene, and direction arrows sized and thinned on the GPU.
// UI thread only.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "geometry/core/core.h"
#include "gpu/gpu.h"
#include "simulation/scene/renderer.h"

namespace torlen {

// Stride 40: aPos (3 floats), aNormal (3 floats), aLocal (3 floats), aSeg (1 float).
struct StaticMeshObject {
  StaticMeshObject() = default;
  StaticMeshObject(const StaticMeshObject&) = delete;
  StaticMeshObject& operator=(const StaticMeshObject&) = delete;
  ~StaticMeshObject();

  GpuMesh mesh;
  std::int64_t indexCount = 0;
  std::int64_t cutterFirstIndex = 0;
  std::int64_t cutterIndexCount = 0;
};
using StaticMesh = std::shared_ptr<StaticMeshObject>;

StaticMesh newStaticMesh(std::span<const std::byte> vertices, std::int64_t vertexBytes,
                         std::span<const std::uint32_t> indices, std::int64_t indexCount,
                         std::int64_t cutterFirstIndex, std::int64_t cutterIndexCount);
void releaseStaticMeshGpu(StaticMeshObject& mesh);
inline void destroyStaticMesh(StaticMesh& mesh) { mesh.reset(); }
inline StaticMesh sinkStaticMesh(StaticMesh& mesh) { return std::move(mesh); }
inline StaticMesh copyStaticMesh(const StaticMesh& mesh) { return mesh; }

// The texture on the rectangle min..max at height z, row 0 at max y; nothing for an empty
// rectangle or a texture with no GPU object. Leaves blending on.
void drawImageQuad(Renderer3DObject& renderer, const GpuTexture& texture, const Vec2& min,
                   const Vec2& max, double z, double alpha, double depthBias);

struct ArrowInstance {
  float x, y, z;
  float dx, dy, dz;
  float gap;
  float room;
  std::uint32_t colour;
};
static_assert(sizeof(ArrowInstance) == 36);

struct ArrowBatchObject {
  ArrowBatchObject() = default;
  ArrowBatchObject(const ArrowBatchObject&) = delete;
  ArrowBatchObject& operator=(const ArrowBatchObject&) = delete;
  ~ArrowBatchObject();

  GpuMesh mesh;
  std::vector<ArrowInstance> instances;
  std::int64_t uploadedCount = 0;
  std::uint8_t dirty = 1;
  double arrowLength = 0;
};
using ArrowBatch = std::shared_ptr<ArrowBatchObject>;

ArrowBatch newArrowBatch();
void clearArrowBatch(ArrowBatchObject& batch);
// Does not mark the batch dirty: owners refill it whole, starting with clearArrowBatch.
void addArrow(ArrowBatchObject& batch, const Vec3& tip, const Vec3& direction, double gap,
              double room, std::uint32_t colour);
// Sizes and width in pixels, the least gap in arrow lengths.
void drawArrows(Renderer3DObject& renderer, ArrowBatchObject& batch, const Mat4& matrix,
                double leastSize, double largestSize, double armWidth, double leastGap,
                bool depthTest, bool clipBelow, double clipZ);
// Pixels one millimetre covers at the point, as the arrow program measures it.
double arrowPixelsPerUnit(const Mat4& matrix, const Vec3& point);
inline void destroyArrowBatch(ArrowBatch& batch) { batch.reset(); }
inline ArrowBatch sinkArrowBatch(ArrowBatch& batch) { return std::move(batch); }
inline ArrowBatch copyArrowBatch(const ArrowBatch& batch) { return batch; }

ShaderSources arrowProgramSources();

}  // namespace torlen
