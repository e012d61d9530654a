/*
 * Forwards each graphics call to the OpenGL or the Vulkan back end, whichever graphicsApi() names
 * at that moment. Before forwarding, the calls generally check that the objects belong to the
 * running back end, that required ones are not nil and that the caller's data is large enough.
 * Beside the forwarding it keeps its own state: a count of picture changes with a stamp on each
 * texture, a count of window draws, the stack of open render targets, and one window clear that
 * may be held back. Targets are opened with renderTo and closed with endRenderTo, and that nesting
 * decides whether a draw counts for a target or for the window.
 */
#include "gpu/gpu.h"

#include <atomic>
#include <initializer_list>
#include <string>
#include <vector>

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

// Asked afresh on each call and not stored, so the answer follows graphicsApi().
bool vulkanRuns() { return graphicsApi() == gaVulkan; }

// Counts the operations that may change a picture: texture uploads, renders into targets and the
// draws in them, copies between targets.
std::atomic<std::int64_t>& pictureChanges() {
  // Kept as a static inside the function, so it is built on first use and does not depend on the
  // order in which globals are initialized.
  static std::atomic<std::int64_t> changes{0};
  return changes;
}

std::int64_t notePictureChange() {
  // fetch_add returns the value before the addition, hence the + 1: the first change gets number
  // 1. Relaxed order is enough because the number orders no other memory.
  return pictureChanges().fetch_add(1, std::memory_order_relaxed) + 1;
}

// Stamps the texture with the new count. With nil the count still rises, but there is nothing to
// stamp.
void notePictureChange(const GpuTexture& texture) {
  const std::int64_t now = notePictureChange();
  if (texture) texture->changedAt = now;
}

void noteTargetChange(const GpuFramebuffer& target) {
  if (!target) return;
  // One number is taken for the whole target, so its textures carry the same stamp and the count
  // rises by one however many there are.
  const std::int64_t now = notePictureChange();
  if (target->colorTexture) target->colorTexture->changedAt = now;
  if (target->depthTexture) target->depthTexture->changedAt = now;
  // The cast to GlFramebuffer is valid only for an OpenGL object, so the backend is tested first.
  // Textures in the attachment list are stamped in addition to the two that the base object holds.
  if (target->backend == gbOpenGL)
    for (const auto& [texture, layer] : static_cast<GlFramebuffer&>(*target).attachments)
      if (texture) texture->changedAt = now;
}

// The render targets begun and not yet ended, innermost last: their textures change when each
// ends.
std::vector<GpuFramebuffer>& openTargets() {
  // Holds shared pointers, so a target stays alive until its endRenderTo even if the caller lets
  // go of it. Unlike the counters this is not atomic, so targets must not be begun or ended on two
  // threads at once.
  static std::vector<GpuFramebuffer> targets;
  return targets;
}

// The window clear beginKeptWindowFrame holds back, until a draw into the window or
// clearWindowRects makes it.
struct HeldClear {
  bool held = false;
  // Meaningful only while held is true; it keeps the old values after the clear is made or
  // dropped.
  ClearOp op;
};
HeldClear& heldWindowClear() {
  static HeldClear clear;
  return clear;
}

// Makes the held clear over the whole target, at most once: the flag is lowered first, so later
// draws in the frame find nothing held.
void makeHeldClearWhole() {
  HeldClear& c = heldWindowClear();
  if (!c.held) return;
  c.held = false;
  gl::clearTarget(c.op);
}

// Render targets begun and not yet ended: draws into them change a picture; draws into the
// window are counted apart.
int& targetDepth() {
  // Raised by renderTo and lowered by endRenderTo. Zero means that draws go to the window.
  static int depth = 0;
  return depth;
}

std::atomic<std::int64_t>& windowDraws() {
  static std::atomic<std::int64_t> draws{0};
  return draws;
}

// Has to run before the draw itself. For the window it first makes a held clear, which would
// otherwise wipe the draw if made later. Inside a target it raises the count without stamping
// textures; renderTo and endRenderTo do that.
void noteTargetDraw() {
  if (targetDepth() > 0) {
    notePictureChange();
  } else {
    makeHeldClearWhole();
    windowDraws().fetch_add(1, std::memory_order_relaxed);
  }
}

// The dispatch of an operation both back ends carry out: objects of the other back end are a
// program error. True when the operation goes to Vulkan.
bool route(std::initializer_list<const GpuObject*> objects = {}) {
  GpuBackend running = vulkanRuns() ? gbVulkan : gbOpenGL;
  // Nil entries are passed over, so route says nothing about missing objects. Callers that need
  // one check it with need or given.
  for (const GpuObject* o : objects)
    if (o && o->backend != running) fatalProgramError("invalid object conversion");
  return vulkanRuns();
}

// The cast is unchecked, so route must have compared the object's back end before. Named with a
// base type, as in need<GpuMeshObject>, it serves as a plain nil check that suits both back ends.
template <class Gl, class Base>
Gl& need(const std::shared_ptr<Base>& object, const char* operation) {
  if (!object) throw ValueError(std::string(operation) + " needs an object, not nil");
  return static_cast<Gl&>(*object);
}

// The object itself, which must not be nil.
template <class Base>
const std::shared_ptr<Base>& given(const std::shared_ptr<Base>& object, const char* operation) {
  // Hands back the caller's own shared pointer, because the Vulkan functions take that and not a
  // reference to the object as the OpenGL ones do.
  if (!object) throw ValueError(std::string(operation) + " needs an object, not nil");
  return object;
}

// For arguments that may be nil: a nil handle becomes a null pointer and does not throw. The cast
// relies on an earlier route, as in need.
template <class Gl, class Base>
Gl* maybe(const std::shared_ptr<Base>& object) {
  return static_cast<Gl*>(object.get());
}

