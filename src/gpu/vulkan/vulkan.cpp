/*
 * Carries out the GPU interface for Vulkan: neutral handles are cast to their Vulkan types and the
 * work goes to the back end's helpers. State setters make no Vulkan call; they write shared
 * records (draw state, bound textures, current shader) that stay in force until changed. A draw
 * first drops empty requests, then calls prepareDraw, and records commands into the current draw
 * command buffer only if that returned true. Render targets form a stack: renderTo pushes an entry
 * and endRenderTo pops it, so the two must be paired. Replacing a target or starting a window
 * frame ends the open render pass first.
 */
#include "gpu/vulkan/vulkan.h"

#include <cstdio>
#include <cstring>

#include "base/errors.h"
#include "gpu/vulkan/vulkan_steps.h"

namespace torlen::vk {

GpuTexture newGpuTexture(std::int64_t width, std::int64_t height, TextureFormat format,
                         std::span<const std::byte> pixels, bool linear, bool clamp) {
  // An empty span may still carry a non-null data pointer, so emptiness is turned into an explicit
  // null for "no pixels".
  return newVulkanTexture(width, height, format, pixels.empty() ? nullptr : pixels.data(), linear,
                          clamp);
}

void freeGpuTexture(const GpuTexture& texture) {
  if (texture) freeTextureObjects(static_cast<VulkanTexture&>(*texture));
}

bool gpuTextureAlive(const GpuTexture& texture) {
  // A handle can outlive its image, so a non-null handle alone doesn't count as alive.
  return texture && static_cast<VulkanTexture&>(*texture).image;
}

GpuFramebuffer newGpuFramebuffer(std::int64_t width, std::int64_t height, bool withDepth,
                                 std::int64_t samples, TextureFormat colorFormat,
                                 bool depthAsTexture) {
  return newVulkanFramebuffer(width, height, withDepth, samples, colorFormat, depthAsTexture);
}

void freeGpuFramebuffer(const GpuFramebuffer& framebuffer) {
  if (framebuffer) freeFramebufferObjects(static_cast<VulkanFramebuffer&>(*framebuffer));
}

std::string gpuMemoryText() { return context().device ? memoryText() : ""; }

}  // namespace torlen::vk

