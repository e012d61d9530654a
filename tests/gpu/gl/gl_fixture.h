#pragma once

// The off-screen OpenGL context every GPU case draws in, and the CPU's side of the checks.

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/gl/gl_steps.h"
#include "gpu/gpu.h"
#include "support/egl_context.h"

namespace torlen::test {

// Makes the context current (once per process) with the entry points loaded; a case that
// cannot have it fails.
class GlTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    ASSERT_TRUE(makeOffscreenGlContext(reason)) << reason;
    static bool loaded = false;
    if (!loaded) {
      missing_ = gl::loadGlEntryPoints(&offscreenGlProc);
      loaded = true;
    }
    setGraphicsApi(gaOpenGL);
    resetGpuState();
    noScissor();
    setBlendMode(bmOff);
    setDepthTest(false);
    setDepthWrite(true);
    setColorWrite(true);
    setFaceCulling(false);
    while (gl::glHadError()) {}
  }
  void TearDown() override {
    EXPECT_EQ(gl::glGetError(), gl::kGlNoError) << "a GL error was left pending";
    resetGpuState();
  }
  static inline std::vector<std::string> missing_;
};

template <class T>
std::span<const std::byte> bytesOf(const std::vector<T>& values) {
  return std::as_bytes(std::span<const T>(values));
}

// The shader every flat draw uses: position from attribute 0 (vec2 in clip space), colour from
// the uniform "colour".
inline constexpr const char* kFlatVertex = R"(#version 330 core
layout(location = 0) in vec2 position;
void main() { gl_Position = vec4(position, 0.0, 1.0); }
)";
inline constexpr const char* kFlatFragment = R"(#version 330 core
uniform vec4 colour;
out vec4 fragColor;
void main() { fragColor = colour; }
)";

// RGBA8 pixels of a target, bottom row first.
inline std::vector<std::uint8_t> pixelsOf(const GpuFramebuffer& f) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(f->width * f->height * 4));
  readFramebufferPixels(f, 0, 0, f->width, f->height, out);
  return out;
}

// The CPU's raster of triangles given in pixel coordinates on llvmpipe's grid of 1/256 pixel:
// a pixel is covered when its centre lies inside, computed exactly in that grid's units.
struct Triangle {
  double x[3], y[3];
};
inline std::int64_t gridUnits(double v) { return static_cast<std::int64_t>(v * 256); }
// The edge function of edge a-b at (px, py), all in grid units (exact).
inline std::int64_t edgeAt(const Triangle& t, int a, int b, std::int64_t px, std::int64_t py) {
  std::int64_t ax = gridUnits(t.x[a]), ay = gridUnits(t.y[a]);
  std::int64_t bx = gridUnits(t.x[b]), by = gridUnits(t.y[b]);
  return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}
inline bool covers(const Triangle& t, int x, int y) {
  std::int64_t px = std::int64_t{x} * 256 + 128, py = std::int64_t{y} * 256 + 128;
  std::int64_t e0 = edgeAt(t, 0, 1, px, py), e1 = edgeAt(t, 1, 2, px, py),
               e2 = edgeAt(t, 2, 0, px, py);
  return (e0 > 0 && e1 > 0 && e2 > 0) || (e0 < 0 && e1 < 0 && e2 < 0);
}

// Clip-space vertices of triangles in pixel coordinates of a size x size target.
inline std::vector<float> clipVertices(const std::vector<Triangle>& triangles, double size) {
  std::vector<float> out;
  for (const Triangle& t : triangles)
    for (int i = 0; i < 3; ++i) {
      out.push_back(static_cast<float>(t.x[i] / size * 2 - 1));
      out.push_back(static_cast<float>(t.y[i] / size * 2 - 1));
    }
  return out;
}

}  // namespace torlen::test
