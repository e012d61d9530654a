// Oracle: Mesa stores and samples the texels; they are read back in the upload type bit for bit,
// and sampled values are compared with the CPU's unorm and half-float conversions.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gl_fixture.h"

namespace torlen {
namespace {

constexpr int kW = 4, kH = 2;  // 8 texels per format

// Pairs a texture format with the pixel format and type under which glGetTexImage must return the
// uploaded bytes unchanged. The same bytes feed sampled, which predicts what a shader reads.
struct FormatCase {
  TextureFormat format;
  gl::GLenum pixelFormat, type;
  std::vector<std::uint8_t> bytes;  // kW x kH texels in the upload type
};

// Copies the object representation, so signed zeros, subnormals and packed words keep their exact
// bits in host byte order. T must be trivially copyable.
template <class T>
std::vector<std::uint8_t> raw(const std::vector<T>& values) {
  std::vector<std::uint8_t> out(values.size() * sizeof(T));
  std::memcpy(out.data(), values.data(), out.size());
  return out;
}

// Exact in double: 0x3C00 has exponent 15 and mantissa 0, giving 1024 * 2^-10 = 1, while the
// subnormal 0x0001 gives 2^-24. Exponent 31 ignores the mantissa, so a NaN would come out as
// infinity; the table holds no such value.
float halfToFloat(std::uint16_t h) {
  int sign = h >> 15, exponent = (h >> 10) & 31, mantissa = h & 1023;
  double v = exponent == 0    ? std::ldexp(mantissa, -24)
             : exponent == 31 ? std::numeric_limits<double>::infinity()
                              : std::ldexp(1024 + mantissa, exponent - 25);
  // Negating the double keeps the sign of zero: 0x8000 becomes -0.0, which the sign check in the
  // format test relies on.
  return static_cast<float>(sign ? -v : v);
}

const float kMaxFloat = std::numeric_limits<float>::max();
// A subnormal with more than one bit set, which shows whether storage or sampling flushes tiny
// values to zero.
const float kSubnormal = std::numeric_limits<float>::denorm_min() * 3;

// Each row must hold exactly 8 texels. The values favour range ends, midpoints, signed zeros and
// subnormals. In the packed 10-bit row red sits in the lowest bits, so (2u << 30) | (512u << 20) |
// (1u << 10) | 1023 is red 1023, green 1, blue 512 and alpha 2.
std::vector<FormatCase> formatCases() {
  return {
      {tfR8, gl::kGlRed, gl::kGlUnsignedByte, {0, 255, 128, 1, 127, 64, 200, 3}},
      {tfRGBA8, gl::kGlRgba, gl::kGlUnsignedByte,
       raw(std::vector<std::uint32_t>{0, 0xFFFFFFFF, 0x80808080, 0x01020304, 0x7F00FF80, 0xDEADBEEF,
                                      0x10203040, 3})},
      {tfRGB10A2, gl::kGlRgba, gl::kGlUnsignedInt2101010Rev,
       raw(std::vector<std::uint32_t>{0, 0xFFFFFFFF, (2u << 30) | (512u << 20) | (1u << 10) | 1023,
                                      (1u << 30) | 700, 3u << 30, 1023u << 10, 1023u << 20,
                                      0x12345678})},
      {tfRGBA16, gl::kGlRgba, gl::kGlUnsignedShort,
       raw(std::vector<std::uint16_t>{0,     65535, 32768, 1,     65535, 65535, 65535, 65535,
                                      12345, 54321, 2,     65534, 0,     0,     0,     0,
                                      100,   200,   300,   400,   32767, 32769, 7,     9,
                                      1,     1,     1,     1,     60000, 5,     4,     3})},
      {tfR32F, gl::kGlRed, gl::kGlFloat,
       raw(std::vector<float>{0.0f, -0.0f, kSubnormal, kMaxFloat, -kMaxFloat, 1.5f, -2.25f,
                              1e-30f})},
      {tfRG32F, gl::kGlRg, gl::kGlFloat,
       raw(std::vector<float>{0.0f, -0.0f, kSubnormal, kMaxFloat, 1, 2, 3, 4, -1, -2, 0.5f, 0.25f,
                              1e20f, -1e20f, 7, 8})},
      {tfRGBA16F, gl::kGlRgba, gl::kGlHalfFloat,
       raw(std::vector<std::uint16_t>{
           0x0000, 0x8000, 0x0001, 0x7BFF, 0x3C00, 0xBC00, 0x3555, 0x03FF, 0xFBFF, 0x8001, 0x4000,
           0x4200, 0x1234, 0x5678, 0x2000, 0x7000, 0x3800, 0x3400, 0x3000, 0x2C00, 0x0400, 0x8400,
           0x4B00, 0x5000, 0x3C01, 0x3BFF, 0x0002, 0x0200, 0x6000, 0xE000, 0x4400, 0x4800})},
      {tfRGBA32F, gl::kGlRgba, gl::kGlFloat,
       raw(std::vector<float>{0.0f, -0.0f, kSubnormal, kMaxFloat, 1,          2,      3,  4,
                              -1,   -2,    0.5f,       0.25f,     1e20f,      -1e20f, 7,  8,
                              9,    10,    11,         12,        13,         14,     15, 16,
                              0.1f, 0.2f,  0.3f,       0.4f,      -kMaxFloat, 1e-38f, 6,  5})},
      {tfRGBA32UI, gl::kGlRgbaInteger, gl::kGlUnsignedInt,
       raw(std::vector<std::uint32_t>{0,  0xFFFFFFFF, 0x80000000, 12345, 1,  2,  3,  4,
                                      5,  6,          7,          8,     9,  10, 11, 12,
                                      13, 14,         15,         16,    17, 18, 19, 20,
                                      21, 22,         23,         24,    25, 26, 27, 0x7FFFFFFF})},
      {tfDepth32F, gl::kGlDepthComponent, gl::kGlFloat,
       raw(std::vector<float>{0.0f, 1.0f, 0.5f, 0.25f, 0.125f, 0.75f, 1e-10f, 0.999f})},
      {tfDepth24Stencil8, gl::kGlDepthStencil, gl::kGlUnsignedInt248,
       raw(std::vector<std::uint32_t>{0, 0xFFFFFFFF, 0x80000000 | 7, 0x12345600 | 0x78, 0x00000100,
                                      0xFFFFFE00, 0x40000000, 0xC0000000 | 255})},
  };
}

std::vector<std::uint8_t> texImage(const GpuTexture& t, gl::GLenum format, gl::GLenum type,
                                   std::size_t bytes) {
  // The 0xCD filling makes a readback that fails or stops short show up as a mismatch.
  std::vector<std::uint8_t> out(bytes, 0xCD);
  // Alignment 1 keeps rows tightly packed, so a buffer of exactly the texel bytes is enough at any
  // width.
  gl::glPixelStorei(gl::kGlPackAlignment, 1);
  gl::glBindTexture(gl::kGlTexture2D, static_cast<gl::GlTexture&>(*t).name);
  gl::glGetTexImage(gl::kGlTexture2D, 0, format, type, out.data());
  gl::glBindTexture(gl::kGlTexture2D, 0);
  return out;
}

// The value texelFetch gives for channel c of texel i, by the CPU.
float sampled(const FormatCase& f, int i, int c) {
  // These readers take an index in elements rather than bytes, and the wider ones use memcpy
  // because the byte vector promises no suitable typed objects. For RGBA16, texel 1 channel 2 is
  // u16(6), at byte 12.
  auto u8 = [&](int k) { return f.bytes[static_cast<std::size_t>(k)]; };
  auto u16 = [&](int k) {
    std::uint16_t v;
    std::memcpy(&v, &f.bytes[static_cast<std::size_t>(k) * 2], 2);
    return v;
  };
  auto u32 = [&](int k) {
    std::uint32_t v;
    std::memcpy(&v, &f.bytes[static_cast<std::size_t>(k) * 4], 4);
    return v;
  };
  auto f32 = [&](int k) {
    float v;
    std::memcpy(&v, &f.bytes[static_cast<std::size_t>(k) * 4], 4);
    return v;
  };
  // Sampling supplies 0 for a missing green or blue channel and 1 for a missing alpha.
  const float absent[4] = {0, 0, 0, 1};
  switch (f.format) {
    case tfR8:
      return c == 0 ? u8(i) / 255.0f : absent[c];
    case tfRGBA8:
      return u8(i * 4 + c) / 255.0f;
    case tfRGB10A2: {
      std::uint32_t w = u32(i);
      // Red, green and blue are ten bits each from the bottom up, alpha the top two. The word (1u
      // << 30) | 700 gives red 700 / 1023 and alpha 1 / 3.
      return c == 3 ? (w >> 30) / 3.0f : ((w >> (10 * c)) & 1023) / 1023.0f;
    }
    case tfRGBA16:
      return u16(i * 4 + c) / 65535.0f;
    case tfR32F:
      return c == 0 ? f32(i) : absent[c];
    case tfRG32F:
      return c < 2 ? f32(i * 2 + c) : absent[c];
    case tfRGBA16F:
      return halfToFloat(u16(i * 4 + c));
    case tfRGBA32F:
      return f32(i * 4 + c);
    case tfDepth32F:
      return c == 0 ? f32(i) : absent[c];
    case tfDepth24Stencil8:
      // Depth fills the upper 24 bits and the divisor is 2^24 - 1. Shifting drops the stencil
      // byte, so 0x80000007 gives 8388608 / 16777215, just above 0.5.
      return c == 0 ? (u32(i) >> 8) / 16777215.0f : absent[c];
    // The integer format is compared as raw bytes by the test, so it does not come through here.
    default:
      return 0;
  }
}

constexpr const char* kFetchVertex = R"(#version 330 core
layout(location = 0) in vec2 position;
void main() { gl_Position = vec4(position, 0.0, 1.0); }
)";
// gl_FragCoord sits at pixel centres and ivec2 truncates, so the fragment at (3.5, 1.5) fetches
// texel (3, 1) with no filtering.
constexpr const char* kFetchFloat = R"(#version 330 core
uniform sampler2D tex;
out vec4 fragColor;
void main() { fragColor = texelFetch(tex, ivec2(gl_FragCoord.xy), 0); }
)";
// An integer texture needs an unsigned sampler and an unsigned output, so the values reach an
// integer target without conversion.
constexpr const char* kFetchUint = R"(#version 330 core
uniform usampler2D tex;
out uvec4 fragColor;
void main() { fragColor = texelFetch(tex, ivec2(gl_FragCoord.xy), 0); }
)";

