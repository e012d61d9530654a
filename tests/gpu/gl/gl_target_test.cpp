// Oracle: Mesa resolves, blits, copies depth and reads back; the CPU predicts every value (the
// resolve from GL's own sample positions).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gl_fixture.h"

namespace torlen {
namespace {

// With w = 1 and GL's default depth range, window depth is (z + 1) / 2, so a z of 0.5 lands at
// 0.75 and -0.5 at 0.25. The depth expectations below rest on this.
constexpr const char* kTargetDepthVertex = R"(#version 330 core
layout(location = 0) in vec2 position;
uniform float z;
void main() { gl_Position = vec4(position, z, 1.0); }
)";

// Fixture with one flat shader and one streaming mesh that draw refills on each call. Tests that
// need another shader still reuse mesh_.
class GlTarget : public test::GlTest {
 protected:
  void SetUp() override {
    test::GlTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone, so this check keeps
    // GPU objects from being made after a failed setup.
    if (HasFatalFailure()) return;
    shader_ = newGpuShader(kTargetDepthVertex, test::kFlatFragment, 0);
    const VertexAttrib position[] = {vertexAttrib(0, vakFloat, 2, 0)};
    mesh_ = newGpuMesh(8, position, 0, {}, false);
  }
  void TearDown() override {
    // The null check covers a SetUp that returned early. The mesh is freed before the base
    // teardown runs.
    if (mesh_) freeGpuMesh(mesh_);
    test::GlTest::TearDown();
  }
  void draw(const std::vector<float>& clip, double z = 0) {
    // Sizes come from the float count: six floats are 24 bytes and, at two per vertex, 3 vertices.
    setMeshVertices(mesh_, test::bytesOf(clip), static_cast<std::int64_t>(clip.size() * 4),
                    buStream);
    useShader(shader_);
    setUniformVec4(shader_, "colour", 1, 1, 1, 1);
    setUniformFloat(shader_, "z", z);
    drawMesh(mesh_, pkTriangles, 0, static_cast<std::int64_t>(clip.size() / 2));
  }
  GpuShader shader_;
  GpuMesh mesh_;
};

GpuRect viewportNow() { return getViewport(); }
std::int64_t drawBinding() {
  // Starting at -1 keeps a query that writes nothing from passing as framebuffer 0.
  gl::GLint name = -1;
  gl::glGetIntegerv(gl::kGlDrawFramebufferBinding, &name);
  return name;
}

// Each renderTo sets the viewport to the whole target, and the matching endRenderTo restores both
// the framebuffer and the viewport that were current before it.
TEST_F(GlTarget, NestedTargetsComeBackInOrder) {
  GpuFramebuffer a = newGpuFramebuffer(40, 30, false, 0, tfRGBA8, false);
  GpuFramebuffer b = newGpuFramebuffer(20, 10, false, 0, tfRGBA8, false);
  setViewport(1, 2, 50, 60);
  endRenderTo(nullptr);
  EXPECT_EQ(viewportNow(), (GpuRect{1, 2, 50, 60})) << "an empty stack changes nothing";
  renderTo(a, clearOp(0, 0, 0, 0, false));
  EXPECT_EQ(viewportNow(), (GpuRect{0, 0, 40, 30}));
  // Changed inside a, this viewport is what must return once b ends, rather than a's full 40 x 30.
  setViewport(3, 4, 5, 6);
  renderTo(b, clearOp(0, 0, 0, 0, false));
  EXPECT_EQ(viewportNow(), (GpuRect{0, 0, 20, 10}));
  EXPECT_EQ(gl::glRenderTargetDepth(), 2u);
  endRenderTo(nullptr);
  EXPECT_EQ(viewportNow(), (GpuRect{3, 4, 5, 6}));
  EXPECT_EQ(drawBinding(), static_cast<gl::GlFramebuffer&>(*a).framebuffer);
  endRenderTo(nullptr);
  EXPECT_EQ(viewportNow(), (GpuRect{1, 2, 50, 60}));
  EXPECT_EQ(drawBinding(), 0);
  // Left open on purpose, so that resetGpuState has an entry to drop from the stack and a
  // framebuffer to unbind.
  renderTo(a, clearOp(0, 0, 0, 0, false));
  resetGpuState();
  EXPECT_EQ(gl::glRenderTargetDepth(), 0u);
  EXPECT_EQ(drawBinding(), 0);
  freeGpuFramebuffer(a);
  freeGpuFramebuffer(b);
}

// The white triangle covers k of the 4 samples in a pixel, so the resolved red should be k * 255 /
// 4. The CPU works out k for each pixel from the sample positions GL reports.
TEST_F(GlTarget, MultisampledResolveCountsSamplePositions) {
  constexpr int n = 32;
  GpuFramebuffer m = newGpuFramebuffer(n, n, true, 4, tfRGBA8, true);
  // A multisampled target hands out no textures even though it has depth, so its colour is reached
  // by resolving into r.
  EXPECT_EQ(framebufferTexture(m), nullptr);
  EXPECT_EQ(framebufferDepthTexture(m), nullptr);
  EXPECT_TRUE(framebufferHasDepth(m));
  EXPECT_EQ(m->samples, 4);
  GpuFramebuffer r = newGpuFramebuffer(n, n, false, 0, tfRGBA8, false);
  // Each coordinate is a multiple of 1/256, for example 9.59375 * 256 = 2456, so the vertices
  // scale to integers without rounding.
  test::Triangle t{{2.3125, 29.0625, 9.59375}, {3.203125, 11.375, 27.8125}};
  std::vector<float> clip = test::clipVertices({t}, n);
  renderTo(m, clearOp(0, 0, 0, 1, true));
  draw(clip);
  // The resolve copies the whole target, whatever the scissor.
  setScissor(0, 0, 4, 4);
  endRenderTo(r);
  noScissor();
  // GL's own sample positions of the target.
  using GetMultisample = void (*)(gl::GLenum, gl::GLuint, gl::GLfloat*);
  auto getSample = reinterpret_cast<GetMultisample>(test::offscreenGlProc("glGetMultisamplefv"));
  ASSERT_NE(getSample, nullptr);
  float positions[4][2];
  // Sample positions belong to the bound framebuffer, so m has to be bound during the query. They
  // come back as offsets from 0 to 1 within a pixel.
  gl::glBindFramebuffer(gl::kGlFramebuffer, static_cast<gl::GlFramebuffer&>(*m).framebuffer);
  for (gl::GLuint i = 0; i < 4; ++i) getSample(0x8E50 /* GL_SAMPLE_POSITION */, i, positions[i]);
  gl::glBindFramebuffer(gl::kGlFramebuffer, 0);
  std::vector<std::uint8_t> p = test::pixelsOf(r);
  int wrong = 0, edges = 0;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      int k = 0;
      for (auto& s : positions) {
        // The sample point in units of 1/256 pixel: an offset of 0.375 in pixel 3 gives 3.375 *
        // 256 = 864.
        std::int64_t px = std::llround((x + s[0]) * 256), py = std::llround((y + s[1]) * 256);
        std::int64_t e0 = test::edgeAt(t, 0, 1, px, py), e1 = test::edgeAt(t, 1, 2, px, py),
                     e2 = test::edgeAt(t, 2, 0, px, py);
        // A sample is inside when the three edge values share a sign, which accepts either
        // winding. A sample exactly on an edge counts as outside.
        k += (e0 > 0 && e1 > 0 && e2 > 0) || (e0 < 0 && e1 < 0 && e2 < 0);
      }
      int got = p[static_cast<std::size_t>((y * n + x) * 4)];
      double want = k * 255.0 / 4;
      edges += k > 0 && k < 4;
      // Empty and full pixels must be exactly 0 or 255. Partial ones may differ by 1, because 2
      // samples give 127.5, which eight bits cannot hold.
      if (k == 0 || k == 4 ? got != want : std::abs(got - want) > 1) ++wrong;
    }
  EXPECT_EQ(wrong, 0);
  // Requires more than 20 partly covered pixels, so the test cannot pass on empty and full pixels
  // alone.
  EXPECT_GT(edges, 20);
  freeGpuFramebuffer(m);
  freeGpuFramebuffer(r);
}