// a x b x c without overflow; -1 when the product does not fit.
std::int64_t product(std::int64_t a, std::int64_t b, std::int64_t c = 1) {
  std::int64_t ab = 0, abc = 0;
  // The builtin reports overflow where a plain signed multiplication would be undefined. A result
  // of -1 can stand for failure because callers rule out negative sizes first.
  if (__builtin_mul_overflow(a, b, &ab) || __builtin_mul_overflow(ab, c, &abc)) return -1;
  return abc;
}

void needHolds(const char* operation, std::size_t holds, std::int64_t needed, const char* unit) {
  // Must come before the comparison below: a negative size turned into an unsigned number would be
  // huge, and the message would then ask for a nonsensical amount. It catches the -1 from product
  // as well as a negative length passed by a caller.
  if (needed < 0)
    throw ValueError(std::string(operation) + ": the size is past what memory can hold");
  if (holds < static_cast<std::uint64_t>(needed))
    throw ValueError(std::string(operation) + ": the data holds " + std::to_string(holds) + " " +
                     unit + ", " + std::to_string(needed) + " are needed");
}

// Elements a width x height rectangle of elementsPerPixel each reads or writes; 0 when empty.
std::int64_t rectElements(std::int64_t width, std::int64_t height, std::int64_t perPixel) {
  // Without this test two negative sides would multiply to a positive size: -2 by -3 would ask for
  // 6 pixels. A 10 x 4 rectangle with 4 elements a pixel gives 160.
  if (width <= 0 || height <= 0) return 0;
  return product(width, height, perPixel);
}

void needPixels(const char* operation, std::span<const std::byte> pixels, std::int64_t width,
                std::int64_t height, TextureFormat format) {
  // An empty span means that the caller gives no pixels, which is allowed, so there is nothing to
  // measure.
  if (pixels.empty()) return;
  needHolds(operation, pixels.size(), rectElements(width, height, bytesPerPixel(format)), "bytes");
}

}  // namespace

// The third parameter has no name and goes to neither back end.
GpuShader newGpuShader(std::string_view vertexSource, std::string_view fragmentSource,
                       std::uint8_t) {
  if (route()) return vk::newGpuShader(vertexSource, fragmentSource);
  return gl::newGpuShader(vertexSource, fragmentSource);
}

// Shows the usual shape of a call here: route lets nil through, then given or need throws a
// ValueError that names the operation.
void useShader(const GpuShader& shader) {
  if (route({shader.get()})) return vk::useShader(given(shader, "useShader"));
  gl::useShader(need<GlShader>(shader, "useShader"));
}

void noShader() {
  if (route()) return vk::noShader();
  gl::noShader();
}

// The indexed flag matters to the OpenGL mesh alone; the Vulkan call is made without it.
GpuMesh newGpuMesh(std::int64_t vertexStride, std::span<const VertexAttrib> vertexAttribs,
                   std::int64_t instanceStride, std::span<const VertexAttrib> instanceAttribs,
                   bool indexed) {
  if (route()) return vk::newGpuMesh(vertexStride, vertexAttribs, instanceStride, instanceAttribs);
  return gl::newGpuMesh(vertexStride, vertexAttribs, instanceStride, instanceAttribs, indexed);
}

// The checks run in a fixed order, back end, then nil, then size, so no pointer reaches a back end
// before the span is known to hold byteLength bytes. The usage is passed to OpenGL only.
void setMeshVertices(const GpuMesh& mesh, std::span<const std::byte> data, std::int64_t byteLength,
                     BufferUsage usage) {
  bool vulkan = route({mesh.get()});
  need<GpuMeshObject>(mesh, "setMeshVertices");
  needHolds("setMeshVertices", data.size(), byteLength, "bytes");
  if (vulkan) return vk::setMeshVertices(mesh, data.data(), byteLength);
  GlMesh& m = static_cast<GlMesh&>(*mesh);
  gl::setMeshVertices(m, data.data(), byteLength, usage);
}

// Same checks as setMeshVertices, for the data that advances per instance.
void setMeshInstances(const GpuMesh& mesh, std::span<const std::byte> data, std::int64_t byteLength,
                      BufferUsage usage) {
  bool vulkan = route({mesh.get()});
  need<GpuMeshObject>(mesh, "setMeshInstances");
  needHolds("setMeshInstances", data.size(), byteLength, "bytes");
  if (vulkan) return vk::setMeshInstances(mesh, data.data(), byteLength);
  GlMesh& m = static_cast<GlMesh&>(*mesh);
  gl::setMeshInstances(m, data.data(), byteLength, usage);
}

// Takes no usage, unlike setMeshInstances, since neither back end's update call asks for one.
void updateMeshInstances(const GpuMesh& mesh, std::span<const std::byte> data,
                         std::int64_t byteLength) {
  bool vulkan = route({mesh.get()});
  need<GpuMeshObject>(mesh, "updateMeshInstances");
  needHolds("updateMeshInstances", data.size(), byteLength, "bytes");
  if (vulkan) return vk::updateMeshInstances(mesh, data.data(), byteLength);
  GlMesh& m = static_cast<GlMesh&>(*mesh);
  gl::updateMeshInstances(m, data.data(), byteLength);
}

void setMeshIndices(const GpuMesh& mesh, std::span<const std::uint32_t> indices, std::int64_t count,
                    BufferUsage usage) {
  bool vulkan = route({mesh.get()});
  need<GpuMeshObject>(mesh, "setMeshIndices");
  // Counts indices, not bytes. A count below zero is measured as zero, so it passes this check,
  // and the back end still receives the count as given.
  needHolds("setMeshIndices", indices.size(), count > 0 ? count : 0, "indices");
  if (vulkan) return vk::setMeshIndices(mesh, indices.data(), count);
  GlMesh& m = static_cast<GlMesh&>(*mesh);
  gl::setMeshIndices(m, indices.data(), count, usage);
}

