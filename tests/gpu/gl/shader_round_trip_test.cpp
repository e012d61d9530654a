// The shader compiler's behaviour through Mesa's GL compiler: each pair of a generated corpus is
// drawn as written and again as our two modules turned back into GLSL 450 by spirv-cross
// (Debian spirv-cross), both by the GL back end into an RGBA32F target; the pixels must agree
// bit for bit. The corpus reads no gl_FragCoord, whose origin the modules change; its one
// sampler is unit 0 on both sides. Its uniforms case is drawn by the Vulkan program only:
// spirv-cross's uniform block has names of its own.
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "gl_fixture.h"
#include "gpu/scenes/round_trip_corpus.h"
#include "gpu/spirv/spirv.h"
#include "support/test_support.h"

namespace torlen {
namespace {

using test::kRoundTripCases;
using test::kRoundTripFragmentHead;
using test::kRoundTripSize;
using test::kRoundTripVertex;
using test::RoundTripCase;
using test::roundTripFragment;

class ShaderRoundTrip : public test::GlTest {
 protected:
  // spirv-cross's GLSL 450 of one module.
  std::string translated(const std::vector<std::uint32_t>& words, const char* name) {
    std::filesystem::path file = dir_ / name;
    Bytes bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    test::writeFile(file, bytes);
    test::CommandResult r =
        test::runCommand("spirv-cross " + test::shellQuote(file.string()) + " --version 450");
    EXPECT_EQ(r.exitCode, 0) << name;
    return r.output;
  }

  // The bits of the RGBA32F pixels that the pair draws.
  std::vector<std::uint32_t> drawn(const std::string& vertex, const std::string& fragment) {
    GpuShader shader = newGpuShader(vertex, fragment, 0);
    GpuFramebuffer target =
        newGpuFramebuffer(kRoundTripSize, kRoundTripSize, false, 0, tfRGBA32F, false);
    renderTo(target, clearOp(0.125, 0.25, 0.5, 1.0, false));
    setViewport(0, 0, kRoundTripSize, kRoundTripSize);
    useShader(shader);
    bindTexture(texture_, 0);
    bindMesh(mesh_);
    drawMesh(mesh_, pkTriangles, 0, 3);
    unbindMesh();
    // The target is still bound for reading: its colour as the floats it holds.
    std::vector<float> pixels(kRoundTripSize * kRoundTripSize * 4, -1.0f);
    gl::glReadPixels(0, 0, kRoundTripSize, kRoundTripSize, gl::kGlRgba, gl::kGlFloat,
                     pixels.data());
    endRenderTo(nullptr);
    freeGpuFramebuffer(target);
    std::vector<std::uint32_t> bits;
    for (float p : pixels) bits.push_back(std::bit_cast<std::uint32_t>(p));
    return bits;
  }

  void SetUp() override {
    test::GlTest::SetUp();
    std::vector<float> texels;
    for (int i = 0; i < 4 * 4 * 4; ++i) texels.push_back(static_cast<float>(i % 7) * 0.125f);
    texture_ = newGpuTexture(4, 4, tfRGBA32F, std::as_bytes(std::span(texels)), false, true);
    std::vector<float> vertices = {0, 0, 0, 0, 0, 0};
    VertexAttrib attrib = vertexAttrib(0, vakFloat, 2, 0);
    mesh_ = newGpuMesh(8, std::span(&attrib, 1), 0, {}, false);
    setMeshVertices(mesh_, test::bytesOf(vertices), static_cast<std::int64_t>(vertices.size() * 4),
                    buStatic);
  }
  void TearDown() override {
    freeGpuMesh(mesh_);
    freeGpuTexture(texture_);
    test::GlTest::TearDown();
  }

  test::TempDir dir_;
  GpuTexture texture_;
  GpuMesh mesh_;
};

TEST_F(ShaderRoundTrip, PixelsEqualThoseOfTheSourcesAsWritten) {
  for (const RoundTripCase& c : kRoundTripCases) {
    if (c.uniforms) continue;
    std::string fragment = roundTripFragment(c);
    ShaderModules m;
    compile(kRoundTripVertex, fragment, false, m);
    std::string vertex450 = translated(m.vertexWords, "v.spv");
    std::string fragment450 = translated(m.fragmentWords, "f.spv");
    std::vector<std::uint32_t> expected = drawn(kRoundTripVertex, fragment);
    std::vector<std::uint32_t> ours = drawn(vertex450, fragment450);
    EXPECT_EQ(ours, expected) << c.name << "\n" << fragment450;
    // Something was drawn: not every pixel keeps the clear colour.
    std::vector<std::uint32_t> cleared;
    for (std::int64_t i = 0; i < kRoundTripSize * kRoundTripSize; ++i)
      for (float v : {0.125f, 0.25f, 0.5f, 1.0f})
        cleared.push_back(std::bit_cast<std::uint32_t>(v));
    EXPECT_NE(expected, cleared) << c.name;
  }
}

}  // namespace
}  // namespace torlen
