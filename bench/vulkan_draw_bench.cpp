// The Vulkan back end's draws and read-back on lavapipe, off screen, each against a raw replay
// through the same loader. Both sides are checked to give equal pixels before anything is timed.
// Draws: 10,000 six-vertex quads into 256 x 256, one uniform changed per draw and a submit with
// wait per batch; the raw side binds the pipeline and its descriptor set once and picks each
// draw's uniform slice by dynamic offset in a vkCmdDraw loop. Goal: at most 3 times its CPU time
// per draw (and beside gpu_interface_bench's GL case on llvmpipe, aim at most 1.5 times).
// Read-back: readFramebufferPixels of 1500 x 900 against a raw image-to-buffer copy, submit and
// wait. Goal: at least 0.9 times its throughput.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "gpu/gpu.h"
#include "gpu/vulkan/vulkan_steps.h"
#include "side_by_side.h"

namespace {

using namespace torlen;
namespace vk = torlen::vk;

constexpr int kDraws = 10000;
constexpr int kTarget = 256;
constexpr std::int64_t kSlice = 256;  // a multiple of every device's uniform offset alignment

constexpr const char* kVertex = R"(#version 330 core
layout(location = 0) in vec2 position;
void main() { gl_Position = vec4(position, 0.0, 1.0); }
)";
constexpr const char* kFragment = R"(#version 330 core
uniform vec4 u0, u1, u2, u3;
uniform vec4 colour;
out vec4 fragColor;
void main() { fragColor = colour + 0.0001 * (u0 + u1 + u2 + u3); }
)";

bool openDevice() {
  static bool ok = [] {
    setGraphicsApi(gaVulkan);
    try {
      vk::dev();
      return true;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "no Vulkan device: %s\n", e.what());
      return false;
    }
  }();
  return ok;
}

double green(int i) { return (i % 2) * 0.5; }

struct Scene {
  GpuFramebuffer target;
  GpuShader shader;
  GpuMesh mesh;
  // The raw side's uniform slices, one per draw, and the set that reads them.
  vk::DeviceBuffer slices;
  VkDescriptorPool pool = VK_NULL_HANDLE;
  VkDescriptorSet set = VK_NULL_HANDLE;
};

Scene& scene() {
  static Scene s = [] {
    Scene s;
    s.target = newGpuFramebuffer(kTarget, kTarget, false, 0, tfRGBA8, false);
    s.shader = newGpuShader(kVertex, kFragment, 0);
    const VertexAttrib position[] = {vertexAttrib(0, vakFloat, 2, 0)};
    s.mesh = newGpuMesh(8, position, 0, {}, false);
    std::vector<float> vertices;
    for (int i = 0; i < kDraws; ++i) {
      float x = -1 + (i % 100) * 0.02f, y = -1 + (i / 100) * 0.02f, d = 0.015f;
      for (float v : {x, y, x + d, y, x + d, y + d, x, y, x + d, y + d, x, y + d})
        vertices.push_back(v);
    }
    setMeshVertices(s.mesh, std::as_bytes(std::span(vertices)),
                    static_cast<std::int64_t>(vertices.size() * 4), buStatic);
    vk::VulkanShader& shader = static_cast<vk::VulkanShader&>(*s.shader);
    const std::size_t block = shader.uniformBytes.size();
    vk::makeBuffer(s.slices, kDraws * kSlice, vk::mkUpload);
    for (int i = 0; i < kDraws; ++i) {
      setUniformVec4(s.shader, "colour", 1, green(i), 0.25, 1);
      std::memcpy(static_cast<std::byte*>(s.slices.allocation.mapped) + i * kSlice,
                  shader.uniformBytes.data(), block);
    }
    VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 1};
    VkDescriptorPoolCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    info.maxSets = 1;
    info.poolSizeCount = 1;
    info.pPoolSizes = &size;
    vk::vkf().vkCreateDescriptorPool(vk::context().device, &info, nullptr, &s.pool);
    VkDescriptorSetLayout layout = vk::uniformSetLayout();
    VkDescriptorSetAllocateInfo allocate{};
    allocate.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    allocate.descriptorPool = s.pool;
    allocate.descriptorSetCount = 1;
    allocate.pSetLayouts = &layout;
    vk::vkf().vkAllocateDescriptorSets(vk::context().device, &allocate, &s.set);
    VkDescriptorBufferInfo buffer{s.slices.buffer, 0, static_cast<VkDeviceSize>(block)};
    VkWriteDescriptorSet write{};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.dstSet = s.set;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC;
    write.pBufferInfo = &buffer;
    vk::vkf().vkUpdateDescriptorSets(vk::context().device, 1, &write, 0, nullptr);
    return s;
  }();
  return s;
}

std::vector<std::uint8_t> pixels(const GpuFramebuffer& target) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(target->width * target->height * 4));
  readFramebufferPixels(target, 0, 0, target->width, target->height, out);
  return out;
}