void bindMesh(const GpuMesh& mesh) {
  // Vulkan needs no separate bind, as its draws receive the mesh itself. There a nil mesh is
  // passed over, while on OpenGL it throws.
  if (route({mesh.get()})) return;
  gl::bindMesh(need<GlMesh>(mesh, "bindMesh"));
}

void unbindMesh() {
  if (vulkanRuns()) return;
  gl::unbindMesh();
}

GpuTexture newGpuTexture(std::int64_t width, std::int64_t height, TextureFormat format,
                         std::span<const std::byte> pixels, bool linear, bool clamp) {
  bool vulkan = route();
  // Checked before anything is made, so a span that is too short throws without leaving a texture
  // behind.
  needPixels("newGpuTexture", pixels, width, height, format);
  GpuTexture made =
      vulkan ? vk::newGpuTexture(width, height, format, pixels, linear, clamp)
             : gl::newGpuTexture(width, height, format, pixels.empty() ? nullptr : pixels.data(),
                                 linear, clamp);
  // A new texture counts as a change and starts with its own stamp.
  notePictureChange(made);
  return made;
}

void resizeGpuTexture(const GpuTexture& texture, std::int64_t width, std::int64_t height,
                      std::span<const std::byte> pixels, bool linear, bool clamp) {
  // Noted before the checks, so a call that throws has also moved the count. That costs a reader
  // of the count one needless refresh at most.
  notePictureChange(texture);
  bool vulkan = route({texture.get()});
  GpuTextureObject& t = need<GpuTextureObject>(texture, "resizeGpuTexture");
  // The format is the one the texture already has; a resize changes the size but gives no new
  // format.
  needPixels("resizeGpuTexture", pixels, width, height, t.format);
  if (vulkan)
    return vk::resizeGpuTexture(texture, width, height, pixels.empty() ? nullptr : pixels.data(),
                                linear, clamp);
  gl::resizeGpuTexture(static_cast<GlTexture&>(t), width, height,
                       pixels.empty() ? nullptr : pixels.data(), linear, clamp);
}

void updateGpuTexture(const GpuTexture& texture, std::int64_t x, std::int64_t y, std::int64_t width,
                      std::int64_t height, std::span<const std::byte> pixels, std::int64_t layer,
                      std::int64_t rowLength) {
  notePictureChange(texture);
  bool vulkan = route({texture.get()});
  GpuTextureObject& t = need<GpuTextureObject>(texture, "updateGpuTexture");
  if (width > 0 && height > 0) {
    // A row length of 0 means that rows lie directly one after another, so the stride is the
    // width.
    std::int64_t stride = rowLength != 0 ? rowLength : width;
    if (stride < width) throw ValueError("updateGpuTexture: the row length is below the width");
    // (height - 1) whole rows and one of width pixels.
    std::int64_t rows = product(height - 1, stride);
    // The last row needs only width pixels, not a full stride. With width 10, height 3 and row
    // length 100 that is 2 x 100 + 10 = 210 texels. The comparison with INT64_MAX keeps the
    // addition from overflowing, and -1 is passed on for needHolds to refuse.
    std::int64_t texels = rows < 0 || rows > INT64_MAX - width ? -1 : rows + width;
    needHolds("updateGpuTexture", pixels.size(),
              texels < 0 ? -1 : product(texels, bytesPerPixel(t.format)), "bytes");
  }
  if (vulkan)
    return vk::updateGpuTexture(texture, x, y, width, height, pixels.data(), layer, rowLength);
  gl::updateGpuTexture(static_cast<GlTexture&>(t), x, y, width, height, pixels.data(), rowLength);
}

void generateMipmaps(const GpuTexture& texture) {
  // The count rises on both back ends, although Vulkan then leaves the texture as it was.
  notePictureChange(texture);
  // Vulkan textures keep their one level: sampling reads it as it is.
  if (route({texture.get()})) return;
  gl::generateMipmaps(need<GlTexture>(texture, "generateMipmaps"));
}

void bindTexture(const GpuTexture& texture, std::int64_t unit) {
  if (route({texture.get()})) return vk::bindTexture(given(texture, "bindTexture"), unit);
  gl::bindTexture(need<GlTexture>(texture, "bindTexture"), unit);
}

void unbindTexture(std::int64_t unit, bool layered) {
  if (route()) return vk::unbindTexture(unit, layered);
  gl::unbindTexture(unit, layered);
}

void setLinearSampler(std::int64_t unit, bool on) {
  if (route()) return vk::setLinearSampler(unit, on);
  gl::setLinearSampler(unit, on);
}

bool gpuTextureAlive(const GpuTexture& texture) {
  if (route({texture.get()})) return vk::gpuTextureAlive(texture);
  // Name 0 is never the name of a real OpenGL texture, so it marks one without storage. A nil
  // handle is not alive either.
  return texture && static_cast<GlTexture&>(*texture).name != 0;
}

bool sameGpuTexture(const GpuTexture& a, const GpuTexture& b) {
  if (route({a.get(), b.get()})) return vk::sameGpuTexture(a, b);
  // A nil handle is given name 0, so on OpenGL two nils are the same texture, and nil equals a
  // texture whose name is 0. Two separate handles with one name are also the same.
  std::uint32_t nameA = a ? static_cast<GlTexture&>(*a).name : 0;
  std::uint32_t nameB = b ? static_cast<GlTexture&>(*b).name : 0;
  return nameA == nameB;
}

GpuBuffer newGpuBuffer(std::span<const std::uint32_t> words, std::int64_t count) {
  bool vulkan = route();
  // The count is in 32-bit words, and one below zero is measured as zero, as in setMeshIndices.
  needHolds("newGpuBuffer", words.size(), count > 0 ? count : 0, "words");
  if (vulkan) return vk::newGpuBuffer(words.data(), count);
  return gl::newGpuBuffer(words.data(), count);
}

