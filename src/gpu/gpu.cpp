#include "gpu/gpu.h"

#include <initializer_list>
#include <string>

#include "base/errors.h"
#include "base/fatal.h"
#include "gpu/gl/gl.h"
#include "gpu/vulkan/vulkan.h"

namespace torlen {

namespace {

using gl::GlBuffer;
using gl::GlFramebuffer;
using gl::GlMesh;
using gl::GlReadback;
using gl::GlShader;
using gl::GlTexture;
using gl::GlTimer;

bool vulkanRuns() { return graphicsApi() == gaVulkan; }

// The dispatch of an operation both back ends carry out: objects of the other back end are a
// program error. True when the operation goes to Vulkan.
bool route(std::initializer_list<const GpuObject*> objects = {}) {
  GpuBackend running = vulkanRuns() ? gbVulkan : gbOpenGL;
  for (const GpuObject* o : objects)
    if (o && o->backend != running) fatalProgramError("invalid object conversion");
  return vulkanRuns();
}

// The dispatch of an operation only OpenGL carries out so far: at Vulkan it is a program error.
void enter(const char* operation, std::initializer_list<const GpuObject*> objects = {}) {
  if (route(objects))
    fatalProgramError(std::string(operation) + " reached the Vulkan back end, which this build " +
                      "does not have");
}

template <class Gl, class Base>
Gl& need(const std::shared_ptr<Base>& object, const char* operation) {
  if (!object) throw ValueError(std::string(operation) + " needs an object, not nil");
  return static_cast<Gl&>(*object);
}

template <class Gl, class Base>
Gl* maybe(const std::shared_ptr<Base>& object) {
  return static_cast<Gl*>(object.get());
}

// a x b x c without overflow; -1 when the product does not fit.
std::int64_t product(std::int64_t a, std::int64_t b, std::int64_t c = 1) {
  std::int64_t ab = 0, abc = 0;
  if (__builtin_mul_overflow(a, b, &ab) || __builtin_mul_overflow(ab, c, &abc)) return -1;
  return abc;
}

void needHolds(const char* operation, std::size_t holds, std::int64_t needed, const char* unit) {
  if (needed < 0)
    throw ValueError(std::string(operation) + ": the size is past what memory can hold");
  if (holds < static_cast<std::uint64_t>(needed))
    throw ValueError(std::string(operation) + ": the data holds " + std::to_string(holds) + " " +
                     unit + ", " + std::to_string(needed) + " are needed");
}

// Elements a width x height rectangle of elementsPerPixel each reads or writes; 0 when empty.
std::int64_t rectElements(std::int64_t width, std::int64_t height, std::int64_t perPixel) {
  if (width <= 0 || height <= 0) return 0;
  return product(width, height, perPixel);
}

void needPixels(const char* operation, std::span<const std::byte> pixels, std::int64_t width,
                std::int64_t height, TextureFormat format) {
  if (pixels.empty()) return;
  needHolds(operation, pixels.size(), rectElements(width, height, bytesPerPixel(format)), "bytes");
}

}  // namespace

GpuShader newGpuShader(std::string_view vertexSource, std::string_view fragmentSource,
                       std::uint8_t) {
  enter("newGpuShader");
  return gl::newGpuShader(vertexSource, fragmentSource);
}

void useShader(const GpuShader& shader) {
  enter("useShader", {shader.get()});
  gl::useShader(need<GlShader>(shader, "useShader"));
}

void noShader() {
  enter("noShader");
  gl::noShader();
}

GpuMesh newGpuMesh(std::int64_t vertexStride, std::span<const VertexAttrib> vertexAttribs,
                   std::int64_t instanceStride, std::span<const VertexAttrib> instanceAttribs,
                   bool indexed) {
  enter("newGpuMesh");
  return gl::newGpuMesh(vertexStride, vertexAttribs, instanceStride, instanceAttribs, indexed);
}

void setMeshVertices(const GpuMesh& mesh, std::span<const std::byte> data, std::int64_t byteLength,
                     BufferUsage usage) {
  enter("setMeshVertices", {mesh.get()});
  GlMesh& m = need<GlMesh>(mesh, "setMeshVertices");
  needHolds("setMeshVertices", data.size(), byteLength, "bytes");
  gl::setMeshVertices(m, data.data(), byteLength, usage);
}

void setMeshInstances(const GpuMesh& mesh, std::span<const std::byte> data, std::int64_t byteLength,
                      BufferUsage usage) {
  enter("setMeshInstances", {mesh.get()});
  GlMesh& m = need<GlMesh>(mesh, "setMeshInstances");
  needHolds("setMeshInstances", data.size(), byteLength, "bytes");
  gl::setMeshInstances(m, data.data(), byteLength, usage);
}

void updateMeshInstances(const GpuMesh& mesh, std::span<const std::byte> data,
                         std::int64_t byteLength) {
  enter("updateMeshInstances", {mesh.get()});
  GlMesh& m = need<GlMesh>(mesh, "updateMeshInstances");
  needHolds("updateMeshInstances", data.size(), byteLength, "bytes");
  gl::updateMeshInstances(m, data.data(), byteLength);
}

void setMeshIndices(const GpuMesh& mesh, std::span<const std::uint32_t> indices, std::int64_t count,
                    BufferUsage usage) {
  enter("setMeshIndices", {mesh.get()});
  GlMesh& m = need<GlMesh>(mesh, "setMeshIndices");
  needHolds("setMeshIndices", indices.size(), count > 0 ? count : 0, "indices");
  gl::setMeshIndices(m, indices.data(), count, usage);
}

void bindMesh(const GpuMesh& mesh) {
  enter("bindMesh", {mesh.get()});
  gl::bindMesh(need<GlMesh>(mesh, "bindMesh"));
}

void unbindMesh() {
  if (vulkanRuns()) return;
  gl::unbindMesh();
}

GpuTexture newGpuTexture(std::int64_t width, std::int64_t height, TextureFormat format,
                         std::span<const std::byte> pixels, bool linear, bool clamp) {
  bool vulkan = route();
  needPixels("newGpuTexture", pixels, width, height, format);
  if (vulkan) return vk::newGpuTexture(width, height, format, pixels, linear, clamp);
  return gl::newGpuTexture(width, height, format, pixels.empty() ? nullptr : pixels.data(), linear,
                           clamp);
}

void resizeGpuTexture(const GpuTexture& texture, std::int64_t width, std::int64_t height,
                      std::span<const std::byte> pixels, bool linear, bool clamp) {
  enter("resizeGpuTexture", {texture.get()});
  GlTexture& t = need<GlTexture>(texture, "resizeGpuTexture");
  needPixels("resizeGpuTexture", pixels, width, height, t.format);
  gl::resizeGpuTexture(t, width, height, pixels.empty() ? nullptr : pixels.data(), linear, clamp);
}

void updateGpuTexture(const GpuTexture& texture, std::int64_t x, std::int64_t y, std::int64_t width,
                      std::int64_t height, std::span<const std::byte> pixels, std::int64_t,
                      std::int64_t rowLength) {
  enter("updateGpuTexture", {texture.get()});
  GlTexture& t = need<GlTexture>(texture, "updateGpuTexture");
  if (width > 0 && height > 0) {
    std::int64_t stride = rowLength != 0 ? rowLength : width;
    if (stride < width) throw ValueError("updateGpuTexture: the row length is below the width");
    // (height - 1) whole rows and one of width pixels.
    std::int64_t rows = product(height - 1, stride);
    std::int64_t texels = rows < 0 || rows > INT64_MAX - width ? -1 : rows + width;
    needHolds("updateGpuTexture", pixels.size(),
              texels < 0 ? -1 : product(texels, bytesPerPixel(t.format)), "bytes");
  }
  gl::updateGpuTexture(t, x, y, width, height, pixels.data(), rowLength);
}

void generateMipmaps(const GpuTexture& texture) {
  enter("generateMipmaps", {texture.get()});
  gl::generateMipmaps(need<GlTexture>(texture, "generateMipmaps"));
}

void bindTexture(const GpuTexture& texture, std::int64_t unit) {
  enter("bindTexture", {texture.get()});
  gl::bindTexture(need<GlTexture>(texture, "bindTexture"), unit);
}

void unbindTexture(std::int64_t unit, bool layered) {
  enter("unbindTexture");
  gl::unbindTexture(unit, layered);
}

void setLinearSampler(std::int64_t unit, bool on) {
  enter("setLinearSampler");
  gl::setLinearSampler(unit, on);
}

bool gpuTextureAlive(const GpuTexture& texture) {
  if (route({texture.get()})) return vk::gpuTextureAlive(texture);
  return texture && static_cast<GlTexture&>(*texture).name != 0;
}

bool sameGpuTexture(const GpuTexture& a, const GpuTexture& b) {
  enter("sameGpuTexture", {a.get(), b.get()});
  std::uint32_t nameA = a ? static_cast<GlTexture&>(*a).name : 0;
  std::uint32_t nameB = b ? static_cast<GlTexture&>(*b).name : 0;
  return nameA == nameB;
}

GpuBuffer newGpuBuffer(std::span<const std::uint32_t> words, std::int64_t count) {
  enter("newGpuBuffer");
  needHolds("newGpuBuffer", words.size(), count > 0 ? count : 0, "words");
  return gl::newGpuBuffer(words.data(), count);
}

bool gpuBufferAlive(const GpuBuffer& buffer) {
  enter("gpuBufferAlive", {buffer.get()});
  return buffer && static_cast<GlBuffer&>(*buffer).name != 0;
}

void drawMesh(const GpuMesh& mesh, PrimitiveKind kind, std::int64_t first, std::int64_t count) {
  enter("drawMesh", {mesh.get()});
  gl::drawMesh(need<GlMesh>(mesh, "drawMesh"), kind, first, count);
}

void drawMeshIndexed(const GpuMesh& mesh, PrimitiveKind kind, std::int64_t firstIndex,
                     std::int64_t count) {
  enter("drawMeshIndexed", {mesh.get()});
  gl::drawMeshIndexed(need<GlMesh>(mesh, "drawMeshIndexed"), kind, firstIndex, count);
}

void drawMeshInstanced(const GpuMesh& mesh, PrimitiveKind kind, std::int64_t first,
                       std::int64_t count, std::int64_t instances, std::int64_t firstInstance) {
  enter("drawMeshInstanced", {mesh.get()});
  gl::drawMeshInstanced(need<GlMesh>(mesh, "drawMeshInstanced"), kind, first, count, instances,
                        firstInstance);
}

void drawIndexedInstanced(const GpuMesh& mesh, PrimitiveKind kind, const GpuBuffer& indices,
                          std::int64_t instances, std::int64_t firstInstance) {
  enter("drawIndexedInstanced", {mesh.get(), indices.get()});
  gl::drawIndexedInstanced(need<GlMesh>(mesh, "drawIndexedInstanced"), kind,
                           need<GlBuffer>(indices, "drawIndexedInstanced"), instances,
                           firstInstance);
}

void freeGpuTexture(const GpuTexture& texture) {
  if (route({texture.get()})) return vk::freeGpuTexture(texture);
  gl::freeGpuTexture(need<GlTexture>(texture, "freeGpuTexture"));
}

void freeGpuMesh(const GpuMesh& mesh) {
  enter("freeGpuMesh", {mesh.get()});
  gl::freeGpuMesh(need<GlMesh>(mesh, "freeGpuMesh"));
}

void freeGpuFramebuffer(const GpuFramebuffer& framebuffer) {
  if (route({framebuffer.get()})) return vk::freeGpuFramebuffer(framebuffer);
  gl::freeGpuFramebuffer(need<GlFramebuffer>(framebuffer, "freeGpuFramebuffer"));
}

void freeGpuBuffer(const GpuBuffer& buffer) {
  enter("freeGpuBuffer", {buffer.get()});
  gl::freeGpuBuffer(need<GlBuffer>(buffer, "freeGpuBuffer"));
}

void freeGpuReadback(const GpuReadback& readback) {
  enter("freeGpuReadback", {readback.get()});
  gl::freeGpuReadback(need<GlReadback>(readback, "freeGpuReadback"));
}

void freeGpuTimer(const GpuTimer& timer) {
  enter("freeGpuTimer", {timer.get()});
  if (timer) gl::freeGpuTimer(static_cast<GlTimer&>(*timer));
}

// Vulkan only; without a Vulkan device there is nothing to free.
void freeWindowSurface(const WindowSurface& surface) {
  if (vulkanRuns()) vk::freeWindowSurface(surface);
}

void beginWindowFrame(std::int64_t width, std::int64_t height, double r, double g, double b,
                      double a, bool clearDepth) {
  enter("beginWindowFrame");
  gl::beginWindowFrame(width, height, r, g, b, a, clearDepth);
}

void bindWindowTarget() {
  if (vulkanRuns()) return;
  gl::bindWindowTarget();
}

void gpuFinish() {
  // Vulkan: no device, so nothing to wait for.
  if (vulkanRuns()) return;
  gl::gpuFinish();
}

void resetGpuState() {
  enter("resetGpuState");
  gl::resetGpuState();
}

GpuInfo gpuInfo() {
  enter("gpuInfo");
  return gl::gpuInfo();
}

std::string gpuMemoryText() {
  if (route()) return vk::gpuMemoryText();
  return "";
}

bool gpuOutOfMemory() {
  if (vulkanRuns()) return false;
  return gl::gpuOutOfMemory();
}

std::string depthLayoutHeader() {
  enter("depthLayoutHeader");
  return gl::depthLayoutHeader();
}

std::int64_t gpuMaxTextureSize() {
  enter("gpuMaxTextureSize");
  return gl::glMaxTextureSize();
}

void releaseGpuGlobals() {
  gl::releaseGlGlobals();
  gpuLostHook = nullptr;
}

void setUniformMat4(const GpuShader& shader, std::string_view name, const Mat4& matrix) {
  enter("setUniformMat4", {shader.get()});
  gl::setUniformMat4(need<GlShader>(shader, "setUniformMat4"), name, matrix);
}

void setUniformInt(const GpuShader& shader, std::string_view name, std::int64_t value) {
  enter("setUniformInt", {shader.get()});
  gl::setUniformInt(need<GlShader>(shader, "setUniformInt"), name, value);
}

void setUniformFloat(const GpuShader& shader, std::string_view name, double x) {
  enter("setUniformFloat", {shader.get()});
  gl::setUniformFloat(need<GlShader>(shader, "setUniformFloat"), name, x);
}

void setUniformVec2(const GpuShader& shader, std::string_view name, double x, double y) {
  enter("setUniformVec2", {shader.get()});
  gl::setUniformVec2(need<GlShader>(shader, "setUniformVec2"), name, x, y);
}

void setUniformVec3(const GpuShader& shader, std::string_view name, const Vec3& v) {
  enter("setUniformVec3", {shader.get()});
  gl::setUniformVec3(need<GlShader>(shader, "setUniformVec3"), name, v);
}

void setUniformVec4(const GpuShader& shader, std::string_view name, double x, double y, double z,
                    double w) {
  enter("setUniformVec4", {shader.get()});
  gl::setUniformVec4(need<GlShader>(shader, "setUniformVec4"), name, x, y, z, w);
}

void setUniformIVec2(const GpuShader& shader, std::string_view name, std::int64_t x,
                     std::int64_t y) {
  enter("setUniformIVec2", {shader.get()});
  gl::setUniformIVec2(need<GlShader>(shader, "setUniformIVec2"), name, x, y);
}

void setUniformFloats(const GpuShader& shader, std::string_view name, std::span<const float> values,
                      std::int64_t count) {
  enter("setUniformFloats", {shader.get()});
  GlShader& s = need<GlShader>(shader, "setUniformFloats");
  if (count <= 0) return;
  needHolds("setUniformFloats", values.size(), count, "values");
  gl::setUniformFloats(s, name, values.data(), count);
}

std::int32_t uniformLocation(const GpuShader& shader, std::string_view name) {
  enter("uniformLocation", {shader.get()});
  return gl::uniformLocation(need<GlShader>(shader, "uniformLocation"), name);
}

void setUniformIntAt(const GpuShader& shader, std::int32_t location, std::int64_t value) {
  enter("setUniformIntAt", {shader.get()});
  need<GlShader>(shader, "setUniformIntAt");
  gl::setUniformIntAt(location, value);
}

void setUniformIVec2At(const GpuShader& shader, std::int32_t location, std::int64_t x,
                       std::int64_t y) {
  enter("setUniformIVec2At", {shader.get()});
  need<GlShader>(shader, "setUniformIVec2At");
  gl::setUniformIVec2At(location, x, y);
}

void copyShaderUniforms(const GpuShader& from, const GpuShader& to) {
  enter("copyShaderUniforms", {from.get(), to.get()});
  gl::copyUniforms(need<GlShader>(from, "copyShaderUniforms"),
                   need<GlShader>(to, "copyShaderUniforms"));
}

void setViewport(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height) {
  enter("setViewport");
  gl::setViewport(x, y, width, height);
}

GpuRect getViewport() {
  enter("getViewport");
  std::int64_t v[4];
  gl::getViewport(v);
  return GpuRect{v[0], v[1], v[2], v[3]};
}

void setScissor(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height) {
  enter("setScissor");
  gl::setScissor(x, y, width, height);
}

void noScissor() {
  enter("noScissor");
  gl::setScissorEnabled(false);
}

void setScissorEnabled(bool on) {
  enter("setScissorEnabled");
  gl::setScissorEnabled(on);
}

bool scissorEnabled() {
  enter("scissorEnabled");
  return gl::scissorEnabled();
}

void setBlendMode(BlendMode mode) {
  enter("setBlendMode");
  gl::setBlendMode(mode);
}

void setBlendEnabled(bool on) {
  enter("setBlendEnabled");
  gl::setBlendEnabled(on);
}

bool blendEnabled() {
  enter("blendEnabled");
  return gl::blendEnabled();
}

void setDepthTest(bool on) {
  enter("setDepthTest");
  gl::setDepthTest(on);
}

bool depthTestEnabled() {
  enter("depthTestEnabled");
  return gl::depthTestEnabled();
}

void setDepthWrite(bool on) {
  enter("setDepthWrite");
  gl::setDepthWrite(on);
}

void setDepthFunc(DepthFunc func) {
  enter("setDepthFunc");
  gl::setDepthFunc(func);
}

void setFaceCulling(bool on) {
  enter("setFaceCulling");
  gl::setFaceCulling(on);
}

void setCullFront(bool on) {
  enter("setCullFront");
  gl::setCullFront(on);
}

void setColorWrite(bool on) {
  enter("setColorWrite");
  gl::setColorWrite(on);
}

void setLineWidth(double width) {
  enter("setLineWidth");
  gl::setLineWidth(width);
}

RenderState saveRenderState() {
  enter("saveRenderState");
  return gl::saveRenderState();
}

void restoreRenderState(const RenderState& state) {
  enter("restoreRenderState");
  gl::restoreRenderState(state);
}

GpuFramebuffer newGpuFramebuffer(std::int64_t width, std::int64_t height, bool withDepth,
                                 std::int64_t samples, TextureFormat colorFormat,
                                 bool depthAsTexture) {
  if (route())
    return vk::newGpuFramebuffer(width, height, withDepth, samples, colorFormat, depthAsTexture);
  return gl::newGpuFramebuffer(width, height, withDepth, samples, colorFormat, depthAsTexture);
}

GpuFramebuffer newGpuFramebufferFrom(const GpuTexture& color, const GpuTexture& depth) {
  enter("newGpuFramebufferFrom", {color.get(), depth.get()});
  if (!color && !depth)
    throw ValueError("newGpuFramebufferFrom needs a colour or a depth texture, not nil");
  return gl::newGpuFramebufferFrom(maybe<GlTexture>(color), maybe<GlTexture>(depth), color, depth);
}

GpuTexture framebufferTexture(const GpuFramebuffer& target) {
  if (route({target.get()}))
    return need<GpuFramebufferObject>(target, "framebufferTexture").colorTexture;
  return need<GlFramebuffer>(target, "framebufferTexture").colorTexture;
}

GpuTexture framebufferDepthTexture(const GpuFramebuffer& target) {
  if (route({target.get()}))
    return need<GpuFramebufferObject>(target, "framebufferDepthTexture").depthTexture;
  return need<GlFramebuffer>(target, "framebufferDepthTexture").depthTexture;
}

bool framebufferHasDepth(const GpuFramebuffer& target) {
  enter("framebufferHasDepth", {target.get()});
  return gl::framebufferHasDepth(need<GlFramebuffer>(target, "framebufferHasDepth"));
}

bool framebufferComplete(const GpuFramebuffer& target) {
  enter("framebufferComplete", {target.get()});
  return need<GlFramebuffer>(target, "framebufferComplete").complete;
}

void renderTo(const GpuFramebuffer& target, const ClearOp& clear) {
  enter("renderTo", {target.get()});
  gl::renderTo(need<GlFramebuffer>(target, "renderTo"), clear);
}

void endRenderTo(const GpuFramebuffer& resolveTarget) {
  enter("endRenderTo", {resolveTarget.get()});
  gl::endRenderTo(maybe<GlFramebuffer>(resolveTarget));
}

void blitFramebuffer(const GpuFramebuffer& source, const GpuFramebuffer& destination,
                     std::int64_t sourceX, std::int64_t sourceY, std::int64_t width,
                     std::int64_t height, std::int64_t destinationX, std::int64_t destinationY,
                     bool color, bool depth, bool mirrorX, bool mirrorY) {
  enter("blitFramebuffer", {source.get(), destination.get()});
  gl::blitFramebuffer(need<GlFramebuffer>(source, "blitFramebuffer"),
                      need<GlFramebuffer>(destination, "blitFramebuffer"), sourceX, sourceY, width,
                      height, destinationX, destinationY, color, depth, mirrorX, mirrorY);
}

void copyFramebufferDepth(const GpuFramebuffer& source, const GpuFramebuffer& destination) {
  enter("copyFramebufferDepth", {source.get(), destination.get()});
  gl::copyFramebufferDepth(need<GlFramebuffer>(source, "copyFramebufferDepth"),
                           need<GlFramebuffer>(destination, "copyFramebufferDepth"));
}

bool copyViewportDepth(const GpuFramebuffer& target) {
  enter("copyViewportDepth", {target.get()});
  return gl::copyViewportDepth(need<GlFramebuffer>(target, "copyViewportDepth"));
}

void readFramebufferPixels(const GpuFramebuffer& target, std::int64_t x, std::int64_t y,
                           std::int64_t width, std::int64_t height,
                           std::span<std::uint8_t> destination) {
  enter("readFramebufferPixels", {target.get()});
  GlFramebuffer& f = need<GlFramebuffer>(target, "readFramebufferPixels");
  needHolds("readFramebufferPixels", destination.size(), rectElements(width, height, 4), "bytes");
  gl::readFramebufferPixels(f, x, y, width, height, destination.data());
}

void readFramebufferFloats(const GpuFramebuffer& target, std::int64_t x, std::int64_t y,
                           std::int64_t width, std::int64_t height, std::span<float> destination) {
  enter("readFramebufferFloats", {target.get()});
  GlFramebuffer& f = need<GlFramebuffer>(target, "readFramebufferFloats");
  needHolds("readFramebufferFloats", destination.size(), rectElements(width, height, 1), "values");
  gl::readFramebufferFloats(f, x, y, width, height, destination.data());
}

float readFramebufferFloat(const GpuFramebuffer& target, std::int64_t x, std::int64_t y) {
  enter("readFramebufferFloat", {target.get()});
  return gl::readFramebufferFloat(need<GlFramebuffer>(target, "readFramebufferFloat"), x, y);
}

float readDepthAt(const GpuFramebuffer& target, std::int64_t x, std::int64_t y) {
  enter("readDepthAt", {target.get()});
  return gl::readFramebufferFloat(need<GlFramebuffer>(target, "readDepthAt"), x, y);
}

void readScreenPixels(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height,
                      std::span<std::uint8_t> destination) {
  enter("readScreenPixels");
  needHolds("readScreenPixels", destination.size(), rectElements(width, height, 4), "bytes");
  gl::readScreenPixels(x, y, width, height, destination.data());
}

GpuReadback startReadback(const GpuFramebuffer& target, std::int64_t x, std::int64_t y,
                          std::int64_t width, std::int64_t height) {
  enter("startReadback", {target.get()});
  GlFramebuffer& f = need<GlFramebuffer>(target, "startReadback");
  if (rectElements(width, height, 4) < 0)
    throw ValueError("startReadback: the size is past what memory can hold");
  return gl::startReadback(f, x, y, width, height);
}

ReadbackState readbackStatus(const GpuReadback& readback, bool wait) {
  enter("readbackStatus", {readback.get()});
  return gl::readbackStatus(need<GlReadback>(readback, "readbackStatus"), wait);
}

bool fetchReadback(const GpuReadback& readback, std::span<std::uint8_t> destination) {
  enter("fetchReadback", {readback.get()});
  GlReadback& r = need<GlReadback>(readback, "fetchReadback");
  needHolds("fetchReadback", destination.size(), r.byteSize, "bytes");
  return gl::fetchReadback(r, destination.data());
}

GpuTimer newGpuTimer() {
  enter("newGpuTimer");
  return gl::newGpuTimer();
}

void startGpuTimer(const GpuTimer& timer, std::int64_t tag) {
  enter("startGpuTimer", {timer.get()});
  if (timer) gl::startGpuTimer(static_cast<GlTimer&>(*timer), tag);
}

void stopGpuTimer(const GpuTimer& timer) {
  enter("stopGpuTimer", {timer.get()});
  if (timer) gl::stopGpuTimer(static_cast<GlTimer&>(*timer));
}

bool gpuTimerBusy(const GpuTimer& timer) {
  enter("gpuTimerBusy", {timer.get()});
  return timer && gl::gpuTimerBusy(static_cast<GlTimer&>(*timer));
}

bool gpuTimerPending(const GpuTimer& timer) {
  enter("gpuTimerPending", {timer.get()});
  return timer && gl::gpuTimerPending(static_cast<GlTimer&>(*timer));
}

}  // namespace torlen
