/*
 * Puts a finished block of vertices and indices on the GPU behind a shared handle, and draws a
 * texture as a flat quad. The mesh object owns its GPU mesh, which goes either early through
 * releaseStaticMeshGpu or in the destructor with the last handle. The quad's mesh lives in the
 * renderer, made at first use and refilled at each draw.
 */
#include "simulation/scene/static_mesh.h"

#include <utility>

#include "simulation/scene/batches.h"

namespace torlen {

StaticMeshObject::~StaticMeshObject() {
  if (mesh) freeGpuMesh(mesh);
}

StaticMesh newStaticMesh(std::span<const std::byte> vertices, std::int64_t vertexBytes,
                         std::span<const std::uint32_t> indices, std::int64_t indexCount,
                         std::int64_t cutterFirstIndex, std::int64_t cutterIndexCount) {
  checkedByteCount(indexCount, 4);
  auto out = std::make_shared<StaticMeshObject>();
  // Offsets are in bytes: three groups of 3 floats start at 0, 12 and 24, and the single float at
  // 36 ends at 40, the stride passed below.
  const VertexAttrib layout[] = {vertexAttrib(0, vakFloat, 3, 0), vertexAttrib(1, vakFloat, 3, 12),
                                 vertexAttrib(2, vakFloat, 3, 24),
                                 vertexAttrib(3, vakFloat, 1, 36)};
  out->mesh = newGpuMesh(40, layout, 0, {}, true);
  if (vertexBytes > 0) setMeshVertices(out->mesh, vertices, vertexBytes, buStatic);
  if (indexCount > 0) setMeshIndices(out->mesh, indices, indexCount, buStatic);
  out->indexCount = indexCount;
  out->cutterFirstIndex = cutterFirstIndex;
  out->cutterIndexCount = cutterIndexCount;
  return out;
}

// Handles may outlive this call. Clearing the pointer keeps the destructor from freeing the mesh
// twice and lets drawSweepItems skip it.
void releaseStaticMeshGpu(StaticMeshObject& mesh) {
  if (mesh.mesh) freeGpuMesh(mesh.mesh);
  mesh.mesh = nullptr;
}

void drawImageQuad(Renderer3DObject& renderer, const GpuTexture& texture, const Vec2& min,
                   const Vec2& max, double z, double alpha, double depthBias) {
  // The negated comparisons also turn away NaN bounds.
  if (!gpuTextureAlive(texture) || !(min.x < max.x) || !(min.y < max.y)) return;
  if (!renderer.quadMesh) {
    const VertexAttrib layout[] = {vertexAttrib(0, vakFloat, 3, 0),
                                   vertexAttrib(1, vakFloat, 2, 12)};
    renderer.quadMesh = newGpuMesh(20, layout, 0, {}, false);
  }
  auto f = [](double v) { return static_cast<float>(v); };
  const float quad[] = {f(min.x), f(max.y), f(z), 0, 0, f(max.x), f(max.y), f(z), 1, 0,
                        f(min.x), f(min.y), f(z), 0, 1, f(max.x), f(min.y), f(z), 1, 1};
  setMeshVertices(renderer.quadMesh, std::as_bytes(std::span<const float>(quad)), sizeof quad,
                  buStream);
  const GpuShader& p = renderer.textureProgram;
  useShader(p);
  setUniformMat4(p, "uVP", renderer.viewProj);
  setUniformFloat(p, "uAlpha", alpha);
  setUniformFloat(p, "uDepthBias", depthBias);
  bindTexture(texture, 0);
  setDepthTest(true);
  setBlendMode(bmAlpha);
  // Depth is tested but not written, so the picture does not hide what is drawn after it.
  setDepthWrite(false);
  setFaceCulling(false);
  drawMesh(renderer.quadMesh, pkTriangleStrip, 0, 4);
  unbindTexture(0, false);
  setDepthWrite(true);
}

}  // namespace torlen
