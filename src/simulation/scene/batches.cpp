/*
 * Collects coloured triangles and line segments in CPU lists and draws them through GPU meshes.
 * Adding or clearing only changes the lists and marks the batch dirty; the next draw uploads them
 * once, and later draws reuse the uploaded count until something changes. Lines take one of two
 * shader programs: the plain one with a depth bias, or one that is given the measured height field
 * they lie on. The byte count and colour helpers serve other batches as well.
 */
#include "simulation/scene/batches.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <utility>

#include "base/errors.h"

namespace torlen {

namespace {

// NaN is caught first because clamp would pass it on and converting it to an integer is undefined.
// The product is cut off, not rounded: 0.5 gives 127, and only 1.0 gives 255.
std::uint8_t channelByte(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<std::uint8_t>(std::clamp(v, 0.0, 1.0) * 255.0);
}

// The normal points to the side from which a, b, c run counter-clockwise. The length before
// scaling is twice the triangle's area, so a sliver or repeated corner gives a zero normal instead
// of a division by zero.
Vec3 faceNormal(const Vec3& a, const Vec3& b, const Vec3& c) {
  Vec3 u{b.x - a.x, b.y - a.y, b.z - a.z};
  Vec3 w{c.x - a.x, c.y - a.y, c.z - a.z};
  Vec3 n{u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x};
  double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  if (len <= 1e-9) return Vec3{0, 0, 0};
  return Vec3{n.x / len, n.y / len, n.z / len};
}

MeshVertex meshVertex(const Vec3& p, const Vec3& n, std::uint32_t colour) {
  return MeshVertex{static_cast<float>(p.x),
                    static_cast<float>(p.y),
                    static_cast<float>(p.z),
                    static_cast<float>(n.x),
                    static_cast<float>(n.y),
                    static_cast<float>(n.z),
                    colour};
}

// Must be called before the new vertices are pushed. The margin of 4 covers the largest group
// added at once, so base + 3 cannot wrap round, and the error comes before the batch has changed.
std::uint32_t baseIndex(const MeshBatchObject& batch) {
  if (batch.vertices.size() > std::numeric_limits<std::uint32_t>::max() - 4)
    throw OverflowError("mesh batch has too many vertices");
  return static_cast<std::uint32_t>(batch.vertices.size());
}

void uploadMeshBatch(MeshBatchObject& batch) {
  if (!batch.dirty) return;
  auto n = static_cast<std::int64_t>(batch.vertices.size());
  // Both sizes are checked before anything is sent, so an overflow leaves the batch dirty and the
  // GPU mesh as it was. The stride of 28 is six floats and a packed colour.
  std::int64_t bytes = checkedByteCount(n, 28);
  checkedByteCount(static_cast<std::int64_t>(batch.indices.size()), 4);
  if (n > 0)
    setMeshVertices(batch.mesh, std::as_bytes(std::span<const MeshVertex>(batch.vertices)), bytes,
                    buStatic);
  if (!batch.indices.empty())
    setMeshIndices(batch.mesh, batch.indices, static_cast<std::int64_t>(batch.indices.size()),
                   buStatic);
  batch.uploadedIndexCount = static_cast<std::int64_t>(batch.indices.size());
  batch.dirty = 0;
}

void uploadLineBatch(LineBatchObject& batch) {
  if (!batch.dirty) return;
  auto n = static_cast<std::int64_t>(batch.vertices.size());
  std::int64_t bytes = checkedByteCount(n, 16);
  if (n > 0)
    setMeshVertices(batch.mesh, std::as_bytes(std::span<const LineVertex>(batch.vertices)), bytes,
                    buDynamic);
  batch.uploadedCount = n;
  batch.dirty = 0;
}

// Grid uniforms of one measured surface under the given names' suffix.
void setSurfaceUniforms(const GpuShader& p, const HeightFieldSurfaceObject& s, const char* suffix) {
  std::string sx = suffix;
  const SurfaceMeasureParams& m = s.measuredWith;
  setUniformVec2(p, "uOrigin" + sx, s.originX, s.originY);
  setUniformFloat(p, "uCell" + sx, s.cell);
  setUniformIVec2(p, "uSize" + sx, s.cols, s.rows);
  // The pair is a scale and an offset for the stored value. In depth mode the near and far range
  // is folded in: near 2, far 10, zScale -1 and zOffset 50 give (-8, 48), so a stored 0.5 means
  // height 44.
  if (m.depthMode)
    setUniformVec2(p, "uZ" + sx, (double{m.depthFar} - m.depthNear) * m.zScale,
                   double{m.depthNear} * m.zScale + m.zOffset);
  else
    setUniformVec2(p, "uZ" + sx, m.zScale, m.zOffset);
}

// The surface line program must already be in use and surfaceA set, as drawLineBatch sees to.
void setSurfaceLineUniforms(Renderer3DObject& r, const LineSurfaces& surfaces) {
  const GpuShader& p = r.surfaceLineProgram;
  const OrbitCamera& cam = r.camera;
  GpuRect view = getViewport();
  double vw = view.width < 2 ? 1 : static_cast<double>(view.width);
  double vh = view.height < 2 ? 1 : static_cast<double>(view.height);
  double rPixels = r.hfOptions.off * r.hfOptions.tol;
  double halfTan = std::tan(cam.fieldOfView / 2);
  // The raise is given in pixels and turned into world units. In an orthographic view it is the
  // same everywhere: distance 100, halfTan 0.5 and 1000 pixels make 10 pixels per unit, so 2
  // pixels are 0.2. In perspective it grows with distance, so the second component holds the
  // factor per unit, here 0.002.
  if (cam.orthographic) {
    double span = 2 * cam.distance * halfTan;
    double scale = span <= 1e-9 ? 1e9 : std::max(vh / span, 1e-9);
    setUniformVec2(p, "uRaise", rPixels / scale, 0);
  } else {
    setUniformVec2(p, "uRaise", 0, rPixels * 2 * halfTan / std::max(vh, 1.0));
  }
  setUniformInt(p, "uUnder", surfaces.under);
  setUniformVec4(p, "uView", static_cast<double>(view.x), static_cast<double>(view.y), vw, vh);
  // The size of one pixel, split the same way: a constant 2 * 100 * 0.5 / 1000 = 0.1 units when
  // orthographic, otherwise a factor per unit of distance.
  double t = vh <= 1 ? halfTan : halfTan / vh;
  if (cam.orthographic)
    setUniformVec2(p, "uPixel", 2 * cam.distance * t, 0);
  else
    setUniformVec2(p, "uPixel", 0, 2 * t);
  CameraBasis basis = cameraBasis(cam);
  setUniformVec3(p, "uRight", basis.right);
  setUniformVec3(p, "uUp", basis.up);
  setUniformFloat(p, "uEps", r.hfOptions.eps);
  const HeightFieldSurfaceObject& a = *surfaces.surfaceA;
  bindTexture(a.measuredWith.heights, 7);
  setUniformInt(p, "uSurfA", 7);
  setSurfaceUniforms(p, a, "A");
  const HeightFieldSurfaceObject* b = surfaces.surfaceB.get();
  if (b && b->fragShaded) {
    setUniformInt(p, "uHasB", 1);
    bindTexture(b->measuredWith.heights, 8);
    setUniformInt(p, "uSurfB", 8);
    setSurfaceUniforms(p, *b, "B");
    setUniformVec4(p, "uBoxB", surfaces.boxX0, surfaces.boxY0, surfaces.boxX1, surfaces.boxY1);
  } else {
    setUniformInt(p, "uHasB", 0);
    // Uniforms keep their values between draws, so the second sampler is pointed at the texture
    // just bound rather than left on unit 8 from an earlier draw.
    setUniformInt(p, "uSurfB", 7);
  }
}

}  // namespace

std::int64_t checkedByteCount(std::int64_t count, std::int64_t stride) {
  std::int64_t out = 0;
  if (count < 0 || __builtin_mul_overflow(count, stride, &out))
    throw OverflowError("byte count overflows");
  return out;
}

// Red goes in the lowest byte, so on a little-endian machine the bytes lie in memory as r, g, b,
// a, the order the colour attribute reads. (1, 0.5, 0, 1) becomes 0xFF007FFF.
std::uint32_t packColor(double r, double g, double b, double a) {
  return std::uint32_t{channelByte(r)} | std::uint32_t{channelByte(g)} << 8 |
         std::uint32_t{channelByte(b)} << 16 | std::uint32_t{channelByte(a)} << 24;
}

MeshBatchObject::~MeshBatchObject() {
  if (mesh) freeGpuMesh(mesh);
}

LineBatchObject::~LineBatchObject() {
  if (mesh) freeGpuMesh(mesh);
}

MeshBatch newMeshBatch() {
  auto batch = std::make_shared<MeshBatchObject>();
  const VertexAttrib layout[] = {vertexAttrib(0, vakFloat, 3, 0), vertexAttrib(1, vakFloat, 3, 12),
                                 vertexAttrib(2, vakUnorm8, 4, 24)};
  batch->mesh = newGpuMesh(28, layout, 0, {}, true);
  return batch;
}

// Corners are not shared between triangles, so each keeps its own flat normal and edges stay
// sharp.
void addTriangle(MeshBatchObject& batch, const Vec3& a, const Vec3& b, const Vec3& c,
                 std::uint32_t colour) {
  std::uint32_t base = baseIndex(batch);
  Vec3 n = faceNormal(a, b, c);
  for (const Vec3* p : {&a, &b, &c}) batch.vertices.push_back(meshVertex(*p, n, colour));
  for (std::uint32_t k = 0; k < 3; ++k) batch.indices.push_back(base + k);
  batch.dirty = 1;
}

// Split along a to c, so a quad that is not flat gets a normal for each half. Corners must follow
// each other round the edge.
void addQuad(MeshBatchObject& batch, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d,
             std::uint32_t colour) {
  addTriangle(batch, a, b, c, colour);
  addTriangle(batch, a, c, d, colour);
}

// Four shared vertices let the colours blend across the quad. The one normal comes from a, b and
// c, so d should lie in their plane.
void addQuadColors(MeshBatchObject& batch, const Vec3& a, const Vec3& b, const Vec3& c,
                   const Vec3& d, std::uint32_t colourA, std::uint32_t colourB,
                   std::uint32_t colourC, std::uint32_t colourD) {
  std::uint32_t base = baseIndex(batch);
  Vec3 n = faceNormal(a, b, c);
  batch.vertices.push_back(meshVertex(a, n, colourA));
  batch.vertices.push_back(meshVertex(b, n, colourB));
  batch.vertices.push_back(meshVertex(c, n, colourC));
  batch.vertices.push_back(meshVertex(d, n, colourD));
  for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) batch.indices.push_back(base + k);
  batch.dirty = 1;
}

