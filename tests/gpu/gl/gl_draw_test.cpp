// Oracle: Mesa draws, the CPU predicts each pixel with a point-in-triangle test at pixel
// centres (the vertices keep every edge off the centres, beyond llvmpipe's 1/256 grid).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gl_fixture.h"

namespace torlen {
namespace {

using test::covers;
using test::Triangle;

constexpr int kSize = 64;
// The bytes that the colour uniform (1, 0, 1, 1) becomes in an 8-bit target; it has to match the
// value set in begin.
constexpr std::uint8_t kInk[4] = {255, 0, 255, 255};

// The vertices lie on the grid and no centre lies on an edge, so no tie rule is needed.
void expectOffCentre(const std::vector<Triangle>& triangles) {
  for (const Triangle& t : triangles) {
    for (int i = 0; i < 3; ++i) {
      // Coordinates that are multiples of 1/256 stay exact when scaled to whole numbers, so the
      // edge test below has no rounding error.
      ASSERT_EQ(t.x[i] * 256, std::floor(t.x[i] * 256));
      ASSERT_EQ(t.y[i] * 256, std::floor(t.y[i] * 256));
    }
    // A pixel centre is x * 256 + 128 in the scaled units. An edge value of 0 would put it on the
    // edge, where the result would hang on the rasteriser's tie rule.
    for (int e = 0; e < 3; ++e)
      for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
          ASSERT_NE(test::edgeAt(t, e, (e + 1) % 3, x * 256 + 128, y * 256 + 128), 0)
              << "an edge passes the centre of " << x << ", " << y;
  }
}

// Every pixel is the ink where a triangle covers its centre and the clear colour elsewhere.
void expectRaster(const GpuFramebuffer& f, const std::vector<Triangle>& triangles,
                  const std::string& what) {
  expectOffCentre(triangles);
  std::vector<std::uint8_t> pixels = test::pixelsOf(f);
  int wrong = 0, inked = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      // Overlapping triangles need no special care, because the ink is opaque and the same for
      // each of them.
      bool in = std::any_of(triangles.begin(), triangles.end(),
                            [&](const Triangle& t) { return covers(t, x, y); });
      inked += in;
      // Four bytes per pixel, row by row, with row 0 at y = 0, which clipOf maps to the bottom of
      // clip space.
      const std::uint8_t* p = &pixels[static_cast<std::size_t>((y * kSize + x) * 4)];
      for (int c = 0; c < 4; ++c)
        if (p[c] != (in ? kInk[c] : 0)) {
          // Counts pixels, not channels: the break stops at the first channel that differs.
          ++wrong;
          break;
        }
    }
  EXPECT_EQ(wrong, 0) << what;
  // Without this, a draw that leaves the target blank would pass whenever the prediction was blank
  // as well.
  EXPECT_GT(inked, 20) << what << ": the fixture draws almost nothing";
}

// Fixture with a 64 x 64 RGBA8 target and a flat-colour shader. A test makes a mesh, calls begin,
// draws, calls endRenderTo and then compares the target with the triangles it expects through
// expectRaster.
class GlDraw : public test::GlTest {
 protected:
  void SetUp() override {
    test::GlTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone, so without this check
    // the GL objects below would still be created.
    if (HasFatalFailure()) return;
    target_ = newGpuFramebuffer(kSize, kSize, false, 0, tfRGBA8, false);
    shader_ = newGpuShader(test::kFlatVertex, test::kFlatFragment, 0);
  }
  void TearDown() override {
    // TearDown also runs after SetUp returned early, when no framebuffer was made.
    if (target_) freeGpuFramebuffer(target_);
    test::GlTest::TearDown();
  }
  // Clears to transparent black, the background expectRaster assumes, so nothing is left over from
  // an earlier draw. Each call has to be matched by endRenderTo before the pixels are read.
  void begin() {
    renderTo(target_, clearOp(0, 0, 0, 0, false));
    useShader(shader_);
    setUniformVec4(shader_, "colour", 1, 0, 1, 1);
  }
  // Takes clip-space x, y pairs: 8 bytes per vertex, read as two floats at location 0. The length
  // passed on is in bytes, hence the factor 4.
  GpuMesh flatMesh(const std::vector<float>& clip, bool indexed) {
    const VertexAttrib position[] = {vertexAttrib(0, vakFloat, 2, 0)};
    GpuMesh mesh = newGpuMesh(8, position, 0, {}, indexed);
    setMeshVertices(mesh, test::bytesOf(clip), static_cast<std::int64_t>(clip.size() * 4),
                    buStatic);
    return mesh;
  }
  GpuFramebuffer target_;
  GpuShader shader_;
};

// Vertices in pixel coordinates, each a little off the pixel grid.
const double kP[][2] = {{3.3125, 4.09375},   {40.703125, 9.1875},  {12.59375, 50.3125},
                        {58.1875, 33.6875},  {30.40625, 60.5625},  {50.90625, 55.09375},
                        {5.453125, 30.8125}, {22.296875, 20.15625}};

// Builds the expected triangle from the same points that clipOf sends to the GPU, so prediction
// and draw cannot drift apart.
Triangle tri(int a, int b, int c) {
  return Triangle{{kP[a][0], kP[b][0], kP[c][0]}, {kP[a][1], kP[b][1], kP[c][1]}};
}

// Maps pixel 0 to -1 and pixel 64 to 1. The points are multiples of 1/64 and the size is a power
// of two, so the conversion to float loses nothing.
std::vector<float> clipOf(std::initializer_list<int> points) {
  std::vector<float> out;
  for (int i : points) {
    out.push_back(static_cast<float>(kP[i][0] / kSize * 2 - 1));
    out.push_back(static_cast<float>(kP[i][1] / kSize * 2 - 1));
  }
  return out;
}

TEST_F(GlDraw, TrianglesFansAndIndexedDraws) {
  std::vector<Triangle> two = {tri(0, 1, 2), tri(3, 4, 5)};
  GpuMesh plain = flatMesh(clipOf({0, 1, 2, 3, 4, 5}), false);
  begin();
  drawMesh(plain, pkTriangles, 0, 6);
  endRenderTo(nullptr);
  expectRaster(target_, two, "triangles");

  begin();
  drawMesh(plain, pkTriangles, 3, 3);
  endRenderTo(nullptr);
  expectRaster(target_, {tri(3, 4, 5)}, "from vertex 3");

  GpuMesh fan = flatMesh(clipOf({7, 0, 1, 3, 5}), false);
  begin();
  drawMesh(fan, pkTriangleFan, 0, 5);
  endRenderTo(nullptr);
  // A fan shares its first vertex: five vertices give three triangles, each with point 7 and two
  // consecutive others.
  expectRaster(target_, {tri(7, 0, 1), tri(7, 1, 3), tri(7, 3, 5)}, "fan");

  GpuMesh indexed = flatMesh(clipOf({0, 1, 2, 3, 4, 5, 6, 7}), true);
  // The mesh holds the points in order 0 to 7, so an index here is also the number of a point in
  // kP.
  const std::vector<std::uint32_t> indices = {6, 7, 4, 0, 1, 7};
  setMeshIndices(indexed, indices, 6, buStatic);
  begin();
  drawMeshIndexed(indexed, pkTriangles, 0, 6);
  endRenderTo(nullptr);
  expectRaster(target_, {tri(6, 7, 4), tri(0, 1, 7)}, "own indices");
  begin();
  // The offset counts indices, not vertices: skipping three leaves 0, 1, 7.
  drawMeshIndexed(indexed, pkTriangles, 3, 3);
  endRenderTo(nullptr);
  expectRaster(target_, {tri(0, 1, 7)}, "from index 3");

  // A strip from a buffer, restarted by 0xFFFFFFFF; the mesh keeps its own indices after it.
  const std::vector<std::uint32_t> strip = {0, 1, 7, 3, 0xFFFFFFFFu, 4, 5, 2};
  GpuBuffer buffer = newGpuBuffer(strip, 8);
  begin();
  drawIndexedInstanced(indexed, pkTriangleStrip, buffer, 1, 0);
  endRenderTo(nullptr);
  // The four indices before the restart give two triangles and the three after it give one; no
  // triangle joins the two parts.
  expectRaster(target_, {tri(0, 1, 7), tri(1, 7, 3), tri(4, 5, 2)}, "restarted strip");
  freeGpuBuffer(buffer);
  EXPECT_FALSE(gpuBufferAlive(buffer));
  begin();
  // The index buffer binding is part of the vertex array's state, so a draw from another buffer
  // changes it for the mesh unless it is put back.
  drawMeshIndexed(indexed, pkTriangles, 0, 6);
  endRenderTo(nullptr);
  expectRaster(target_, {tri(6, 7, 4), tri(0, 1, 7)}, "own indices after a buffer draw");

  // A mesh made without indices takes them on first use.
  GpuMesh late = flatMesh(clipOf({0, 1, 2, 3, 4, 5}), false);
  const std::vector<std::uint32_t> lateIndices = {3, 4, 5};
  setMeshIndices(late, lateIndices, 3, buDynamic);
  begin();
  drawMeshIndexed(late, pkTriangles, 0, 3);
  endRenderTo(nullptr);
  // Vertices 0 to 2 would show a different triangle, so this also proves that the indices are
  // used.
  expectRaster(target_, {tri(3, 4, 5)}, "indices on a mesh made without");
  for (const GpuMesh& m : {plain, fan, indexed, late}) freeGpuMesh(m);
}

constexpr const char* kInstancedVertex = R"(#version 330 core
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 shift;
void main() { gl_Position = vec4(position + shift, 0.0, 1.0); }
)";

