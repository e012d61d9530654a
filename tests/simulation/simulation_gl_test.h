#pragma once

// The off-screen OpenGL context the drawing cases use (Mesa's software renderer through EGL),
// with the fixed state every case starts from: the GPU tests' own fixture.

#include <cstdint>
#include <vector>

#include "gpu/gl/gl_fixture.h"
#include "simulation/scene/scene.h"

namespace torlen::test {

class SimulationGlTest : public GlTest {};

// The same with a 3D renderer made for each case.
class SimulationRendererTest : public SimulationGlTest {
 protected:
  void SetUp() override {
    SimulationGlTest::SetUp();
    if (HasFatalFailure()) return;
    renderer_ = newRenderer3D();
  }
  void TearDown() override {
    renderer_.reset();
    SimulationGlTest::TearDown();
  }
  Renderer3D renderer_;
};

// RGBA8 pixels of a target, bottom row first.
inline std::vector<std::uint8_t> targetPixels(const GpuFramebuffer& f) { return pixelsOf(f); }

}  // namespace torlen::test