// Fixture for copying a texture into a target with one fragment per texel, which lets a test read
// back what shaders see.
class GlTexture : public test::GlTest {
 protected:
  void SetUp() override {
    test::GlTest::SetUp();
    if (HasFatalFailure()) return;
    const VertexAttrib position[] = {vertexAttrib(0, vakFloat, 2, 0)};
    quad_ = newGpuMesh(8, position, 0, {}, false);
    // One oversized triangle covers the whole viewport: its long edge runs from (3, -1) to (-1, 3)
    // and passes through the corner (1, 1).
    const std::vector<float> clip = {-1, -1, 3, -1, -1, 3};
    setMeshVertices(quad_, test::bytesOf(clip), 24, buStatic);
  }
  void TearDown() override {
    if (quad_) freeGpuMesh(quad_);
    test::GlTest::TearDown();
  }
  // Every texel of source copied by texelFetch into target.
  void fetchInto(const GpuTexture& source, const GpuFramebuffer& target, const char* fragment) {
    GpuShader s = newGpuShader(kFetchVertex, fragment, 0);
    renderTo(target, clearOp(0, 0, 0, 0, false));
    useShader(s);
    // The sampler uniform names texture unit 0, which has to match the unit given to bindTexture.
    setUniformInt(s, "tex", 0);
    bindTexture(source, 0);
    drawMesh(quad_, pkTriangles, 0, 3);
    unbindTexture(0, false);
    endRenderTo(nullptr);
  }
  GpuMesh quad_;
};