TEST_F(GlDraw, InstancesFromALaterFirstInstance) {
  GpuShader instanced = newGpuShader(kInstancedVertex, test::kFlatFragment, 1);
  const VertexAttrib position[] = {vertexAttrib(0, vakFloat, 2, 0)};
  const VertexAttrib shift[] = {vertexAttrib(1, vakFloat, 2, 4)};
  // Vertices advance by 8 bytes, instance records by 12; the shift starts at byte 4 of its record,
  // after the pad word.
  GpuMesh mesh = newGpuMesh(8, position, 12, shift, true);
  std::vector<float> clip = clipOf({0, 1, 7});
  setMeshVertices(mesh, test::bytesOf(clip), 24, buStatic);
  // Records of 12 bytes: a pad word, then the shift in clip units.
  auto shiftOf = [](double dx, double dy) {
    return std::vector<float>{0, static_cast<float>(dx / kSize * 2),
                              static_cast<float>(dy / kSize * 2)};
  };
  std::vector<float> data;
  // Each instance has its own shift, so starting at the wrong record puts the triangle in the
  // wrong place.
  for (auto [dx, dy] : {std::pair{40.0, 40.0}, {30.0, 0.0}, {0.0, 30.0}, {4.0, 3.0}}) {
    std::vector<float> record = shiftOf(dx, dy);
    data.insert(data.end(), record.begin(), record.end());
  }
  setMeshInstances(mesh, test::bytesOf(data), 48, buDynamic);
  // Whole-pixel moves keep the edges off the centres. A copy may reach past the target, as point 1
  // moved right by 30 lands at x = 70.7; the part outside is clipped and not predicted either.
  auto moved = [](Triangle t, double dx, double dy) {
    for (int i = 0; i < 3; ++i) t.x[i] += dx, t.y[i] += dy;
    return t;
  };
  Triangle base = tri(0, 1, 7);
  renderTo(target_, clearOp(0, 0, 0, 0, false));
  useShader(instanced);
  setUniformVec4(instanced, "colour", 1, 0, 1, 1);
  // Three vertices from 0, then two instances starting with instance 1.
  drawMeshInstanced(mesh, pkTriangles, 0, 3, 2, 1);
  endRenderTo(nullptr);
  expectRaster(target_, {moved(base, 30, 0), moved(base, 0, 30)}, "instances 1 and 2");

  const std::vector<std::uint32_t> indices = {0, 1, 2};
  GpuBuffer buffer = newGpuBuffer(indices, 3);
  renderTo(target_, clearOp(0, 0, 0, 0, false));
  drawIndexedInstanced(mesh, pkTriangles, buffer, 1, 3);
  endRenderTo(nullptr);
  expectRaster(target_, {moved(base, 4, 3)}, "indexed instance 3");

  // Rewriting the start of the instance data in place.
  std::vector<float> first = shiftOf(0, 20);
  // 12 bytes replace record 0 and leave the other three as they were.
  updateMeshInstances(mesh, test::bytesOf(first), 12);
  renderTo(target_, clearOp(0, 0, 0, 0, false));
  drawMeshInstanced(mesh, pkTriangles, 0, 3, 1, 0);
  endRenderTo(nullptr);
  expectRaster(target_, {moved(base, 0, 20)}, "updated instance 0");
  std::vector<float> tooMuch(13, 0.0f);
  // 52 bytes are really supplied here, so it is the 48-byte instance buffer that is too small; the
  // next call claims 16 bytes but supplies 12.
  EXPECT_THROW(updateMeshInstances(mesh, test::bytesOf(tooMuch), 52), ValueError);
  EXPECT_THROW(updateMeshInstances(mesh, test::bytesOf(first), 16), ValueError);
  freeGpuBuffer(buffer);
  freeGpuMesh(mesh);
}

