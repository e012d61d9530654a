// Oracles: lavapipe draws our compiled shaders; pixels come back through buffer copies of the
// target (bottom row first).

#include <cstring>

#include <functional>

#include "vulkan_fixture.h"

namespace torlen::test {
namespace {

using namespace vk;

// Draws small scenes with shaders written as OpenGL GLSL and checks the pixels, depths and
// bookkeeping that come out of the Vulkan back end. Most cases go through the public interface:
// make a target, shader and mesh, draw between renderTo and endRenderTo, then copy the target
// back. Some cast an object to its Vulkan type to read or set what the interface hides, such as
// submission serials, the dirty flag or layout numbers. The device, its submissions and its
// counters are shared by all cases, so counts are compared with a value taken earlier and TearDown
// empties what drawing left behind.
const char* kVertex = R"(#version 330
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec4 aColour;
uniform vec2 uShift;
out vec4 vColour;
void main() {
  vColour = aColour;
  gl_Position = vec4(aPos + uShift, 0.0, 1.0);
}
)";

// The weight is added to all four channels, alpha included, and the target clamps the sum to 1.
const char* kFragment = R"(#version 330
in vec4 vColour;
uniform vec4 uTint;
uniform float uWeights[8];
layout(location = 0) out vec4 fragColor;
void main() { fragColor = vColour * uTint + vec4(uWeights[3]); }
)";

// Two triangles covering x in [x0, x1] and the whole height.
// Each case gives back what drawing made, so that the memory cases find nothing held.
class VulkanDrawTest : public VulkanTest {
 protected:
  // The order matters. The first submit waits for the GPU, so that nothing freed next is still in
  // use; the second sends off whatever the freeing recorded. Staging memory is then retired,
  // dropped from its pool and given back. The base class comes last, so its check for validation
  // messages covers this clean-up too.
  void TearDown() override {
    torlen::noShader();
    submitCommands(true);
    freeDrawingResources();
    freeReadbackStaging();
    releaseUploadRing();
    submitCommands(true);
    retireStaging();
    dropPooledStaging();
    reclaimMemory();
    VulkanTest::TearDown();
  }
};

// Six corners of two floats, 48 bytes in all. On a target 8 pixels wide, quad(-1, 0) covers
// columns 0 to 3.
std::vector<float> quad(float x0, float x1) {
  return {x0, -1, x1, -1, x1, 1, x0, -1, x1, 1, x0, 1};
}

// A view, not a copy: the vector must outlive the call that takes the bytes.
std::span<const std::byte> bytesOf(const std::vector<float>& v) {
  return std::as_bytes(std::span<const float>(v));
}

// A target of 8 by 4 pixels, a shader and a mesh that supplies positions only. Members are made in
// the order they are declared, so attribs must stay above mesh. The tint starts at one, because a
// tint of zero would wipe out the vertex colour.
struct Scene {
  GpuFramebuffer target = torlen::newGpuFramebuffer(8, 4, false, 0, tfRGBA8, false);
  GpuShader shader = torlen::newGpuShader(kVertex, kFragment, 0);
  std::vector<VertexAttrib> attribs{vertexAttrib(0, vakFloat, 2, 0)};
  GpuMesh mesh = torlen::newGpuMesh(8, attribs, 0, {}, false);
  Scene() {
    torlen::setUniformVec4(shader, "uTint", 1, 1, 1, 1);
    torlen::setUniformVec2(shader, "uShift", 0, 0);
  }
  ~Scene() {
    torlen::freeGpuMesh(mesh);
    torlen::freeGpuFramebuffer(target);
  }
  // Clears to opaque blue, runs the caller's draws inside the pass and returns the pixels.
  // Whatever the draws leave alone reads (0, 0, 255, 255). The pass must end before the copy, and
  // readTexture waits for the GPU.
  std::vector<std::uint8_t> draw(const std::function<void()>& drawing) {
    torlen::renderTo(target, clearOp(0, 0, 1, 1, false));
    torlen::useShader(shader);
    drawing();
    torlen::endRenderTo(nullptr);
    torlen::noShader();
    // The cast holds because the fixture selects the Vulkan back end before each case.
    return readTexture(static_cast<VulkanTexture&>(*target->colorTexture));
  }
};