// Two triangles a side, wound counter-clockwise seen from outside, so normals point outwards and
// culling drops the far sides. This holds only while min is below max on each axis; swapping one
// axis turns the box inside out.
void addBox(MeshBatchObject& batch, const Vec3& min, const Vec3& max, std::uint32_t colour) {
  double x0 = min.x, y0 = min.y, z0 = min.z, x1 = max.x, y1 = max.y, z1 = max.z;
  auto tri = [&](Vec3 a, Vec3 b, Vec3 c) { addTriangle(batch, a, b, c, colour); };
  tri({x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1});
  tri({x0, y0, z1}, {x1, y1, z1}, {x0, y1, z1});
  tri({x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0});
  tri({x0, y0, z0}, {x1, y1, z0}, {x1, y0, z0});
  tri({x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1});
  tri({x0, y0, z0}, {x1, y0, z1}, {x0, y0, z1});
  tri({x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1});
  tri({x1, y0, z0}, {x1, y1, z1}, {x1, y0, z1});
  tri({x1, y1, z0}, {x0, y1, z0}, {x0, y1, z1});
  tri({x1, y1, z0}, {x0, y1, z1}, {x1, y1, z1});
  tri({x0, y1, z0}, {x0, y0, z0}, {x0, y0, z1});
  tri({x0, y1, z0}, {x0, y0, z1}, {x0, y1, z1});
}

