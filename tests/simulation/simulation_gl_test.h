#pragma once

// The off-screen OpenGL context the drawing cases use (Mesa's software renderer through EGL),
// with the fixed state every case starts from: the GPU tests' own fixture.

#include <cstdint>
#include <vector>

#include "gpu/gl/gl_fixture.h"

namespace torlen::test {

class SimulationGlTest : public GlTest {};

// RGBA8 pixels of a target, bottom row first.
inline std::vector<std::uint8_t> targetPixels(const GpuFramebuffer& f) { return pixelsOf(f); }

}  // namespace torlen::test