std::array<std::uint8_t, 4> pixel(const std::vector<std::uint8_t>& p, int x, int y, int width = 8) {
  // Pixel (6, 1) of a target 8 wide starts at byte 4 * (1 * 8 + 6) = 56. Row 0 is the bottom one,
  // and a wrong width reads another pixel without any error.
  std::size_t at = static_cast<std::size_t>(4 * (y * width + x));
  return {p[at], p[at + 1], p[at + 2], p[at + 3]};
}

TEST_F(VulkanDrawTest, VulkanDrawsMissingInputsAndUniforms) {
  Scene s;
  // The colour input has no attribute: it reads (0, 0, 0, 1); the weight adds to every channel.
  torlen::setUniformFloat(s.shader, "uWeights[3]", 0.5);
  std::vector<float> left = quad(-1, 0);
  torlen::setMeshVertices(s.mesh, bytesOf(left), std::int64_t(left.size() * 4), buStatic);
  std::vector<std::uint8_t> p = s.draw([&] { torlen::drawMesh(s.mesh, pkTriangles, 0, 6); });
  for (int y = 0; y < 4; ++y) {
    // (0, 0, 0, 1) plus 0.5 is (0.5, 0.5, 0.5, 1.5): 0.5 * 255 = 127.5 is stored as 128, and alpha
    // is clamped to 255.
    EXPECT_EQ(pixel(p, 1, y), (std::array<std::uint8_t, 4>{128, 128, 128, 255}));
    EXPECT_EQ(pixel(p, 6, y), (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
  }
}

TEST_F(VulkanDrawTest, VulkanDrawsFansStripsAndIndices) {
  Scene s;
  // A fan and a strip restarted by the largest index, both over the right half.
  std::vector<float> corners = {0, -1, 1, -1, 1, 1, 0, 1};
  torlen::setMeshVertices(s.mesh, bytesOf(corners), 32, buStatic);
  // Column 2 must keep the blue clear, while columns 5 and 6 must be the black of the missing
  // colour input. For the strip, the two black points lie in different triangles, so losing either
  // one is noticed.
  auto right = [](const std::vector<std::uint8_t>& p) {
    return pixel(p, 2, 1) == std::array<std::uint8_t, 4>{0, 0, 255, 255} &&
           pixel(p, 5, 1) == std::array<std::uint8_t, 4>{0, 0, 0, 255} &&
           pixel(p, 6, 2) == std::array<std::uint8_t, 4>{0, 0, 0, 255};
  };
  EXPECT_TRUE(right(s.draw([&] { torlen::drawMesh(s.mesh, pkTriangleFan, 0, 4); })));
  // The largest index ends the strip after triangle 0, 1, 3 and a new one begins with 1, 2, 3.
  // Each part is a single triangle and together they fill the square.
  std::vector<std::uint32_t> strip = {0, 1, 3, 0xFFFFFFFFu, 1, 2, 3};
  GpuBuffer indices = torlen::newGpuBuffer(strip, std::int64_t(strip.size()));
  EXPECT_TRUE(
      right(s.draw([&] { torlen::drawIndexedInstanced(s.mesh, pkTriangleStrip, indices, 1, 0); })));
  std::vector<std::uint32_t> list = {0, 1, 2, 0, 2, 3};
  torlen::setMeshIndices(s.mesh, list, 6, buStatic);
  EXPECT_TRUE(right(s.draw([&] { torlen::drawMeshIndexed(s.mesh, pkTriangles, 0, 6); })));
  torlen::freeGpuBuffer(indices);
  // Five vertices from 10 on give three triangles around vertex 10. Triangle k is written as 12 +
  // k, 10, 11 + k, which is the fan's own order turned by one place, so the winding stays the
  // same.
  EXPECT_EQ(fanIndices(10, 5), (std::vector<std::uint32_t>{12, 10, 11, 13, 10, 12, 14, 10, 13}));
  // Two vertices make no triangle.
  EXPECT_TRUE(fanIndices(10, 2).empty());
}

TEST_F(VulkanDrawTest, VulkanDrawsInstancesFromAFirstInstance) {
  // Multiplying gl_InstanceID by zero keeps it in the shader without letting its value move
  // anything, so only aShift decides the position.
  const char* vertex = R"(#version 330
layout(location = 0) in vec2 aPos;
layout(location = 1) in float aShift;
void main() { gl_Position = vec4(aPos.x + aShift + float(gl_InstanceID) * 0.0, aPos.y, 0.0, 1.0); }
)";
  const char* fragment = R"(#version 330
layout(location = 0) out vec4 fragColor;
void main() { fragColor = vec4(1.0, 0.0, 0.0, 1.0); }
)";
  GpuFramebuffer target = torlen::newGpuFramebuffer(8, 4, false, 0, tfRGBA8, false);
  GpuShader shader = torlen::newGpuShader(vertex, fragment, 0);
  std::vector<VertexAttrib> v{vertexAttrib(0, vakFloat, 2, 0)};
  std::vector<VertexAttrib> i{vertexAttrib(1, vakFloat, 1, 0)};
  GpuMesh mesh = torlen::newGpuMesh(8, v, 4, i, false);
  // A strip a quarter of a unit wide, which is one pixel column: column 0 before any shift.
  std::vector<float> shape = quad(-1, -0.75f);
  torlen::setMeshVertices(mesh, bytesOf(shape), 48, buStatic);
  // Instance 2 moves the strip to x = 6 of 8.
  std::vector<float> shifts = {0.0f, 0.5f, 1.5f, 0.25f};
  torlen::setMeshInstances(mesh, bytesOf(shifts), 16, buDynamic);
  torlen::renderTo(target, clearOp(0, 0, 0, 1, false));
  torlen::useShader(shader);
  // One instance, starting at number 2. Its shift of 1.5 puts the strip at 0.5 to 0.75, which is
  // column 6. Starting at instance 0 or 1 by mistake would fill column 0 or 2, and both are
  // checked below.
  torlen::drawMeshInstanced(mesh, pkTriangles, 0, 6, 1, 2);
  torlen::endRenderTo(nullptr);
  std::vector<std::uint8_t> p = readTexture(static_cast<VulkanTexture&>(*target->colorTexture));
  EXPECT_EQ(pixel(p, 6, 1)[0], 255);
  EXPECT_EQ(pixel(p, 0, 1)[0], 0);
  EXPECT_EQ(pixel(p, 2, 1)[0], 0);

  // A rewrite of a prefix while the GPU may still read the buffer keeps the rest.
  VulkanMesh& m = static_cast<VulkanMesh&>(*mesh);
  // Marks the buffer as used by the submission that has not been sent yet, so the update must
  // treat it as busy.
  m.instanceBuffer.lastUseSerial = submissions().nextSerial;
  std::vector<float> first = {9.0f};
  torlen::updateMeshInstances(mesh, bytesOf(first), 4);
  // Fetched after the update, because a busy buffer may have been replaced by another allocation.
  const float* held = reinterpret_cast<const float*>(m.instanceBuffer.allocation.mapped);
  EXPECT_EQ(std::vector<float>(held, held + 4), (std::vector<float>{9.0f, 0.5f, 1.5f, 0.25f}));
  std::vector<float> longer(5, 1.0f);
  // 20 bytes do not fit the 16 the mesh holds, and an update does not grow the buffer.
  EXPECT_THROW(torlen::updateMeshInstances(mesh, bytesOf(longer), 20), ValueError);
  torlen::noShader();
  torlen::freeGpuMesh(mesh);
  torlen::freeGpuFramebuffer(target);
}

