// Oracles: glslangValidator checks the surface-aware line program; pixels read back from Mesa.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "simulation/scene/scene.h"
#include "simulation/simulation_gl_test.h"
#include "support/test_support.h"

namespace torlen {
namespace {

// Checks the scene's vertex batches from building to drawing. Colours and byte counts are tested
// as plain functions, then boxes, triangles, quads and lines are built and their vertices and
// indices inspected. The drawing tests fill a batch, draw it between renderTo and endRenderTo into
// a 16 x 16 target, and read the pixels back; with an identity matrix, positions run from -1 to 1
// across it. Render state is captured before endRenderTo, while it is still what the draw left.
TEST(BatchColours, PackClampsAndTruncates) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Red is the lowest byte and alpha the highest. 0.5 x 255 = 127.5 is cut to 7f and 0.999 x 255 =
  // 254.7 to fe; -3 and 7 are clamped to 0 and ff, and NaN becomes 0.
  const struct {
    double r, g, b, a;
    std::uint32_t want;
  } cases[] = {
      {1, 0, 0, 1, 0xff0000ffu},
      {0.5, 0.999, -3, 7, 0xff00fe7fu},
      {nan, 0.2, nan, nan, 0x00003300u},
  };
  for (const auto& c : cases) EXPECT_EQ(packColor(c.r, c.g, c.b, c.a), c.want) << c.r;
}

TEST(BatchBytes, CheckedByteCountRaisesOnOverflow) {
  EXPECT_EQ(checkedByteCount(3, 28), 84);
  // An eighth of the largest value times 28 is 3.5 times that value, so the product must be
  // refused rather than wrap around.
  EXPECT_THROW(checkedByteCount(std::numeric_limits<std::int64_t>::max() / 8, 28), OverflowError);
}

class BatchesTest : public test::SimulationGlTest {};

TEST_F(BatchesTest, BuildingKeepsFlatFacesAndOutwardBoxes) {
  MeshBatch batch = newMeshBatch();
  addBox(*batch, {0, 0, 0}, {2, 3, 4}, packColor(1, 1, 1, 1));
  // 12 triangles with 3 vertices each: corners are not shared, because each face needs its own
  // normal.
  ASSERT_EQ(batch->vertices.size(), 36u);
  ASSERT_EQ(batch->indices.size(), 36u);
  for (std::size_t t = 0; t < 12; ++t) {
    const MeshVertex* v = &batch->vertices[3 * t];
    // The triangle's centre relative to the box's centre at (1, 1.5, 2). A positive dot product
    // with the normal means that the face points outwards.
    double cx = (v[0].x + v[1].x + v[2].x) / 3 - 1, cy = (v[0].y + v[1].y + v[2].y) / 3 - 1.5,
           cz = (v[0].z + v[1].z + v[2].z) / 3 - 2;
    EXPECT_GT(v[0].nx * cx + v[0].ny * cy + v[0].nz * cz, 0) << "triangle " << t;
    EXPECT_NEAR(std::hypot(v[0].nx, v[0].ny, v[0].nz), 1.0, 1e-6);
  }
  clearMeshBatch(*batch);
  // The three points lie on one line, so their cross product is zero; the normal has to stay zero
  // and not become NaN.
  addTriangle(*batch, {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, 0);
  EXPECT_EQ(batch->vertices[0].nx, 0.0f);
  EXPECT_EQ(batch->vertices[0].nz, 0.0f);
  addQuadColors(*batch, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, 1, 2, 3, 4);
  EXPECT_EQ(batch->vertices.size(), 7u);
  // The first 3 indices belong to the triangle. The quad's corners follow as vertices 3 to 6 and
  // are split into 0-1-2 and 0-2-3, each shifted by 3.
  EXPECT_EQ(std::vector<std::uint32_t>(batch->indices.begin() + 3, batch->indices.end()),
            (std::vector<std::uint32_t>{3, 4, 5, 3, 5, 6}));
  EXPECT_EQ(batch->vertices[6].nz, 1.0f);

  LineBatch lines = newLineBatch();
  addLine(*lines, {0, 0, 0}, {1, 0, 0}, 0);
  EXPECT_EQ(lineBatchLen(*lines), 2);
  clearLineBatch(*lines);
  EXPECT_EQ(lineBatchLen(*lines), 0);
}

bool sameState(const RenderState& a, const RenderState& b) {
  return a.blend == b.blend && a.depthTest == b.depthTest && a.depthWrite == b.depthWrite &&
         a.scissorTest == b.scissorTest;
}

TEST_F(BatchesTest, MeshBatchesDrawAndLeaveTheStatePartSays) {
  Renderer3D r = newRenderer3D();
  GpuFramebuffer target = newGpuFramebuffer(16, 16, true, 0, tfRGBA8, false);
  MeshBatch batch = newMeshBatch();
  Mat4 identity = identityMatrix();

  // An empty batch draws nothing and touches no state.
  renderTo(target, clearOp(0, 0, 0, 0, true));
  // Taken after renderTo, so that changes made by binding the target are not blamed on the draw.
  RenderState before = saveRenderState();
  drawMeshBatch(*r, *batch, identity, 0.5, true, false, true, true);
  EXPECT_TRUE(sameState(before, saveRenderState()));
  endRenderTo(nullptr);
  for (std::uint8_t b : test::targetPixels(target)) ASSERT_EQ(b, 0);

  // Screen-space, unlit: the colour as given over the whole target.
  addQuad(*batch, {-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, packColor(1, 0.5, 0, 1));
  renderTo(target, clearOp(0, 0, 0, 0, true));
  drawMeshBatch(*r, *batch, identity, 1, false, true, true, false);
  endRenderTo(nullptr);
  // The first draw uploads the batch and clears its dirty mark; 6 indices are the two triangles of
  // the quad.
  EXPECT_EQ(batch->dirty, 0);
  EXPECT_EQ(batch->uploadedIndexCount, 6);
  std::vector<std::uint8_t> px = test::targetPixels(target);
  EXPECT_EQ(px[0], 255);
  EXPECT_NEAR(px[1], 127, 1);
  EXPECT_EQ(px[2], 0);

  // Half transparent: blending stays on, depth writes come back on.
  renderTo(target, clearOp(0, 0, 0, 0, true));
  drawMeshBatch(*r, *batch, identity, 0.5, false, true, true, false);
  RenderState after = saveRenderState();
  endRenderTo(nullptr);
  EXPECT_TRUE(after.blend);
  EXPECT_TRUE(after.depthWrite);
  EXPECT_TRUE(after.depthTest);
  // Turns the blending left on by the draw off again, so that it doesn't reach later tests in the
  // same context.
  setBlendMode(bmOff);
  releaseMeshBatchGpu(*batch);
  EXPECT_FALSE(batch->mesh);
  freeGpuFramebuffer(target);
}

TEST_F(BatchesTest, PlainLinesDrawAndClipBelow) {
  Renderer3D r = newRenderer3D();
  GpuFramebuffer target = newGpuFramebuffer(16, 16, false, 0, tfRGBA8, false);
  LineBatch lines = newLineBatch();
  // A pixel is 0.125 wide here, and 0.03 keeps each line inside one row or column instead of on
  // the border at 0. The green line crosses all 16 pixels, the blue one 0.5 / 0.125 = 4.
  addLine(*lines, {-1, 0.03, 0}, {1, 0.03, 0}, packColor(0, 1, 0, 1));
  addLine(*lines, {0.03, -1, -1}, {0.03, -0.5, -1}, packColor(0, 0, 1, 1));
  Mat4 identity = identityMatrix();
  for (bool clip : {false, true}) {
    renderTo(target, clearOp(0, 0, 0, 0, false));
    // The clip height is -0.5: the green line at height 0 stays, the blue one at -1 disappears
    // when clipping is on.
    drawLineBatch(*r, *lines, identity, false, 1, clip, -0.5, 0, LineSurfaces{});
    endRenderTo(nullptr);
    std::vector<std::uint8_t> px = test::targetPixels(target);
    int green = 0, blue = 0;
    for (std::size_t i = 0; i < px.size(); i += 4) {
      green += px[i + 1] == 255;
      blue += px[i + 2] == 255;
    }
    EXPECT_EQ(green, 16) << clip;
    EXPECT_EQ(blue, clip ? 0 : 4) << clip;
  }
  freeGpuFramebuffer(target);
}

TEST(BatchSources, GlslangAcceptsTheSurfaceLineProgram) {
  test::TempDir dir;
  ShaderSources s = surfaceLineProgramSources();
  for (const auto& [stage, text] : {std::pair{"vert", s.vertex}, {"frag", s.fragment}}) {
    // glslangValidator tells the shader stage from the file's extension, so the names must end in
    // .vert and .frag.
    std::string path = (dir / (std::string("surfaceline.") + stage)).string();
    test::writeFile(path, Bytes(text.begin(), text.end()));
    test::CommandResult res = test::runCommand("glslangValidator " + test::shellQuote(path));
    EXPECT_EQ(res.exitCode, 0) << stage << "\n" << res.output;
  }
}

}  // namespace
}  // namespace torlen
