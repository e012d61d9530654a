// Arrows and image quads drawn by Mesa and measured on the pixels read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "simulation/scene/scene.h"
#include "simulation/simulation_gl_test.h"
#include "support/test_support.h"

namespace torlen {
namespace {

constexpr int kArrowTarget = 64;

class ArrowsTest : public test::SimulationGlTest {};

// Columns and rows holding any drawn pixel: the arrow's extent on the screen.
std::pair<int, int> drawnExtent(const std::vector<std::uint8_t>& px) {
  int x0 = kArrowTarget, x1 = -1, y0 = kArrowTarget, y1 = -1;
  for (int y = 0; y < kArrowTarget; ++y)
    for (int x = 0; x < kArrowTarget; ++x)
      if (px[static_cast<std::size_t>((y * kArrowTarget + x) * 4 + 3)] != 0) {
        x0 = std::min(x0, x), x1 = std::max(x1, x);
        y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
  return {x1 < x0 ? 0 : x1 - x0 + 1, y1 < y0 ? 0 : y1 - y0 + 1};
}

// The identity with w scaled: one millimetre covers 0.5 * 64 / w pixels.
Mat4 depthMatrix(float w) {
  Mat4 m = identityMatrix();
  m.m[15] = w;
  return m;
}

TEST_F(ArrowsTest, SizeFollowsTheScreenWithinItsLimitsAndPlungesHide) {
  Renderer3D r = newRenderer3D();
  GpuFramebuffer target = newGpuFramebuffer(kArrowTarget, kArrowTarget, false, 0, tfRGBA8, false);
  setViewport(0, 0, kArrowTarget, kArrowTarget);
  ArrowBatch batch = newArrowBatch();
  batch->arrowLength = 1;
  addArrow(*batch, {0.2, 0, 0}, {1, 0, 0}, 100, 100, packColor(1, 1, 1, 1));
  auto draw = [&](const Mat4& m) {
    renderTo(target, clearOp(0, 0, 0, 0, false));
    drawArrows(*r, *batch, m, 8, 28, 2, 0, false, false, 0);
    endRenderTo(nullptr);
    return drawnExtent(test::targetPixels(target));
  };
  EXPECT_NEAR(draw(depthMatrix(1)).first, 28, 2);  // 32 px wanted, the largest size kept
  EXPECT_NEAR(draw(depthMatrix(8)).first, 8, 2);   // 4 px wanted, the least size kept
  EXPECT_NEAR(arrowPixelsPerUnit(depthMatrix(8), {0, 0, 0}), 4.0, 1e-12);
  EXPECT_NEAR(arrowPixelsPerUnit(depthMatrix(1), {0, 0, 3}), 32.0, 1e-12);

  // Adds without a clear leave the GPU copy alone.
  addArrow(*batch, {0, 0, 0}, {0, 0, 1}, 100, 100, packColor(1, 1, 1, 1));
  draw(depthMatrix(1));
  EXPECT_EQ(batch->uploadedCount, 1);

  // A plunge seen from above has no way to point; seen from the side it does.
  clearArrowBatch(*batch);
  addArrow(*batch, {0, 0, 0}, {0, 0, 1}, 100, 100, packColor(1, 1, 1, 1));
  EXPECT_EQ(draw(depthMatrix(1)).first, 0);
  Mat4 side{};
  side.m = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
  EXPECT_NEAR(draw(side).second, 28, 2);
  EXPECT_EQ(batch->uploadedCount, 1);
  freeGpuFramebuffer(target);
}

TEST_F(ArrowsTest, ImageQuadsLieUprightAndEmptyRectanglesDrawNothing) {
  Renderer3D r = newRenderer3D();
  r->viewProj = identityMatrix();
  GpuFramebuffer target = newGpuFramebuffer(8, 8, true, 0, tfRGBA8, false);
  const std::vector<std::uint8_t> checker = {255, 0, 0,   255, 0,   255, 0,   255,  // row 0
                                             0,   0, 255, 255, 255, 255, 255, 255};
  GpuTexture texture = newGpuTexture(2, 2, tfRGBA8, std::as_bytes(std::span(checker)), false, true);
  renderTo(target, clearOp(0, 0, 0, 0, true));
  drawImageQuad(*r, texture, {-1, -1}, {-1, 1}, 0, 1, 0);
  endRenderTo(nullptr);
  for (std::uint8_t b : test::targetPixels(target)) ASSERT_EQ(b, 0);
  EXPECT_FALSE(r->quadMesh);

  renderTo(target, clearOp(0, 0, 0, 0, true));
  drawImageQuad(*r, texture, {-1, -1}, {1, 1}, 0, 1, 0);
  EXPECT_TRUE(blendEnabled());
  endRenderTo(nullptr);
  setBlendMode(bmOff);
  std::vector<std::uint8_t> px = test::targetPixels(target);
  auto at = [&](int x, int y) {  // y counted from the top of the picture
    std::size_t i = static_cast<std::size_t>(((7 - y) * 8 + x) * 4);
    return std::vector<int>{px[i], px[i + 1], px[i + 2]};
  };
  EXPECT_EQ(at(1, 1), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(at(6, 1), (std::vector<int>{0, 255, 0}));
  EXPECT_EQ(at(1, 6), (std::vector<int>{0, 0, 255}));
  EXPECT_EQ(at(6, 6), (std::vector<int>{255, 255, 255}));
  freeGpuTexture(texture);
  freeGpuFramebuffer(target);
}

TEST(ArrowSources, GlslangAcceptsTheArrowProgram) {
  test::TempDir dir;
  std::string path = (dir / "arrow.vert").string();
  std::string text = arrowProgramSources().vertex;
  test::writeFile(path, Bytes(text.begin(), text.end()));
  test::CommandResult res = test::runCommand("glslangValidator " + test::shellQuote(path));
  EXPECT_EQ(res.exitCode, 0) << res.output;
}

}  // namespace
}  // namespace torlen