TEST_F(GlDraw, BoundMeshCacheStaysTrue) {
  GpuMesh a = flatMesh(clipOf({0, 1, 2}), false);
  GpuMesh b = flatMesh(clipOf({3, 4, 5}), false);
  // Asks the driver which vertex array is bound, to compare with the name the renderer has cached.
  auto boundArray = [] {
    gl::GLint name = -1;
    gl::glGetIntegerv(0x85B5 /* GL_VERTEX_ARRAY_BINDING */, &name);
    return static_cast<std::uint32_t>(name);
  };
  begin();
  bindMesh(a);
  // Drawing b while a is bound has to leave cache and driver in agreement, whichever array ends up
  // bound.
  drawMesh(b, pkTriangles, 0, 3);
  EXPECT_EQ(boundArray(), gl::glBoundMesh());
  drawMeshIndexed(b, pkTriangles, 0, 0);
  drawMeshInstanced(b, pkTriangles, 0, 3, 1, 0);
  EXPECT_EQ(boundArray(), gl::glBoundMesh()) << "other draws end with the cached array bound";
  drawMesh(a, pkTriangles, 0, 3);
  unbindMesh();
  endRenderTo(nullptr);
  expectRaster(target_, {tri(0, 1, 2), tri(3, 4, 5)}, "bound and unbound meshes");
  EXPECT_EQ(boundArray(), 0u);

  // Freeing the bound mesh forgets it, so another mesh still draws.
  bindMesh(a);
  freeGpuMesh(a);
  // GL may give a freed name to the next vertex array. A cache still holding it would take the new
  // mesh as bound already and skip the bind.
  EXPECT_EQ(gl::glBoundMesh(), 0u);
  GpuMesh c = flatMesh(clipOf({3, 4, 5}), false);
  begin();
  drawMesh(c, pkTriangles, 0, 3);
  endRenderTo(nullptr);
  expectRaster(target_, {tri(3, 4, 5)}, "after the bound mesh was freed");
  freeGpuMesh(a);
  freeGpuMesh(b);
  freeGpuMesh(c);
}