bool gpuBufferAlive(const GpuBuffer& buffer) {
  if (route({buffer.get()})) return vk::gpuBufferAlive(buffer);
  return buffer && static_cast<GlBuffer&>(*buffer).name != 0;
}

void drawMesh(const GpuMesh& mesh, PrimitiveKind kind, std::int64_t first, std::int64_t count) {
  // Comes ahead of the draw so that a held window clear is made first; the other draw functions
  // keep the same order.
  noteTargetDraw();
  if (route({mesh.get()})) return vk::drawMesh(given(mesh, "drawMesh"), kind, first, count);
  gl::drawMesh(need<GlMesh>(mesh, "drawMesh"), kind, first, count);
}

void drawMeshIndexed(const GpuMesh& mesh, PrimitiveKind kind, std::int64_t firstIndex,
                     std::int64_t count) {
  noteTargetDraw();
  if (route({mesh.get()}))
    return vk::drawMeshIndexed(given(mesh, "drawMeshIndexed"), kind, firstIndex, count);
  gl::drawMeshIndexed(need<GlMesh>(mesh, "drawMeshIndexed"), kind, firstIndex, count);
}

void drawMeshInstanced(const GpuMesh& mesh, PrimitiveKind kind, std::int64_t first,
                       std::int64_t count, std::int64_t instances, std::int64_t firstInstance) {
  noteTargetDraw();
  if (route({mesh.get()}))
    return vk::drawMeshInstanced(given(mesh, "drawMeshInstanced"), kind, first, count, instances,
                                 firstInstance);
  gl::drawMeshInstanced(need<GlMesh>(mesh, "drawMeshInstanced"), kind, first, count, instances,
                        firstInstance);
}

void drawIndexedInstanced(const GpuMesh& mesh, PrimitiveKind kind, const GpuBuffer& indices,
                          std::int64_t instances, std::int64_t firstInstance) {
  noteTargetDraw();
  // The mesh and the index buffer must both belong to the running back end, so both go through
  // route.
  if (route({mesh.get(), indices.get()}))
    return vk::drawIndexedInstanced(given(mesh, "drawIndexedInstanced"), kind, indices, instances,
                                    firstInstance);
  gl::drawIndexedInstanced(need<GlMesh>(mesh, "drawIndexedInstanced"), kind,
                           need<GlBuffer>(indices, "drawIndexedInstanced"), instances,
                           firstInstance);
}

void freeGpuTexture(const GpuTexture& texture) {
  if (route({texture.get()})) return vk::freeGpuTexture(texture);
  // On OpenGL, freeing nil is an error and throws; freeGpuTimer is the exception among the free
  // functions.
  gl::freeGpuTexture(need<GlTexture>(texture, "freeGpuTexture"));
}

void freeGpuMesh(const GpuMesh& mesh) {
  if (route({mesh.get()})) return vk::freeGpuMesh(given(mesh, "freeGpuMesh"));
  gl::freeGpuMesh(need<GlMesh>(mesh, "freeGpuMesh"));
}

void freeGpuFramebuffer(const GpuFramebuffer& framebuffer) {
  if (route({framebuffer.get()})) return vk::freeGpuFramebuffer(framebuffer);
  gl::freeGpuFramebuffer(need<GlFramebuffer>(framebuffer, "freeGpuFramebuffer"));
}

void freeGpuBuffer(const GpuBuffer& buffer) {
  if (route({buffer.get()})) return vk::freeGpuBuffer(buffer);
  gl::freeGpuBuffer(need<GlBuffer>(buffer, "freeGpuBuffer"));
}

void freeGpuReadback(const GpuReadback& readback) {
  if (route({readback.get()})) return vk::freeGpuReadback(readback);
  gl::freeGpuReadback(need<GlReadback>(readback, "freeGpuReadback"));
}

void freeGpuTimer(const GpuTimer& timer) {
  if (route({timer.get()})) return vk::freeGpuTimer(timer);
  // A nil timer is simply passed over, in line with startGpuTimer and stopGpuTimer, which ignore
  // nil too.
  if (timer) gl::freeGpuTimer(static_cast<GlTimer&>(*timer));
}

// Vulkan only; without a Vulkan device there is nothing to free.
void freeWindowSurface(const WindowSurface& surface) {
  if (vulkanRuns()) vk::freeWindowSurface(surface);
}

// Meant for comparison: if two readings are equal, no operation counted here ran between them. The
// number itself carries no other meaning.
std::int64_t gpuPictureChanges() { return pictureChanges().load(std::memory_order_relaxed); }
// Draws inside a render target are left out; they go into gpuPictureChanges instead.
std::int64_t gpuWindowDraws() { return windowDraws().load(std::memory_order_relaxed); }

void beginWindowFrame(std::int64_t width, std::int64_t height, double r, double g, double b,
                      double a, bool clearDepth) {
  // A clear still held from an earlier frame is dropped, so that it cannot be made in the middle
  // of this one.
  heldWindowClear().held = false;
  if (route()) return vk::beginWindowFrame(width, height, r, g, b, a, clearDepth);
  gl::beginWindowFrame(width, height, r, g, b, a, clearDepth);
}

// True on OpenGL only. beginKeptWindowFrame asks this to decide whether a clear can be held back
// at all.
bool gpuRedrawsWindowInParts() { return !vulkanRuns(); }

