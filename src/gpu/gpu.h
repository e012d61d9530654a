#pragma once

// The GPU interface: everything that draws calls only these operations. Each reads the
// process-wide back-end choice (graphics_api.h) and reaches that back end's routine; an object
// of the other back end is the fatal program error "invalid object conversion". Nil is taken
// only where said; elsewhere it raises ValueError naming the operation. Data and destinations
// are spans checked to hold what the operation reads or writes (ValueError otherwise). UI
// thread only.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "geometry/core/core.h"
#include "gpu/gpu_objects.h"
#include "gpu/window_surface.h"

namespace torlen {

struct GpuRect {
  std::int64_t x = 0, y = 0, width = 0, height = 0;
  bool operator==(const GpuRect&) const = default;
};

// Shaders from GLSL 330 pairs; the fragment output is fragColor. The flag changes nothing.
// A compile or link error raises ValueError with the compiler's log.
GpuShader newGpuShader(std::string_view vertexSource, std::string_view fragmentSource,
                       std::uint8_t flag);
void useShader(const GpuShader& shader);
void noShader();

// Meshes: a vertex layout with its own vertex, instance and index data.
GpuMesh newGpuMesh(std::int64_t vertexStride, std::span<const VertexAttrib> vertexAttribs,
                   std::int64_t instanceStride, std::span<const VertexAttrib> instanceAttribs,
                   bool indexed);
void setMeshVertices(const GpuMesh& mesh, std::span<const std::byte> data, std::int64_t byteLength,
                     BufferUsage usage);
void setMeshInstances(const GpuMesh& mesh, std::span<const std::byte> data, std::int64_t byteLength,
                      BufferUsage usage);
// byteLength must not exceed what the last setMeshInstances gave.
void updateMeshInstances(const GpuMesh& mesh, std::span<const std::byte> data,
                         std::int64_t byteLength);
void setMeshIndices(const GpuMesh& mesh, std::span<const std::uint32_t> indices, std::int64_t count,
                    BufferUsage usage);
void bindMesh(const GpuMesh& mesh);
void unbindMesh();

// Textures. Pixels are rows packed tightly, row 0 first; an empty span gives no pixels.
GpuTexture newGpuTexture(std::int64_t width, std::int64_t height, TextureFormat format,
                         std::span<const std::byte> pixels, bool linear, bool clamp);
void resizeGpuTexture(const GpuTexture& texture, std::int64_t width, std::int64_t height,
                      std::span<const std::byte> pixels, bool linear, bool clamp);
// rowLength, when not 0, is the pixel count from one source row's start to the next.
void updateGpuTexture(const GpuTexture& texture, std::int64_t x, std::int64_t y, std::int64_t width,
                      std::int64_t height, std::span<const std::byte> pixels, std::int64_t layer,
                      std::int64_t rowLength);
void generateMipmaps(const GpuTexture& texture);
void bindTexture(const GpuTexture& texture, std::int64_t unit);
void unbindTexture(std::int64_t unit, bool layered);
void setLinearSampler(std::int64_t unit, bool on);
bool gpuTextureAlive(const GpuTexture& texture);                // nil allowed
bool sameGpuTexture(const GpuTexture& a, const GpuTexture& b);  // nil allowed

// Buffers of 32-bit words: the index lists of drawIndexedInstanced.
GpuBuffer newGpuBuffer(std::span<const std::uint32_t> words, std::int64_t count);
bool gpuBufferAlive(const GpuBuffer& buffer);  // nil allowed

// Drawing with the current shader, textures and fixed state.
void drawMesh(const GpuMesh& mesh, PrimitiveKind kind, std::int64_t first, std::int64_t count);
void drawMeshIndexed(const GpuMesh& mesh, PrimitiveKind kind, std::int64_t firstIndex,
                     std::int64_t count);
void drawMeshInstanced(const GpuMesh& mesh, PrimitiveKind kind, std::int64_t first,
                       std::int64_t count, std::int64_t instances, std::int64_t firstInstance);
// All indices of the buffer; in a strip, 0xFFFFFFFF restarts it.
void drawIndexedInstanced(const GpuMesh& mesh, PrimitiveKind kind, const GpuBuffer& indices,
                          std::int64_t instances, std::int64_t firstInstance);

// Freeing releases the GPU resources now; the record stays usable and empty.
void freeGpuTexture(const GpuTexture& texture);
void freeGpuMesh(const GpuMesh& mesh);
void freeGpuFramebuffer(const GpuFramebuffer& framebuffer);
void freeGpuBuffer(const GpuBuffer& buffer);
void freeGpuReadback(const GpuReadback& readback);
void freeGpuTimer(const GpuTimer& timer);  // nil allowed
void freeWindowSurface(const WindowSurface& surface);

// Frame and device.
// A count that grows with every operation that may change a picture the window's frame shows:
// texture uploads, renders into targets and the draws in them, copies between targets. Draws into
// the window itself and mesh uploads do not count. Equal readings mean no picture changed.
std::int64_t gpuPictureChanges();
// The draws made into the window rather than a render target so far.
std::int64_t gpuWindowDraws();
void beginWindowFrame(std::int64_t width, std::int64_t height, double r, double g, double b,
                      double a, bool clearDepth);
// The back end can keep the window's picture from frame to frame and redraw parts of it (OpenGL;
// Vulkan draws every frame whole).
bool gpuRedrawsWindowInParts();
// beginWindowFrame with its clear held back: the first draw into the window makes it whole,
// unless clearWindowRects makes it first within some rectangles only, the rest of the window
// keeping the last frame's picture. Under Vulkan the same as beginWindowFrame.
void beginKeptWindowFrame(std::int64_t width, std::int64_t height, double r, double g, double b,
                          double a, bool clearDepth);
// A clear of beginKeptWindowFrame is still held back.
bool windowClearHeld();
// Makes a held clear within these rectangles only (pixels from the bottom-left corner); false,
// doing nothing, when none is held.
bool clearWindowRects(std::span<const GpuRect> rects);
// The picture-change count at the texture's last upload or render (0 for nil): equal readings
// mean its texels did not change.
std::int64_t gpuTextureChanges(const GpuTexture& texture);
void bindWindowTarget();
void gpuFinish();
void resetGpuState();
GpuInfo gpuInfo();
std::string gpuMemoryText();
bool gpuOutOfMemory();
std::string depthLayoutHeader();
// The largest texture side the device takes, in texels; without a context the least that every
// OpenGL 3.3 driver takes (1024).
std::int64_t gpuMaxTextureSize();
// There is something to draw with on this thread: a current OpenGL context, or the Vulkan back
// end (which makes its device on first use). Work that only needs results can do it on the CPU
// without one.
bool gpuReady();

// At exit: drops the back ends' process-wide lists and references and the lost-device hook. No
// GPU call is made.
void releaseGpuGlobals();

// Uniforms of the current program, by name (a name the shader lacks is ignored).
void setUniformMat4(const GpuShader& shader, std::string_view name, const Mat4& matrix);
void setUniformInt(const GpuShader& shader, std::string_view name, std::int64_t value);
void setUniformFloat(const GpuShader& shader, std::string_view name, double x);
void setUniformVec2(const GpuShader& shader, std::string_view name, double x, double y);
void setUniformVec3(const GpuShader& shader, std::string_view name, const Vec3& v);
void setUniformVec4(const GpuShader& shader, std::string_view name, double x, double y, double z,
                    double w);
void setUniformIVec2(const GpuShader& shader, std::string_view name, std::int64_t x,
                     std::int64_t y);
// The first count elements of a float array; nothing when count is 0 or less.
void setUniformFloats(const GpuShader& shader, std::string_view name, std::span<const float> values,
                      std::int64_t count);
std::int32_t uniformLocation(const GpuShader& shader, std::string_view name);
void setUniformIntAt(const GpuShader& shader, std::int32_t location, std::int64_t value);
void setUniformIVec2At(const GpuShader& shader, std::int32_t location, std::int64_t x,
                       std::int64_t y);
// Gives `to`, the current program, every uniform last set on `from` by name (a variant of one
// program drawing with the same values).
void copyShaderUniforms(const GpuShader& from, const GpuShader& to);

// Fixed state, in pixels of the current target from its bottom-left corner.
void setViewport(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height);
GpuRect getViewport();
void setScissor(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height);
void noScissor();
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
void restoreRenderState(const RenderState& state);

// Render targets.
GpuFramebuffer newGpuFramebuffer(std::int64_t width, std::int64_t height, bool withDepth,
                                 std::int64_t samples, TextureFormat colorFormat,
                                 bool depthAsTexture);
// At least one of the two textures; never raises for an unusable combination.
GpuFramebuffer newGpuFramebufferFrom(const GpuTexture& color, const GpuTexture& depth);
GpuTexture framebufferTexture(const GpuFramebuffer& target);
GpuTexture framebufferDepthTexture(const GpuFramebuffer& target);
bool framebufferHasDepth(const GpuFramebuffer& target);
// The back end accepted the target's attachments.
bool framebufferComplete(const GpuFramebuffer& target);
void renderTo(const GpuFramebuffer& target, const ClearOp& clear);
void endRenderTo(const GpuFramebuffer& resolveTarget);  // nil allowed
void blitFramebuffer(const GpuFramebuffer& source, const GpuFramebuffer& destination,
                     std::int64_t sourceX, std::int64_t sourceY, std::int64_t width,
                     std::int64_t height, std::int64_t destinationX, std::int64_t destinationY,
                     bool color, bool depth, bool mirrorX, bool mirrorY);
void copyFramebufferDepth(const GpuFramebuffer& source, const GpuFramebuffer& destination);
bool copyViewportDepth(const GpuFramebuffer& target);
// The back end can copy a texture's texels straight into the bound target (OpenGL; under
// Vulkan a texture is drawn as a quad).
bool gpuBlitsTextures();
// Copies the texels of `from` (texels from the texture's bottom-left corner) onto `to` of the
// bound target (pixels from its bottom-left corner), within the scissor as set, scaled with
// linear filtering where the two sizes differ. Counts as a draw into the target. False, copying
// nothing, for a texture a draw would not filter so (one that magnifies unfiltered, scaled).
bool blitTexture(const GpuTexture& texture, const GpuRect& from, const GpuRect& to);

// Reading pixels: bottom row first, RGBA8 tightly packed.
void readFramebufferPixels(const GpuFramebuffer& target, std::int64_t x, std::int64_t y,
                           std::int64_t width, std::int64_t height,
                           std::span<std::uint8_t> destination);
void readFramebufferFloats(const GpuFramebuffer& target, std::int64_t x, std::int64_t y,
                           std::int64_t width, std::int64_t height, std::span<float> destination);
float readFramebufferFloat(const GpuFramebuffer& target, std::int64_t x, std::int64_t y);
// The depth (0..1) of one pixel, rows from the bottom; 1 outside the target or without depth.
float readDepthAt(const GpuFramebuffer& target, std::int64_t x, std::int64_t y);
void readScreenPixels(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height,
                      std::span<std::uint8_t> destination);
GpuReadback startReadback(const GpuFramebuffer& target, std::int64_t x, std::int64_t y,
                          std::int64_t width, std::int64_t height);
ReadbackState readbackStatus(const GpuReadback& readback, bool wait);
bool fetchReadback(const GpuReadback& readback, std::span<std::uint8_t> destination);

// Timers (nil allowed everywhere).
GpuTimer newGpuTimer();
void startGpuTimer(const GpuTimer& timer, std::int64_t tag);
void stopGpuTimer(const GpuTimer& timer);
bool gpuTimerBusy(const GpuTimer& timer);
// The last stopped query has not delivered its result yet; false for an inactive timer.
bool gpuTimerPending(const GpuTimer& timer);

}  // namespace torlen