TEST_F(GlDraw, DataShorterThanItsLengthIsRefused) {
  GpuMesh mesh = flatMesh(clipOf({0, 1, 2}), false);
  std::vector<float> six(6, 0.0f);
  // Six floats are 24 bytes, one short of the length claimed.
  EXPECT_THROW(setMeshVertices(mesh, test::bytesOf(six), 25, buStatic), ValueError);
  std::vector<std::uint32_t> two = {0, 1};
  EXPECT_THROW(setMeshIndices(mesh, two, 3, buStatic), ValueError);
  EXPECT_THROW(newGpuBuffer(two, 3), ValueError);
  std::vector<float> values = {1, 2};
  EXPECT_THROW(setUniformFloats(shader_, "v", values, 3), ValueError);
  // Reading 2 x 2 pixels at 4 bytes each needs 16 bytes.
  std::vector<std::uint8_t> small(15);
  EXPECT_THROW(readFramebufferPixels(target_, 0, 0, 2, 2, small), ValueError);
  std::vector<std::uint8_t> none;
  // (2^62 - 1) * 4 wraps to -4 in 64 bits, a size that even an empty buffer would seem to meet.
  EXPECT_THROW(readFramebufferPixels(target_, 0, 0, INT64_MAX / 2, 4, none), ValueError);
  std::vector<float> depths(3);
  EXPECT_THROW(readFramebufferFloats(target_, 0, 0, 2, 2, depths), ValueError);
  EXPECT_THROW(newGpuTexture(4, 4, tfRGBA32F, std::as_bytes(std::span(values)), false, false),
               ValueError);
  // 2^62 texels of 16 bytes make 2^66, which wraps to 0, so the 8 bytes given would look like
  // enough.
  EXPECT_THROW(newGpuTexture(INT64_C(1) << 31, INT64_C(1) << 31, tfRGBA32F,
                             std::as_bytes(std::span(values)), false, false),
               ValueError);
  // Cut to 32 bits, a first vertex of 2^32 would become 0 and draw the wrong vertices without an
  // error.
  EXPECT_THROW(drawMesh(mesh, pkTriangles, INT64_C(1) << 32, 3), OverflowError);
  freeGpuMesh(mesh);
}