namespace torlen::vk {

namespace {

// These casts are unchecked: the handle must be non-null and must come from this back end.
VulkanShader& shaderOf(const GpuShader& shader) { return static_cast<VulkanShader&>(*shader); }
VulkanMesh& meshOf(const GpuMesh& mesh) { return static_cast<VulkanMesh&>(*mesh); }

// Draws a triangle fan as an indexed draw, with an index list built for this one call. Call it
// only after prepareDraw has returned true, since it records straight into the draw command
// buffer.
void drawFan(std::int64_t first, std::int64_t count, std::int64_t instances) {
  std::vector<std::uint32_t> indices = fanIndices(first, count);
  // Four bytes per 32-bit index, so 9 indices take 36 bytes. Vulkan wants the bind offset of such
  // indices to be a multiple of 4.
  std::int64_t bytes = static_cast<std::int64_t>(4 * indices.size());
  RingSpace space = uploadRing(bytes, 4);
  std::memcpy(space.address, indices.data(), static_cast<std::size_t>(bytes));
  VkCommandBuffer commands = submissions().drawCommands;
  vkf().vkCmdBindIndexBuffer(commands, space.buffer, space.offset, VK_INDEX_TYPE_UINT32);
  // The vertex offset stays 0 because fanIndices was already given the first vertex; adding it
  // here would shift the fan twice.
  vkf().vkCmdDrawIndexed(commands, static_cast<std::uint32_t>(indices.size()),
                         static_cast<std::uint32_t>(instances), 0, 0, 0);
}

}  // namespace

GpuShader newGpuShader(std::string_view vertexSource, std::string_view fragmentSource) {
  return newVulkanShader(vertexSource, fragmentSource);
}

void useShader(const GpuShader& shader) {
  // The shared pointer keeps the shader alive while it is current. A null handle has the same
  // effect as noShader.
  currentShader() = std::static_pointer_cast<VulkanShader>(shader);
}

void noShader() { currentShader() = nullptr; }

void setUniformBytes(const GpuShader& shader, std::string_view name, const void* bytes,
                     std::int64_t count) {
  VulkanShader& s = shaderOf(shader);
  writeUniformBytes(s, uniformCode(s, name), bytes, count, 0);
}

void setUniformInt(const GpuShader& shader, std::string_view name, std::int64_t value) {
  VulkanShader& s = shaderOf(shader);
  vk::setUniformIntAt(s, uniformCode(s, name), value);
}

void setUniformFloats(const GpuShader& shader, std::string_view name, const float* values,
                      std::int64_t count) {
  vk::setUniformFloats(shaderOf(shader), name, values, count);
}

std::int32_t uniformLocation(const GpuShader& shader, std::string_view name) {
  return uniformCode(shaderOf(shader), name);
}

void setUniformIntAt(const GpuShader& shader, std::int32_t code, std::int64_t value) {
  vk::setUniformIntAt(shaderOf(shader), code, value);
}

void setUniformIVec2At(const GpuShader& shader, std::int32_t code, std::int64_t x, std::int64_t y) {
  vk::setUniformIVec2At(shaderOf(shader), code, x, y);
}

// Copies uniform values by name, because the same uniform may have another code in the target
// shader. Both handles must be non-null.
void copyShaderUniforms(const GpuShader& from, const GpuShader& to) {
  VulkanShader& a = shaderOf(from);
  VulkanShader& b = shaderOf(to);
  for (const UniformSlot& slot : a.modules.uniforms) {
    std::int32_t code = uniformCode(b, slot.name);
    // Skips a uniform the target lacks (negative code) and one whose slot runs past the bytes the
    // source holds: offset 16 with size 12 needs 28 bytes, so a source with 16 is passed over.
    if (code < 0 || slot.offset + slot.size > static_cast<std::int64_t>(a.uniformBytes.size()))
      continue;
    writeUniformBytes(b, code, a.uniformBytes.data() + slot.offset, slot.size, 0);
  }
  // Samplers have a texture unit instead of bytes in the uniform block, so their units are copied
  // apart; samplerUnits runs parallel to modules.samplers.
  for (std::size_t j = 0; j < a.modules.samplers.size(); ++j)
    vk::setUniformIntAt(b, uniformCode(b, a.modules.samplers[j].name), a.samplerUnits[j]);
}

void bindTexture(const GpuTexture& texture, std::int64_t unit) {
  // Units run from 0 to 31, and others are ignored.
  if (unit < 0 || unit >= 32) return;
  // Each unit has two separate slots, one for layered textures and one for plain ones, and binding
  // to one leaves the other as it was. The texture must be non-null because its layer count picks
  // the slot; use unbindTexture to empty one. The slot shares ownership of the texture.
  auto t = std::static_pointer_cast<VulkanTexture>(texture);
  BoundTextures& bound = boundTextures();
  (t->layers >= 1 ? bound.arrayed : bound.plain)[static_cast<std::size_t>(unit)] = t;
}

void unbindTexture(std::int64_t unit, bool layered) {
  if (unit < 0 || unit >= 32) return;
  // With no texture to look at, the caller has to say which of the unit's two slots to empty.
  BoundTextures& bound = boundTextures();
  (layered ? bound.arrayed : bound.plain)[static_cast<std::size_t>(unit)] = nullptr;
}

void setLinearSampler(std::int64_t unit, bool on) {
  if (unit >= 0 && unit < 32) boundTextures().linearOverride[static_cast<std::size_t>(unit)] = on;
}

GpuMesh newGpuMesh(std::int64_t vertexStride, std::span<const VertexAttrib> vertexAttribs,
                   std::int64_t instanceStride, std::span<const VertexAttrib> instanceAttribs) {
  return newVulkanMesh(vertexStride, vertexAttribs, instanceStride, instanceAttribs);
}

void setMeshVertices(const GpuMesh& mesh, const std::byte* data, std::int64_t byteLength) {
  replaceBufferData(meshOf(mesh).vertexBuffer, data, byteLength);
}

void setMeshInstances(const GpuMesh& mesh, const std::byte* data, std::int64_t byteLength) {
  VulkanMesh& m = meshOf(mesh);
  replaceBufferData(m.instanceBuffer, data, byteLength);
  // Remembered as the upper limit for updateMeshInstances.
  m.instanceBytes = byteLength;
}

void updateMeshInstances(const GpuMesh& mesh, const std::byte* data, std::int64_t byteLength) {
  VulkanMesh& m = meshOf(mesh);
  // Checked before anything is written, so a failed call leaves the instances unchanged: with 64
  // bytes held, 80 throws. A shorter update doesn't lower the limit, so after writing 32 bytes it
  // is still 64.
  if (byteLength > m.instanceBytes)
    throw ValueError("updateMeshInstances: " + std::to_string(byteLength) +
                     " bytes, more than the " + std::to_string(m.instanceBytes) +
                     " the instances hold");
  // The bytes past the new ones stay, also when a new buffer has to take them.
  replaceBufferData(m.instanceBuffer, data, byteLength, m.instanceBytes);
}

void setMeshIndices(const GpuMesh& mesh, const std::uint32_t* indices, std::int64_t count) {
  // A negative count becomes an empty index list. Otherwise 6 indices give 24 bytes.
  std::int64_t n = std::max<std::int64_t>(count, 0);
  replaceBufferData(meshOf(mesh).indexBuffer, reinterpret_cast<const std::byte*>(indices), 4 * n);
}

void freeGpuMesh(const GpuMesh& mesh) {
  VulkanMesh& m = meshOf(mesh);
  // Only buffers that exist are released, and all three records are then emptied, so the mesh
  // handle stays usable and can be filled again.
  for (DeviceBuffer* b : {&m.vertexBuffer, &m.indexBuffer, &m.instanceBuffer})
    if (b->buffer) releaseStaging(*b);
  m.vertexBuffer = m.indexBuffer = m.instanceBuffer = DeviceBuffer{};
  m.instanceBytes = 0;
}

GpuBuffer newGpuBuffer(const std::uint32_t* words, std::int64_t count) {
  auto b = std::make_shared<VulkanBuffer>();
  std::int64_t n = std::max<std::int64_t>(count, 0);
  b->count = n;
  // Vulkan doesn't allow a buffer of size 0, so an empty one still gets 4 bytes while its count
  // stays 0, and drawIndexedInstanced then skips it. Three words give 12 bytes.
  makeBuffer(b->buffer, std::max<std::int64_t>(4, 4 * n), mkUpload);
  if (n > 0) std::memcpy(b->buffer.allocation.mapped, words, static_cast<std::size_t>(4 * n));
  return b;
}

bool gpuBufferAlive(const GpuBuffer& buffer) {
  return buffer && static_cast<VulkanBuffer&>(*buffer).buffer.buffer;
}

void freeGpuBuffer(const GpuBuffer& buffer) {
  if (!buffer) return;
  DeviceBuffer& b = static_cast<VulkanBuffer&>(*buffer).buffer;
  // Destruction is deferred because commands already recorded or running on the GPU may still read
  // the buffer. Emptying the record afterwards makes gpuBufferAlive false at once for everyone who
  // shares the handle.
  deferDestroy(dkBuffer, reinterpret_cast<std::uint64_t>(b.buffer), b.allocation);
  b = DeviceBuffer{};
}

void drawMesh(const GpuMesh& mesh, PrimitiveKind kind, std::int64_t first, std::int64_t count) {
  // A fan needs three vertices for its first triangle. Returning before prepareDraw means an empty
  // draw has no side effects.
  if (count <= 0 || (kind == pkTriangleFan && count < 3)) return;
  if (!prepareDraw(meshOf(mesh), kind, 0)) return;
  if (kind == pkTriangleFan) return drawFan(first, count, 1);
  vkf().vkCmdDraw(submissions().drawCommands, static_cast<std::uint32_t>(count), 1,
                  static_cast<std::uint32_t>(first), 0);
}

void drawMeshInstanced(const GpuMesh& mesh, PrimitiveKind kind, std::int64_t first,
                       std::int64_t count, std::int64_t instances, std::int64_t firstInstance) {
  if (count <= 0 || instances <= 0 || (kind == pkTriangleFan && count <= 2)) return;
  // The first instance goes to prepareDraw alone; the draw commands below start at instance 0, so
  // a change to one side must be matched in the other.
  if (!prepareDraw(meshOf(mesh), kind, firstInstance)) return;
  if (kind == pkTriangleFan) return drawFan(first, count, instances);
  vkf().vkCmdDraw(submissions().drawCommands, static_cast<std::uint32_t>(count),
                  static_cast<std::uint32_t>(instances), static_cast<std::uint32_t>(first), 0);
}

void drawMeshIndexed(const GpuMesh& mesh, PrimitiveKind kind, std::int64_t firstIndex,
                     std::int64_t count) {
  VulkanMesh& m = meshOf(mesh);
  if (count <= 0 || !m.indexBuffer.buffer) return;
  if (!prepareDraw(m, kind, 0)) return;
  SubmissionState& s = submissions();
  // Stamps the buffer with the serial of the submission now being recorded, so that its last use
  // is known. The same is done in drawIndexedInstanced.
  m.indexBuffer.lastUseSerial = s.nextSerial;
  vkf().vkCmdBindIndexBuffer(s.drawCommands, m.indexBuffer.buffer, 0, VK_INDEX_TYPE_UINT32);
  vkf().vkCmdDrawIndexed(s.drawCommands, static_cast<std::uint32_t>(count), 1,
                         static_cast<std::uint32_t>(firstIndex), 0, 0);
}

void drawIndexedInstanced(const GpuMesh& mesh, PrimitiveKind kind, const GpuBuffer& indices,
                          std::int64_t instances, std::int64_t firstInstance) {
  auto* b = static_cast<VulkanBuffer*>(indices.get());
  // A null or freed index buffer makes the draw do nothing rather than fail. The number of indices
  // comes from the buffer, so it is always drawn whole.
  if (!b || !b->buffer.buffer || b->count <= 0 || instances <= 0) return;
  if (!prepareDraw(meshOf(mesh), kind, firstInstance)) return;
  SubmissionState& s = submissions();
  b->buffer.lastUseSerial = s.nextSerial;
  vkf().vkCmdBindIndexBuffer(s.drawCommands, b->buffer.buffer, 0, VK_INDEX_TYPE_UINT32);
  vkf().vkCmdDrawIndexed(s.drawCommands, static_cast<std::uint32_t>(b->count),
                         static_cast<std::uint32_t>(instances), 0, 0, 0);
}

void setViewport(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height) {
  DrawState& d = drawState();
  d.viewportX = x;
  d.viewportY = y;
  d.viewportWidth = width;
  d.viewportHeight = height;
}

void getViewport(std::int64_t out[4]) {
  const DrawState& d = drawState();
  out[0] = d.viewportX;
  out[1] = d.viewportY;
  out[2] = d.viewportWidth;
  out[3] = d.viewportHeight;
}

void setScissor(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height) {
  DrawState& d = drawState();
  d.scissorX = x;
  d.scissorY = y;
  d.scissorWidth = width;
  d.scissorHeight = height;
  // Setting a rectangle also turns the scissor test on; setScissorEnabled switches it without
  // touching the rectangle.
  d.scissor = true;
}

void setScissorEnabled(bool on) { drawState().scissor = on; }
bool scissorEnabled() { return drawState().scissor; }

void setBlendMode(BlendMode mode) {
  DrawState& d = drawState();
  // Switching off leaves the last mode stored, so setBlendEnabled(true) goes back to it.
  if (mode == bmOff) {
    d.blending = false;
    return;
  }
  // A value past the last known mode changes nothing, neither the mode nor whether blending is on.
  if (mode > bmAdd) return;
  d.blendMode = mode;
  d.blending = true;
}

void setBlendEnabled(bool on) { drawState().blending = on; }
bool blendEnabled() { return drawState().blending; }
void setDepthTest(bool on) { drawState().depthTest = on; }
bool depthTestEnabled() { return drawState().depthTest; }
void setDepthWrite(bool on) { drawState().depthWrite = on; }
void setDepthFunc(DepthFunc func) {
  if (func <= dfAlways) drawState().depthFunc = func;
}
void setFaceCulling(bool on) { drawState().culling = on; }
// Writes both flags, so passing false turns culling off altogether. setFaceCulling leaves the
// choice of front or back as it stands.
void setCullFront(bool on) {
  drawState().culling = on;
  drawState().cullFront = on;
}
void setColorWrite(bool on) { drawState().colourWrites = on; }
void setLineWidth(double width) { drawState().lineWidth = width; }

// Takes the scissor switch and rectangle, the blend switch, and the depth test and write switches.
// Blend mode, depth function, culling, colour writes, line width and viewport are not included, so
// code that changes those must put them back itself.
RenderState saveRenderState() {
  const DrawState& d = drawState();
  RenderState r;
  r.scissorTest = d.scissor;
  r.blend = d.blending;
  r.depthTest = d.depthTest;
  r.depthWrite = d.depthWrite;
  r.vkScissorX = d.scissorX;
  r.vkScissorY = d.scissorY;
  r.vkScissorWidth = d.scissorWidth;
  r.vkScissorHeight = d.scissorHeight;
  return r;
}

void restoreRenderState(const RenderState& r) {
  DrawState& d = drawState();
  d.scissor = r.scissorTest;
  d.blending = r.blend;
  d.depthTest = r.depthTest;
  d.depthWrite = r.depthWrite;
  d.scissorX = r.vkScissorX;
  d.scissorY = r.vkScissorY;
  d.scissorWidth = r.vkScissorWidth;
  d.scissorHeight = r.vkScissorHeight;
}

// Makes the target current until the matching endRenderTo. The clear is only stored in the stack
// entry here, and the target must be non-null.
void renderTo(const GpuFramebuffer& target, const ClearOp& clear) {
  endRenderPass();
  TargetStackEntry entry;
  entry.target = std::static_pointer_cast<VulkanFramebuffer>(target);
  entry.clear = clear;
  // The viewport has to be saved before setViewport below replaces it with the target's full size.
  getViewport(entry.viewport);
  targetStack().push_back(entry);
  setViewport(0, 0, target->width, target->height);
}

void endRenderTo(const GpuFramebuffer& resolveInto) {
  std::vector<TargetStackEntry>& stack = targetStack();
  if (stack.empty()) return;
  // Runs while the entry is still on top of the stack. The entry is then copied before the pop,
  // because the resolve and the viewport below still need it.
  finishTarget();
  TargetStackEntry entry = stack.back();
  stack.pop_back();
  if (resolveInto) resolveTarget(*entry.target, static_cast<VulkanFramebuffer&>(*resolveInto));
  // Brings back what renderTo saved: after a 512 by 512 target inside a 1280 by 720 window, the
  // viewport is 1280 by 720 again.
  setViewport(entry.viewport[0], entry.viewport[1], entry.viewport[2], entry.viewport[3]);
  SubmissionState& s = submissions();
  // Long runs of passes are submitted in portions, but only once no target is open: 200 passes
  // since the last submit still wait, 201 go out.
  if (stack.empty() && s.passesSinceSubmit > 200) submitCommands(false);
}

bool framebufferHasDepth(const GpuFramebuffer& target) {
  return bool(static_cast<VulkanFramebuffer&>(*target).depthAttachment);
}

// True when the attachments that are present still have their images and there is at least one.
// Multisampled images count only above one sample, and either of them may be absent.
bool framebufferComplete(const GpuFramebuffer& target) {
  const VulkanFramebuffer& f = static_cast<VulkanFramebuffer&>(*target);
  for (const ColourAttachment& a : f.colourAttachments)
    if (!a.texture || !a.texture->image) return false;
  if (f.depthAttachment && !f.depthAttachment->image) return false;
  if (f.msSamples > 1 && ((f.msColour && !f.msColour->image) || (f.msDepth && !f.msDepth->image)))
    return false;
  return !attachmentList(f).empty();
}

void beginWindowFrame(std::int64_t width, std::int64_t height, double r, double g, double b,
                      double a, bool clearDepth) {
  setScissorEnabled(false);
  setViewport(0, 0, width, height);
  endRenderPass();
  // The clear is stored, not carried out: for the window when no target is open, otherwise in the
  // innermost target's entry, replacing the clear given to renderTo.
  ClearOp clear = clearOp(r, g, b, a, clearDepth);
  (targetStack().empty() ? pendingWindowClear() : targetStack().back().clear) = clear;
}

// Drops open targets without finishing them or restoring their saved viewports, so a later
// endRenderTo finds an empty stack and returns.
void resetGpuState() {
  endRenderPass();
  targetStack().clear();
  currentShader() = nullptr;
}

void gpuFinish() {
  if (context().device) submitCommands(true);
}

GpuInfo gpuInfo() {
  dev();
  const VkPhysicalDeviceProperties& p = context().properties;
  GpuInfo info;
  switch (p.vendorID) {
    case 0x1002:
      info.vendor = "AMD";
      break;
    case 0x1010:
      info.vendor = "Imagination";
      break;
    case 0x106B:
      info.vendor = "Apple";
      break;
    case 0x10DE:
      info.vendor = "NVIDIA";
      break;
    case 0x13B5:
      info.vendor = "ARM";
      break;
    case 0x14E4:
      info.vendor = "Broadcom";
      break;
    case 0x5143:
      info.vendor = "Qualcomm";
      break;
    case 0x8086:
      info.vendor = "Intel";
      break;
    case 0x10005:
      info.vendor = "Mesa";
      break;
    default: {
      char text[16];
      // An unlisted vendor shows the low 16 bits of its ID in hexadecimal, so 0x1AF4 gives "vendor
      // 1AF4". That is 11 characters and the terminator, which fits the 16 bytes.
      std::snprintf(text, sizeof text, "vendor %04X", p.vendorID & 0xFFFF);
      info.vendor = text;
    }
  }
  info.renderer = std::string(p.deviceName, strnlen(p.deviceName, sizeof p.deviceName));
  // Vulkan packs the minor version in 10 bits above a 12-bit patch number, with the major version
  // from bit 22: 4198400 is 4194304 + 4096 and reads "Vulkan 1.1.0".
  info.version = "Vulkan " + std::to_string(p.apiVersion >> 22) + "." +
                 std::to_string((p.apiVersion >> 12) & 0x3FF) + "." +
                 std::to_string(p.apiVersion & 0xFFF);
  info.shadingLanguageVersion = "SPIR-V 1.0";
  return info;
}

std::int64_t gpuMaxTextureSize() {
  dev();
  return context().properties.limits.maxImageDimension2D;
}

// Compares the images and not the handles, so two handles on one image are the same, and so are
// two that are null or have no image.
bool sameGpuTexture(const GpuTexture& a, const GpuTexture& b) {
  VkImage ia = a ? static_cast<VulkanTexture&>(*a).image : VK_NULL_HANDLE;
  VkImage ib = b ? static_cast<VulkanTexture&>(*b).image : VK_NULL_HANDLE;
  return ia == ib;
}

void resizeGpuTexture(const GpuTexture& texture, std::int64_t width, std::int64_t height,
                      const std::byte* pixels, bool linear, bool clamp) {
  auto& t = static_cast<VulkanTexture&>(*texture);
  // Remakes the texture inside the same object, so holders of the handle see the new size. A
  // borrowed image is not freed, as it belongs to someone else.
  if (t.image && !t.borrowed) freeTextureObjects(t);
  t.width = width;
  t.height = height;
  t.linear = linear;
  t.repeat = !clamp;
  make(t, false);
  if (!pixels)
    clearTexture(t, 0);
  else if (width > 0 && height > 0)
    uploadTexturePixels(t, 0, 0, 0, width, height, pixels, width);
}

void updateGpuTexture(const GpuTexture& texture, std::int64_t x, std::int64_t y, std::int64_t width,
                      std::int64_t height, const std::byte* pixels, std::int64_t layer,
                      std::int64_t rowLength) {
  auto& t = static_cast<VulkanTexture&>(*texture);
  if (width <= 0 || height <= 0 || !pixels || !t.image) return;
  // A row length of 0 means tightly packed rows. To take a 64-wide piece out of a 256-wide
  // picture, pass 256.
  uploadTexturePixels(t, static_cast<int>(layer), x, y, width, height, pixels,
                      rowLength != 0 ? rowLength : width);
}

// Wraps existing textures and shares ownership of them. At least one must be non-null; the size
// comes from the colour texture when there is one, otherwise from the depth texture.
GpuFramebuffer newGpuFramebufferFrom(const GpuTexture& colour, const GpuTexture& depth) {
  auto f = std::make_shared<VulkanFramebuffer>();
  const GpuTexture& sized = colour ? colour : depth;
  f->width = sized->width;
  f->height = sized->height;
  f->samples = 0;
  if (colour) {
    f->colourAttachments.push_back({std::static_pointer_cast<VulkanTexture>(colour), 0});
    f->colorTexture = colour;
  }
  if (depth) {
    f->depthAttachment = std::static_pointer_cast<VulkanTexture>(depth);
    f->depthTexture = depth;
  }
  // Comes last because it works on the finished set of attachments.
  updatePassLayoutId(*f);
  return f;
}

// Unlike resetGpuState it doesn't end the render pass, and it also lets go of the bound textures.
void releaseVulkanGlobals() {
  currentShader() = nullptr;
  boundTextures() = BoundTextures{};
  targetStack().clear();
}

}  // namespace torlen::vk
