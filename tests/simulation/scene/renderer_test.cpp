// Oracles: glslangValidator checks every program's sources; numpy (lighting_oracle.py) evaluates
// the lighting rule in float64 for meshes that Mesa draws.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "simulation/scene/scene.h"
#include "simulation/simulation_gl_test.h"
#include "support/test_support.h"

namespace torlen {
namespace {

// Checks the renderer's shader programs, its starting state and its lighting. The shader test
// writes each source to a temporary file for glslangValidator and needs no GL fixture; the other
// tests run in one. The lighting test draws one triangle per case and keeps the pixels, then sends
// the same inputs as text to a Python script. Pictures and expected values are matched purely by
// order, so cases, input lines and channels must keep the same sequence on both sides.
TEST(RendererSources, GlslangAcceptsEveryProgram) {
  test::TempDir dir;
  const std::pair<const char*, ShaderSources> programs[] = {
      {"line", lineProgramSources()},     {"mesh", meshProgramSources()},
      {"blocks", blocksProgramSources()}, {"smoothblocks", smoothBlocksProgramSources()},
      {"floor", floorProgramSources()},   {"texture", textureProgramSources()},
      {"normal", normalProgramSources()}, {"blockerror", blockErrorProgramSources()},
  };
  for (const auto& [name, sources] : programs) {
    EXPECT_EQ(sources.vertex.find("HFHEIGHT"), std::string::npos) << name;
    EXPECT_EQ(sources.fragment.find("HFHEIGHT"), std::string::npos) << name;
    for (const auto& [stage, text] :
         {std::pair{"vert", sources.vertex}, {"frag", sources.fragment}}) {
      // glslangValidator picks the shader stage from the file extension, so the names must end in
      // .vert or .frag.
      std::string path = (dir / (std::string(name) + "." + stage)).string();
      test::writeFile(path, Bytes(text.begin(), text.end()));
      test::CommandResult r = test::runCommand("glslangValidator " + test::shellQuote(path));
      EXPECT_EQ(r.exitCode, 0) << name << " " << stage << "\n" << r.output;
    }
  }
}

class RendererTest : public test::SimulationGlTest {};

TEST_F(RendererTest, DefaultsAndOptionsFromTheEnvironment) {
  // The variable is set only around the constructor call, so the values checked below must have
  // been read while the renderer was made. The text also covers blanks around names and signs, and
  // an entry without an equals sign.
  setenv("TORLEN_HF", "frag=0, tol = 0.5,late", 1);
  Renderer3D r = newRenderer3D();
  unsetenv("TORLEN_HF");
  EXPECT_EQ(r->hfOptions.frag, 0);
  EXPECT_EQ(r->hfOptions.tol, 0.5);
  EXPECT_EQ(r->hfOptions.late, 0);
  EXPECT_EQ(r->depthOnly, 0);
  EXPECT_EQ(r->wallPassOn, 1);
  EXPECT_TRUE(r->lineProgram && r->meshProgram && r->blocksProgram && r->smoothBlocksProgram &&
              r->normalProgram && r->blockErrorProgram && r->floorProgram && r->textureProgram &&
              r->emptyMesh && r->sweepProgram && r->cutCompositeProgram && r->wallProgram);
  // These two are not made with the renderer. An image quad with an empty rectangle and a cut draw
  // without items must leave them unmade too.
  EXPECT_FALSE(r->quadMesh || r->countTarget);
  EXPECT_EQ(r->camera.distance, 300);
  // Angles are in radians: 35 degrees for yaw and pitch, 40 for the field of view.
  EXPECT_EQ(r->camera.yaw, -0.6108652381980153);
  EXPECT_EQ(r->camera.pitch, 0.6108652381980153);
  EXPECT_EQ(r->camera.fieldOfView, 0.6981317007977318);
  EXPECT_EQ(r->camera.lightDirection.z, 0.7605301898450908);
  for (float v : r->viewProj.m) EXPECT_EQ(v, 0.0f);
  setViewSize(*r, 640, 480);
  // The matrix must equal one computed from the camera afterwards, so setViewSize has to store the
  // new aspect before it builds the matrix.
  EXPECT_EQ(r->viewProj.m, viewProjection(r->camera).m);
  EXPECT_EQ(r->camera.aspect, 640.0 / 480.0);
  Renderer3D shared = copyRenderer3D(r);
  Renderer3D moved = sinkRenderer3D(r);
  // Sinking empties the source handle, while the moved handle and the earlier copy refer to the
  // same renderer.
  EXPECT_FALSE(r);
  EXPECT_EQ(moved.get(), shared.get());
  destroyRenderer3D(moved);
  EXPECT_FALSE(moved);
}

// One draw's inputs, given alike to the shader and to the oracle. The normal is passed on as it
// stands, so (1, 0, 0.5) keeps its length of about 1.118.
struct LitCase {
  Vec3 normal;
  std::uint8_t colour[4];
  Vec3 light, eye;
  bool back, gray;
};

constexpr int kSize = 32;

// One triangle covering the whole target, facing the viewer unless back is set.
std::vector<float> fullTriangle(const Vec3& n, const std::uint8_t colour[4], bool back) {
  // With identity matrices these are clip coordinates. At y = 1 the slanted edges stand at x = -1
  // and x = 1, so the triangle just reaches the upper corners of the target.
  double xy[3][2] = {{-3, -3}, {3, -3}, {0, 3}};
  // Swapping two corners reverses the winding but leaves the normal alone.
  if (back) std::swap(xy[1], xy[2]);
  std::vector<float> out;
  for (const auto& p : xy) {
    for (double v : {p[0], p[1], 0.0, n.x, n.y, n.z}) out.push_back(static_cast<float>(v));
    float packed;
    // The four colour bytes travel bit for bit in a float slot, which makes seven floats or 28
    // bytes a vertex. The float is never used as a number.
    std::memcpy(&packed, colour, 4);
    out.push_back(packed);
  }
  return out;
}

TEST_F(RendererTest, MeshesFollowTheLightingRule) {
  const LitCase cases[] = {
      {{0, 0, 1}, {200, 100, 50, 255}, {0.4, 0.5, 0.75}, {0.2, -1.5, 3}, false, false},
      {{1, 0, 0.5}, {255, 255, 255, 255}, {1, 0.2, 0.6}, {2, 0, 1}, false, false},  // wall 0.25
      {{0.3, 0.1, 0.2}, {255, 255, 255, 255}, {1, 0.2, 0.6}, {2, 0, 1}, false, false},
      {{0, 0, -1}, {90, 180, 40, 128}, {0.4, 0.5, 0.75}, {-0.5, 0.5, 2}, true, false},
      {{0.3, -0.8, 0.2}, {30, 200, 120, 255}, {-0.2, -1, 0.5}, {0, -3, 1}, false, true},
      {{-0.2, 0.4, 1}, {250, 20, 70, 255}, {0.1, 0.3, 1}, {0.3, 0.7, 1.5}, true, true},
  };
  Renderer3D r = newRenderer3D();
  GpuFramebuffer target = newGpuFramebuffer(kSize, kSize, false, 0, tfRGBA8, false);
  // Must match fullTriangle: position at byte 0, normal at 12, colour bytes at 24, with a stride
  // of 28.
  const VertexAttrib layout[] = {vertexAttrib(0, vakFloat, 3, 0), vertexAttrib(1, vakFloat, 3, 12),
                                 vertexAttrib(2, vakUnorm8, 4, 24)};
  GpuMesh mesh = newGpuMesh(28, layout, 0, {}, false);
  std::ostringstream input;
  std::vector<std::vector<std::uint8_t>> drawn;
  Mat4 identity = identityMatrix();
  for (const LitCase& c : cases) {
    std::vector<float> v = fullTriangle(c.normal, c.colour, c.back);
    setMeshVertices(mesh, std::as_bytes(std::span<const float>(v)),
                    static_cast<std::int64_t>(v.size() * 4), buStatic);
    renderTo(target, clearOp(0, 0, 0, 0, false));
    useShader(r->meshProgram);
    setUniformMat4(r->meshProgram, "uVP", identity);
    setUniformMat4(r->meshProgram, "uModel", identity);
    setUniformInt(r->meshProgram, "uUnlit", 0);
    setUniformVec3(r->meshProgram, "uLightDir", c.light);
    setUniformVec3(r->meshProgram, "uEye", c.eye);
    setUniformFloat(r->meshProgram, "uAlpha", 1);
    setUniformInt(r->meshProgram, "uGray", c.gray ? 1 : 0);
    drawMesh(mesh, pkTriangles, 0, 3);
    endRenderTo(nullptr);
    drawn.push_back(test::targetPixels(target));
    input << kSize << " " << c.normal.x << " " << c.normal.y << " " << c.normal.z;
    // The braces turn each byte into an int; otherwise the stream would write it as a character.
    for (std::uint8_t b : c.colour) input << " " << int{b};
    input << " " << c.light.x << " " << c.light.y << " " << c.light.z << " " << c.eye.x << " "
          << c.eye.y << " " << c.eye.z << " " << c.back << " " << c.gray << "\n";
  }
  test::TempDir dir;
  std::string in = (dir / "cases.txt").string();
  std::string text = input.str();
  test::writeFile(in, Bytes(text.begin(), text.end()));
  std::string script =
      std::string(std::getenv("TORLEN_SOURCE_DIR")) + "/tests/simulation/scene/lighting_oracle.py";
  std::istringstream want(test::runOrFail(std::string(test::kSystemPython) + " " +
                                          test::shellQuote(script) + " < " + test::shellQuote(in)));
  for (std::size_t k = 0; k < drawn.size(); ++k) {
    int worst = 0;
    for (std::size_t i = 0; i < drawn[k].size(); ++i) {
      double expected = 0;
      // Each case takes 32 * 32 * 4 = 4096 values from the stream. A missing one ends the test,
      // since later values could no longer be matched to their pixels.
      ASSERT_TRUE(want >> expected);
      int diff = std::abs(int{drawn[k][i]} - static_cast<int>(std::lround(expected * 255)));
      worst = std::max(worst, diff);
    }
    // Up to two steps of 255 are allowed for rounding and float precision in the drawn picture.
    EXPECT_LE(worst, 2) << "case " << k;
  }

  // Before the first setViewSize the matrix is all zeros: nothing is drawn.
  renderTo(target, clearOp(0, 0, 0, 0, false));
  useShader(r->meshProgram);
  // The mesh still holds the last case's triangle, which covered the target. A zero matrix sends
  // all three corners to the same point with w = 0, so no area is left to fill.
  setUniformMat4(r->meshProgram, "uVP", r->viewProj);
  drawMesh(mesh, pkTriangles, 0, 3);
  endRenderTo(nullptr);
  for (std::uint8_t b : test::targetPixels(target)) ASSERT_EQ(b, 0);
  freeGpuMesh(mesh);
  freeGpuFramebuffer(target);
}

}  // namespace
}  // namespace torlen