TEST_F(GlTexture, AllElevenFormatsKeepAndSampleTheirTexels) {
  // Sampled values land in 32-bit float channels, which neither clamp them nor round them to fewer
  // bits. Integer texels get an integer target of their own.
  GpuFramebuffer floats = newGpuFramebuffer(kW, kH, false, 0, tfRGBA32F, false);
  GpuFramebuffer uints = newGpuFramebuffer(kW, kH, false, 0, tfRGBA32UI, false);
  for (const FormatCase& f : formatCases()) {
    SCOPED_TRACE(textureFormatName(f.format));
    // Checks the table itself first: 8 texels take 8 bytes in tfR8 and 128 in tfRGBA32F.
    ASSERT_EQ(f.bytes.size(), static_cast<std::size_t>(kW * kH * bytesPerPixel(f.format)));
    GpuTexture t = newGpuTexture(kW, kH, f.format, test::bytesOf(f.bytes), false, true);
    EXPECT_EQ(texImage(t, f.pixelFormat, f.type, f.bytes.size()), f.bytes) << "bit for bit";
    if (f.format == tfRGBA32UI) {
      fetchInto(t, uints, kFetchUint);
      GpuTexture out = framebufferTexture(uints);
      EXPECT_EQ(texImage(out, gl::kGlRgbaInteger, gl::kGlUnsignedInt, f.bytes.size()), f.bytes);
    } else {
      fetchInto(t, floats, kFetchFloat);
      std::vector<std::uint8_t> got =
          texImage(framebufferTexture(floats), gl::kGlRgba, gl::kGlFloat, kW * kH * 16);
      // Depth formats carry one value, so only channel 0 is compared for them.
      bool depth = f.format == tfDepth32F || f.format == tfDepth24Stencil8;
      for (int i = 0; i < kW * kH; ++i)
        for (int c = 0; c < (depth ? 1 : 4); ++c) {
          float g;
          std::memcpy(&g, &got[static_cast<std::size_t>((i * 4 + c) * 4)], 4);
          float want = sampled(f, i, c);
          // The tolerance is relative, a rounding step or two near 1. For a wanted 0 it shrinks to
          // 0, so the result must be zero as well.
          EXPECT_NEAR(g, want, std::abs(want) * 2e-7f) << "texel " << i << " channel " << c;
          // EXPECT_NEAR treats -0.0 and 0.0 as equal, so the sign needs a check of its own.
          EXPECT_EQ(std::signbit(g), std::signbit(want)) << "texel " << i << " channel " << c;
        }
    }
    freeGpuTexture(t);
  }
  freeGpuFramebuffer(floats);
  freeGpuFramebuffer(uints);
}

