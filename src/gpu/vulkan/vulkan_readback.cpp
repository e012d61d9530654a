/*
 * Moves pixels between images and from images to the CPU, and times GPU work by submission. Copies
 * take one of three routes: a plain image copy, a multisample resolve, or a drawn triangle when
 * pixels must be mirrored, converted or taken from multisampled depth. The recording steps end any
 * open render pass, add to the shared draw command buffer and return images to their resting
 * layout. Reads go through mapped buffers, either waiting for the GPU at once or leaving a serial
 * to poll. Serials tie it together: nextSerial numbers the commands still being recorded, and work
 * is finished once completedSerial reaches its number.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gpu/vulkan/vulkan.h"
#include "gpu/vulkan/vulkan_steps.h"

namespace torlen::vk {

namespace {

// Shared by all waiting reads and replaced only when a larger one is needed, so its contents last
// just until the next read.
DeviceBuffer gReadbackStaging;

// The cast is unchecked: f must be non-null and made by this back end.
VulkanFramebuffer& targetOf(const GpuFramebuffer& f) { return static_cast<VulkanFramebuffer&>(*f); }

// Null means there is no first colour texture, and then layer is left as the caller set it.
VulkanTexture* colourOf(const VulkanFramebuffer& f, std::int64_t* layer = nullptr) {
  if (f.colourAttachments.empty() || !f.colourAttachments[0].texture) return nullptr;
  if (layer) *layer = f.colourAttachments[0].layer;
  return f.colourAttachments[0].texture.get();
}

// Draws go to the top of the target stack or, when that is empty, to the window target. Reads ask
// this to know whether finishTarget must run first.
bool isCurrentTarget(const VulkanFramebuffer& f) {
  const VulkanFramebuffer* current =
      targetStack().empty() ? currentWindowTarget().get() : targetStack().back().target.get();
  return current == &f;
}

VkImageSubresourceLayers layersOf(const VulkanTexture& t, std::int64_t layer) {
  VkImageSubresourceLayers l{};
  // Vulkan wants the aspect to match the image's format, so a depth image can't be addressed
  // through the colour aspect.
  l.aspectMask = isDepthFormat(t) ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
  l.mipLevel = 0;
  l.baseArrayLayer = static_cast<std::uint32_t>(layer);
  l.layerCount = 1;
  return l;
}

// Clamps to 0..1 and rounds to nearest: 0.5 gives 127.5 + 0.5 = 128, and 7.0 gives 255. Clamping
// comes before the cast because converting an out-of-range float to a byte is undefined.
std::uint8_t unitByte(float v) {
  if (!(v > 0)) return 0;  // also NaN
  return static_cast<std::uint8_t>(std::min(v, 1.0f) * 255 + 0.5f);
}

float halfToFloat(std::uint16_t h) {
  int exponent = (h >> 10) & 0x1F, mantissa = h & 0x3FF;
  float sign = (h & 0x8000) ? -1.0f : 1.0f;
  // Zero and subnormals have no implicit leading one, so the mantissa counts steps of 2^-24.
  if (exponent == 0) return sign * std::ldexp(float(mantissa), -24);
  if (exponent == 31) return mantissa ? NAN : sign * INFINITY;
  // 25 is the exponent bias of 15 plus the 10 mantissa bits, since the mantissa is taken as a
  // whole number. 0x3C00 has exponent 15 and mantissa 0, giving 1024 * 2^-10 = 1.
  return sign * std::ldexp(float(mantissa | 0x400), exponent - 25);
}

// One pixel of format in RGBA8, as a GL read converts it.
void toRgba8(TextureFormat format, const std::uint8_t* in, std::uint8_t* out) {
  // Float formats fill f and leave the switch by break to share the clamping at the end; the
  // integer formats write out themselves and return.
  float f[4] = {0, 0, 0, 1};
  switch (format) {
    case tfR8:
      out[0] = in[0], out[1] = out[2] = 0, out[3] = 255;
      return;
    case tfRGB10A2: {
      std::uint32_t v;
      // Copied rather than cast, because in need not be aligned for a 32-bit load.
      std::memcpy(&v, in, 4);
      // Red sits in the lowest ten bits. Adding 511, half the divisor, rounds to nearest: 512
      // gives (130560 + 511) / 1023 = 128.
      for (int c = 0; c < 3; ++c)
        out[c] = static_cast<std::uint8_t>((((v >> (10 * c)) & 1023) * 255 + 511) / 1023);
      // Two bits of alpha spread evenly over a byte: 0, 85, 170, 255.
      out[3] = static_cast<std::uint8_t>((v >> 30) * 85);
      return;
    }
    case tfRGBA16:
      for (int c = 0; c < 4; ++c) {
        std::uint16_t v;
        std::memcpy(&v, in + 2 * c, 2);
        // Rounds like the ten-bit case: 32768 gives 128. The largest product, 65535 * 255, still
        // fits 32 bits.
        out[c] = static_cast<std::uint8_t>((std::uint32_t(v) * 255 + 32767) / 65535);
      }
      return;
    case tfR32F:
      std::memcpy(f, in, 4);
      f[1] = f[2] = 0, f[3] = 1;
      break;
    case tfRG32F:
      std::memcpy(f, in, 8);
      f[2] = 0, f[3] = 1;
      break;
    case tfRGBA32F:
      std::memcpy(f, in, 16);
      break;
    case tfRGBA16F:
      for (int c = 0; c < 4; ++c) {
        std::uint16_t v;
        std::memcpy(&v, in + 2 * c, 2);
        f[c] = halfToFloat(v);
      }
      break;
    default:
      out[0] = out[1] = out[2] = 0, out[3] = 255;
      return;
  }
  for (int c = 0; c < 4; ++c) out[c] = unitByte(f[c]);
}

// A triangle that covers the viewport, from the vertex number alone.
const char* kCopyVertex = R"(#version 330
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// texelFetch reads exact texels without filtering. Subtracting uCorner turns the window position
// into an offset within the destination rectangle, which uStep then walks forwards or backwards
// from uFrom.
const char* kCopyColour = R"(#version 330
uniform sampler2D uSrc;
uniform ivec2 uFrom;
uniform ivec2 uStep;
uniform ivec2 uCorner;
layout(location = 0) out vec4 fragColor;
void main() {
  ivec2 p = ivec2(gl_FragCoord.xy);
  fragColor = texelFetch(uSrc, uFrom + (p - uCorner) * uStep, 0);
}
)";

// Writes gl_FragDepth instead of a colour, so it takes effect only with depth writes on.
const char* kCopyDepth = R"(#version 330
uniform sampler2D uSrc;
uniform ivec2 uFrom;
uniform ivec2 uStep;
uniform ivec2 uCorner;
void main() {
  ivec2 p = ivec2(gl_FragCoord.xy);
  gl_FragDepth = texelFetch(uSrc, uFrom + (p - uCorner) * uStep, 0).r;
}
)";

// Reads sample 0 alone and has no uStep, so this route can't mirror.
const char* kCopyMultisampledDepth = R"(#version 330
uniform sampler2DMS uSrc;
uniform ivec2 uFrom;
uniform ivec2 uCorner;
void main() {
  ivec2 p = ivec2(gl_FragCoord.xy);
  gl_FragDepth = texelFetch(uSrc, uFrom + (p - uCorner), 0).r;
}
)";

// Indexed by the same number as copyShaderSource; each is made the first time a copy needs it.
GpuShader gCopyShaders[3];
GpuMesh gCopyMesh;

}  // namespace

const char* copyShaderSource(int which) {
  return which == 0 ? kCopyColour : which == 1 ? kCopyDepth : kCopyMultisampledDepth;
}
const char* copyVertexSource() { return kCopyVertex; }

// Draws the source rectangle into the destination through the ordinary draw path. That path works
// on shared state, so everything changed here is saved first and put back before returning.
void copyViaShader(const VulkanTextureRef& source, const VulkanFramebufferRef& destination,
                   std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, std::int64_t dx,
                   std::int64_t dy, bool mirrorX, bool mirrorY, bool depth) {
  if (!source || !source->image || w <= 0 || h <= 0) return;
  // The sample count decides first: a multisampled source takes the depth shader for it whatever
  // depth says, so callers pass such a source only for depth.
  int which = source->samples >= 2 ? 2 : depth ? 1 : 0;
  // The mesh has no attributes, since the vertex shader builds positions from gl_VertexID; it
  // exists because prepareDraw takes one.
  if (!gCopyMesh) gCopyMesh = newGpuMesh(0, {}, 0, {});
  if (!gCopyShaders[which])
    gCopyShaders[which] = newGpuShader(kCopyVertex, copyShaderSource(which));
  // An image that doesn't rest in the shader-read layout must be moved there before it is sampled
  // and moved back afterwards. Both moves happen outside a render pass.
  bool moved = source->restingLayout != rlShaderRead;
  if (moved) {
    endRenderPass();
    transitionImage(drawCommandBuffer(), *source, kResting,
                    VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, 0, 0);
  }
  // Saved before renderTo, so the caller's viewport is part of what comes back.
  DrawState saved = drawState();
  VulkanShaderRef shader = currentShader();
  BoundTextures& bound = boundTextures();
  VulkanTextureRef unit0 = bound.plain[0];
  bool linear0 = bound.linearOverride[0];
  vk::renderTo(destination, ClearOp{});
  DrawState& d = drawState();
  // Vulkan writes depth only while the depth test is enabled, so a depth copy turns the test on
  // and lets it pass with dfAlways.
  d.depthTest = depth;
  d.depthWrite = true;
  d.depthFunc = dfAlways;
  d.culling = false;
  d.blending = false;
  d.scissor = false;
  d.colourWrites = !depth;
  // The triangle reaches beyond the viewport and is clipped to it, so the viewport alone confines
  // the copy to the destination rectangle.
  setViewport(dx, dy, w, h);
  const GpuShader& copy = gCopyShaders[which];
  vk::useShader(copy);
  bound.plain[0] = source;
  bound.linearOverride[0] = false;
  vk::setUniformInt(copy, "uSrc", 0);
  auto& c = static_cast<VulkanShader&>(*copy);
  // Mirroring starts at the far edge and steps back: x = 10, w = 4 gives uFrom 13 and step -1,
  // which reads texels 13, 12, 11, 10.
  setUniformIVec2At(c, uniformCode(c, "uFrom"), mirrorX ? x + w - 1 : x, mirrorY ? y + h - 1 : y);
  if (which != 2) setUniformIVec2At(c, uniformCode(c, "uStep"), mirrorX ? -1 : 1, mirrorY ? -1 : 1);
  setUniformIVec2At(c, uniformCode(c, "uCorner"), dx, dy);
  auto& mesh = static_cast<VulkanMesh&>(*gCopyMesh);
  if (prepareDraw(mesh, pkTriangles, 0)) vkf().vkCmdDraw(submissions().drawCommands, 3, 1, 0, 0);
  endRenderTo(nullptr);
  // Restored after endRenderTo, so nothing done to the draw state while leaving the target
  // survives.
  drawState() = saved;
  currentShader() = shader;
  bound.plain[0] = unit0;
  bound.linearOverride[0] = linear0;
  if (moved) {
    endRenderPass();
    transitionImage(drawCommandBuffer(), *source, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                    kResting, 0, 0);
  }
}

std::vector<TargetStackEntry>& targetStack() {
  static std::vector<TargetStackEntry> stack;
  return stack;
}

// Copies without scaling or conversion, on mip level 0. Both images must be in their resting
// layouts on entry.
void copyTextureRect(VulkanTexture& source, std::int64_t sourceLayer, VulkanTexture& destination,
                     std::int64_t destinationLayer, std::int64_t x, std::int64_t y,
                     std::int64_t width, std::int64_t height, std::int64_t dx, std::int64_t dy) {
  if (!source.image || !destination.image) return;
  // One layer can't be in the source and destination layouts at once, so a copy onto itself is
  // dropped.
  if (source.image == destination.image && sourceLayer == destinationLayer) return;
  // Clipping one side shifts the other by the same amount, so pixels keep their partners: x = -3,
  // dx = 0, width = 10 becomes x = 0, dx = 3, width = 7.
  if (x < 0) dx -= x, width += x, x = 0;
  if (y < 0) dy -= y, height += y, y = 0;
  if (dx < 0) x -= dx, width += dx, dx = 0;
  if (dy < 0) y -= dy, height += dy, dy = 0;
  // A start beyond either image makes the width negative here, which the next test catches.
  width = std::min({width, source.width - x, destination.width - dx});
  height = std::min({height, source.height - y, destination.height - dy});
  if (width < 1 || height < 1) return;
  // Vulkan forbids image copies inside a render pass.
  endRenderPass();
  VkCommandBuffer commands = drawCommandBuffer();
  int sl = static_cast<int>(sourceLayer), dl = static_cast<int>(destinationLayer);
  transitionImage(commands, source, kResting, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, sl, 0);
  transitionImage(commands, destination, kResting, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, dl, 0);
  VkImageCopy region{};
  region.srcSubresource = layersOf(source, sourceLayer);
  region.dstSubresource = layersOf(destination, destinationLayer);
  region.srcOffset = {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), 0};
  region.dstOffset = {static_cast<std::int32_t>(dx), static_cast<std::int32_t>(dy), 0};
  region.extent = {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 1};
  vkf().vkCmdCopyImage(commands, source.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                       destination.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
  transitionImage(commands, source, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, kResting, sl, 0);
  transitionImage(commands, destination, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, kResting, dl, 0);
  // The commands are not submitted yet, so both images are marked with the serial they will go out
  // under.
  source.lastDrawSerial = destination.lastDrawSerial = submissions().nextSerial;
}

// Averages samples by Vulkan's resolve, reading layer 0 of the source. Formats are not compared
// here; blitFramebuffer does that before calling.
void resolveColour(VulkanTexture& source, VulkanTexture& destination, std::int64_t destinationLayer,
                   std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height,
                   std::int64_t dx, std::int64_t dy) {
  if (!source.image || !destination.image) return;
  width = std::min({width, source.width - x, destination.width - dx});
  height = std::min({height, source.height - y, destination.height - dy});
  // Only the far edges are clipped; a negative origin on either side refuses the whole resolve,
  // unlike in copyTextureRect.
  if (x < 0 || y < 0 || dx < 0 || dy < 0 || width < 1 || height < 1) return;
  endRenderPass();
  VkCommandBuffer commands = drawCommandBuffer();
  int dl = static_cast<int>(destinationLayer);
  transitionImage(commands, source, kResting, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, 0, 0);
  transitionImage(commands, destination, kResting, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, dl, 0);
  VkImageResolve region{};
  region.srcSubresource = layersOf(source, 0);
  region.dstSubresource = layersOf(destination, destinationLayer);
  region.srcOffset = {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), 0};
  region.dstOffset = {static_cast<std::int32_t>(dx), static_cast<std::int32_t>(dy), 0};
  region.extent = {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 1};
  vkf().vkCmdResolveImage(commands, source.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                          destination.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
  transitionImage(commands, source, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, kResting, 0, 0);
  transitionImage(commands, destination, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, kResting, dl, 0);
  source.lastDrawSerial = destination.lastDrawSerial = submissions().nextSerial;
}

// Works at from's full size without scaling; the steps it calls clip to the smaller image. Without
// a colour texture on either side nothing happens.
void resolveTarget(VulkanFramebuffer& from, VulkanFramebuffer& into) {
  std::int64_t layer = 0;
  VulkanTexture* d = colourOf(into, &layer);
  if (!d) return;
  if (from.msSamples > 1) {
    if (from.msColour)
      resolveColour(*from.msColour, *d, layer, 0, 0, from.width, from.height, 0, 0);
    return;
  }
  std::int64_t sourceLayer = 0;
  if (VulkanTexture* s = colourOf(from, &sourceLayer))
    copyTextureRect(*s, sourceLayer, *d, layer, 0, 0, from.width, from.height, 0, 0);
}

// Records the copy without submitting it. False means nothing was recorded, because the rectangle
// misses the image or there is no image, so the caller has nothing to wait for.
bool recordTextureRead(VulkanTexture& t, std::int64_t layer, std::int64_t bpp, std::int64_t x,
                       std::int64_t y, std::int64_t w, std::int64_t h, VkBuffer buffer,
                       std::int64_t offset) {
  std::int64_t x0 = std::max<std::int64_t>(x, 0), x1 = std::min(t.width, x + w);
  std::int64_t y0 = std::max<std::int64_t>(y, 0), y1 = std::min(t.height, y + h);
  if (x0 >= x1 || y0 >= y1 || !t.image) return false;
  endRenderPass();
  VkCommandBuffer commands = drawCommandBuffer();
  int l = static_cast<int>(layer);
  transitionImage(commands, t, kResting, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, l, 0);
  VkBufferImageCopy region{};
  // The buffer is laid out for the whole requested rectangle, and the clipped part goes to its
  // place within it. With x = -2, y = 0, w = 10 and 4 bytes per pixel, the first pixel lands 8
  // bytes past offset. Bytes for pixels outside the image are not written.
  region.bufferOffset = static_cast<VkDeviceSize>(offset + ((y0 - y) * w + (x0 - x)) * bpp);
  // Counted in pixels, not bytes, and uses the unclipped w so that rows keep the spacing the
  // caller expects.
  region.bufferRowLength = static_cast<std::uint32_t>(w);
  region.imageSubresource = layersOf(t, layer);
  region.imageOffset = {static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0), 0};
  region.imageExtent = {static_cast<std::uint32_t>(x1 - x0), static_cast<std::uint32_t>(y1 - y0),
                        1};
  vkf().vkCmdCopyImageToBuffer(commands, t.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer, 1,
                               &region);
  transitionImage(commands, t, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, kResting, l, 0);
  // Waiting for the submission alone doesn't make transfer writes visible to the CPU; this barrier
  // does.
  VkMemoryBarrier barrier{};
  barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
  barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
  barrier.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
  vkf().vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT,
                             0, 1, &barrier, 0, nullptr, 0, nullptr);
  t.lastDrawSerial = submissions().nextSerial;
  return true;
}

// Stalls until the GPU has finished everything submitted with the copy. out must hold w * h * bpp
// bytes.
void readTextureRect(VulkanTexture& t, std::int64_t layer, std::int64_t bpp, std::int64_t x,
                     std::int64_t y, std::int64_t w, std::int64_t h, std::uint8_t* out) {
  std::int64_t n = w * h * bpp;
  if (gReadbackStaging.size < n) {
    // Destruction is deferred because submitted commands may still refer to the old buffer.
    if (gReadbackStaging.buffer)
      deferDestroy(dkBuffer, reinterpret_cast<std::uint64_t>(gReadbackStaging.buffer),
                   gReadbackStaging.allocation);
    makeBuffer(gReadbackStaging, std::max<std::int64_t>(n, 65536), mkReadback);
  }
  // The copy skips pixels outside the image, so they would otherwise show bytes of an earlier
  // read. Clearing must come before the submission or it would wipe the new pixels.
  if (x < 0 || y < 0 || x + w > t.width || y + h > t.height)
    std::memset(gReadbackStaging.allocation.mapped, 0, static_cast<std::size_t>(n));
  if (recordTextureRead(t, layer, bpp, x, y, w, h, gReadbackStaging.buffer, 0))
    submitCommands(true);
  std::memcpy(out, gReadbackStaging.allocation.mapped, static_cast<std::size_t>(n));
}

void freeReadbackStaging() {
  if (gReadbackStaging.buffer)
    deferDestroy(dkBuffer, reinterpret_cast<std::uint64_t>(gReadbackStaging.buffer),
                 gReadbackStaging.allocation);
  // Back to the empty state it had at start, so the next read makes a new buffer.
  gReadbackStaging = DeviceBuffer{};
}

// out receives w * h * 4 bytes, and stays untouched when there is no colour texture or the
// rectangle is empty.
void readFramebufferPixels(const GpuFramebuffer& target, std::int64_t x, std::int64_t y,
                           std::int64_t w, std::int64_t h, std::uint8_t* out) {
  VulkanFramebuffer& f = targetOf(target);
  std::int64_t layer = 0;
  VulkanTexture* c = colourOf(f, &layer);
  if (!c || w <= 0 || h <= 0) return;
  if (isCurrentTarget(f)) finishTarget();
  // Stored bytes already have the wanted form here, so they go straight to out; the other formats
  // pass through raw and toRgba8.
  if (c->format == tfRGBA8 && c->formatOverride == VK_FORMAT_UNDEFINED)
    return readTextureRect(*c, layer, 4, x, y, w, h, out);
  std::int64_t bpp = bytesPerPixel(c->format);
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(w * h * bpp));
  readTextureRect(*c, layer, bpp, x, y, w, h, raw.data());
  for (std::int64_t i = 0; i < w * h; ++i) toRgba8(c->format, raw.data() + i * bpp, out + 4 * i);
}

// Depth bytes land in out unconverted, so the attachment has to hold 32-bit floats. Without one,
// out is left alone.
void readFramebufferFloats(const GpuFramebuffer& target, std::int64_t x, std::int64_t y,
                           std::int64_t w, std::int64_t h, float* out) {
  VulkanFramebuffer& f = targetOf(target);
  if (w <= 0 || h <= 0 || !f.depthAttachment) return;
  if (isCurrentTarget(f)) finishTarget();
  readTextureRect(*f.depthAttachment, 0, 4, x, y, w, h, reinterpret_cast<std::uint8_t*>(out));
}

// Gives 1.0, the far end of the depth range, for a missing attachment or a position outside it.
// Every successful call waits for the GPU, so many values are cheaper to read as one rectangle.
float readFramebufferFloat(const GpuFramebuffer& target, std::int64_t x, std::int64_t y) {
  VulkanFramebuffer& f = targetOf(target);
  if (!f.depthAttachment || x < 0 || y < 0 || x >= f.depthAttachment->width ||
      y >= f.depthAttachment->height)
    return 1.0f;
  float v = 1.0f;
  readFramebufferFloats(target, x, y, 1, 1, &v);
  return v;
}

void readScreenPixels(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h,
                      std::uint8_t* out) {
  if (const VulkanFramebufferRef& window = currentWindowTarget())
    readFramebufferPixels(window, x, y, w, h, out);
}

void blitFramebuffer(const GpuFramebuffer& source, const GpuFramebuffer& destination,
                     std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h,
                     std::int64_t dx, std::int64_t dy, bool colour, bool depth, bool mirrorX,
                     bool mirrorY) {
  VulkanFramebuffer& s = targetOf(source);
  VulkanFramebuffer& d = targetOf(destination);
  bool mirrored = mirrorX || mirrorY;
  std::int64_t dl = 0, sl = 0;
  VulkanTexture* dc = colourOf(d, &dl);
  // copyViaShader needs shared ownership, because the target stack holds its entries by reference
  // count.
  auto dref = std::static_pointer_cast<VulkanFramebuffer>(destination);
  if (colour && dc) {
    if (s.msSamples > 1) {
      // A multisampled source resolves; mirrored, it copies nothing, as GL refuses that.
      if (s.msColour && !mirrored && s.msColour->format == dc->format)
        resolveColour(*s.msColour, *dc, dl, x, y, w, h, dx, dy);
    } else if (VulkanTexture* sc = colourOf(s, &sl); sc) {
      // An image copy moves raw bytes, so differing formats must be drawn instead, as must
      // mirrored copies. Both routes need the source attached at layer 0.
      if (!mirrored && sc->format == dc->format && sl == 0)
        copyTextureRect(*sc, sl, *dc, dl, x, y, w, h, dx, dy);
      else if (sl == 0)
        copyViaShader(s.colourAttachments[0].texture, dref, x, y, w, h, dx, dy, mirrorX, mirrorY,
                      false);
    }
  }
  if (depth && d.depthAttachment) {
    // A multisampled source gives its first sample, as copyFramebufferDepth does.
    if (s.msSamples > 1) {
      // The shader for multisampled depth can't step backwards, so a mirrored request copies no
      // depth.
      if (s.msDepth && !mirrored)
        copyViaShader(s.msDepth, dref, x, y, w, h, dx, dy, false, false, true);
    } else if (s.depthAttachment) {
      if (mirrored)
        copyViaShader(s.depthAttachment, dref, x, y, w, h, dx, dy, mirrorX, mirrorY, true);
      else
        copyTextureRect(*s.depthAttachment, 0, *d.depthAttachment, 0, x, y, w, h, dx, dy);
    }
  }
}

// Vulkan's image resolve takes only colour, so multisampled depth is drawn. The rectangle is the
// source's full size at the origin.
void copyFramebufferDepth(const GpuFramebuffer& source, const GpuFramebuffer& destination) {
  VulkanFramebuffer& s = targetOf(source);
  VulkanFramebuffer& d = targetOf(destination);
  if (!d.depthAttachment) return;
  endRenderPass();
  if (s.msSamples <= 1 && s.depthAttachment)
    copyTextureRect(*s.depthAttachment, 0, *d.depthAttachment, 0, 0, 0, s.width, s.height, 0, 0);
  else if (s.msSamples > 1 && s.msDepth)
    copyViaShader(s.msDepth, std::static_pointer_cast<VulkanFramebuffer>(destination), 0, 0,
                  s.width, s.height, 0, 0, false, false, true);
}

// Copies the part of the current target's depth under the viewport to the origin of target. True
// means both sides had depth, even if clipping left nothing to copy.
bool copyViewportDepth(const GpuFramebuffer& target) {
  VulkanFramebuffer& fb = targetOf(target);
  VulkanFramebuffer* current =
      targetStack().empty() ? currentWindowTarget().get() : targetStack().back().target.get();
  if (!current || !fb.depthAttachment) return false;
  finishTarget();
  std::int64_t v[4];
  getViewport(v);
  // Limited to the receiving framebuffer here because copyViaShader, unlike copyTextureRect,
  // doesn't clip.
  std::int64_t w = std::min(v[2], fb.width), h = std::min(v[3], fb.height);
  if (current->msSamples > 1) {
    if (!current->msDepth) return false;
    copyViaShader(current->msDepth, std::static_pointer_cast<VulkanFramebuffer>(target), v[0], v[1],
                  w, h, 0, 0, false, false, true);
    return true;
  }
  if (!current->depthAttachment) return false;
  copyTextureRect(*current->depthAttachment, 0, *fb.depthAttachment, 0, v[0], v[1], w, h, 0, 0);
  return true;
}

GpuReadback startReadback(const GpuFramebuffer& target, std::int64_t x, std::int64_t y,
                          std::int64_t w, std::int64_t h) {
  // Makes the device if this is the first call that needs it.
  dev();
  auto r = std::make_shared<VulkanReadback>();
  r->byteSize = std::max<std::int64_t>(w, 0) * std::max<std::int64_t>(h, 0) * 4;
  // Vulkan doesn't allow a buffer of size 0, so an empty rectangle still gets 4 bytes.
  makeBuffer(r->buffer, std::max<std::int64_t>(4, r->byteSize), mkReadback);
  VulkanFramebuffer& f = targetOf(target);
  if (isCurrentTarget(f)) finishTarget();
  std::int64_t layer = 0;
  VulkanTexture* c = colourOf(f, &layer);
  if (c && recordTextureRead(*c, layer, 4, x, y, w, h, r->buffer.buffer, 0)) {
    // Taken before submitting, because submission moves nextSerial on to the following batch.
    r->serial = submissions().nextSerial;
    submitCommands(false);
  }
  return r;
}

ReadbackState readbackStatus(const GpuReadback& readback, bool wait) {
  auto& r = static_cast<VulkanReadback&>(*readback);
  retireSubmissions();
  SubmissionState& s = submissions();
  if (r.serial > s.completedSerial && wait) {
    // A serial not yet submitted can't complete by waiting, so its commands are submitted first.
    if (r.serial >= s.nextSerial)
      submitCommands(true);
    else
      waitForSerial(r.serial);
  }
  // Asked before completion, so a failed serial that also counts as completed is reported as
  // failed.
  if (s.failedSerials.count(r.serial)) return rsFailed;
  return r.serial <= s.completedSerial ? rsReady : rsPending;
}

// Never waits; false leaves out untouched. out must hold readbackBytes bytes.
bool fetchReadback(const GpuReadback& readback, std::uint8_t* out) {
  auto& r = static_cast<VulkanReadback&>(*readback);
  // Also covers a readback already freed, since freeGpuReadback empties its buffer.
  if (!r.buffer.allocation.mapped) return false;
  // Only bytes the GPU has finished writing are handed out.
  retireSubmissions();
  SubmissionState& s = submissions();
  // Serial 0 stands for a readback that recorded no copy.
  if (r.serial == 0 || r.serial > s.completedSerial || s.failedSerials.count(r.serial))
    return false;
  std::memcpy(out, r.buffer.allocation.mapped, static_cast<std::size_t>(r.byteSize));
  return true;
}

void freeGpuReadback(const GpuReadback& readback) {
  if (!readback) return;
  auto& r = static_cast<VulkanReadback&>(*readback);
  if (r.buffer.buffer)
    deferDestroy(dkBuffer, reinterpret_cast<std::uint64_t>(r.buffer.buffer), r.buffer.allocation);
  // Emptied so that a second free finds no buffer to destroy; byteSize keeps its value.
  r.buffer = DeviceBuffer{};
}

std::int64_t readbackBytes(const GpuReadback& readback) {
  return static_cast<VulkanReadback&>(*readback).byteSize;
}

GpuTimer newGpuTimer() {
  dev();
  auto t = std::make_shared<VulkanTimer>();
  // Without timestamps the timer is still returned, but starting, stopping and polling it do
  // nothing.
  t->works = context().timestampsOn;
  return t;
}

// First collects the result left in the current slot, then starts a new measurement there. An
// unfinished result is overwritten and lost, which gpuTimerBusy can tell beforehand.
void startGpuTimer(const GpuTimer& timer, std::int64_t tag) {
  auto& t = static_cast<VulkanTimer&>(*timer);
  if (!t.works) return;
  retireSubmissions();
  SubmissionState& s = submissions();
  TimerSlot& slot = t.slots[t.current];
  if (slot.active && slot.lastSerial <= s.completedSerial) {
    double ms = 0;
    // Times sit in a ring of 256 by serial, so only the last 256 can still be found: serials 100
    // to 400 are summed from 145.
    for (std::int64_t serial = std::max(slot.firstSerial, slot.lastSerial - 255);
         serial <= slot.lastSerial; ++serial) {
      const GpuTime& g = s.gpuTimes[static_cast<std::size_t>(serial % 256)];
      // Checks that the entry still belongs to this serial and not to another sharing its place.
      if (g.serial == serial) ms += g.milliseconds;
    }
    // Never 0, so a finished measurement stays distinct from none.
    t.lastMs = std::max(ms, 0.001);
    t.lastTag = slot.tag;
  }
  // Sends off commands recorded so far, so they don't count towards the new measurement.
  submitCommands(false);
  // The range starts out empty: with nextSerial 42 it is 42 to 41, and stopping after two
  // submissions makes it 42 to 43.
  slot = {submissions().nextSerial, submissions().nextSerial - 1, tag, true};
}

void stopGpuTimer(const GpuTimer& timer) {
  auto& t = static_cast<VulkanTimer&>(*timer);
  if (!t.works) return;
  TimerSlot& slot = t.slots[t.current];
  if (!slot.active) return;
  submitCommands(false);
  slot.lastSerial = submissions().nextSerial - 1;
  // Alternating two slots lets a new measurement run while the GPU still works on the previous
  // one.
  t.current = 1 - t.current;
}

// Looks at the slot the next start will reuse; true means starting now would discard its result.
bool gpuTimerBusy(const GpuTimer& timer) {
  auto& t = static_cast<VulkanTimer&>(*timer);
  if (!t.works) return false;
  const TimerSlot& slot = t.slots[t.current];
  if (!slot.active) return false;
  retireSubmissions();
  return slot.lastSerial > submissions().completedSerial;
}

// Looks at the other slot, which after a stop holds the measurement just ended.
bool gpuTimerPending(const GpuTimer& timer) {
  auto& t = static_cast<VulkanTimer&>(*timer);
  if (!t.works) return false;
  const TimerSlot& slot = t.slots[1 - t.current];
  if (!slot.active) return false;
  retireSubmissions();
  return slot.lastSerial > submissions().completedSerial;
}

// Destroys nothing: it only switches the timer off, so later calls on it return early.
void freeGpuTimer(const GpuTimer& timer) {
  if (timer) static_cast<VulkanTimer&>(*timer).works = false;
}

}  // namespace torlen::vk