TEST_F(GlTarget, OneSampleIsSingleSampledAndReadable) {
  // Asking for 1 sample gives a plain target, so unlike the 4-sample case its colour and depth
  // textures are available and it reads back without a resolve.
  GpuFramebuffer one = newGpuFramebuffer(8, 8, true, 1, tfRGBA8, true);
  EXPECT_EQ(one->samples, 1);
  ASSERT_NE(framebufferTexture(one), nullptr);
  ASSERT_NE(framebufferDepthTexture(one), nullptr);
  renderTo(one, clearOp(0.2, 0.4, 0.6, 1.0, true));
  endRenderTo(nullptr);
  std::uint8_t p[4];
  readFramebufferPixels(one, 3, 3, 1, 1, p);
  // The clear colour in eight bits: 0.2 * 255 = 51, 0.4 * 255 = 102 and 0.6 * 255 = 153.
  EXPECT_EQ(p[0], 51);
  EXPECT_EQ(p[1], 102);
  EXPECT_EQ(p[2], 153);
  EXPECT_EQ(readFramebufferFloat(one, 3, 3), 1.0f);
  freeGpuFramebuffer(one);
}

// An 8 x 8 source whose pixel (x, y) holds x, y, 7 and 255.
GpuTexture patternTexture() {
  std::vector<std::uint8_t> pixels;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      pixels.insert(pixels.end(), {std::uint8_t(x), std::uint8_t(y), 7, 255});
  return newGpuTexture(8, 8, tfRGBA8, test::bytesOf(pixels), false, true);
}