TEST_F(GlTexture, UpdateWritesOnlyItsRectangle) {
  std::vector<std::uint8_t> zero(8 * 6 * 4, 0), source(5 * 3 * 4);
  // Source bytes run from 1 to 60. None is 0, so each differs from the zeroed background.
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i + 1);
  GpuTexture t = newGpuTexture(8, 6, tfRGBA8, test::bytesOf(zero), false, true);
  // A 3 x 2 rectangle at (4, 3) from rows of 5 pixels.
  updateGpuTexture(t, 4, 3, 3, 2, test::bytesOf(source), 0, 5);
  std::vector<std::uint8_t> got = texImage(t, gl::kGlRgba, gl::kGlUnsignedByte, zero.size());
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x)
      for (int c = 0; c < 4; ++c) {
        bool in = x >= 4 && x < 7 && y >= 3 && y < 5;
        // Rows in source are 5 pixels apart although 3 are used. Pixel (4, 4) is the start of the
        // second row, byte (1 * 5 + 0) * 4 = 20, whose value is 21.
        std::uint8_t want =
            in ? source[static_cast<std::size_t>(((y - 3) * 5 + x - 4) * 4 + c)] : 0;
        ASSERT_EQ(got[static_cast<std::size_t>((y * 8 + x) * 4 + c)], want) << x << ", " << y;
      }
  // The last row needs just its 3 used pixels, so the smallest valid size is (5 + 3) * 4 = 32
  // bytes. This buffer has 31 and must be refused.
  std::vector<std::uint8_t> shortRows(((2 - 1) * 5 + 3) * 4 - 1);
  EXPECT_THROW(updateGpuTexture(t, 4, 3, 3, 2, test::bytesOf(shortRows), 0, 5), ValueError);
  // A row length of 2 pixels cannot hold a rectangle 3 wide.
  EXPECT_THROW(updateGpuTexture(t, 0, 0, 3, 2, test::bytesOf(source), 0, 2), ValueError);
  freeGpuTexture(t);
}

