// Oracle: Mesa blends, tests depth, culls and clips; the CPU predicts each read-back value.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gl_fixture.h"

namespace torlen {
namespace {

// Draws plain colours into small off-screen framebuffers under different blend, scissor, depth and
// culling settings, and compares what is read back with values worked out on the CPU. The fixture
// adds a shader with a settable depth and a quad covering the whole target to the shared context.
// A typical case opens a target with renderTo, sets state, draws with fill, closes with
// endRenderTo and reads pixels or depths. The settings belong to the context and outlast a draw,
// so the cases put back what they changed. The last case draws nothing and scripts glGetError
// instead.
constexpr int kStateSize = 32;

constexpr const char* kStateDepthVertex = R"(#version 330 core
layout(location = 0) in vec2 position;
uniform float z;
void main() { gl_Position = vec4(position, z, 1.0); }
)";

class GlState : public test::GlTest {
 protected:
  void SetUp() override {
    test::GlTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone, so without this line the
    // calls below would run with no context.
    if (HasFatalFailure()) return;
    shader_ = newGpuShader(kStateDepthVertex, test::kFlatFragment, 0);
    const VertexAttrib position[] = {vertexAttrib(0, vakFloat, 2, 0)};
    quad_ = newGpuMesh(8, position, 0, {}, false);
    // Two counter-clockwise triangles that share a diagonal and fill clip space; 12 floats of 4
    // bytes make the 48 bytes passed below.
    const std::vector<float> clip = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
    setMeshVertices(quad_, test::bytesOf(clip), 48, buStatic);
  }
  void TearDown() override {
    // The mesh is missing when SetUp stopped early. It is freed before the base TearDown so that
    // an error raised by freeing is still noticed there.
    if (quad_) freeGpuMesh(quad_);
    test::GlTest::TearDown();
  }
  // The whole target in one colour at depth z.
  void fill(double r, double g, double b, double a, double z = 0) {
    useShader(shader_);
    setUniformVec4(shader_, "colour", r, g, b, a);
    setUniformFloat(shader_, "z", z);
    drawMesh(quad_, pkTriangles, 0, 6);
  }
  GpuShader shader_;
  GpuMesh quad_;
};

// Reads level 0 as four floats per texel, so values above 1 come back unclamped. The cast to the
// OpenGL texture type relies on the fixture having chosen OpenGL.
std::vector<float> floatTexels(const GpuTexture& t) {
  std::vector<float> out(static_cast<std::size_t>(t->width * t->height * 4));
  gl::glBindTexture(gl::kGlTexture2D, static_cast<gl::GlTexture&>(*t).name);
  gl::glGetTexImage(gl::kGlTexture2D, 0, gl::kGlRgba, gl::kGlFloat, out.data());
  gl::glBindTexture(gl::kGlTexture2D, 0);
  return out;
}

// Within one unit in the last place of a float32.
bool withinUlp(float got, float want) { return got == want || std::nextafter(want, got) == got; }

TEST_F(GlState, EveryBlendMode) {
  // Chosen so that the modes differ and one sum overflows: blue under bmAdd is 0.5 + 0.9 = 1.4,
  // which the float target keeps and the 8-bit one clamps to 1.
  const float s[4] = {0.8f, 0.25f, 0.5f, 0.6f}, d[4] = {0.2f, 0.5f, 0.9f, 0.4f};
  // The table's result for destination dst.
  auto blended = [&](BlendMode mode, int c, const float* dst) -> float {
    float sa = s[3];
    switch (mode) {
      case bmAlpha:
        return s[c] * sa + dst[c] * (1 - sa);
      case bmAlphaAccumulate:
        // Alpha alone differs from bmAlpha: 0.6 + 0.4 * 0.4 = 0.76, where bmAlpha gives 0.36 +
        // 0.16 = 0.52.
        return c == 3 ? sa + dst[3] * (1 - sa) : s[c] * sa + dst[c] * (1 - sa);
      case bmMax:
        return std::max(s[c], dst[c]);
      case bmAdd:
        return s[c] + dst[c];
      default:
        return s[c];
    }
  };
  // On 8 bits the destination is stored rounded first, and sums clamp.
  float d8[4];
  // For example 0.5 * 255 = 127.5 is stored as 128, so blending starts from 128 / 255, about
  // 0.502.
  for (int k = 0; k < 4; ++k) d8[k] = std::round(d[k] * 255) / 255;
  GpuFramebuffer wide = newGpuFramebuffer(kStateSize, kStateSize, false, 0, tfRGBA32F, false);
  GpuFramebuffer narrow = newGpuFramebuffer(kStateSize, kStateSize, false, 0, tfRGBA8, false);
  for (BlendMode mode : {bmOff, bmAlpha, bmAlphaAccumulate, bmMax, bmAdd}) {
    for (const GpuFramebuffer& f : {wide, narrow}) {
      renderTo(f, clearOp(d[0], d[1], d[2], d[3], false));
      setBlendMode(mode);
      EXPECT_EQ(blendEnabled(), mode != bmOff);
      fill(s[0], s[1], s[2], s[3]);
      setBlendMode(bmOff);
      endRenderTo(nullptr);
    }
    std::vector<float> texels = floatTexels(framebufferTexture(wide));
    std::vector<std::uint8_t> bytes = test::pixelsOf(narrow);
    // The first texel stands for the whole target, since clear and fill are uniform.
    for (int c = 0; c < 4; ++c) {
      float want = blended(mode, c, d);
      EXPECT_TRUE(withinUlp(texels[static_cast<std::size_t>(c)], want))
          << "mode " << int(mode) << " channel " << c << ": " << texels[c] << " for " << want;
      float want8 = std::min(1.0f, blended(mode, c, d8));
      EXPECT_NEAR(bytes[static_cast<std::size_t>(c)], want8 * 255, 1.0)
          << "mode " << int(mode) << " channel " << c;
    }
  }
  freeGpuFramebuffer(wide);
  freeGpuFramebuffer(narrow);
}

TEST_F(GlState, ScissorClipsDrawsButNotClears) {
  GpuFramebuffer f = newGpuFramebuffer(kStateSize, kStateSize, true, 0, tfRGBA8, true);
  renderTo(f, clearOp(0, 0, 1, 1, true));
  setScissor(4, 6, 10, 8);
  EXPECT_TRUE(scissorEnabled());
  fill(1, 0, 0, 1);
  endRenderTo(nullptr);
  std::vector<std::uint8_t> p = test::pixelsOf(f);
  int wrong = 0;
  for (int y = 0; y < kStateSize; ++y)
    for (int x = 0; x < kStateSize; ++x) {
      // The rectangle is a corner and a size, so 4 + 10 and 6 + 8 both end before 14.
      bool in = x >= 4 && x < 14 && y >= 6 && y < 14;
      const std::uint8_t* px = &p[static_cast<std::size_t>((y * kStateSize + x) * 4)];
      wrong += px[0] != (in ? 255 : 0) || px[2] != (in ? 0 : 255);
    }
  EXPECT_EQ(wrong, 0);

  // A clear covers the whole target whatever the scissor and masks, and leaves them.
  setColorWrite(false);
  setDepthWrite(false);
  renderTo(f, clearOp(0, 1, 0, 1, true));
  endRenderTo(nullptr);
  p = test::pixelsOf(f);
  // The index grows between the two tests: at index 1 the first holds (green), and at index 3 the
  // second sees 4 and holds (alpha). Red and blue fail both and must be 0.
  EXPECT_TRUE(std::all_of(p.begin(), p.end(), [&, i = 0](std::uint8_t v) mutable {
    return v == ((i++ % 4 == 1 || i % 4 == 0) ? 255 : 0);
  }));
  EXPECT_TRUE(scissorEnabled());
  // Preset to 1, so a query that writes nothing fails the checks.
  gl::GLboolean colour[4] = {1, 1, 1, 1}, depth = 1;
  gl::glGetBooleanv(gl::kGlColorWritemask, colour);
  gl::glGetBooleanv(gl::kGlDepthWritemask, &depth);
  EXPECT_EQ(colour[0] | colour[1] | colour[2] | colour[3], 0);
  EXPECT_EQ(depth, 0);
  setColorWrite(true);
  setDepthWrite(true);
  noScissor();
  // Both flags off clears nothing; depth alone leaves colour.
  renderTo(f, ClearOp{});
  fill(1, 1, 1, 1, 0.5);
  endRenderTo(nullptr);
  setColorWrite(false);
  renderTo(f, ClearOp{false, true, 0, 0, 0, 0});
  endRenderTo(nullptr);
  setColorWrite(true);
  p = test::pixelsOf(f);
  EXPECT_TRUE(std::all_of(p.begin(), p.end(), [](std::uint8_t v) { return v == 255; }));
  EXPECT_EQ(readFramebufferFloat(f, 3, 3), 1.0f);
  freeGpuFramebuffer(f);
}

TEST_F(GlState, RenderStateComesBack) {
  setScissor(1, 2, 3, 4);
  setBlendEnabled(true);
  setDepthTest(false);
  setDepthWrite(false);
  RenderState saved = saveRenderState();
  EXPECT_EQ(saved.glScissorX, 1);
  EXPECT_EQ(saved.glScissorHeight, 4);
  noScissor();
  // Overwrites the rectangle as well as the switch, so a restore that merely turned the scissor
  // back on would show 9 instead of 1, 2, 3.
  setScissor(9, 9, 9, 9);
  noScissor();
  setBlendEnabled(false);
  setDepthTest(true);
  setDepthWrite(true);
  restoreRenderState(saved);
  EXPECT_TRUE(scissorEnabled());
  EXPECT_TRUE(blendEnabled());
  EXPECT_FALSE(depthTestEnabled());
  RenderState again = saveRenderState();
  EXPECT_EQ(again.glScissorX, 1);
  EXPECT_EQ(again.glScissorY, 2);
  EXPECT_EQ(again.glScissorWidth, 3);
  EXPECT_FALSE(again.depthWrite);
  setDepthWrite(true);
  setBlendEnabled(false);
  noScissor();
}

TEST_F(GlState, DepthFunctionsAndWrites) {
  GpuFramebuffer f = newGpuFramebuffer(kStateSize, kStateSize, true, 0, tfRGBA8, true);
  auto colourAt = [&] {
    std::uint8_t p[4];
    readFramebufferPixels(f, 5, 5, 1, 1, p);
    // Packs the colour as 0xRRGGBB and leaves alpha out.
    return p[0] * 65536 + p[1] * 256 + p[2];
  };
  renderTo(f, clearOp(0, 0, 0, 1, true));
  setDepthTest(true);
  setDepthFunc(dfLess);
  fill(1, 0, 0, 1, 0.2);
  fill(0, 1, 0, 1, 0.2);
  EXPECT_EQ(colourAt(), 0xFF0000) << "less: equal depth fails";
  setDepthFunc(dfLessEqual);
  fill(0, 1, 0, 1, 0.2);
  EXPECT_EQ(colourAt(), 0x00FF00) << "less-equal: equal depth passes";
  setDepthFunc(dfLess);
  fill(0, 0, 1, 1, -0.5);
  EXPECT_EQ(colourAt(), 0x0000FF) << "less: nearer passes";
  setDepthFunc(dfAlways);
  // Depth 0.95 is behind the stored 0.25, yet it is drawn and also replaces the stored depth, as
  // the full read-back shows.
  fill(1, 1, 0, 1, 0.9);
  EXPECT_EQ(colourAt(), 0xFFFF00) << "always: farther passes";
  std::vector<float> depths(kStateSize * kStateSize);
  readFramebufferFloats(f, 0, 0, kStateSize, kStateSize, depths);
  EXPECT_TRUE(std::all_of(depths.begin(), depths.end(), [](float v) {
    return std::abs(v - 0.95f) < 1e-6f;
  })) << depths[0];
  setDepthWrite(false);
  setDepthFunc(dfLess);
  // This draw passes at depth 0.05 and must not store it. The next one, at 0.2, would fail against
  // 0.05 but passes against 0.95.
  fill(1, 0, 1, 1, -0.9);
  fill(0, 1, 1, 1, -0.6);
  EXPECT_EQ(colourAt(), 0x00FFFF) << "with writes off the nearer draw left no depth";
  setDepthWrite(true);
  setDepthTest(false);
  endRenderTo(nullptr);
  EXPECT_NEAR(readFramebufferFloat(f, 31, 31), 0.95f, 1e-6f);
  // Columns run from 0 to 31, so 32 is the first one outside; such reads, and those from a target
  // without depth, give 1.0.
  EXPECT_EQ(readFramebufferFloat(f, 32, 0), 1.0f) << "outside";
  EXPECT_EQ(readFramebufferFloat(f, -1, 0), 1.0f);
  GpuFramebuffer flat = newGpuFramebuffer(4, 4, false, 0, tfRGBA8, false);
  EXPECT_FALSE(framebufferHasDepth(flat));
  EXPECT_EQ(readFramebufferFloat(flat, 1, 1), 1.0f);
  freeGpuFramebuffer(flat);
  freeGpuFramebuffer(f);
}

TEST_F(GlState, CullingRules) {
  // One counter-clockwise (front) triangle on the left, one clockwise on the right.
  const VertexAttrib position[] = {vertexAttrib(0, vakFloat, 2, 0)};
  GpuMesh mesh = newGpuMesh(8, position, 0, {}, false);
  const std::vector<float> clip = {-0.9f, -0.9f, -0.1f, -0.9f, -0.5f, 0.9f,
                                   0.1f,  -0.9f, 0.5f,  0.9f,  0.9f,  -0.9f};
  setMeshVertices(mesh, test::bytesOf(clip), 48, buStatic);
  GpuFramebuffer f = newGpuFramebuffer(kStateSize, kStateSize, false, 0, tfRGBA8, false);
  // Draws under the current culling state and tells whether the left and right triangles appeared,
  // from one pixel well inside each.
  auto drawn = [&] {
    renderTo(f, clearOp(0, 0, 0, 0, false));
    useShader(shader_);
    setUniformVec4(shader_, "colour", 1, 1, 1, 1);
    setUniformFloat(shader_, "z", 0);
    drawMesh(mesh, pkTriangles, 0, 6);
    endRenderTo(nullptr);
    std::uint8_t left[4], right[4];
    readFramebufferPixels(f, 8, 8, 1, 1, left);
    readFramebufferPixels(f, 24, 8, 1, 1, right);
    return std::pair<bool, bool>{left[0] == 255, right[0] == 255};
  };
  EXPECT_EQ(drawn(), (std::pair{true, true}));
  setFaceCulling(true);
  EXPECT_EQ(drawn(), (std::pair{true, false})) << "back faces by default";
  setCullFront(true);
  EXPECT_EQ(drawn(), (std::pair{false, true}));
  setFaceCulling(false);
  EXPECT_EQ(drawn(), (std::pair{true, true}));
  setFaceCulling(true);
  EXPECT_EQ(drawn(), (std::pair{false, true})) << "the side stays front";
  // Unlike passing true, which left culling on above, passing false also switches culling off.
  setCullFront(false);
  EXPECT_EQ(drawn(), (std::pair{true, true})) << "off turns culling off";
  setFaceCulling(true);
  EXPECT_EQ(drawn(), (std::pair{true, false})) << "and chose the back";
  setFaceCulling(false);
  freeGpuFramebuffer(f);
  freeGpuMesh(mesh);
}

TEST_F(GlState, OutOfMemoryIsReadFromPendingErrors) {
  // Static, so that the lambda can reach it without a capture; one with captures would not convert
  // to the plain function pointer of the slot.
  static std::vector<gl::GLenum> script;
  script = {0x0500, 0x0505, 0x0502};
  auto real = gl::glGetError;
  // Hands out one error per call and then kGlNoError, as the real function does once its pending
  // errors are used up.
  gl::glGetError = [] {
    if (script.empty()) return gl::kGlNoError;
    gl::GLenum e = script.front();
    script.erase(script.begin());
    return e;
  };
  EXPECT_TRUE(gpuOutOfMemory());
  // The search goes on past the match at 0x0505 and empties the queue, so no stale error is left
  // for a later check.
  EXPECT_TRUE(script.empty());
  EXPECT_FALSE(gpuOutOfMemory());
  script = {0x0500, 0x0502};
  EXPECT_FALSE(gpuOutOfMemory());
  // Must happen before TearDown, which calls this slot to look for errors left by the case.
  gl::glGetError = real;
}

}  // namespace
}  // namespace torlen