void beginKeptWindowFrame(std::int64_t width, std::int64_t height, double r, double g, double b,
                          double a, bool clearDepth) {
  // Where the window cannot be redrawn in parts, this becomes an ordinary frame and no clear is
  // held, so windowClearHeld() then returns false.
  if (!gpuRedrawsWindowInParts()) return beginWindowFrame(width, height, r, g, b, a, clearDepth);
  gl::beginWindowFrame(width, height, r, g, b, a, clearDepth, false);
  // Held only after the frame has begun. What comes next decides its extent: clearWindowRects
  // limits it to some rectangles, and a draw into the window makes it whole.
  heldWindowClear() = HeldClear{true, clearOp(r, g, b, a, clearDepth)};
}

bool windowClearHeld() { return heldWindowClear().held; }

// To have an effect this must come before the first window draw of the frame, since that draw uses
// up the held clear. False tells the caller that nothing was held and nothing was cleared.
bool clearWindowRects(std::span<const GpuRect> rects) {
  HeldClear& c = heldWindowClear();
  if (!c.held) return false;
  // The clear is spent even when the list is empty or holds only empty rectangles; the window then
  // keeps its old picture.
  c.held = false;
  for (const GpuRect& rect : rects)
    if (rect.width > 0 && rect.height > 0)
      gl::clearWindowRect(rect.x, rect.y, rect.width, rect.height, c.op);
  return true;
}

std::int64_t gpuTextureChanges(const GpuTexture& texture) {
  // Gives the count at the texture's last noted change, so a caller can keep the number and
  // compare it later. Nil gives 0, which no noted change can have, as they start at 1.
  return texture ? texture->changedAt : 0;
}

void bindWindowTarget() {
  if (vulkanRuns()) return;
  gl::bindWindowTarget();
}

void gpuFinish() {
  if (vulkanRuns()) return vk::gpuFinish();
  gl::gpuFinish();
}

void resetGpuState() {
  if (route()) return vk::resetGpuState();
  gl::resetGpuState();
}

GpuInfo gpuInfo() {
  if (route()) return vk::gpuInfo();
  return gl::gpuInfo();
}

std::string gpuMemoryText() {
  if (route()) return vk::gpuMemoryText();
  // Only Vulkan has such a text; on OpenGL the result is empty.
  return "";
}

bool gpuOutOfMemory() {
  // Running out of memory is reported here for OpenGL alone; on Vulkan the answer is always false.
  if (vulkanRuns()) return false;
  return gl::gpuOutOfMemory();
}

std::string depthLayoutHeader() {
  // This is the form in which readDeclaration accepts gl_FragDepth: an out float with a depth
  // layout, from which it keeps "greater".
  if (route()) return "layout(depth_greater) out float gl_FragDepth;";
  return gl::depthLayoutHeader();
}

std::int64_t gpuMaxTextureSize() {
  if (route()) return vk::gpuMaxTextureSize();
  return gl::glMaxTextureSize();
}

// With Vulkan running the answer is true without a further test. OpenGL also needs a context that
// is current.
bool gpuReady() { return route() || gl::glContextCurrent(); }

// Releases the globals of both back ends whichever one is running, and clears the hook so that it
// is not called afterwards.
void releaseGpuGlobals() {
  vk::releaseVulkanGlobals();
  gl::releaseGlGlobals();
  gpuLostHook = nullptr;
}

void setUniformMat4(const GpuShader& shader, std::string_view name, const Mat4& matrix) {
  if (route({shader.get()})) {
    need<GpuShaderObject>(shader, "setUniformMat4");
    // Vulkan takes uniforms as raw bytes, so the size must match the shader's type: 64 bytes are
    // the sixteen 4-byte floats of a mat4. OpenGL has a typed call instead.
    vk::setUniformBytes(shader, name, matrix.m.data(), 64);
    return;
  }
  gl::setUniformMat4(need<GlShader>(shader, "setUniformMat4"), name, matrix);
}

void setUniformInt(const GpuShader& shader, std::string_view name, std::int64_t value) {
  if (route({shader.get()})) {
    need<GpuShaderObject>(shader, "setUniformInt");
    vk::setUniformInt(shader, name, value);
    return;
  }
  gl::setUniformInt(need<GlShader>(shader, "setUniformInt"), name, value);
}

void setUniformFloat(const GpuShader& shader, std::string_view name, double x) {
  if (route({shader.get()})) {
    need<GpuShaderObject>(shader, "setUniformFloat");
    // Shader floats have 32 bits, so the double is narrowed before its 4 bytes are passed; it
    // loses precision beyond that of a float.
    float f = static_cast<float>(x);
    vk::setUniformBytes(shader, name, &f, 4);
    return;
  }
  gl::setUniformFloat(need<GlShader>(shader, "setUniformFloat"), name, x);
}

void setUniformVec2(const GpuShader& shader, std::string_view name, double x, double y) {
  if (route({shader.get()})) {
    need<GpuShaderObject>(shader, "setUniformVec2");
    float f[2] = {static_cast<float>(x), static_cast<float>(y)};
    vk::setUniformBytes(shader, name, f, 8);
    return;
  }
  gl::setUniformVec2(need<GlShader>(shader, "setUniformVec2"), name, x, y);
}

void setUniformVec3(const GpuShader& shader, std::string_view name, const Vec3& v) {
  if (route({shader.get()})) {
    need<GpuShaderObject>(shader, "setUniformVec3");
    // Three floats make 12 bytes, passed without padding to the size of a vec4.
    float f[3] = {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
    vk::setUniformBytes(shader, name, f, 12);
    return;
  }
  gl::setUniformVec3(need<GlShader>(shader, "setUniformVec3"), name, v);
}

void setUniformVec4(const GpuShader& shader, std::string_view name, double x, double y, double z,
                    double w) {
  if (route({shader.get()})) {
    need<GpuShaderObject>(shader, "setUniformVec4");
    float f[4] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z),
                  static_cast<float>(w)};
    vk::setUniformBytes(shader, name, f, 16);
    return;
  }
  gl::setUniformVec4(need<GlShader>(shader, "setUniformVec4"), name, x, y, z, w);
}