void clearMeshBatch(MeshBatchObject& batch) {
  batch.vertices.clear();
  batch.indices.clear();
  batch.dirty = 1;
}

void drawMeshBatch(Renderer3DObject& renderer, MeshBatchObject& batch, const Mat4& model,
                   double alpha, bool cull, bool unlit, bool screenSpace, bool noDepth) {
  uploadMeshBatch(batch);
  if (batch.uploadedIndexCount == 0) return;
  const GpuShader& p = unlit ? renderer.unlitMeshProgram : renderer.meshProgram;
  useShader(p);
  setUniformMat4(p, "uVP", screenSpace ? identityMatrix() : renderer.viewProj);
  setUniformMat4(p, "uModel", model);
  if (!unlit) {
    setUniformVec3(p, "uLightDir", renderer.camera.lightDirection);
    setUniformVec3(p, "uEye", cameraEye(renderer.camera));
  }
  setUniformFloat(p, "uAlpha", alpha);
  setDepthTest(!noDepth);
  // A see-through mesh is tested against the depth buffer but does not write to it, so it does not
  // hide what is drawn behind it later.
  if (alpha < 1) {
    setBlendMode(bmAlpha);
    setDepthWrite(false);
  }
  if (cull) setFaceCulling(true);
  drawMeshIndexed(batch.mesh, pkTriangles, 0, batch.uploadedIndexCount);
  // Depth writing has to be on again for later draws, and also for clearing, since a depth clear
  // is masked too.
  setDepthWrite(true);
  setFaceCulling(false);
  if (noDepth) setDepthTest(true);
}

