/*
 * Declares the functions through which the program draws with Vulkan, all working on the neutral
 * GPU handles so that callers need no Vulkan types. The usual path is to make shaders, meshes and
 * textures, set uniforms and state, choose a target, and then draw. State and bindings are shared
 * by the whole back end and last until changed, so a draw uses whatever was set before it. Handles
 * passed in must have been made by this back end, since they are cast without a check.
 */
#pragma once

// The Vulkan back end: what the GPU interface's dispatch calls, the window-surface hooks and
// what the start-up hands down.

#include <cstdint>
#include <span>
#include <string>

#include <string_view>

#include "geometry/core/vec.h"
#include "gpu/gpu_objects.h"
#include "gpu/window_surface.h"

namespace torlen::vk {

GpuTexture newGpuTexture(std::int64_t width, std::int64_t height, TextureFormat format,
                         std::span<const std::byte> pixels, bool linear, bool clamp);
// The handle itself stays valid after this; ask gpuTextureAlive whether its image is still there.
// A null handle is ignored.
void freeGpuTexture(const GpuTexture& texture);
bool gpuTextureAlive(const GpuTexture& texture);
GpuFramebuffer newGpuFramebuffer(std::int64_t width, std::int64_t height, bool withDepth,
                                 std::int64_t samples, TextureFormat colorFormat,
                                 bool depthAsTexture);
void freeGpuFramebuffer(const GpuFramebuffer& framebuffer);
void freeWindowSurface(const WindowSurface& surface);
// "812 MB held of 7680 MB allowed, heap 8192 MB"; empty before the device exists.
std::string gpuMemoryText();

// Shaders and uniforms.
GpuShader newGpuShader(std::string_view vertexSource, std::string_view fragmentSource);
// Applies to the draws that follow, until another useShader, noShader or a reset.
void useShader(const GpuShader& shader);
void noShader();
// Writes bytes of the named uniform; setUniformInt on a sampler chooses its unit.
void setUniformBytes(const GpuShader& shader, std::string_view name, const void* bytes,
                     std::int64_t count);
void setUniformInt(const GpuShader& shader, std::string_view name, std::int64_t value);
void setUniformFloats(const GpuShader& shader, std::string_view name, const float* values,
                      std::int64_t count);
// Gives a code for the setters ending in At, which saves the lookup by name in code that sets a
// uniform often. The code belongs to this shader alone, so look it up again for another one.
std::int32_t uniformLocation(const GpuShader& shader, std::string_view name);
void setUniformIntAt(const GpuShader& shader, std::int32_t code, std::int64_t value);
void setUniformIVec2At(const GpuShader& shader, std::int32_t code, std::int64_t x, std::int64_t y);
// Sampler units are copied as well as values. Uniforms that the receiving shader doesn't have are
// left out.
void copyShaderUniforms(const GpuShader& from, const GpuShader& to);
// Units outside 0 to 31 are ignored here and in the two functions below.
void bindTexture(const GpuTexture& texture, std::int64_t unit);
void unbindTexture(std::int64_t unit, bool layered);
void setLinearSampler(std::int64_t unit, bool on);

// Meshes, buffers and draws.
GpuMesh newGpuMesh(std::int64_t vertexStride, std::span<const VertexAttrib> vertexAttribs,
                   std::int64_t instanceStride, std::span<const VertexAttrib> instanceAttribs);
// Lengths of vertex and instance data are in bytes, while setMeshIndices counts 32-bit indices:
// six indices are passed as 6, not 24.
void setMeshVertices(const GpuMesh& mesh, const std::byte* data, std::int64_t byteLength);
void setMeshInstances(const GpuMesh& mesh, const std::byte* data, std::int64_t byteLength);
// Overwrites the start of the instance data and keeps the rest. It throws ValueError when given
// more bytes than the last setMeshInstances set.
void updateMeshInstances(const GpuMesh& mesh, const std::byte* data, std::int64_t byteLength);
void setMeshIndices(const GpuMesh& mesh, const std::uint32_t* indices, std::int64_t count);
void freeGpuMesh(const GpuMesh& mesh);
GpuBuffer newGpuBuffer(const std::uint32_t* words, std::int64_t count);
bool gpuBufferAlive(const GpuBuffer& buffer);
// Null is allowed here, unlike in freeGpuMesh, which needs a mesh.
void freeGpuBuffer(const GpuBuffer& buffer);
// The draw functions quietly do nothing for counts of zero or less. A fan also needs at least
// three vertices in this one and in drawMeshInstanced.
void drawMesh(const GpuMesh& mesh, PrimitiveKind kind, std::int64_t first, std::int64_t count);
void drawMeshInstanced(const GpuMesh& mesh, PrimitiveKind kind, std::int64_t first,
                       std::int64_t count, std::int64_t instances, std::int64_t firstInstance);
void drawMeshIndexed(const GpuMesh& mesh, PrimitiveKind kind, std::int64_t firstIndex,
                     std::int64_t count);
// Takes the indices from a separate buffer instead of the mesh's own, and draws all of them.
void drawIndexedInstanced(const GpuMesh& mesh, PrimitiveKind kind, const GpuBuffer& indices,
                          std::int64_t instances, std::int64_t firstInstance);

// Render state.
void setViewport(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height);
// Fills out in the order x, y, width, height, ready to be passed back to setViewport.
void getViewport(std::int64_t out[4]);
void setScissor(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height);
void setScissorEnabled(bool on);
bool scissorEnabled();
void setBlendMode(BlendMode mode);
void setBlendEnabled(bool on);
bool blendEnabled();
void setDepthTest(bool on);
bool depthTestEnabled();
void setDepthWrite(bool on);
void setDepthFunc(DepthFunc func);
void setFaceCulling(bool on);
void setCullFront(bool on);
void setColorWrite(bool on);
void setLineWidth(double width);
RenderState saveRenderState();
// Expects a state from saveRenderState; it covers only part of the render state, so it doesn't
// undo a change of blend mode or culling.
void restoreRenderState(const RenderState& state);

// Targets and frames.
void renderTo(const GpuFramebuffer& target, const ClearOp& clear);
// Returns to the target that was current before, with its viewport. A null resolveInto skips the
// resolve, and a call without an open target does nothing.
void endRenderTo(const GpuFramebuffer& resolveInto);
bool framebufferHasDepth(const GpuFramebuffer& target);
bool framebufferComplete(const GpuFramebuffer& target);
// Also switches the scissor test off and sets the viewport to the given size.
void beginWindowFrame(std::int64_t width, std::int64_t height, double r, double g, double b,
                      double a, bool clearDepth);
void resetGpuState();
// Does nothing before the device exists, so it can be called early.
void gpuFinish();
GpuInfo gpuInfo();
std::int64_t gpuMaxTextureSize();
bool sameGpuTexture(const GpuTexture& a, const GpuTexture& b);

// Copies, read-back and timers.
void blitFramebuffer(const GpuFramebuffer& source, const GpuFramebuffer& destination,
                     std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h,
                     std::int64_t dx, std::int64_t dy, bool colour, bool depth, bool mirrorX,
                     bool mirrorY);
void copyFramebufferDepth(const GpuFramebuffer& source, const GpuFramebuffer& destination);
bool copyViewportDepth(const GpuFramebuffer& target);
void readFramebufferPixels(const GpuFramebuffer& target, std::int64_t x, std::int64_t y,
                           std::int64_t w, std::int64_t h, std::uint8_t* out);
void readFramebufferFloats(const GpuFramebuffer& target, std::int64_t x, std::int64_t y,
                           std::int64_t w, std::int64_t h, float* out);
float readFramebufferFloat(const GpuFramebuffer& target, std::int64_t x, std::int64_t y);
void readScreenPixels(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h,
                      std::uint8_t* out);
GpuReadback startReadback(const GpuFramebuffer& target, std::int64_t x, std::int64_t y,
                          std::int64_t w, std::int64_t h);
ReadbackState readbackStatus(const GpuReadback& readback, bool wait);
// False, leaving out alone, unless the copy has finished on the GPU.
bool fetchReadback(const GpuReadback& readback, std::uint8_t* out);
void freeGpuReadback(const GpuReadback& readback);
std::int64_t readbackBytes(const GpuReadback& readback);
GpuTimer newGpuTimer();
void startGpuTimer(const GpuTimer& timer, std::int64_t tag);
void stopGpuTimer(const GpuTimer& timer);
bool gpuTimerBusy(const GpuTimer& timer);
bool gpuTimerPending(const GpuTimer& timer);
void freeGpuTimer(const GpuTimer& timer);
void resizeGpuTexture(const GpuTexture& texture, std::int64_t width, std::int64_t height,
                      const std::byte* pixels, bool linear, bool clamp);
void updateGpuTexture(const GpuTexture& texture, std::int64_t x, std::int64_t y, std::int64_t width,
                      std::int64_t height, const std::byte* pixels, std::int64_t layer,
                      std::int64_t rowLength);
// Either texture may be null, but not both. With no colour texture the result is a depth-only
// target.
GpuFramebuffer newGpuFramebufferFrom(const GpuTexture& colour, const GpuTexture& depth);

// Lets go of the objects the back end holds for drawing, making no Vulkan call.
void releaseVulkanGlobals();

// Fills the window-surface hooks, so that windows opened under Vulkan get surfaces.
void installVulkanWindowSurfaces();
// The pipeline-cache file the device reads when it is made; empty for none.
void setVulkanPipelineCachePath(std::string path);
const std::string& vulkanPipelineCachePathSet();

}  // namespace torlen::vk
