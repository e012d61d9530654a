/*
 * Gathers arrowheads on the CPU and draws them all in one instanced call, each as two thick arms
 * meeting at a tip. An instance holds only tip, direction, limits and colour; the vertex shader
 * builds the twelve corners from the vertex number, so an arrow keeps within its pixel sizes at
 * any zoom. Clearing marks the batch dirty, and the next draw then sends the instances again and
 * notes how many the GPU holds. The CPU helper at the end works out the same pixels per unit as
 * the shader.
 */
#include <algorithm>
#include <cmath>
#include <span>

#include "simulation/scene/batches.h"
#include "simulation/scene/static_mesh.h"

namespace torlen {

namespace {

// The size is the world length in pixels held between two limits: 2 units at 3 px each give 6 px,
// raised to 8 when uSizePx is 8 to 20. Arrows behind the eye, too crowded, too wide for their room
// or seen nearly end on get all corners at one point outside the view, so nothing is drawn.
constexpr const char* kArrowVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aDir;
layout(location = 2) in float aGap;
layout(location = 3) in float aRoom;
layout(location = 4) in vec4 aColor;
uniform mat4 uVP;
uniform vec2 uViewport;
uniform float uLength;
uniform vec2 uSizePx;
uniform float uWidth;
uniform float uMinGap;
out vec4 vColor;
out float vWorldZ;
void main() {
  vColor = aColor;
  vWorldZ = aPos.z;
  vec4 c = uVP * vec4(aPos, 1.0);
  float unitPx = length(vec3(uVP[0][1], uVP[1][1], uVP[2][1])) * 0.5 * uViewport.y /
                 max(c.w, 1e-9);
  float size = clamp(uLength * unitPx, uSizePx.x, uSizePx.y);
  vec4 cd = uVP * vec4(aDir, 0.0);
  vec2 d = (cd.xy * c.w - c.xy * cd.w) / max(c.w * c.w, 1e-18) * 0.5 * uViewport;
  float dl = length(d);
  if (c.w <= 1e-9 || aGap * unitPx < uMinGap * size ||
      aRoom * unitPx < 0.4 * size + uWidth + 2.0 || dl < 0.1 * unitPx) {
    gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
    return;
  }
  d /= dl;
  vec2 n = vec2(-d.y, d.x);
  int arm = gl_VertexID / 6;
  int v = gl_VertexID - 6 * arm;
  vec2 wing = (-d + n * (arm == 0 ? 0.4 : -0.4)) * size;
  vec2 t = normalize(wing);
  vec2 m = vec2(-t.y, t.x) * 0.5 * uWidth;
  const float alongOf[6] = float[6](0.0, 0.0, 1.0, 0.0, 1.0, 1.0);
  const float sideOf[6] = float[6](-1.0, 1.0, 1.0, -1.0, 1.0, -1.0);
  vec2 px = mix(-t * 0.5 * uWidth, wing, alongOf[v]) + m * sideOf[v];
  gl_Position = vec4(c.xy + px * 2.0 / uViewport * c.w, c.z - 4e-4 * c.w, c.w);
}
)";

double viewportSide(std::int64_t v) { return v < 2 ? 1.0 : static_cast<double>(v); }

}  // namespace

// The fragment stage is that of the lines, so vColor and vWorldZ must keep the names and types it
// reads.
ShaderSources arrowProgramSources() { return {kArrowVertex, lineProgramSources().fragment}; }

ArrowBatchObject::~ArrowBatchObject() {
  if (mesh) freeGpuMesh(mesh);
}

ArrowBatch newArrowBatch() {
  auto batch = std::make_shared<ArrowBatchObject>();
  const VertexAttrib layout[] = {vertexAttrib(0, vakFloat, 3, 0), vertexAttrib(1, vakFloat, 3, 12),
                                 vertexAttrib(2, vakFloat, 1, 24), vertexAttrib(3, vakFloat, 1, 28),
                                 vertexAttrib(4, vakUnorm8, 4, 32)};
  batch->mesh = newGpuMesh(0, {}, 36, layout, false);
  return batch;
}

void clearArrowBatch(ArrowBatchObject& batch) {
  batch.instances.clear();
  batch.dirty = 1;
}

// The shader compares the direction's length on screen with a tenth of a unit's, so it should have
// length one. Gap and room are in world units.
void addArrow(ArrowBatchObject& batch, const Vec3& tip, const Vec3& direction, double gap,
              double room, std::uint32_t colour) {
  auto f = [](double v) { return static_cast<float>(v); };
  batch.instances.push_back(ArrowInstance{f(tip.x), f(tip.y), f(tip.z), f(direction.x),
                                          f(direction.y), f(direction.z), f(gap), f(room), colour});
}

void drawArrows(Renderer3DObject& renderer, ArrowBatchObject& batch, const Mat4& matrix,
                double leastSize, double largestSize, double armWidth, double leastGap,
                bool depthTest, bool clipBelow, double clipZ) {
  if (batch.dirty) {
    auto n = static_cast<std::int64_t>(batch.instances.size());
    std::int64_t bytes = checkedByteCount(n, 36);
    if (n > 0)
      setMeshInstances(batch.mesh, std::as_bytes(std::span<const ArrowInstance>(batch.instances)),
                       bytes, buDynamic);
    batch.uploadedCount = n;
    batch.dirty = 0;
  }
  if (batch.uploadedCount == 0) return;
  const GpuShader& p = renderer.arrowProgram;
  useShader(p);
  GpuRect view = getViewport();
  setUniformMat4(p, "uVP", matrix);
  setUniformVec2(p, "uViewport", viewportSide(view.width), viewportSide(view.height));
  setUniformFloat(p, "uLength", batch.arrowLength);
  setUniformVec2(p, "uSizePx", leastSize, largestSize);
  setUniformFloat(p, "uWidth", armWidth);
  setUniformFloat(p, "uMinGap", leastGap);
  setUniformInt(p, "uClipBelow", clipBelow ? 1 : 0);
  setUniformFloat(p, "uClipZ", clipZ);
  setDepthTest(depthTest);
  drawMeshInstanced(batch.mesh, pkTriangles, 0, 12, batch.uploadedCount, 0);
}

// The matrix is column-major, so 1, 5 and 9 are its y row. With a row length of 0.02, a height of
// 1000 and w = 1 the result is 10 pixels.
double arrowPixelsPerUnit(const Mat4& matrix, const Vec3& point) {
  const auto& m = matrix.m;
  double h = 0.5 * std::sqrt(double{m[1]} * m[1] + double{m[5]} * m[5] + double{m[9]} * m[9]);
  double w = m[3] * point.x + m[7] * point.y + m[11] * point.z + m[15];
  GpuRect view = getViewport();
  double height = view.height < 2 ? 1.0 : static_cast<double>(view.height);
  return h * height / std::max(w, 1e-9);
}

}  // namespace torlen
