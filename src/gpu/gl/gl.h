#pragma once

// The OpenGL 3.3 core back end: the entry-point loader and driver check that the window layer
// runs, the OpenGL forms of the GPU objects, and the routines the GPU interface dispatches to.
// The routines take objects already checked to be OpenGL ones and data already checked to hold
// what GL reads.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "geometry/core/core.h"
#include "gpu/gpu_objects.h"

namespace torlen::gl {

// An entry-point resolver: a NUL-terminated C name to an address or null.
using GlProc = void (*)();
using GlResolver = GlProc (*)(const char* name);

// Fills every slot by name (with a current context) and returns the names whose lookup gave
// null, in table order.
std::vector<std::string> loadGlEntryPoints(GlResolver resolve);
// The verdict on the current context: empty when it can be used, else a sentence for the user.
std::string checkGlDriver(const std::vector<std::string>& missing);

struct GlTexture : GpuTextureObject {
  GlTexture() : GpuTextureObject(gbOpenGL) {}
  std::uint32_t name = 0;         // 0 once freed or refused
  std::int64_t countedBytes = 0;  // charged to the texture total
  bool linear = false;            // magnified with linear filtering
};

struct GlMesh : GpuMeshObject {
  GlMesh() : GpuMeshObject(gbOpenGL) {}
  std::uint32_t vertexArray = 0, vertexBuffer = 0, indexBuffer = 0, instanceBuffer = 0;
  std::int64_t instanceStride = 0;
  std::vector<VertexAttrib> instanceAttribs;
  std::int64_t instanceOffset = 0;  // the first instance the instance pointers point at
  std::int64_t instanceBytes = 0;   // what the last setMeshInstances gave
};

// The last value set through a named setter, so that another program can be given the same.
struct GlUniformValue {
  enum Kind : std::uint8_t { kUnset, kInt, kIVec2, kFloat, kVec2, kVec3, kVec4, kMat4, kFloats };
  Kind kind = kUnset;
  std::int32_t ints[2] = {0, 0};
  float floats[16] = {};
  std::vector<float> array;
};

struct GlShader : GpuShaderObject {
  GlShader() : GpuShaderObject(gbOpenGL) {}
  std::uint32_t program = 0;
  std::vector<std::pair<std::string, std::int32_t>> uniforms;  // in order of first use
  std::vector<GlUniformValue> values;                          // beside `uniforms`
};

struct GlFramebuffer : GpuFramebufferObject {
  GlFramebuffer() : GpuFramebufferObject(gbOpenGL) {}
  std::uint32_t framebuffer = 0, colorRenderbuffer = 0, depthRenderbuffer = 0;
  bool ownsTextures = false;
  bool complete = false;
  std::vector<std::pair<GpuTexture, std::int64_t>> attachments;  // (texture, layer)
};

struct GlBuffer : GpuBufferObject {
  GlBuffer() : GpuBufferObject(gbOpenGL) {}
  std::uint32_t name = 0;
};

struct GlReadback : GpuReadbackObject {
  GlReadback() : GpuReadbackObject(gbOpenGL) {}
  std::uint32_t buffer = 0;
  void* fence = nullptr;
  std::int64_t byteSize = 0;
};

struct GlTimer : GpuTimerObject {
  GlTimer() : GpuTimerObject(gbOpenGL) {}
  std::uint32_t queries[2] = {0, 0};
  std::int64_t tags[2] = {0, 0};
  int current = 0;
  bool pending[2] = {false, false};
};

// Shaders, uniforms and render state.
GpuShader newGpuShader(std::string_view vertexSource, std::string_view fragmentSource);
void useShader(GlShader& shader);
void noShader();
std::int32_t uniformLocation(GlShader& shader, std::string_view name);
void setUniformMat4(GlShader& shader, std::string_view name, const Mat4& matrix);
void setUniformInt(GlShader& shader, std::string_view name, std::int64_t value);
void setUniformFloat(GlShader& shader, std::string_view name, double x);
void setUniformVec2(GlShader& shader, std::string_view name, double x, double y);
void setUniformVec3(GlShader& shader, std::string_view name, const Vec3& v);
void setUniformVec4(GlShader& shader, std::string_view name, double x, double y, double z,
                    double w);
void setUniformIVec2(GlShader& shader, std::string_view name, std::int64_t x, std::int64_t y);
void setUniformFloats(GlShader& shader, std::string_view name, const float* values,
                      std::int64_t count);
void setUniformIntAt(std::int32_t location, std::int64_t value);
// Sets on `to` (the current program) every uniform last set on `from` by name.
void copyUniforms(const GlShader& from, GlShader& to);
void setUniformIVec2At(std::int32_t location, std::int64_t x, std::int64_t y);
GpuInfo gpuInfo();
std::string depthLayoutHeader();
void setViewport(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height);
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
void restoreRenderState(const RenderState& state);

// Meshes, buffers and drawing.
GpuMesh newGpuMesh(std::int64_t vertexStride, std::span<const VertexAttrib> vertexAttribs,
                   std::int64_t instanceStride, std::span<const VertexAttrib> instanceAttribs,
                   bool indexed);
void setMeshVertices(GlMesh& mesh, const std::byte* data, std::int64_t byteLength,
                     BufferUsage usage);
void setMeshInstances(GlMesh& mesh, const std::byte* data, std::int64_t byteLength,
                      BufferUsage usage);
void updateMeshInstances(GlMesh& mesh, const std::byte* data, std::int64_t byteLength);
void setMeshIndices(GlMesh& mesh, const std::uint32_t* indices, std::int64_t count,
                    BufferUsage usage);
void bindMesh(GlMesh& mesh);
void unbindMesh();
void drawMesh(GlMesh& mesh, PrimitiveKind kind, std::int64_t first, std::int64_t count);
void drawMeshIndexed(GlMesh& mesh, PrimitiveKind kind, std::int64_t firstIndex, std::int64_t count);
void drawMeshInstanced(GlMesh& mesh, PrimitiveKind kind, std::int64_t first, std::int64_t count,
                       std::int64_t instances, std::int64_t firstInstance);
void drawIndexedInstanced(GlMesh& mesh, PrimitiveKind kind, GlBuffer& indices,
                          std::int64_t instances, std::int64_t firstInstance);
GpuBuffer newGpuBuffer(const std::uint32_t* words, std::int64_t count);
void freeGpuMesh(GlMesh& mesh);
void freeGpuBuffer(GlBuffer& buffer);

// Textures and the memory budget.
GpuTexture newGpuTexture(std::int64_t width, std::int64_t height, TextureFormat format,
                         const std::byte* pixels, bool linear, bool clamp);
void resizeGpuTexture(GlTexture& texture, std::int64_t width, std::int64_t height,
                      const std::byte* pixels, bool linear, bool clamp);
void updateGpuTexture(GlTexture& texture, std::int64_t x, std::int64_t y, std::int64_t width,
                      std::int64_t height, const std::byte* pixels, std::int64_t rowLength);
void generateMipmaps(GlTexture& texture);
void bindTexture(GlTexture& texture, std::int64_t unit);
void unbindTexture(std::int64_t unit, bool layered);
void setLinearSampler(std::int64_t unit, bool on);
void freeGpuTexture(GlTexture& texture);
bool gpuOutOfMemory();

// Framebuffers, targets, reads and timers.
GpuFramebuffer newGpuFramebuffer(std::int64_t width, std::int64_t height, bool withDepth,
                                 std::int64_t samples, TextureFormat colorFormat,
                                 bool depthAsTexture);
GpuFramebuffer newGpuFramebufferFrom(GlTexture* color, GlTexture* depth, const GpuTexture& colorRef,
                                     const GpuTexture& depthRef);
void freeGpuFramebuffer(GlFramebuffer& framebuffer);
bool framebufferHasDepth(GlFramebuffer& framebuffer);
// The driver's largest texture side; kGlLeastMaxTextureSize while no context is current.
std::int64_t glMaxTextureSize();
// What every OpenGL 3.3 driver takes: the answer of a query made without a context.
inline constexpr std::int64_t kGlLeastMaxTextureSize = 1024;
// The entry points are loaded and a context is current on this thread.
bool glContextCurrent();
// Without clear, the window's picture is left as it is.
void beginWindowFrame(std::int64_t width, std::int64_t height, double r, double g, double b,
                      double a, bool clearDepth, bool clear = true);
// Clears the bound target whatever the scissor and the write masks are, leaving them as they
// were.
void clearTarget(const ClearOp& clear);
// The same within one rectangle of the bound target, pixels from its bottom-left corner.
void clearWindowRect(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height,
                     const ClearOp& clear);
void bindWindowTarget();
void renderTo(GlFramebuffer& target, const ClearOp& clear);
void endRenderTo(GlFramebuffer* resolveTarget);
void resetGpuState();
// From (sx, sy, sw, sh) of the texture onto (dx, dy, dw, dh) of the bound target, filtered
// linearly where the sizes differ.
void blitTexture(GlTexture& texture, const std::int64_t (&from)[4], const std::int64_t (&to)[4]);
void blitFramebuffer(GlFramebuffer& source, GlFramebuffer& destination, std::int64_t sourceX,
                     std::int64_t sourceY, std::int64_t width, std::int64_t height,
                     std::int64_t destinationX, std::int64_t destinationY, bool color, bool depth,
                     bool mirrorX, bool mirrorY);
void copyFramebufferDepth(GlFramebuffer& source, GlFramebuffer& destination);
bool copyViewportDepth(GlFramebuffer& target);
void readFramebufferPixels(GlFramebuffer& target, std::int64_t x, std::int64_t y,
                           std::int64_t width, std::int64_t height, std::uint8_t* destination);
void readFramebufferFloats(GlFramebuffer& target, std::int64_t x, std::int64_t y,
                           std::int64_t width, std::int64_t height, float* destination);
float readFramebufferFloat(GlFramebuffer& target, std::int64_t x, std::int64_t y);
void readScreenPixels(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height,
                      std::uint8_t* destination);
GpuReadback startReadback(GlFramebuffer& target, std::int64_t x, std::int64_t y, std::int64_t width,
                          std::int64_t height);
ReadbackState readbackStatus(GlReadback& readback, bool wait);
bool fetchReadback(GlReadback& readback, std::uint8_t* destination);
void freeGpuReadback(GlReadback& readback);
GpuTimer newGpuTimer();
void startGpuTimer(GlTimer& timer, std::int64_t tag);
void stopGpuTimer(GlTimer& timer);
bool gpuTimerBusy(GlTimer& timer);
bool gpuTimerPending(GlTimer& timer);
void freeGpuTimer(GlTimer& timer);
void gpuFinish();

// Releases the back end's process-wide lists at exit (no GL call).
void releaseGlGlobals();

}  // namespace torlen::gl