// A uniform's code holds the array index above the low 16 bits and the uniform's own number below,
// so uWeights[3] is 196608 plus the code of uWeights. Element 0 has the same code as the bare
// name. An index that is out of range, negative or not a number gives -1, as does an unknown name.
TEST_F(VulkanDrawTest, VulkanUniformCodesAndUploads) {
  GpuShader shader = torlen::newGpuShader(kVertex, kFragment, 0);
  VulkanShader& v = static_cast<VulkanShader&>(*shader);
  std::int32_t weights = uniformCode(v, "uWeights");
  // The expected codes below are built on this one, so a failed lookup must stop the test.
  ASSERT_GE(weights, 0);
  struct Case {
    const char* name;
    std::int32_t code;
  };
  for (const Case& c :
       {Case{"uWeights[3]", (3 << 16) + weights}, Case{"uWeights[7]", (7 << 16) + weights},
        Case{"uWeights[8]", -1}, Case{"uWeights[-1]", -1}, Case{"uWeights[100000]", -1},
        Case{"uWeights[x]", -1}, Case{"[3]", -1}, Case{"uTint[0]", uniformCode(v, "uTint")},
        Case{"uTint[1]", -1}, Case{"nothing", -1}})
    EXPECT_EQ(uniformCode(v, c.name), c.code) << c.name;
  // A vec4 slot takes 16 of 64 bytes; the same bytes again change nothing.
  std::vector<float> sixteen(16, 2.0f);
  // Cleared by hand, so that only the write that follows can set it.
  v.uniformsDirty = false;
  writeUniformBytes(v, uniformCode(v, "uTint"), sixteen.data(), 64, 0);
  EXPECT_TRUE(v.uniformsDirty);
  v.uniformsDirty = false;
  writeUniformBytes(v, uniformCode(v, "uTint"), sixteen.data(), 64, 0);
  EXPECT_FALSE(v.uniformsDirty);

  // Setting a value twice uploads the block once.
  Scene s;
  std::vector<float> left = quad(-1, 0);
  torlen::setMeshVertices(s.mesh, bytesOf(left), 48, buStatic);
  // The counter runs on for the whole process, so only the difference means anything.
  std::int64_t before = uniformUploads();
  s.draw([&] {
    torlen::setUniformVec4(s.shader, "uTint", 1, 0, 0, 1);
    torlen::drawMesh(s.mesh, pkTriangles, 0, 6);
    torlen::setUniformVec4(s.shader, "uTint", 1, 0, 0, 1);
    torlen::drawMesh(s.mesh, pkTriangles, 0, 6);
  });
  // The first draw has to upload the changed tint; the second sets the same value, leaves the
  // block clean and reuses it.
  EXPECT_EQ(uniformUploads() - before, 1);
}