TEST_F(GlTexture, WideFormatsReadAsEightBits) {
  // Narrowing to eight bits rounds to nearest: 32768 * 255 / 65535 is about 127.502, read as 128.
  const std::vector<std::uint16_t> sixteen = {65535, 32768, 0, 65535};
  GpuTexture a = newGpuTexture(1, 1, tfRGBA16, test::bytesOf(sixteen), false, true);
  // Packs red 1023, green 0, blue 1023 and alpha 2. Two of three alpha steps read back as 2 / 3 *
  // 255 = 170.
  const std::vector<std::uint32_t> packed = {(2u << 30) | (1023u << 20) | 1023u};
  GpuTexture b = newGpuTexture(1, 1, tfRGB10A2, test::bytesOf(packed), false, true);
  GpuFramebuffer fa = newGpuFramebufferFrom(a, nullptr), fb = newGpuFramebufferFrom(b, nullptr);
  std::uint8_t p[4];
  readFramebufferPixels(fa, 0, 0, 1, 1, p);
  EXPECT_EQ(p[0], 255);
  EXPECT_EQ(p[1], 128);
  EXPECT_EQ(p[2], 0);
  readFramebufferPixels(fb, 0, 0, 1, 1, p);
  EXPECT_EQ(p[0], 255);
  EXPECT_EQ(p[1], 0);
  EXPECT_EQ(p[3], 170);
  for (const GpuFramebuffer& f : {fa, fb}) freeGpuFramebuffer(f);
  freeGpuTexture(a);
  freeGpuTexture(b);
}

TEST_F(GlTexture, UnitsSamplersAndAliveness) {
  GpuTexture t = newGpuTexture(2, 2, tfR8, {}, true, false);
  GpuTexture u = newGpuTexture(2, 2, tfR8, {}, true, false);
  bindTexture(t, 2);
  gl::GLint active = 0, sampler = 0, bound = 0;
  gl::glGetIntegerv(0x84E0 /* GL_ACTIVE_TEXTURE */, &active);
  // Binding to unit 2 must leave unit 0 active, so code that binds without choosing a unit keeps
  // working on unit 0.
  EXPECT_EQ(active, static_cast<gl::GLint>(gl::kGlTexture0));
  setLinearSampler(3, true);
  // The sampler binding is reported for the active unit, so unit 3 has to be active for the
  // queries that follow.
  gl::glActiveTexture(gl::kGlTexture0 + 3);
  gl::glGetIntegerv(0x8919 /* GL_SAMPLER_BINDING */, &sampler);
  setLinearSampler(3, true);
  gl::glGetIntegerv(0x8919, &bound);
  EXPECT_NE(sampler, 0);
  EXPECT_EQ(bound, sampler) << "one shared sampler";
  setLinearSampler(3, false);
  gl::glGetIntegerv(0x8919, &bound);
  EXPECT_EQ(bound, 0);
  // Puts back the active unit that was checked above before other wrapper calls run.
  gl::glActiveTexture(gl::kGlTexture0);
  unbindTexture(2, false);
  EXPECT_TRUE(gpuTextureAlive(t));
  EXPECT_FALSE(sameGpuTexture(t, u));
  EXPECT_TRUE(sameGpuTexture(t, t));
  generateMipmaps(t);
  freeGpuTexture(t);
  // A second free is harmless, and the handle then reports itself as not alive.
  freeGpuTexture(t);
  EXPECT_FALSE(gpuTextureAlive(t));
  // A freed texture compares the same as no texture at all.
  EXPECT_TRUE(sameGpuTexture(nullptr, t));
  freeGpuTexture(u);
}

// The budget is read once per process; each case forgets it and the driver limit first.
class GlBudget : public GlTexture {
 protected:
  void SetUp() override {
    GlTexture::SetUp();
    if (HasFatalFailure()) return;
    // The cases compare the running total with absolute byte counts, so a leftover texture would
    // upset each of them.
    ASSERT_EQ(gl::glTextureTotal(), 0) << "a case left textures alive";
  }
  void TearDown() override {
    ::unsetenv("TORLEN_GL_MEMORY_MB");
    // Forgetting after the variable is removed keeps this case's cached budget from reaching the
    // next one.
    gl::forgetGlTextureLimits();
    GlTexture::TearDown();
  }
  void budget(const char* megabytes) {
    ::setenv("TORLEN_GL_MEMORY_MB", megabytes, 1);
    // The cached value must be dropped after setenv, or the new budget would go unread.
    gl::forgetGlTextureLimits();
  }
};

// Returns the error text, or an empty string when the texture could be made. A texture that was
// made is freed at once, so the total ends where it began.
std::string refusal(std::int64_t w, std::int64_t h, TextureFormat f) {
  try {
    GpuTexture t = newGpuTexture(w, h, f, {}, false, false);
    freeGpuTexture(t);
  } catch (const GpuMemoryError& e) {
    EXPECT_EQ(e.osCode, 0);
    return e.what();
  }
  return "";
}