void drawsOurs() {
  Scene& s = scene();
  renderTo(s.target, clearOp(0, 0, 0, 1, false));
  useShader(s.shader);
  for (int i = 0; i < kDraws; ++i) {
    setUniformVec4(s.shader, "colour", 1, green(i), 0.25, 1);
    drawMesh(s.mesh, pkTriangles, i * 6, 6);
  }
  endRenderTo(nullptr);
  noShader();
  vk::submitCommands(true);
}

// Our first draw begins the pass and binds the pipeline and the vertex buffer; the rest is the
// replay's own.
void drawsRaw() {
  Scene& s = scene();
  renderTo(s.target, clearOp(0, 0, 0, 1, false));
  useShader(s.shader);
  setUniformVec4(s.shader, "colour", 1, green(0), 0.25, 1);
  drawMesh(s.mesh, pkTriangles, 0, 6);
  VkCommandBuffer commands = vk::submissions().drawCommands;
  VkPipelineLayout layout = static_cast<vk::VulkanShader&>(*s.shader).pipelineLayout;
  for (int i = 1; i < kDraws; ++i) {
    std::uint32_t offset = static_cast<std::uint32_t>(i * kSlice);
    vk::vkf().vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 0, 1,
                                      &s.set, 1, &offset);
    vk::vkf().vkCmdDraw(commands, 6, 1, static_cast<std::uint32_t>(i * 6), 0);
  }
  vk::submissions().boundUniformSet = VK_NULL_HANDLE;  // the replay bound its own
  endRenderTo(nullptr);
  noShader();
  vk::submitCommands(true);
}

void BM_UniformDraws(benchmark::State& state) {
  if (!openDevice()) return state.SkipWithError("no Vulkan device");
  Scene& s = scene();
  drawsOurs();
  std::vector<std::uint8_t> a = pixels(s.target);
  drawsRaw();
  if (a != pixels(s.target)) return state.SkipWithError("the two sides drew different pixels");
  bench::timeInTurns(state, "raw", drawsOurs, drawsRaw);
  state.counters["torlen_ns_per_draw"] = state.counters["torlen_ms"] * 1e6 / kDraws;
  state.counters["raw_ns_per_draw"] = state.counters["raw_ms"] * 1e6 / kDraws;
}

void BM_ReadPixels(benchmark::State& state) {
  if (!openDevice()) return state.SkipWithError("no Vulkan device");
  constexpr int W = 1500, H = 900;
  GpuFramebuffer target = newGpuFramebuffer(W, H, false, 0, tfRGBA8, false);
  renderTo(target, clearOp(0.25, 0.5, 0.75, 1, false));
  endRenderTo(nullptr);
  std::vector<std::uint8_t> ours(static_cast<std::size_t>(W) * H * 4), raw(ours.size());
  vk::DeviceBuffer out;
  vk::makeBuffer(out, static_cast<std::int64_t>(raw.size()), vk::mkReadback);
  vk::VulkanTexture& image = static_cast<vk::VulkanTexture&>(*target->colorTexture);
  auto oursRun = [&] { readFramebufferPixels(target, 0, 0, W, H, ours); };
  auto rawRun = [&] {
    vk::endRenderPass();
    VkCommandBuffer commands = vk::drawCommandBuffer();
    vk::transitionImage(commands, image, vk::kResting, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, 0, 0);
    VkBufferImageCopy region{};
    region.imageSubresource.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    region.imageSubresource.layerCount = 1;
    region.imageExtent = {W, H, 1};
    vk::vkf().vkCmdCopyImageToBuffer(commands, image.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                                     out.buffer, 1, &region);
    vk::transitionImage(commands, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, vk::kResting, 0, 0);
    image.lastDrawSerial = vk::submissions().nextSerial;
    vk::submitCommands(true);
    std::memcpy(raw.data(), out.allocation.mapped, raw.size());
  };
  oursRun();
  rawRun();
  if (ours != raw) return state.SkipWithError("the two read-backs differ");
  bench::timeInTurns(state, "raw", oursRun, rawRun);
  const double megabytes = static_cast<double>(raw.size()) / 1e6;
  state.counters["torlen_MB_per_s"] = megabytes / (state.counters["torlen_ms"] / 1000);
  state.counters["raw_MB_per_s"] = megabytes / (state.counters["raw_ms"] / 1000);
  state.counters["throughput_x"] = state.counters["raw_ms"] / state.counters["torlen_ms"];
  vk::submitCommands(true);
  vk::deferDestroy(vk::dkBuffer, reinterpret_cast<std::uint64_t>(out.buffer), out.allocation);
  freeGpuFramebuffer(target);
}

BENCHMARK(BM_UniformDraws)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ReadPixels)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

int main(int argc, char** argv) { return torlen::bench::runBenchmarks(argc, argv); }