TEST_F(VulkanDrawTest, VulkanShaderRefusals) {
  // 5000 elements of 16 bytes make the 80000 bytes named in the message. The device's limit has to
  // be lower for the refusal to happen.
  const char* vertex = R"(#version 330
layout(location = 0) in vec2 aPos;
uniform vec4 uMany[5000];
void main() { gl_Position = vec4(aPos, 0.0, 1.0) + uMany[1]; }
)";
  const char* fragment = R"(#version 330
layout(location = 0) out vec4 fragColor;
void main() { fragColor = vec4(1.0); }
)";
  std::string limit = std::to_string(context().properties.limits.maxUniformBufferRange);
  try {
    torlen::newGpuShader(vertex, fragment, 0);
    ADD_FAILURE() << "a block of 80000 bytes was taken";
  } catch (const ValueError& e) {
    EXPECT_EQ(std::string(e.what()),
              "the uniforms take 80000 bytes, more than this GPU's " + limit);
  }
  std::vector<VertexAttrib> a{vertexAttrib(0, vakFloat, 3, 0), vertexAttrib(1, vakUnorm8, 4, 24)};
  // The two strides come first, then location, kind, component count and offset for each vertex
  // attribute. Instance attributes would follow the bar.
  EXPECT_EQ(layoutText(28, a, 0, {}), "28/0;0,0,3,0;1,1,4,24|");
  GpuMesh one = torlen::newGpuMesh(28, a, 0, {}, false);
  GpuMesh two = torlen::newGpuMesh(28, a, 0, {}, false);
  // Changed only after the first two meshes were made, so they share a layout number and the
  // third, differing in a single offset, must get another.
  a[1].offset = 20;
  GpuMesh three = torlen::newGpuMesh(28, a, 0, {}, false);
  EXPECT_EQ(static_cast<VulkanMesh&>(*one).layoutNumber,
            static_cast<VulkanMesh&>(*two).layoutNumber);
  EXPECT_NE(static_cast<VulkanMesh&>(*one).layoutNumber,
            static_cast<VulkanMesh&>(*three).layoutNumber);
}