int gErrorReads = 0;
// Kept at namespace scope so that the replacement, which cannot capture, can still call the real
// function.
decltype(gl::glGetError) gRealGetError = nullptr;

TEST_F(GlBudget, OnlyLargeTexturesAreChecked) {
  gRealGetError = gl::glGetError;
  gl::glGetError = [] {
    ++gErrorReads;
    return gRealGetError();
  };
  // 2047 * 1024 * 4 = 8384512 bytes, just under 8 MiB, so no error is read. One more column
  // reaches 8 MiB exactly and brings one glGetError call.
  GpuTexture below = newGpuTexture(2047, 1024, tfRGBA8, {}, false, false);
  EXPECT_EQ(gErrorReads, 0);
  EXPECT_EQ(gl::glTextureTotal(), 8384512);
  GpuTexture at = newGpuTexture(2048, 1024, tfRGBA8, {}, false, false);
  EXPECT_EQ(gErrorReads, 1);
  gl::glGetError = gRealGetError;
  freeGpuTexture(below);
  freeGpuTexture(at);
  EXPECT_EQ(gl::glTextureTotal(), 0);
}

TEST_F(GlBudget, ABudgetRefusesLargeTexturesPastIt) {
  budget("64");
  // 4096 * 4096 * 4 bytes is exactly 64 MiB, so filling the budget to the brim is allowed.
  GpuTexture big = newGpuTexture(4096, 4096, tfRGBA8, {}, false, false);
  EXPECT_EQ(refusal(2048, 1024, tfRGBA8),
            "The GPU is out of memory, for a texture of 2048 x 1024 (tfRGBA8)");
  // 1024 * 512 * 16 bytes is 8 MiB as well: the check goes by bytes, not by dimensions.
  EXPECT_EQ(refusal(1024, 512, tfRGBA32F),
            "The GPU is out of memory, for a texture of 1024 x 512 (tfRGBA32F)");
  // At 4 MiB this is below the checked size, so it passes although the budget is already used up.
  EXPECT_EQ(refusal(1024, 1024, tfRGBA8), "") << "small textures always pass";
  EXPECT_EQ(gl::glTextureTotal(), 64 << 20);
  // Freed memory serves the retry, which draws.
  freeGpuTexture(big);
  GpuFramebuffer f = newGpuFramebuffer(2048, 1024, false, 0, tfRGBA8, false);
  renderTo(f, clearOp(0, 1, 0, 1, false));
  endRenderTo(nullptr);
  std::uint8_t p[4];
  // Reads the far corner, so the new storage is shown to be usable over its full extent.
  readFramebufferPixels(f, 2047, 1023, 1, 1, p);
  EXPECT_EQ(p[1], 255);
  freeGpuFramebuffer(f);
}

TEST_F(GlBudget, UnusableBudgetsMeanNone) {
  // Covers text that is no number, zero, a negative, a count that overflows 64 bits once turned
  // into bytes, and one that does not fit in 64 bits at all. The 16 MiB texture below is large
  // enough to be checked against a budget.
  for (const char* text : {"many", "0", "-5", "9223372036854775807", "99999999999999999999"}) {
    budget(text);
    GpuTexture t = newGpuTexture(2048, 2048, tfRGBA8, {}, false, false);
    EXPECT_TRUE(gpuTextureAlive(t)) << text;
    freeGpuTexture(t);
  }
}

TEST_F(GlBudget, ResizeFollowsTheBudget) {
  // 15 MiB holds 8 + 4 but not 8 + 8, which is what the steps below depend on.
  budget("15");
  GpuTexture t = newGpuTexture(2048, 1024, tfRGBA8, {}, false, false);
  // Shrinking lowers the total from 8 to 4 MiB, which leaves room for other at 8.
  resizeGpuTexture(t, 1024, 1024, {}, false, false);
  EXPECT_EQ(gl::glTextureTotal(), 4 << 20);
  GpuTexture other = newGpuTexture(2048, 1024, tfRGBA8, {}, false, false);
  // With other holding 8 MiB, growing back to 8 would need at least 16. The refused resize costs t
  // its storage, yet t keeps the requested width, and the total counts other alone.
  EXPECT_THROW(resizeGpuTexture(t, 2048, 1024, {}, false, false), GpuMemoryError);
  EXPECT_FALSE(gpuTextureAlive(t));
  EXPECT_EQ(t->width, 2048);
  EXPECT_EQ(gl::glTextureTotal(), 8 << 20);
  // Freeing a texture that has already lost its storage must not subtract its bytes a second time.
  freeGpuTexture(t);
  EXPECT_EQ(gl::glTextureTotal(), 8 << 20);
  // Once memory is freed the texture comes back under a name of its own.
  freeGpuTexture(other);
  const std::vector<std::uint8_t> red(4 * 4, 200);
  resizeGpuTexture(t, 2, 2, test::bytesOf(red), false, false);
  EXPECT_TRUE(gpuTextureAlive(t));
  EXPECT_EQ(texImage(t, gl::kGlRgba, gl::kGlUnsignedByte, 16), red);
  freeGpuTexture(t);
}

