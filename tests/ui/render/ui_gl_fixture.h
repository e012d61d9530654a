#pragma once

// A 2D renderer drawing into an off-screen RGBA8 target cleared to transparent, read back top
// row first as coverage.

#include <cstdint>
#include <functional>
#include <vector>

#include "gpu/gl/gl_fixture.h"
#include "ui/render/render.h"

namespace torlen::test {

class UiGlTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    if (HasFatalFailure()) return;
    renderer_ = newRenderer2D();
  }
  void TearDown() override {
    releaseRenderer2DGpu(*renderer_);
    GlTest::TearDown();
  }

  // RGBA bytes of a width x height frame drawn by draw, rows from the top.
  std::vector<std::uint8_t> frame(int width, int height,
                                  const std::function<void(Renderer2D&)>& draw) {
    GpuFramebuffer target = newGpuFramebuffer(width, height, false, 1, tfRGBA8, false);
    renderTo(target, clearOp(0, 0, 0, 0, false));
    beginFrame2D(*renderer_, width, height);
    draw(*renderer_);
    flushRenderer2D(*renderer_);
    endRenderTo(nullptr);
    std::vector<std::uint8_t> bottomUp = pixelsOf(target);
    freeGpuFramebuffer(target);
    std::vector<std::uint8_t> out(bottomUp.size());
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
      std::copy_n(bottomUp.begin() + static_cast<std::ptrdiff_t>(row * (height - 1 - y)), row,
                  out.begin() + static_cast<std::ptrdiff_t>(row * y));
    return out;
  }

  Renderer2DRef renderer_;
};

inline std::uint8_t channel(const std::vector<std::uint8_t>& px, int width, int x, int y, int c) {
  return px[(static_cast<std::size_t>(y) * width + x) * 4 + c];
}

}  // namespace torlen::test