TEST_F(GlTarget, BlitsInAllFourMirrors) {
  GpuTexture pattern = patternTexture();
  GpuFramebuffer source = newGpuFramebufferFrom(pattern, nullptr);
  EXPECT_TRUE(static_cast<gl::GlFramebuffer&>(*source).complete);
  EXPECT_EQ(source->width, 8);
  GpuFramebuffer destination = newGpuFramebuffer(8, 8, false, 0, tfRGBA8, false);
  for (int mirror = 0; mirror < 4; ++mirror) {
    // Bit 0 mirrors x and bit 1 mirrors y, so 0 to 3 runs through none, x, y and both.
    bool mx = mirror & 1, my = mirror & 2;
    // White marks untouched pixels: the pattern's red and green stay within 0 to 7, so a stray
    // write outside the rectangle shows.
    renderTo(destination, clearOp(1, 1, 1, 1, false));
    endRenderTo(nullptr);
    // GL clips blits to the scissor. This one lies outside the destination rectangle at (2, 1), so
    // nothing would be copied if blitFramebuffer left it in force.
    setScissor(0, 0, 1, 1);
    blitFramebuffer(source, destination, 1, 2, 4, 3, 2, 1, true, false, mx, my);
    noScissor();
    std::vector<std::uint8_t> p = test::pixelsOf(destination);
    int wrong = 0;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        const std::uint8_t* px = &p[static_cast<std::size_t>((y * 8 + x) * 4)];
        int u = x - 2, v = y - 1;
        if (u >= 0 && u < 4 && v >= 0 && v < 3) {
          // Maps a destination offset back to the 4 x 3 source rectangle at (1, 2). Mirrored in x,
          // the left column u = 0 reads sx = 1 + 3 = 4, the right source column.
          int sx = 1 + (mx ? 3 - u : u), sy = 2 + (my ? 2 - v : v);
          wrong += px[0] != sx || px[1] != sy || px[2] != 7;
        } else {
          wrong += px[0] != 255 || px[1] != 255;
        }
      }
    EXPECT_EQ(wrong, 0) << "mirror x " << mx << ", mirror y " << my;
  }
  freeGpuFramebuffer(source);
  EXPECT_TRUE(gpuTextureAlive(pattern)) << "a target over textures does not own them";
  freeGpuTexture(pattern);
  freeGpuFramebuffer(destination);
}