TEST_F(GlBudget, SizesPastTheDriverLimitAreRefusedBeforeGl) {
  gl::GLint limit = 0;
  gl::glGetIntegerv(gl::kGlMaxTextureSize, &limit);
  // One row of limit + 1 single-byte texels is far below the size where the budget is checked, so
  // the refusal comes from the dimension limit alone.
  EXPECT_EQ(refusal(limit + 1, 1, tfR8), "The GPU is out of memory, for a texture of " +
                                             std::to_string(limit + 1) + " x 1 (tfR8)");
  // The same limit applies to height.
  EXPECT_EQ(refusal(1, limit + 1, tfR8).empty(), false);
  EXPECT_EQ(gl::glTextureTotal(), 0);
}

// Live names of one kind, by asking the driver about each small number.
int liveNames(const char* isName) {
  using Is = gl::GLboolean (*)(gl::GLuint);
  auto is = reinterpret_cast<Is>(test::offscreenGlProc(isName));
  int n = 0;
  // Looks at names 1 to 1999, so the result is meant for comparing counts before and after a step
  // rather than as a full census.
  for (gl::GLuint name = 1; name < 2000; ++name) n += is(name) != 0;
  return n;
}

TEST_F(GlBudget, FailedConstructorsGiveBackWhatTheyObtained) {
  // Of 76 MiB, big takes 64 and the colour texture 8, which makes 72. The 4 left are too few for
  // the depth texture.
  budget("76");
  GpuTexture big = newGpuTexture(4096, 4096, tfRGBA8, {}, false, false);
  // Counted after big exists and before the failing calls, so any difference is something a failed
  // constructor kept.
  int textures = liveNames("glIsTexture"), framebuffers = liveNames("glIsFramebuffer");
  std::int64_t total = gl::glTextureTotal();
  // The colour texture fits, the depth texture does not.
  EXPECT_THROW(newGpuFramebuffer(2048, 1024, true, 0, tfRGBA8, true), GpuMemoryError);
  EXPECT_EQ(gl::glTextureTotal(), total);
  EXPECT_EQ(liveNames("glIsTexture"), textures);
  EXPECT_EQ(liveNames("glIsFramebuffer"), framebuffers);
  EXPECT_THROW(newGpuFramebuffer(2048, 1024, true, 0, tfRGBA8, true), GpuMemoryError);
  EXPECT_EQ(gl::glTextureTotal(), total) << "each retry loses nothing";
  // Without a depth texture it fits.
  GpuFramebuffer f = newGpuFramebuffer(2048, 1024, true, 0, tfRGBA8, false);
  freeGpuFramebuffer(f);
  freeGpuTexture(big);

  int programs = liveNames("glIsProgram"), shaders = liveNames("glIsShader");
  // The undeclared x makes the fragment shader fail to compile.
  EXPECT_THROW(newGpuShader(test::kFlatVertex, "#version 330 core\nvoid main() { x; }\n", 0),
               ValueError);
  // f is declared without a body, which compiles but cannot link. This reaches the failure path
  // where both shaders and the program already exist.
  EXPECT_THROW(newGpuShader(test::kFlatVertex,
                            "#version 330 core\nvec4 f();\nout vec4 fragColor;\n"
                            "void main() { fragColor = f(); }\n",
                            0),
               ValueError);
  EXPECT_EQ(liveNames("glIsProgram"), programs);
  EXPECT_EQ(liveNames("glIsShader"), shaders);
}

}  // namespace
}  // namespace torlen
