/*
 * Prepares mesh data and command state for a draw. Buffers carry the serial of the submission that
 * last used them: prepareDraw stamps it, and replaceBufferData compares it with the completed
 * serial to decide whether memory can be overwritten in place. fanIndices turns triangle fans into
 * plain triangle lists.
 */
#include <algorithm>
#include <cstring>

#include "base/errors.h"
#include "gpu/vulkan/vulkan_steps.h"

namespace torlen::vk {

DrawState& drawState() {
  static DrawState state;
  return state;
}

void replaceBufferData(DeviceBuffer& buffer, const std::byte* data, std::int64_t length,
                       std::int64_t keep) {
  retireSubmissions();
  SubmissionState& s = submissions();
  // Writing in place needs enough room and a GPU that has finished with the buffer. Bytes past
  // length stay as they were, so keep needs no handling here.
  if (buffer.buffer && buffer.size >= length && s.completedSerial >= buffer.lastUseSerial) {
    if (length > 0) std::memcpy(buffer.allocation.mapped, data, static_cast<std::size_t>(length));
    return;
  }
  DeviceBuffer old = buffer;
  // At least 4 bytes, so empty data still yields a real buffer.
  DeviceBuffer made = stagingBuffer(std::max<std::int64_t>(4, std::max(length, keep)));
  // Bytes past the new ones that the caller still counts on come along from the old buffer.
  std::int64_t carried = old.buffer ? std::min(keep, old.size) : 0;
  // With length 50, keep 80 and an old size of 100, bytes 50 to 79 are copied from the old buffer.
  if (carried > length)
    std::memcpy(made.allocation.mapped + length, old.allocation.mapped + length,
                static_cast<std::size_t>(carried - length));
  if (length > 0) std::memcpy(made.allocation.mapped, data, static_cast<std::size_t>(length));
  if (old.buffer) releaseStaging(old);
  buffer = made;
}

// A fan of n vertices gives n - 2 triangles. With first 10 and count 4 the result is 12, 10, 11,
// 13, 10, 12; each triangle is a rotation of its fan order, so the winding is kept.
std::vector<std::uint32_t> fanIndices(std::int64_t first, std::int64_t count) {
  std::vector<std::uint32_t> indices;
  if (count < 3) return indices;
  indices.reserve(static_cast<std::size_t>(3 * (count - 2)));
  for (std::int64_t k = 0; k + 2 < count; ++k) {
    indices.push_back(static_cast<std::uint32_t>(first + k + 2));
    indices.push_back(static_cast<std::uint32_t>(first));
    indices.push_back(static_cast<std::uint32_t>(first + k + 1));
  }
  return indices;
}

// Returns false when there is nothing to draw or something needed is missing; the caller must then
// not record the draw.
bool prepareDraw(VulkanMesh& mesh, PrimitiveKind kind, std::int64_t firstInstance) {
  VulkanShaderRef shader = currentShader();
  const DrawState& d = drawState();
  if (!shader || d.viewportWidth <= 0 || d.viewportHeight <= 0) return false;
  if (!mesh.vertexAttribs.empty() && !mesh.vertexBuffer.buffer) return false;
  if (!mesh.instanceAttribs.empty() && !mesh.instanceBuffer.buffer) return false;
  VulkanFramebuffer* target =
      targetStack().empty() ? currentWindowTarget().get() : targetStack().back().target.get();
  if (!target) return false;
  std::int64_t W = target->width, H = target->height;
  std::int64_t x0 = 0, y0 = 0, x1 = W, y1 = H;
  if (d.scissor) {
    // Clamped to the target because Vulkan forbids negative scissor offsets. On a target 800 wide,
    // x -10 with width 50 becomes 0 to 40.
    x0 = std::clamp<std::int64_t>(d.scissorX, 0, W);
    y0 = std::clamp<std::int64_t>(d.scissorY, 0, H);
    x1 = std::clamp<std::int64_t>(d.scissorX + d.scissorWidth, 0, W);
    y1 = std::clamp<std::int64_t>(d.scissorY + d.scissorHeight, 0, H);
    if (x0 >= x1 || y0 >= y1) return false;
  }
  for (const SamplerKind& k : shader->samplerKinds) placeholderTexture(k.arrayed, k.kind);
  // Uniforms and textures are bound before the pass begins: a full uniform pool drains the GPU,
  // which ends the pass, and bindings carry over into the pass that begins after them.
  if (shader->modules.uniformBlockSize != 0) uploadUniforms(*shader);
  if (!bindShaderTextures(*shader)) return false;
  submissions().boundLayout = shader->pipelineLayout;
  if (!beginRenderPass()) return false;
  VkPipeline pipeline = pipelineFor(*shader, mesh, *target, kind);
  if (!pipeline) return false;
  SubmissionState& s = submissions();
  VkCommandBuffer commands = s.drawCommands;
  // Skips the bind when this pipeline is already bound.
  if (pipeline != s.boundPipeline) {
    vkf().vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
    s.boundPipeline = pipeline;
  }
  VkViewport viewport{static_cast<float>(d.viewportX),
                      static_cast<float>(d.viewportY),
                      static_cast<float>(d.viewportWidth),
                      static_cast<float>(d.viewportHeight),
                      0.0f,
                      1.0f};
  vkf().vkCmdSetViewport(commands, 0, 1, &viewport);
  VkRect2D scissor{{static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0)},
                   {static_cast<std::uint32_t>(x1 - x0), static_cast<std::uint32_t>(y1 - y0)}};
  vkf().vkCmdSetScissor(commands, 0, 1, &scissor);
  if (!mesh.vertexAttribs.empty()) {
    VkDeviceSize offset = 0;
    vkf().vkCmdBindVertexBuffers(commands, 0, 1, &mesh.vertexBuffer.buffer, &offset);
    // Until this serial completes, replaceBufferData will move new data to another buffer instead
    // of overwriting this one.
    mesh.vertexBuffer.lastUseSerial = s.nextSerial;
  }
  if (!mesh.instanceAttribs.empty()) {
    // The starting instance is applied as a byte offset into the buffer: instance 3 with a stride
    // of 16 starts at byte 48.
    VkDeviceSize offset = static_cast<VkDeviceSize>(firstInstance * mesh.instanceStride);
    vkf().vkCmdBindVertexBuffers(commands, 1, 1, &mesh.instanceBuffer.buffer, &offset);
    mesh.instanceBuffer.lastUseSerial = s.nextSerial;
  }
  if (VkBuffer constants = constantInputBuffer()) {
    VkDeviceSize offset = 0;
    vkf().vkCmdBindVertexBuffers(commands, 2, 1, &constants, &offset);
  }
  return true;
}

}  // namespace torlen::vk