TEST_F(GlTarget, DepthCopies) {
  constexpr int n = 16;
  GpuFramebuffer a = newGpuFramebuffer(n, n, true, 0, tfRGBA8, true);
  GpuFramebuffer b = newGpuFramebuffer(n, n, true, 0, tfRGBA8, true);
  renderTo(a, clearOp(0, 0, 0, 1, true));
  // GL writes depth only while the depth test is enabled; without this the draw would leave the
  // cleared 1.0 everywhere.
  setDepthTest(true);
  draw({-1, -1, 1, -1, -1, 1}, 0.5);  // the lower-left half at 0.75
  setDepthTest(false);
  endRenderTo(nullptr);
  // Clearing b to 1.0 before each copy makes sure that a 0.75 found in it came from that copy.
  renderTo(b, clearOp(0, 0, 0, 1, true));
  endRenderTo(nullptr);
  std::vector<float> da(n * n), db(n * n);
  readFramebufferFloats(a, 0, 0, n, n, da);
  // Rows start at the bottom, so index 0 is the lower-left pixel inside the triangle and the last
  // index is the upper-right one outside it.
  EXPECT_EQ(da[0], 0.75f);
  EXPECT_EQ(da[n * n - 1], 1.0f);
  copyFramebufferDepth(a, b);
  readFramebufferFloats(b, 0, 0, n, n, db);
  EXPECT_EQ(da, db);

  // The current viewport of the current target into (0, 0) of another.
  renderTo(b, clearOp(0, 0, 0, 1, true));
  endRenderTo(nullptr);
  // The final false leaves a's depth as it was, so da is still the reference for what gets copied.
  renderTo(a, clearOp(0, 0, 0, 0, false));
  setViewport(2, 3, 6, 5);
  EXPECT_TRUE(copyViewportDepth(b));
  endRenderTo(nullptr);
  readFramebufferFloats(b, 0, 0, n, n, db);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // Destination (0, 0) takes source (2, 3), which is index 3 * 16 + 2 = 50. Past the 6 x 5
      // viewport b must keep its cleared 1.0.
      float want = x < 6 && y < 5 ? da[static_cast<std::size_t>((y + 3) * n + x + 2)] : 1.0f;
      ASSERT_EQ(db[static_cast<std::size_t>(y * n + x)], want) << x << ", " << y;
    }
  // And with depth through blitFramebuffer.
  renderTo(b, clearOp(0, 0, 0, 1, true));
  endRenderTo(nullptr);
  blitFramebuffer(a, b, 0, 0, n, n, 0, 0, false, true, false, false);
  readFramebufferFloats(b, 0, 0, n, n, db);
  EXPECT_EQ(da, db);
  freeGpuFramebuffer(a);
  freeGpuFramebuffer(b);
}

TEST_F(GlTarget, AsyncReadbackMatchesTheSynchronousRead) {
  GpuTexture pattern = patternTexture();
  GpuFramebuffer source = newGpuFramebufferFrom(pattern, nullptr);
  // The 0xAA filling differs from the pattern, so a fetch that wrote nothing could not compare
  // equal to direct.
  std::vector<std::uint8_t> direct(5 * 4 * 4), later(5 * 4 * 4, 0xAA);
  readFramebufferPixels(source, 2, 3, 5, 4, direct);
  GpuReadback r = startReadback(source, 2, 3, 5, 4);
  EXPECT_EQ(readbackStatus(r, true), rsReady);
  EXPECT_EQ(readbackStatus(r, false), rsReady);
  // 10 bytes cannot hold the 5 x 4 x 4 = 80 that were read. The refusal must leave the readback
  // intact, since the next fetch still succeeds.
  std::vector<std::uint8_t> small(10);
  EXPECT_THROW(fetchReadback(r, small), ValueError);
  EXPECT_TRUE(fetchReadback(r, later));
  EXPECT_EQ(later, direct);
  EXPECT_EQ(direct[0], 2);
  EXPECT_EQ(direct[1], 3);
  freeGpuReadback(r);
  // Freeing twice is allowed, and a fetch after it returns false instead of throwing.
  freeGpuReadback(r);
  EXPECT_FALSE(fetchReadback(r, later));
  freeGpuFramebuffer(source);
  freeGpuTexture(pattern);
}

