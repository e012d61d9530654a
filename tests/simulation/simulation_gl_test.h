#pragma once

// The off-screen OpenGL context the drawing cases use (Mesa's software renderer through EGL),
// with the fixed state every case starts from.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/gl/gl_steps.h"
#include "gpu/gpu.h"
#include "support/egl_context.h"

namespace torlen::test {

class SimulationGlTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    ASSERT_TRUE(makeOffscreenGlContext(reason)) << reason;
    static bool loaded = false;
    if (!loaded) {
      gl::loadGlEntryPoints(&offscreenGlProc);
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
};

// RGBA8 pixels of a target, bottom row first.
inline std::vector<std::uint8_t> targetPixels(const GpuFramebuffer& f) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(f->width * f->height * 4));
  readFramebufferPixels(f, 0, 0, f->width, f->height, out);
  return out;
}

}  // namespace torlen::test