void setUniformIVec2(const GpuShader& shader, std::string_view name, std::int64_t x,
                     std::int64_t y) {
  if (route({shader.get()})) {
    need<GpuShaderObject>(shader, "setUniformIVec2");
    // Checked before the cast, which would otherwise turn a value such as 2147483648 into a wrong
    // 32-bit one. The OpenGL call receives the 64-bit values unchanged.
    if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX)
      throw OverflowError("integer overflow");
    std::int32_t v[2] = {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
    vk::setUniformBytes(shader, name, v, 8);
    return;
  }
  gl::setUniformIVec2(need<GlShader>(shader, "setUniformIVec2"), name, x, y);
}

void setUniformFloats(const GpuShader& shader, std::string_view name, std::span<const float> values,
                      std::int64_t count) {
  if (route({shader.get()})) {
    need<GpuShaderObject>(shader, "setUniformFloats");
    // Nothing to set is not an error. Returning here also keeps a negative count from needHolds,
    // which would report it as a size past memory. A nil shader has already been refused by then.
    if (count <= 0) return;
    needHolds("setUniformFloats", values.size(), count, "values");
    vk::setUniformFloats(shader, name, values.data(), count);
    return;
  }
  GlShader& s = need<GlShader>(shader, "setUniformFloats");
  if (count <= 0) return;
  needHolds("setUniformFloats", values.size(), count, "values");
  gl::setUniformFloats(s, name, values.data(), count);
}

// Finds the location that setUniformIntAt and setUniformIVec2At take, so a caller that sets a
// uniform often can look up the name once.
std::int32_t uniformLocation(const GpuShader& shader, std::string_view name) {
  if (route({shader.get()})) {
    need<GpuShaderObject>(shader, "uniformLocation");
    return vk::uniformLocation(shader, name);
  }
  return gl::uniformLocation(need<GlShader>(shader, "uniformLocation"), name);
}

void setUniformIntAt(const GpuShader& shader, std::int32_t location, std::int64_t value) {
  if (route({shader.get()})) {
    need<GpuShaderObject>(shader, "setUniformIntAt");
    vk::setUniformIntAt(shader, location, value);
    return;
  }
  // Only the nil check uses the shader here. The OpenGL call is given just the location, so the
  // caller must see to it that the location belongs to the shader in use.
  need<GlShader>(shader, "setUniformIntAt");
  gl::setUniformIntAt(location, value);
}

void setUniformIVec2At(const GpuShader& shader, std::int32_t location, std::int64_t x,
                       std::int64_t y) {
  if (route({shader.get()})) {
    need<GpuShaderObject>(shader, "setUniformIVec2At");
    vk::setUniformIVec2At(shader, location, x, y);
    return;
  }
  need<GlShader>(shader, "setUniformIVec2At");
  gl::setUniformIVec2At(location, x, y);
}

void copyShaderUniforms(const GpuShader& from, const GpuShader& to) {
  // Both shaders are required and both must belong to the running back end; the copy goes from the
  // first to the second.
  if (route({from.get(), to.get()})) {
    need<GpuShaderObject>(from, "copyShaderUniforms");
    need<GpuShaderObject>(to, "copyShaderUniforms");
    return vk::copyShaderUniforms(from, to);
  }
  gl::copyUniforms(need<GlShader>(from, "copyShaderUniforms"),
                   need<GlShader>(to, "copyShaderUniforms"));
}

void setViewport(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height) {
  if (route()) return vk::setViewport(x, y, width, height);
  gl::setViewport(x, y, width, height);
}

GpuRect getViewport() {
  // Left unset until a back end writes x, y, width and height in that order, which is the order
  // GpuRect takes them in.
  std::int64_t v[4];
  if (route())
    vk::getViewport(v);
  else
    gl::getViewport(v);
  return GpuRect{v[0], v[1], v[2], v[3]};
}

void setScissor(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height) {
  if (route()) return vk::setScissor(x, y, width, height);
  gl::setScissor(x, y, width, height);
}

// Does the same as setScissorEnabled(false) on both back ends.
void noScissor() {
  if (route()) return vk::setScissorEnabled(false);
  gl::setScissorEnabled(false);
}

void setScissorEnabled(bool on) {
  if (route()) return vk::setScissorEnabled(on);
  gl::setScissorEnabled(on);
}

bool scissorEnabled() {
  if (route()) return vk::scissorEnabled();
  return gl::scissorEnabled();
}

void setBlendMode(BlendMode mode) {
  if (route()) return vk::setBlendMode(mode);
  gl::setBlendMode(mode);
}

void setBlendEnabled(bool on) {
  if (route()) return vk::setBlendEnabled(on);
  gl::setBlendEnabled(on);
}

bool blendEnabled() {
  if (route()) return vk::blendEnabled();
  return gl::blendEnabled();
}

void setDepthTest(bool on) {
  if (route()) return vk::setDepthTest(on);
  gl::setDepthTest(on);
}

bool depthTestEnabled() {
  if (route()) return vk::depthTestEnabled();
  return gl::depthTestEnabled();
}

void setDepthWrite(bool on) {
  if (route()) return vk::setDepthWrite(on);
  gl::setDepthWrite(on);
}

void setDepthFunc(DepthFunc func) {
  if (route()) return vk::setDepthFunc(func);
  gl::setDepthFunc(func);
}

void setFaceCulling(bool on) {
  if (route()) return vk::setFaceCulling(on);
  gl::setFaceCulling(on);
}

void setCullFront(bool on) {
  if (route()) return vk::setCullFront(on);
  gl::setCullFront(on);
}

void setColorWrite(bool on) {
  if (route()) return vk::setColorWrite(on);
  gl::setColorWrite(on);
}