TEST_F(GlTarget, WindowFrameClearsAndReadsTheWindow) {
  // beginWindowFrame has to switch this scissor off, or its clear would reach only the 2 x 2
  // corner.
  setScissor(0, 0, 2, 2);
  beginWindowFrame(64, 64, 0.0, 0.6, 0.2, 1.0, true);
  EXPECT_FALSE(scissorEnabled());
  EXPECT_EQ(viewportNow(), (GpuRect{0, 0, 64, 64}));
  std::vector<std::uint8_t> p(64 * 64 * 4);
  readScreenPixels(0, 0, 64, 64, p);
  for (std::size_t i = 0; i < p.size(); i += 4) {
    ASSERT_EQ(p[i + 1], 153);
    ASSERT_EQ(p[i + 2], 51);
  }
}

// A fragment shader that only moves depth farther, by 0.25.
constexpr const char* kFartherFragment = R"(
uniform vec4 colour;
out vec4 fragColor;
void main() {
  fragColor = colour;
  gl_FragDepth = gl_FragCoord.z + 0.25;
}
)";

TEST_F(GlTarget, DepthLayoutHeaderCompilesAndPassesTheDepthTest) {
  std::string header = depthLayoutHeader();
  EXPECT_EQ(header,
            "#extension GL_ARB_conservative_depth : enable\n"
            "layout(depth_greater) out float gl_FragDepth;");
  EXPECT_EQ(header.size(), 91u);
  // GLSL wants #version first and #extension ahead of ordinary declarations, so the header goes
  // between the version line and the body. It has no trailing newline, hence the added one.
  GpuShader farther =
      newGpuShader(kTargetDepthVertex, "#version 330 core\n" + header + "\n" + kFartherFragment, 0);
  GpuFramebuffer f = newGpuFramebuffer(8, 8, true, 0, tfRGBA8, true);
  renderTo(f, clearOp(0, 0, 0, 1, true));
  setDepthTest(true);
  setDepthFunc(dfLessEqual);
  useShader(farther);
  setUniformVec4(farther, "colour", 1, 0, 0, 1);
  // The vertices land at depth 0.25 and the shader adds 0.25. The resulting 0.5 passes against the
  // cleared 1.0 and keeps the header's depth_greater promise.
  setUniformFloat(farther, "z", -0.5);
  setMeshVertices(mesh_, test::bytesOf(std::vector<float>{-1, -1, 3, -1, -1, 3}), 24, buStream);
  drawMesh(mesh_, pkTriangles, 0, 3);
  setDepthTest(false);
  setDepthFunc(dfLess);
  endRenderTo(nullptr);
  std::uint8_t p[4];
  readFramebufferPixels(f, 4, 4, 1, 1, p);
  EXPECT_EQ(p[0], 255);
  EXPECT_NEAR(readFramebufferFloat(f, 4, 4), 0.25f + 0.25f, 1e-6f);
  freeGpuFramebuffer(f);
}