int gLocationLookups = 0;
// The GL entry points are variables, so a test can keep the real one here and put countingLookup
// in its place.
decltype(gl::glGetUniformLocation) gRealLookup = nullptr;
gl::GLint countingLookup(gl::GLuint program, const gl::GLchar* name) {
  ++gLocationLookups;
  return gRealLookup(program, name);
}

constexpr const char* kManyUniforms = R"(#version 330 core
uniform vec4 colour;
uniform float weights[3];
uniform int pick;
out vec4 fragColor;
void main() { fragColor = colour * (weights[0] + weights[1] + weights[2]) * float(pick); }
)";

TEST_F(GlDraw, UniformsAreLookedUpOncePerNameAndShader) {
  GpuShader s = newGpuShader(test::kFlatVertex, kManyUniforms, 0);
  GpuShader other = newGpuShader(test::kFlatVertex, kManyUniforms, 0);
  useShader(other);
  gRealLookup = gl::glGetUniformLocation;
  gl::glGetUniformLocation = &countingLookup;
  setUniformVec4(other, "colour", 0, 0, 0, 0);
  useShader(s);
  setUniformVec4(s, "colour", 1, 0, 1, 1);
  setUniformVec4(s, "colour", 1, 0, 1, 1);
  setUniformFloat(s, "missing", 2);
  setUniformFloat(s, "missing", 2);
  setUniformFloats(s, "weights", {}, 0);
  // One lookup for colour in each shader and one for the missing name, whose -1 is cached too;
  // setting zero weights looks nothing up.
  EXPECT_EQ(gLocationLookups, 3);
  const float w[] = {0.25f, 0.25f, 0.5f};
  setUniformFloats(s, "weights", w, 3);
  std::int32_t pick = uniformLocation(s, "pick");
  EXPECT_EQ(uniformLocation(s, "missing"), -1);
  // Weights and pick add one lookup each, while asking for the missing name again is answered from
  // the cache.
  EXPECT_EQ(gLocationLookups, 5);
  setUniformIntAt(s, pick, 1);
  // GL ignores a write to location -1, so a uniform that does not exist needs no check by the
  // caller.
  setUniformIntAt(s, -1, 7);
  EXPECT_EQ(gLocationLookups, 5) << "each shader keeps its own cache";
  // Restored for the tests that follow. The checks since the swap are EXPECTs, so a failed one
  // still gets here.
  gl::glGetUniformLocation = gRealLookup;
  GpuMesh mesh = flatMesh(clipOf({0, 1, 2}), false);
  renderTo(target_, clearOp(0, 0, 0, 0, false));
  useShader(s);
  drawMesh(mesh, pkTriangles, 0, 3);
  endRenderTo(nullptr);
  // The weights add up to 1 and pick is 1, so the colour comes out as the plain ink; a lost array
  // element or int would darken it.
  expectRaster(target_, {tri(0, 1, 2)}, "uniform arrays and ints by location");
  freeGpuMesh(mesh);
}

TEST_F(GlDraw, CompileAndLinkErrorsCarryTheDriverLog) {
  const std::string broken = "#version 330 core\nout vec4 fragColor;\nvoid main() { nope; }\n";
  try {
    newGpuShader(test::kFlatVertex, broken, 0);
    // Reached when no exception was thrown, which would otherwise let the test pass unnoticed.
    ADD_FAILURE() << "compiled";
  } catch (const ValueError& e) {
    std::string m = e.what();
    EXPECT_TRUE(m.starts_with("Shader compile error:\n")) << m;
    EXPECT_NE(m.find("nope"), std::string::npos) << m;
    // The message ends with the full source, so the line numbers in the driver's log can be looked
    // up.
    EXPECT_TRUE(m.ends_with("\n--- source ---\n" + broken)) << m;
  }
  // Declared, called, never defined: the linker refuses.
  const std::string unlinked =
      "#version 330 core\nout vec4 fragColor;\nvec4 shade();\nvoid main() { fragColor = "
      "shade(); }\n";
  try {
    // A declared function without a body is legal in a single GLSL shader, so compiling succeeds
    // and the error comes from the link step, under its own prefix.
    newGpuShader(test::kFlatVertex, unlinked, 0);
    ADD_FAILURE() << "linked";
  } catch (const ValueError& e) {
    std::string m = e.what();
    EXPECT_TRUE(m.starts_with("Shader link error: ")) << m;
    EXPECT_NE(m.find("shade"), std::string::npos) << m;
  }
}

}  // namespace
}  // namespace torlen