void setLineWidth(double width) {
  if (route()) return vk::setLineWidth(width);
  gl::setLineWidth(width);
}

// Pairs with restoreRenderState. A RenderState is not a GpuObject that route could check, so it
// must be restored under the back end that saved it.
RenderState saveRenderState() {
  if (route()) return vk::saveRenderState();
  return gl::saveRenderState();
}

void restoreRenderState(const RenderState& state) {
  if (route()) return vk::restoreRenderState(state);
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
  bool vulkan = route({color.get(), depth.get()});
  // Either texture may be nil but not both, so the test stands here and not in need.
  if (!color && !depth)
    throw ValueError("newGpuFramebufferFrom needs a colour or a depth texture, not nil");
  if (vulkan) return vk::newGpuFramebufferFrom(color, depth);
  // OpenGL gets each texture twice, as a plain pointer to its own type, null when absent, and as
  // the shared handle.
  return gl::newGpuFramebufferFrom(maybe<GlTexture>(color), maybe<GlTexture>(depth), color, depth);
}

// The texture field lies in the base object, so both branches read the same member and differ only
// in the type they cast to. The result can be nil, as noteTargetChange allows for.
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
  if (route({target.get()})) return vk::framebufferHasDepth(given(target, "framebufferHasDepth"));
  return gl::framebufferHasDepth(need<GlFramebuffer>(target, "framebufferHasDepth"));
}

bool framebufferComplete(const GpuFramebuffer& target) {
  if (route({target.get()})) return vk::framebufferComplete(given(target, "framebufferComplete"));
  // OpenGL reads a flag stored in the object, while Vulkan is asked through a call.
  return need<GlFramebuffer>(target, "framebufferComplete").complete;
}

void renderTo(const GpuFramebuffer& target, const ClearOp& clear) {
  // Raised before the back end is called, so draws that follow are counted for the target and
  // leave a held window clear alone. Each renderTo needs one endRenderTo, and targets may be
  // nested.
  targetDepth() += 1;
  noteTargetChange(target);
  openTargets().push_back(target);
  if (route({target.get()})) return vk::renderTo(given(target, "renderTo"), clear);
  gl::renderTo(need<GlFramebuffer>(target, "renderTo"), clear);
}

void endRenderTo(const GpuFramebuffer& resolveTarget) {
  // The test keeps an endRenderTo too many from taking the depth below zero, after which later
  // targets would be mistaken for the window.
  if (targetDepth() > 0) targetDepth() -= 1;
  if (!openTargets().empty()) {
    // Draws inside the target raise the count without stamping its textures, so they are stamped
    // again here. If renderTo stamped 5 and three draws raised the count to 8, the end stamps 9,
    // and a reader who kept 5 sees a change.
    noteTargetChange(openTargets().back());
    openTargets().pop_back();
  }
  noteTargetChange(resolveTarget);
  if (route({resolveTarget.get()})) return vk::endRenderTo(resolveTarget);
  // The resolve target is optional: nil becomes a null pointer here, and noteTargetChange above
  // ignores it.
  gl::endRenderTo(maybe<GlFramebuffer>(resolveTarget));
}

void blitFramebuffer(const GpuFramebuffer& source, const GpuFramebuffer& destination,
                     std::int64_t sourceX, std::int64_t sourceY, std::int64_t width,
                     std::int64_t height, std::int64_t destinationX, std::int64_t destinationY,
                     bool color, bool depth, bool mirrorX, bool mirrorY) {
  // Only the destination is stamped, since the source is just read.
  noteTargetChange(destination);
  if (route({source.get(), destination.get()}))
    return vk::blitFramebuffer(given(source, "blitFramebuffer"),
                               given(destination, "blitFramebuffer"), sourceX, sourceY, width,
                               height, destinationX, destinationY, color, depth, mirrorX, mirrorY);
  gl::blitFramebuffer(need<GlFramebuffer>(source, "blitFramebuffer"),
                      need<GlFramebuffer>(destination, "blitFramebuffer"), sourceX, sourceY, width,
                      height, destinationX, destinationY, color, depth, mirrorX, mirrorY);
}

bool gpuBlitsTextures() { return !vulkanRuns(); }

bool blitTexture(const GpuTexture& texture, const GpuRect& from, const GpuRect& to) {
  if (vulkanRuns()) throw ValueError("blitTexture needs the OpenGL back end");
  GlTexture& source = need<GlTexture>(texture, "blitTexture");
  const bool scaled = from.width != to.width || from.height != to.height;
  // A copy that changes the size needs a texture with linear filtering: 100 x 50 to 100 x 50 goes
  // through for every texture, 100 x 50 to 200 x 50 only for a linear one. On false nothing was
  // drawn, and the caller has to draw it another way.
  if (scaled && !source.linear) return false;
  // Stands after the refusal, so a refused copy neither counts as a draw nor uses up the held
  // window clear.
  noteTargetDraw();
  gl::blitTexture(source, {from.x, from.y, from.width, from.height},
                  {to.x, to.y, to.width, to.height});
  return true;
}

void copyFramebufferDepth(const GpuFramebuffer& source, const GpuFramebuffer& destination) {
  noteTargetChange(destination);
  if (route({source.get(), destination.get()}))
    return vk::copyFramebufferDepth(given(source, "copyFramebufferDepth"),
                                    given(destination, "copyFramebufferDepth"));
  gl::copyFramebufferDepth(need<GlFramebuffer>(source, "copyFramebufferDepth"),
                           need<GlFramebuffer>(destination, "copyFramebufferDepth"));
}

bool copyViewportDepth(const GpuFramebuffer& target) {
  // The target receives the depth, so it is stamped, even when the call then returns false.
  noteTargetChange(target);
  if (route({target.get()})) return vk::copyViewportDepth(given(target, "copyViewportDepth"));
  return gl::copyViewportDepth(need<GlFramebuffer>(target, "copyViewportDepth"));
}