TEST_F(VulkanDrawTest, VulkanReadsConvertResolveAndWaitForTheGpu) {
  struct Case {
    TextureFormat format;
    std::array<std::uint8_t, 4> seen;
  };
  // 0.5 and 0.25 come back as 128 and 64 from the wider formats too. tfR8 stores red alone, so
  // green and blue read 0 and alpha reads 255.
  for (const Case& c : {Case{tfRGBA16F, {128, 64, 255, 255}}, Case{tfRGBA16, {128, 64, 255, 255}},
                        Case{tfRGBA32F, {128, 64, 255, 255}}, Case{tfR8, {128, 0, 0, 255}}}) {
    GpuFramebuffer f = torlen::newGpuFramebuffer(2, 2, false, 0, c.format, false);
    torlen::renderTo(f, clearOp(0.5, 0.25, 1, 1, false));
    torlen::endRenderTo(nullptr);
    // Four bytes for each of the 2 by 2 pixels, whatever the format of the target.
    std::vector<std::uint8_t> p(16);
    torlen::readFramebufferPixels(f, 0, 0, 2, 2, p);
    EXPECT_EQ(pixel(p, 1, 1, 2), c.seen) << int(c.format);
    torlen::freeGpuFramebuffer(f);
  }

  // A multisampled target resolves into a plain one at the end and through a blit.
  GpuFramebuffer ms = torlen::newGpuFramebuffer(4, 4, true, 4, tfRGBA8, false);
  GpuFramebuffer plain = torlen::newGpuFramebuffer(4, 4, true, 0, tfRGBA8, false);
  GpuFramebuffer other = torlen::newGpuFramebuffer(4, 4, false, 0, tfRGBA8, false);
  torlen::renderTo(ms, clearOp(0.2, 0.4, 0.6, 1, true));
  torlen::endRenderTo(plain);
  torlen::blitFramebuffer(ms, other, 0, 0, 4, 4, 0, 0, true, false, false, false);
  std::vector<std::uint8_t> a(64), b(64);
  torlen::readFramebufferPixels(plain, 0, 0, 4, 4, a);
  torlen::readFramebufferPixels(other, 0, 0, 4, 4, b);
  // 0.2, 0.4 and 0.6 times 255 are 51, 102 and 153.
  EXPECT_EQ(pixel(a, 2, 2, 4), (std::array<std::uint8_t, 4>{51, 102, 153, 255}));
  EXPECT_EQ(a, b);
  EXPECT_EQ(torlen::readDepthAt(plain, 1, 1), 1.0f);

  // A read-back hands out nothing before its copy has finished, then what a plain read gives.
  GpuReadback rb = torlen::startReadback(plain, 0, 0, 4, 4);
  auto& v = static_cast<VulkanReadback&>(*rb);
  std::int64_t copied = v.serial;
  // Makes the finished copy look as if it belonged to a submission that was not sent yet. This
  // tests the refusal without depending on how fast the GPU is.
  v.serial = submissions().nextSerial;
  // The filler value 7 shows that a refused fetch leaves the caller's bytes alone.
  std::vector<std::uint8_t> out(64, 7);
  EXPECT_FALSE(torlen::fetchReadback(rb, out));
  EXPECT_EQ(out, std::vector<std::uint8_t>(64, 7));
  v.serial = copied;
  EXPECT_EQ(torlen::readbackStatus(rb, true), rsReady);
  EXPECT_TRUE(torlen::fetchReadback(rb, out));
  EXPECT_EQ(out, a);
  torlen::freeGpuReadback(rb);

  // Timers give their first result at the third start.
  GpuTimer timer = torlen::newGpuTimer();
  // The starts are tagged 10 and 11. Each is stopped and finished before the next, so the third
  // start finds the first result ready.
  for (int i = 0; i < 2; ++i) {
    torlen::startGpuTimer(timer, 10 + i);
    torlen::renderTo(plain, clearOp(0, 0, 0, 1, true));
    torlen::endRenderTo(nullptr);
    torlen::stopGpuTimer(timer);
    torlen::gpuFinish();
  }
  torlen::startGpuTimer(timer, 12);
  torlen::stopGpuTimer(timer);
  EXPECT_GE(timer->lastMs, 0.001);
  // The result belongs to the first start, not to the latest one, which is why the tag is kept
  // beside the time.
  EXPECT_EQ(timer->lastTag, 10);
  torlen::freeGpuTimer(timer);
  for (const GpuFramebuffer& f : {ms, plain, other}) torlen::freeGpuFramebuffer(f);
}