// Measurements alternate between two slots, and a start collects the result its slot held: the
// third start reports tag 1 and the fourth tag 2.
TEST_F(GlTarget, TimersReportFromTheThirdStart) {
  GpuTimer timer = newGpuTimer();
  ASSERT_TRUE(timer->works);
  EXPECT_FALSE(gpuTimerBusy(timer));
  GpuFramebuffer f = newGpuFramebuffer(256, 256, false, 0, tfRGBA8, false);
  auto work = [&] {
    renderTo(f, clearOp(0, 0, 0, 0, false));
    // Twenty draws that each cover the whole target give the query enough work to reach the 0.001
    // ms checked below.
    for (int i = 0; i < 20; ++i) draw({-1, -1, 3, -1, -1, 3});
    endRenderTo(nullptr);
  };
  startGpuTimer(timer, 1);
  work();
  stopGpuTimer(timer);
  EXPECT_FALSE(gpuTimerBusy(timer)) << "the current slot is the one not used yet";
  EXPECT_EQ(timer->lastMs, 0);
  startGpuTimer(timer, 2);
  work();
  stopGpuTimer(timer);
  EXPECT_EQ(timer->lastTag, 0) << "nothing before the third start";
  // Waiting for the GPU finishes the outstanding queries, so the busy check and the third start do
  // not depend on timing.
  gpuFinish();
  EXPECT_FALSE(gpuTimerBusy(timer));
  startGpuTimer(timer, 3);
  EXPECT_EQ(timer->lastTag, 1);
  EXPECT_GE(timer->lastMs, 0.001);
  work();
  stopGpuTimer(timer);
  gpuFinish();
  startGpuTimer(timer, 4);
  EXPECT_EQ(timer->lastTag, 2);
  stopGpuTimer(timer);
  freeGpuTimer(timer);
  EXPECT_FALSE(timer->works);
  // Starting a freed timer does nothing, so the last tag stays 2.
  startGpuTimer(timer, 5);
  EXPECT_EQ(timer->lastTag, 2);
  freeGpuFramebuffer(f);
}

// Lives at namespace scope because the lambda stored in the GL function pointer cannot capture
// anything.
int gBeginQueries = 0;
TEST_F(GlTarget, ATimerWhoseTrialFailsNeverMeasures) {
  auto realError = gl::glGetError;
  auto realBegin = gl::glBeginQuery;
  // Makes every error check during construction report a failure. The real function returns right
  // afterwards, so only the timer's trial sees it.
  gl::glGetError = [] { return gl::GLenum{0x0502}; };
  GpuTimer timer = newGpuTimer();
  gl::glGetError = realError;
  EXPECT_FALSE(timer->works);
  // Counts begin calls instead of issuing them; a timer whose trial failed must make none.
  gl::glBeginQuery = [](gl::GLenum, gl::GLuint) { ++gBeginQueries; };
  startGpuTimer(timer, 1);
  stopGpuTimer(timer);
  EXPECT_FALSE(gpuTimerBusy(timer));
  gl::glBeginQuery = realBegin;
  EXPECT_EQ(gBeginQueries, 0);
  // A missing query entry point gives a timer that does not work either.
  auto realDelete = gl::glDeleteQueries;
  gl::glDeleteQueries = nullptr;
  EXPECT_FALSE(newGpuTimer()->works);
  // The entry points are shared globals, so they must be put back before other tests use them.
  gl::glDeleteQueries = realDelete;
}

TEST_F(GlTarget, IncompleteTargetRaisesWithItsStatus) {
  // Depth as colour cannot be rendered to.
  try {
    newGpuFramebuffer(8, 8, false, 0, tfDepth32F, false);
    ADD_FAILURE() << "made";
  } catch (const ValueError& e) {
    // The prefix accepts any status from 0x8CD0 to 0x8CDF, leaving the driver its choice of
    // incompleteness reason.
    EXPECT_TRUE(std::string(e.what()).starts_with("Framebuffer incomplete: 0x8CD")) << e.what();
  }
  GpuTexture depth = newGpuTexture(8, 8, tfDepth24Stencil8, {}, false, true);
  // With no colour texture, the target takes its size from the depth texture.
  GpuFramebuffer f = newGpuFramebufferFrom(nullptr, depth);
  EXPECT_EQ(f->width, 8);
  EXPECT_TRUE(framebufferHasDepth(f));
  freeGpuFramebuffer(f);
  freeGpuTexture(depth);
}

}  // namespace
}  // namespace torlen