void readFramebufferPixels(const GpuFramebuffer& target, std::int64_t x, std::int64_t y,
                           std::int64_t width, std::int64_t height,
                           std::span<std::uint8_t> destination) {
  bool vulkan = route({target.get()});
  need<GpuFramebufferObject>(target, "readFramebufferPixels");
  // Four bytes a pixel, so a 10 x 10 rectangle needs 400 bytes. An empty rectangle needs none and
  // passes with an empty span.
  needHolds("readFramebufferPixels", destination.size(), rectElements(width, height, 4), "bytes");
  if (vulkan) return vk::readFramebufferPixels(target, x, y, width, height, destination.data());
  GlFramebuffer& f = static_cast<GlFramebuffer&>(*target);
  gl::readFramebufferPixels(f, x, y, width, height, destination.data());
}

void readFramebufferFloats(const GpuFramebuffer& target, std::int64_t x, std::int64_t y,
                           std::int64_t width, std::int64_t height, std::span<float> destination) {
  bool vulkan = route({target.get()});
  need<GpuFramebufferObject>(target, "readFramebufferFloats");
  // One float a pixel, and the span is measured in floats, not bytes.
  needHolds("readFramebufferFloats", destination.size(), rectElements(width, height, 1), "values");
  if (vulkan) return vk::readFramebufferFloats(target, x, y, width, height, destination.data());
  GlFramebuffer& f = static_cast<GlFramebuffer&>(*target);
  gl::readFramebufferFloats(f, x, y, width, height, destination.data());
}

float readFramebufferFloat(const GpuFramebuffer& target, std::int64_t x, std::int64_t y) {
  if (route({target.get()}))
    return vk::readFramebufferFloat(given(target, "readFramebufferFloat"), x, y);
  return gl::readFramebufferFloat(need<GlFramebuffer>(target, "readFramebufferFloat"), x, y);
}

float readDepthAt(const GpuFramebuffer& target, std::int64_t x, std::int64_t y) {
  // Makes the same back end calls as readFramebufferFloat; only the name in the nil error differs.
  if (route({target.get()})) return vk::readFramebufferFloat(given(target, "readDepthAt"), x, y);
  return gl::readFramebufferFloat(need<GlFramebuffer>(target, "readDepthAt"), x, y);
}

void readScreenPixels(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height,
                      std::span<std::uint8_t> destination) {
  bool vulkan = route();
  // The same four bytes a pixel as readFramebufferPixels, with no object to check, as the pixels
  // come from the screen.
  needHolds("readScreenPixels", destination.size(), rectElements(width, height, 4), "bytes");
  if (vulkan) return vk::readScreenPixels(x, y, width, height, destination.data());
  gl::readScreenPixels(x, y, width, height, destination.data());
}

GpuReadback startReadback(const GpuFramebuffer& target, std::int64_t x, std::int64_t y,
                          std::int64_t width, std::int64_t height) {
  bool vulkan = route({target.get()});
  need<GpuFramebufferObject>(target, "startReadback");
  // There is no destination to measure yet, so only a size that overflows is refused. The caller's
  // span is measured later, in fetchReadback.
  if (rectElements(width, height, 4) < 0)
    throw ValueError("startReadback: the size is past what memory can hold");
  if (vulkan) return vk::startReadback(target, x, y, width, height);
  GlFramebuffer& f = static_cast<GlFramebuffer&>(*target);
  return gl::startReadback(f, x, y, width, height);
}

// Asked between startReadback and fetchReadback; the wait flag is handed on to the back end
// unchanged.
ReadbackState readbackStatus(const GpuReadback& readback, bool wait) {
  if (route({readback.get()})) return vk::readbackStatus(given(readback, "readbackStatus"), wait);
  return gl::readbackStatus(need<GlReadback>(readback, "readbackStatus"), wait);
}

bool fetchReadback(const GpuReadback& readback, std::span<std::uint8_t> destination) {
  if (route({readback.get()})) {
    needHolds("fetchReadback", destination.size(),
              vk::readbackBytes(given(readback, "fetchReadback")), "bytes");
    return vk::fetchReadback(readback, destination.data());
  }
  GlReadback& r = need<GlReadback>(readback, "fetchReadback");
  needHolds("fetchReadback", destination.size(), r.byteSize, "bytes");
  return gl::fetchReadback(r, destination.data());
}

GpuTimer newGpuTimer() {
  if (route()) return vk::newGpuTimer();
  return gl::newGpuTimer();
}

void startGpuTimer(const GpuTimer& timer, std::int64_t tag) {
  if (route({timer.get()})) {
    // Timers are optional throughout: starting or stopping nil does nothing, so callers without a
    // timer need no test of their own.
    if (timer) vk::startGpuTimer(timer, tag);
    return;
  }
  if (timer) gl::startGpuTimer(static_cast<GlTimer&>(*timer), tag);
}

void stopGpuTimer(const GpuTimer& timer) {
  if (route({timer.get()})) {
    if (timer) vk::stopGpuTimer(timer);
    return;
  }
  if (timer) gl::stopGpuTimer(static_cast<GlTimer&>(*timer));
}

bool gpuTimerBusy(const GpuTimer& timer) {
  // The pointer is tested first, so nil answers false without reaching the back end;
  // gpuTimerPending works the same way.
  if (route({timer.get()})) return timer && vk::gpuTimerBusy(timer);
  return timer && gl::gpuTimerBusy(static_cast<GlTimer&>(*timer));
}

bool gpuTimerPending(const GpuTimer& timer) {
  if (route({timer.get()})) return timer && vk::gpuTimerPending(timer);
  return timer && gl::gpuTimerPending(static_cast<GlTimer&>(*timer));
}

}  // namespace torlen