// The CPU lists stay. The null pointer keeps the destructor from freeing the mesh twice, and dirty
// records that its contents are no longer on the GPU.
void releaseMeshBatchGpu(MeshBatchObject& batch) {
  if (batch.mesh) freeGpuMesh(batch.mesh);
  batch.mesh = nullptr;
  batch.dirty = 1;
}

LineBatch newLineBatch() {
  auto batch = std::make_shared<LineBatchObject>();
  const VertexAttrib layout[] = {vertexAttrib(0, vakFloat, 3, 0),
                                 vertexAttrib(1, vakUnorm8, 4, 12)};
  batch->mesh = newGpuMesh(16, layout, 0, {}, false);
  return batch;
}

void addLine(LineBatchObject& batch, const Vec3& p0, const Vec3& p1, std::uint32_t colour) {
  for (const Vec3* p : {&p0, &p1})
    batch.vertices.push_back(LineVertex{static_cast<float>(p->x), static_cast<float>(p->y),
                                        static_cast<float>(p->z), colour});
  batch.dirty = 1;
}

void clearLineBatch(LineBatchObject& batch) {
  batch.vertices.clear();
  batch.dirty = 1;
}

// Counts vertices, not lines: three added lines give 6.
std::int64_t lineBatchLen(const LineBatchObject& batch) {
  return static_cast<std::int64_t>(batch.vertices.size());
}

void drawLines(Renderer3DObject& renderer, LineBatchObject& batch, bool depthTest, double lineWidth,
               bool clipBelow, double clipZ, double depthBias, const LineSurfaces& surfaces) {
  drawLineBatch(renderer, batch, renderer.viewProj, depthTest, lineWidth, clipBelow, clipZ,
                depthBias, surfaces);
}

// When surfaces are used, matrix has to belong to renderer.camera, because the raise and pixel
// size are taken from that camera.
void drawLineBatch(Renderer3DObject& renderer, LineBatchObject& batch, const Mat4& matrix,
                   bool depthTest, double lineWidth, bool clipBelow, double clipZ, double depthBias,
                   const LineSurfaces& surfaces) {
  uploadLineBatch(batch);
  if (batch.uploadedCount == 0) return;
  // The height field program needs a depth test, a shaded first surface, the ease option and a
  // program that exists; otherwise the plain one draws the lines. The null test comes before the
  // surface is read.
  bool aware = depthTest && surfaces.surfaceA && surfaces.surfaceA->fragShaded &&
               renderer.hfOptions.ease && renderer.surfaceLineProgram;
  const GpuShader& p = aware ? renderer.surfaceLineProgram : renderer.lineProgram;
  useShader(p);
  if (aware)
    setSurfaceLineUniforms(renderer, surfaces);
  else
    setUniformFloat(p, "uDepthBias", depthBias);
  setUniformMat4(p, "uVP", matrix);
  setUniformInt(p, "uClipBelow", clipBelow ? 1 : 0);
  setUniformFloat(p, "uClipZ", clipZ);
  setDepthTest(depthTest);
  bool blendSwitched = false;
  if (aware) {
    // This program draws with blending on. If the caller had it off, uOpaque tells the shader so
    // and blending is switched off again after the draw; if it was on, the caller's mode is kept.
    if (!blendEnabled()) {
      setUniformInt(p, "uOpaque", 1);
      setBlendMode(bmAlpha);
      blendSwitched = true;
    } else {
      setUniformInt(p, "uOpaque", 0);
    }
  }
  setLineWidth(lineWidth);
  drawMesh(batch.mesh, pkLines, 0, batch.uploadedCount);
  if (blendSwitched) setBlendMode(bmOff);
}

}  // namespace torlen