TEST_F(VulkanDrawTest, VulkanBlitsMirrorAndTakeMultisampledDepth) {
  const char* vertex = R"(#version 330
layout(location = 0) in vec2 aPos;
void main() { gl_Position = vec4(aPos, 0.0, 1.0); }
)";
  const char* fragment = R"(#version 330
layout(location = 0) out vec4 fragColor;
void main() { fragColor = vec4(1.0, 0.0, 0.0, 1.0); }
)";
  GpuShader shader = torlen::newGpuShader(vertex, fragment, 0);
  std::vector<VertexAttrib> v{vertexAttrib(0, vakFloat, 2, 0)};
  GpuMesh mesh = torlen::newGpuMesh(8, v, 0, {}, false);
  std::vector<float> left = quad(-1, 0);
  torlen::setMeshVertices(mesh, bytesOf(left), 48, buStatic);
  GpuFramebuffer ms = torlen::newGpuFramebuffer(8, 4, true, 4, tfRGBA8, false);
  GpuFramebuffer plain = torlen::newGpuFramebuffer(8, 4, true, 0, tfRGBA8, true);
  GpuFramebuffer mirrored = torlen::newGpuFramebuffer(8, 4, true, 0, tfRGBA8, true);
  torlen::renderTo(ms, clearOp(0, 0, 0, 1, true));
  // Depth is written only while the depth test is on; without it the drawn half would keep the
  // cleared 1.0.
  torlen::setDepthTest(true);
  torlen::useShader(shader);
  torlen::drawMesh(mesh, pkTriangles, 0, 6);
  torlen::setDepthTest(false);
  torlen::endRenderTo(plain);
  // The depth of the multisampled target reaches the plain one, where picking reads it.
  torlen::blitFramebuffer(ms, plain, 0, 0, 8, 4, 0, 0, false, true, false, false);
  // The shape lies at z = 0, the middle of OpenGL's range from -1 to 1, and is stored as 0.5.
  // Column 6 was not drawn and keeps the cleared 1.0.
  EXPECT_FLOAT_EQ(torlen::readDepthAt(plain, 1, 1), 0.5f);
  EXPECT_FLOAT_EQ(torlen::readDepthAt(plain, 6, 1), 1.0f);
  // Mirrored in x, the left half lands on the right; a mirrored multisampled blit copies nothing.
  torlen::renderTo(mirrored, clearOp(0, 0, 1, 1, true));
  torlen::endRenderTo(nullptr);
  // Column x lands on column 7 - x, so the red of column 1 shows up at 6 and the black of 6 at 1.
  // Depth is mirrored along with the colour.
  torlen::blitFramebuffer(plain, mirrored, 0, 0, 8, 4, 0, 0, true, true, true, false);
  std::vector<std::uint8_t> p(128);
  torlen::readFramebufferPixels(mirrored, 0, 0, 8, 4, p);
  EXPECT_EQ(pixel(p, 1, 2), (std::array<std::uint8_t, 4>{0, 0, 0, 255}));
  EXPECT_EQ(pixel(p, 6, 2), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
  EXPECT_FLOAT_EQ(torlen::readDepthAt(mirrored, 6, 1), 0.5f);
  EXPECT_FLOAT_EQ(torlen::readDepthAt(mirrored, 1, 1), 1.0f);
  // Blue occurs nowhere in the source, so finding it after the next blit shows that nothing was
  // copied.
  torlen::renderTo(mirrored, clearOp(0, 0, 1, 1, true));
  torlen::endRenderTo(nullptr);
  torlen::blitFramebuffer(ms, mirrored, 0, 0, 8, 4, 0, 0, true, false, true, false);
  torlen::readFramebufferPixels(mirrored, 0, 0, 8, 4, p);
  EXPECT_EQ(pixel(p, 6, 2), (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
  torlen::freeGpuMesh(mesh);
  for (const GpuFramebuffer& f : {ms, plain, mirrored}) torlen::freeGpuFramebuffer(f);
}

TEST_F(VulkanDrawTest, VulkanGpuInfoNamesTheDevice) {
  GpuInfo info = torlen::gpuInfo();
  EXPECT_EQ(info.vendor, "Mesa");
  EXPECT_EQ(info.renderer, std::string(context().properties.deviceName));
  EXPECT_TRUE(info.renderer.starts_with("llvmpipe")) << info.renderer;
  EXPECT_TRUE(info.version.starts_with("Vulkan 1.")) << info.version;
  EXPECT_EQ(info.shadingLanguageVersion, "SPIR-V 1.0");
  // With this declaration a shader promises to write only depths at or beyond the surface's own,
  // which lets the GPU keep rejecting hidden fragments early.
  EXPECT_EQ(torlen::depthLayoutHeader(), "layout(depth_greater) out float gl_FragDepth;");
  EXPECT_EQ(torlen::gpuMaxTextureSize(), context().properties.limits.maxImageDimension2D);
}

TEST_F(VulkanDrawTest, VulkanPipelineCacheIsWrittenWhole) {
  TempDir folder;
  std::string path = (folder / "vulkan-pipelines.bin").string();
  // The path is a setting of the whole process, so the old one is kept and put back once the file
  // is written.
  std::string before = vulkanPipelineCachePathSet();
  setVulkanPipelineCachePath(path);
  Scene s;
  std::vector<float> left = quad(-1, 0);
  torlen::setMeshVertices(s.mesh, bytesOf(left), 48, buStatic);
  torlen::setLineWidth(1.0);
  s.draw([&] { torlen::drawMesh(s.mesh, pkLines, 0, 6); });
  // The save has something new to write only if the draw built a pipeline.
  ASSERT_GT(pipelinesSinceSave(), 0);
  savePipelineCache();
  setVulkanPipelineCachePath(before);
  Bytes file = readFile(path);
  // 16 bytes of numbers and a UUID of 16 bytes; the copies and comparisons below read that far.
  ASSERT_GE(file.size(), 32u);
  // Header size, version, vendor and device, in the order the Vulkan standard gives them. Copying
  // avoids reading numbers in place from a byte buffer.
  std::uint32_t header[4];
  std::memcpy(header, file.data(), 16);
  EXPECT_EQ(header[0], 32u);
  EXPECT_EQ(header[1], 1u);
  EXPECT_EQ(header[2], context().properties.vendorID);
  EXPECT_EQ(header[3], context().properties.deviceID);
  EXPECT_EQ(std::memcmp(file.data() + 16, context().properties.pipelineCacheUUID, 16), 0);
  // Saving starts the count again from zero.
  EXPECT_EQ(pipelinesSinceSave(), 0);
  // The driver takes the file back.
  EXPECT_FALSE(pipelineCacheData(path, context().properties).empty());
}

// A pool takes 512 sets or 2,048 textures; the set that does not fit starts a new pool of the
// same submission.
TEST_F(VulkanDrawTest, VulkanTexturePoolsRollOver) {
  const char* fragment = R"(#version 330
uniform sampler2D t0; uniform sampler2D t1; uniform sampler2D t2; uniform sampler2D t3;
uniform sampler2D t4; uniform sampler2D t5; uniform sampler2D t6; uniform sampler2D t7;
layout(location = 0) out vec4 fragColor;
void main() {
  vec2 c = vec2(0.5);
  fragColor = texture(t0, c) + texture(t1, c) + texture(t2, c) + texture(t3, c) +
              texture(t4, c) + texture(t5, c) + texture(t6, c) + texture(t7, c);
}
)";
  const char* single = R"(#version 330
uniform sampler2D t0;
layout(location = 0) out vec4 fragColor;
void main() { fragColor = texture(t0, vec2(0.5)); }
)";
  const char* vertex = R"(#version 330
layout(location = 0) in vec2 aPos;
void main() { gl_Position = vec4(aPos, 0.0, 1.0); }
)";
  GpuFramebuffer target = torlen::newGpuFramebuffer(4, 4, false, 0, tfRGBA8, false);
  std::vector<VertexAttrib> attribs{vertexAttrib(0, vakFloat, 2, 0)};
  GpuMesh mesh = torlen::newGpuMesh(8, attribs, 0, {}, false);
  std::vector<float> shape = quad(-1, 1);
  torlen::setMeshVertices(mesh, bytesOf(shape), 48, buStatic);
  std::vector<GpuTexture> textures;
  const std::uint8_t texel[4] = {1, 2, 3, 255};
  // The larger case runs k from 0 to 512, so it needs 513 different textures.
  for (int i = 0; i < 513; ++i)
    textures.push_back(
        torlen::newGpuTexture(1, 1, tfRGBA8, std::as_bytes(std::span(texel)), false, true));
  struct Case {
    const char* fragment;
    int units;
    std::size_t fit;  // sets in the first pool: 512 of one texture, 256 of eight fill 2,048
  };
  for (const Case& c : {Case{single, 1, 512}, Case{fragment, 8, 256}}) {
    GpuShader shader = torlen::newGpuShader(vertex, c.fragment, 0);
    // Sends off earlier work first, so each case begins its draws in a new submission.
    submitCommands(true);
    torlen::renderTo(target, clearOp(0, 0, 0, 1, false));
    torlen::useShader(shader);
    for (int u = 0; u < c.units; ++u) {
      // Sampler t0 reads unit 0, t1 unit 1 and so on, so each sampler has a texture of its own.
      torlen::setUniformInt(shader, "t" + std::to_string(u), u);
      torlen::bindTexture(textures[static_cast<std::size_t>(u)], u);
    }
    // Taken before the first draw, which opens a pool itself and so already counts as one more.
    const std::size_t pools = submissions().currentDescriptorPools.size();
    // Goes one set past what fits: draws 0 to fit - 1 share the first pool and draw number fit
    // opens the second, 256 + 1 sets in the case of eight textures.
    for (std::size_t k = 0; k <= c.fit; ++k) {
      // Every draw a set of its own: unit 0 takes another texture each time.
      torlen::bindTexture(textures[k], 0);
      torlen::drawMesh(mesh, pkTriangles, 0, 6);
      EXPECT_EQ(submissions().currentDescriptorPools.size(), pools + (k < c.fit ? 1 : 2))
          << c.units << " units, set " << k;
    }
    torlen::endRenderTo(nullptr);
    torlen::noShader();
    // Lets go of the units before the next case binds its own and before the textures are freed.
    for (int u = 0; u < c.units; ++u) torlen::unbindTexture(u, false);
  }
  for (const GpuTexture& t : textures) torlen::freeGpuTexture(t);
  torlen::freeGpuMesh(mesh);
  torlen::freeGpuFramebuffer(target);
}

}  // namespace
}  // namespace torlen::test
