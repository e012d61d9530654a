/*
 * Creates render targets, redirects drawing into them, and copies or reads back their pixels, at
 * once or through a fence; it also times GPU work with queries. renderTo saves the current
 * framebuffers and viewport on a process-wide stack and endRenderTo pops them, so the two must be
 * paired and may be nested. Most other routines look up the framebuffer bindings they change and
 * put them back, because callers rely on the bound target staying the same. All of it acts on the
 * context that is current.
 */
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "gpu/gl/gl_common.h"
#include "gpu/gl/gl_steps.h"

namespace torlen::gl {

namespace {

// What endRenderTo needs to go back to the target in use before the matching renderTo.
struct SavedTarget {
  GLint drawFramebuffer, readFramebuffer;
  GLint viewport[4];
};
std::vector<SavedTarget>& targetStack() {
  static std::vector<SavedTarget> stack;
  return stack;
}

// Counts targets that newGpuFramebuffer completed; those wrapped around existing textures are not
// included.
std::int64_t framebuffersMade = 0;
bool multisampleRefused = false;
std::int64_t multisampleRequests = 0;

// Asks GL itself instead of a remembered value, so bindings made elsewhere are seen as well.
GLint binding(GLenum which) {
  GLint name = 0;
  glGetIntegerv(which, &name);
  return name;
}

// Draw and read framebuffers are separate bindings, and binding kGlFramebuffer sets both, so both
// have to be put back.
void restoreBindings(GLint draw, GLint read) {
  glBindFramebuffer(kGlDrawFramebuffer, static_cast<GLuint>(draw));
  glBindFramebuffer(kGlReadFramebuffer, static_cast<GLuint>(read));
}

// Clears the bound target within the scissor as it is set, whatever the write masks are,
// leaving them as they were.
void clearMasked(const ClearOp& clear) {
  GLbitfield bits = 0;
  // The masks start as fully open, so a part that is not being cleared is neither queried nor
  // restored.
  GLboolean colorMask[4] = {1, 1, 1, 1};
  bool colorMaskChanged = false;
  if (clear.clearColor) {
    glGetBooleanv(kGlColorWritemask, colorMask);
    // glClear obeys the write masks. One closed channel is enough to need opening all four, and
    // the saved values return after the clear.
    colorMaskChanged = !(colorMask[0] && colorMask[1] && colorMask[2] && colorMask[3]);
    if (colorMaskChanged) glColorMask(1, 1, 1, 1);
    glClearColor(clear.r, clear.g, clear.b, clear.a);
    bits |= kGlColorBufferBit;
  }
  GLboolean depthMask = 1;
  if (clear.clearDepth) {
    glGetBooleanv(kGlDepthWritemask, &depthMask);
    bits |= kGlDepthBufferBit;
    // With depth writes off, glClear would leave the depth buffer unchanged.
    if (!depthMask) glDepthMask(1);
  }
  glClear(bits);
  if (clear.clearDepth && !depthMask) glDepthMask(0);
  if (colorMaskChanged) glColorMask(colorMask[0], colorMask[1], colorMask[2], colorMask[3]);
}

// Makes a texture of the target's size with no initial pixels. specifyTexture can throw
// GpuMemoryError, in which case the framebuffer never receives the texture.
std::shared_ptr<GlTexture> newTargetTexture(GlFramebuffer& f, TextureFormat format, bool linear) {
  auto texture = std::make_shared<GlTexture>();
  texture->width = f.width;
  texture->height = f.height;
  texture->format = format;
  specifyTexture(*texture, nullptr, linear, true);
  return texture;
}

// Works on half-built targets too, since a name still 0 is skipped. Textures are freed when the
// target made them; those handed in by a caller are left alone. Zeroing the names keeps a second
// call from deleting them again.
void releaseFramebuffer(GlFramebuffer& f) {
  if (f.framebuffer) glDeleteFramebuffers(1, &f.framebuffer);
  if (f.colorRenderbuffer) glDeleteRenderbuffers(1, &f.colorRenderbuffer);
  if (f.ownsTextures) {
    if (f.colorTexture) freeGpuTexture(static_cast<GlTexture&>(*f.colorTexture));
    if (f.depthTexture) freeGpuTexture(static_cast<GlTexture&>(*f.depthTexture));
  }
  if (f.depthRenderbuffer) glDeleteRenderbuffers(1, &f.depthRenderbuffer);
  f.framebuffer = f.colorRenderbuffer = f.depthRenderbuffer = 0;
}

std::string hex(GLenum value) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", value);
  return text;
}

// Called for the OverflowError of glInt: the callers run it before touching GL state, after which
// their plain casts to 32 bits cannot lose anything.
void checkRect(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height) {
  glInt(x);
  glInt(y);
  glInt(width);
  glInt(height);
}

}  // namespace

void clearTarget(const ClearOp& clear) {
  if (!clear.clearColor && !clear.clearDepth) return;
  // glClear is limited by the scissor box, so the test is switched off for a clear of the whole
  // target.
  bool scissor = glIsEnabled(kGlScissorTest) != 0;
  if (scissor) glDisable(kGlScissorTest);
  clearMasked(clear);
  if (scissor) glEnable(kGlScissorTest);
}

void clearWindowRect(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height,
                     const ClearOp& clear) {
  if (!clear.clearColor && !clear.clearDepth) return;
  bool scissor = glIsEnabled(kGlScissorTest) != 0;
  // Setting the clear rectangle overwrites the scissor box even if the test was off, so the old
  // box is saved in either case.
  GLint box[4] = {0, 0, 0, 0};
  glGetIntegerv(kGlScissorBox, box);
  if (!scissor) glEnable(kGlScissorTest);
  glScissor(glInt(x), glInt(y), glInt(width), glInt(height));
  clearMasked(clear);
  glScissor(box[0], box[1], box[2], box[3]);
  if (!scissor) glDisable(kGlScissorTest);
}

std::size_t glRenderTargetDepth() { return targetStack().size(); }

std::int64_t glFramebuffersMade() { return framebuffersMade; }

// While on, newGpuFramebuffer throws for more than one sample, as if the driver could not do it.
void setMultisampleRefused(bool on) { multisampleRefused = on; }

std::int64_t glMultisampleRequests() { return multisampleRequests; }

GpuFramebuffer newGpuFramebuffer(std::int64_t width, std::int64_t height, bool withDepth,
                                 std::int64_t samples, TextureFormat colorFormat,
                                 bool depthAsTexture) {
  GLsizei w = glInt(width), h = glInt(height);
  // One sample is no multisampling: such a target has a colour texture that can be read.
  bool multisampled = samples > 1;
  if (multisampled) {
    // Counted before the refusal, so refused requests show up in glMultisampleRequests as well.
    ++multisampleRequests;
    if (multisampleRefused) throw ValueError("Multisampled targets are refused");
  }
  GLsizei sampleCount = multisampled ? glInt(samples) : 0;
  auto f = std::make_shared<GlFramebuffer>();
  f->width = width;
  f->height = height;
  f->samples = samples;
  f->ownsTextures = true;
  // Read before the try block, so that the failure path has the bindings to return to.
  GLint draw = binding(kGlDrawFramebufferBinding), read = binding(kGlReadFramebufferBinding);
  try {
    glGenFramebuffers(1, &f->framebuffer);
    glBindFramebuffer(kGlFramebuffer, f->framebuffer);
    if (!multisampled) {
      auto color = newTargetTexture(*f, colorFormat, true);
      // Stored in the target before the next step that can throw, so releaseFramebuffer finds the
      // texture and frees it.
      f->colorTexture = color;
      glFramebufferTexture2D(kGlFramebuffer, kGlColorAttachment0, kGlTexture2D, color->name, 0);
      if (withDepth && depthAsTexture) {
        // Depth is not filtered linearly, unlike the colour texture above.
        auto depth = newTargetTexture(*f, tfDepth32F, false);
        f->depthTexture = depth;
        glFramebufferTexture2D(kGlFramebuffer, kGlDepthAttachment, kGlTexture2D, depth->name, 0);
      } else if (withDepth) {
        glGenRenderbuffers(1, &f->depthRenderbuffer);
        glBindRenderbuffer(kGlRenderbuffer, f->depthRenderbuffer);
        // The storage packs depth and stencil together, hence the combined attachment point below.
        glRenderbufferStorage(kGlRenderbuffer, kGlDepth24Stencil8, w, h);
        glFramebufferRenderbuffer(kGlFramebuffer, kGlDepthStencilAttachment, kGlRenderbuffer,
                                  f->depthRenderbuffer);
      }
    } else {
      GLenum internal = glInternalFormat(colorFormat);
      glGenRenderbuffers(1, &f->colorRenderbuffer);
      glBindRenderbuffer(kGlRenderbuffer, f->colorRenderbuffer);
      // Multisampled colour lives in a render buffer, not a texture; endRenderTo can resolve it
      // into a target whose colour can be sampled. Colour and depth use the same sample count,
      // which a complete framebuffer requires.
      glRenderbufferStorageMultisample(kGlRenderbuffer, sampleCount, internal, w, h);
      glFramebufferRenderbuffer(kGlFramebuffer, kGlColorAttachment0, kGlRenderbuffer,
                                f->colorRenderbuffer);
      if (withDepth) {
        glGenRenderbuffers(1, &f->depthRenderbuffer);
        glBindRenderbuffer(kGlRenderbuffer, f->depthRenderbuffer);
        glRenderbufferStorageMultisample(kGlRenderbuffer, sampleCount, kGlDepth24Stencil8, w, h);
        glFramebufferRenderbuffer(kGlFramebuffer, kGlDepthStencilAttachment, kGlRenderbuffer,
                                  f->depthRenderbuffer);
      }
    }
    // The status has to be read while the new framebuffer is still bound. The exception for an
    // incomplete one is thrown inside the try block, so it takes the same cleanup path as the
    // others.
    GLenum status = glCheckFramebufferStatus(kGlFramebuffer);
    restoreBindings(draw, read);
    if (status != kGlFramebufferComplete)
      throw ValueError("Framebuffer incomplete: 0x" + hex(status));
  } catch (...) {
    // A target that failed gives back what it obtained, its budget charge included.
    restoreBindings(draw, read);
    // Runs after the old bindings are back, so the framebuffer being deleted is no longer bound.
    releaseFramebuffer(*f);
    throw;
  }
  f->complete = true;
  ++framebuffersMade;
  return f;
}

GpuFramebuffer newGpuFramebufferFrom(GlTexture* color, GlTexture* depth, const GpuTexture& colorRef,
                                     const GpuTexture& depthRef) {
  // Wraps existing textures. The raw pointers supply the GL names and the references are stored in
  // the target; at least one pointer must be non-null, and colour decides the size when both are
  // given. ownsTextures stays false, so freeing the target leaves the textures to their owner.
  auto f = std::make_shared<GlFramebuffer>();
  GlTexture* sized = color ? color : depth;
  f->width = sized->width;
  f->height = sized->height;
  f->colorTexture = colorRef;
  f->depthTexture = depthRef;
  GLint draw = binding(kGlDrawFramebufferBinding), read = binding(kGlReadFramebufferBinding);
  glGenFramebuffers(1, &f->framebuffer);
  glBindFramebuffer(kGlFramebuffer, f->framebuffer);
  if (color) {
    glFramebufferTexture2D(kGlFramebuffer, kGlColorAttachment0, kGlTexture2D, color->name, 0);
    f->attachments.emplace_back(colorRef, 0);
  }
  if (depth) {
    // A format that carries stencil goes to the combined attachment point, any other depth format
    // to the depth one.
    GLenum at = depth->format == tfDepth24Stencil8 ? kGlDepthStencilAttachment : kGlDepthAttachment;
    glFramebufferTexture2D(kGlFramebuffer, at, kGlTexture2D, depth->name, 0);
  }
  if (!color) {
    // OpenGL 3.3 counts a framebuffer as incomplete if its draw or read buffer names a colour
    // attachment that is not there, so a depth-only target turns both off.
    glDrawBuffer(kGlNone);
    glReadBuffer(kGlNone);
  }
  // An incomplete result is recorded for the caller to test and does not throw, unlike in
  // newGpuFramebuffer.
  f->complete = glCheckFramebufferStatus(kGlFramebuffer) == kGlFramebufferComplete;
  restoreBindings(draw, read);
  return f;
}

void freeGpuFramebuffer(GlFramebuffer& framebuffer) { releaseFramebuffer(framebuffer); }

bool framebufferHasDepth(GlFramebuffer& framebuffer) {
  return framebuffer.depthRenderbuffer != 0 || framebuffer.depthTexture != nullptr;
}

void beginWindowFrame(std::int64_t width, std::int64_t height, double r, double g, double b,
                      double a, bool clearDepth, bool clear) {
  // Converted first, so a size beyond 32 bits throws before the viewport or scissor changes. The
  // scissor test is left off for the frame.
  GLsizei w = glInt(width), h = glInt(height);
  glViewport(0, 0, w, h);
  glDisable(kGlScissorTest);
  if (clear) clearTarget(clearOp(r, g, b, a, clearDepth));
}

void bindWindowTarget() { glBindFramebuffer(kGlFramebuffer, 0); }

void renderTo(GlFramebuffer& target, const ClearOp& clear) {
  // A size that does not fit throws here, before anything is pushed, which keeps the stack level
  // with the number of calls that succeeded.
  GLsizei w = glInt(target.width), h = glInt(target.height);
  SavedTarget saved{binding(kGlDrawFramebufferBinding), binding(kGlReadFramebufferBinding), {}};
  glGetIntegerv(kGlViewport, saved.viewport);
  // Pushed before the new target is bound, with the viewport, since endRenderTo restores both
  // together.
  targetStack().push_back(saved);
  glBindFramebuffer(kGlFramebuffer, target.framebuffer);
  glViewport(0, 0, w, h);
  clearTarget(clear);
}

void endRenderTo(GlFramebuffer* resolveTarget) {
  std::vector<SavedTarget>& stack = targetStack();
  // With nothing saved there is nothing to return to; this happens when resetGpuState emptied the
  // stack between the two calls.
  if (stack.empty()) return;
  SavedTarget saved = stack.back();
  stack.pop_back();
  if (resolveTarget) {
    GLint w = glInt(resolveTarget->width), h = glInt(resolveTarget->height);
    // The target just drawn to becomes the source of the resolve. It is looked up from the
    // binding, so drawing must still be directed at it when this is called. Colour alone is
    // resolved, not depth.
    GLint current = binding(kGlDrawFramebufferBinding);
    glBindFramebuffer(kGlReadFramebuffer, static_cast<GLuint>(current));
    glBindFramebuffer(kGlDrawFramebuffer, resolveTarget->framebuffer);
    // The resolve copies the whole target, whatever the scissor.
    bool scissor = glIsEnabled(kGlScissorTest) != 0;
    if (scissor) glDisable(kGlScissorTest);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, kGlColorBufferBit, kGlNearest);
    if (scissor) glEnable(kGlScissorTest);
  }
  restoreBindings(saved.drawFramebuffer, saved.readFramebuffer);
  glViewport(saved.viewport[0], saved.viewport[1], saved.viewport[2], saved.viewport[3]);
}

// Forgets open renderTo calls without restoring them, so a later endRenderTo for one of them does
// nothing. gBoundMesh is zeroed together with the vertex array binding, because the two must
// agree.
void resetGpuState() {
  targetStack().clear();
  glBindFramebuffer(kGlFramebuffer, 0);
  glUseProgram(0);
  glBindVertexArray(0);
  gBoundMesh = 0;
}

void blitFramebuffer(GlFramebuffer& source, GlFramebuffer& destination, std::int64_t sourceX,
                     std::int64_t sourceY, std::int64_t width, std::int64_t height,
                     std::int64_t destinationX, std::int64_t destinationY, bool color, bool depth,
                     bool mirrorX, bool mirrorY) {
  GLint sx = glInt(sourceX), sy = glInt(sourceY), w = glInt(width), h = glInt(height);
  GLint dx = glInt(destinationX), dy = glInt(destinationY);
  // The far edges are added in 64 bits and then checked: an x of 2147483647 with width 1 gives
  // 2147483648 and throws OverflowError instead of wrapping. All of this comes before the first
  // change of state.
  GLint sx1 = glInt(std::int64_t{sx} + w), sy1 = glInt(std::int64_t{sy} + h);
  GLint dx1 = glInt(std::int64_t{dx} + w), dy1 = glInt(std::int64_t{dy} + h);
  GLint draw = binding(kGlDrawFramebufferBinding), read = binding(kGlReadFramebufferBinding);
  glBindFramebuffer(kGlReadFramebuffer, source.framebuffer);
  // The read buffer belongs to the framebuffer bound for reading, so this has to follow the bind.
  if (color) glReadBuffer(kGlColorAttachment0);
  glBindFramebuffer(kGlDrawFramebuffer, destination.framebuffer);
  bool scissor = glIsEnabled(kGlScissorTest) != 0;
  if (scissor) glDisable(kGlScissorTest);
  // GL mirrors a blit when the destination edges run backwards: x 10 with width 5 goes from 15 to
  // 10 in place of 10 to 15.
  if (mirrorX) std::swap(dx, dx1);
  if (mirrorY) std::swap(dy, dy1);
  GLbitfield mask = (color ? kGlColorBufferBit : 0) | (depth ? kGlDepthBufferBit : 0);
  // Source and destination have equal size, and nearest filtering is the one GL accepts when depth
  // is part of the mask.
  glBlitFramebuffer(sx, sy, sx1, sy1, dx, dy, dx1, dy1, mask, kGlNearest);
  if (scissor) glEnable(kGlScissorTest);
  restoreBindings(draw, read);
}

// Framebuffers are not shared between contexts, so the texture is read through one made for
// this copy.
void blitTexture(GlTexture& texture, const std::int64_t (&from)[4], const std::int64_t (&to)[4]) {
  // Just the read binding is touched: the picture lands in whatever framebuffer is bound for
  // drawing.
  GLint read = binding(kGlReadFramebufferBinding);
  GLuint source = 0;
  glGenFramebuffers(1, &source);
  glBindFramebuffer(kGlReadFramebuffer, source);
  glFramebufferTexture2D(kGlReadFramebuffer, kGlColorAttachment0, kGlTexture2D, texture.name, 0);
  glReadBuffer(kGlColorAttachment0);
  // The arrays hold x, y, width and height. Equal sizes copy texel for texel with nearest
  // filtering; a change in either side switches to linear.
  const bool scaled = from[2] != to[2] || from[3] != to[3];
  glBlitFramebuffer(glInt(from[0]), glInt(from[1]), glInt(from[0] + from[2]),
                    glInt(from[1] + from[3]), glInt(to[0]), glInt(to[1]), glInt(to[0] + to[2]),
                    glInt(to[1] + to[3]), kGlColorBufferBit, scaled ? kGlLinear : kGlNearest);
  glBindFramebuffer(kGlReadFramebuffer, static_cast<GLuint>(read));
  glDeleteFramebuffers(1, &source);
}

void copyFramebufferDepth(GlFramebuffer& source, GlFramebuffer& destination) {
  // The source's size is used for both rectangles, so the depth is copied without scaling from the
  // bottom-left corner.
  GLint w = glInt(source.width), h = glInt(source.height);
  GLint draw = binding(kGlDrawFramebufferBinding), read = binding(kGlReadFramebufferBinding);
  glBindFramebuffer(kGlReadFramebuffer, source.framebuffer);
  glBindFramebuffer(kGlDrawFramebuffer, destination.framebuffer);
  glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, kGlDepthBufferBit, kGlNearest);
  restoreBindings(draw, read);
}

bool copyViewportDepth(GlFramebuffer& target) {
  GLint v[4] = {0, 0, 0, 0};
  glGetIntegerv(kGlViewport, v);
  GLint draw = binding(kGlDrawFramebufferBinding);
  // Takes away an error left from earlier, which would otherwise be read as a failure of the blit
  // below.
  glGetError();
  glBindFramebuffer(kGlReadFramebuffer, static_cast<GLuint>(draw));
  glBindFramebuffer(kGlDrawFramebuffer, target.framebuffer);
  bool scissor = glIsEnabled(kGlScissorTest) != 0;
  if (scissor) glDisable(kGlScissorTest);
  // Moves the viewport's rectangle to the target's corner. A viewport of (100, 50, 800, 600) reads
  // x 100 to 900 and y 50 to 650, and writes x 0 to 800 and y 0 to 600.
  glBlitFramebuffer(v[0], v[1], v[0] + v[2], v[1] + v[3], 0, 0, v[2] > 1 ? v[2] : 1,
                    v[3] > 1 ? v[3] : 1, kGlDepthBufferBit, kGlNearest);
  if (scissor) glEnable(kGlScissorTest);
  // GL reports a refused blit, such as one between differing depth formats, through its error
  // state, and the caller gets false.
  bool ok = glGetError() == kGlNoError;
  glBindFramebuffer(kGlFramebuffer, static_cast<GLuint>(draw));
  return ok;
}

void readFramebufferPixels(GlFramebuffer& target, std::int64_t x, std::int64_t y,
                           std::int64_t width, std::int64_t height, std::uint8_t* destination) {
  checkRect(x, y, width, height);
  GLint read = binding(kGlReadFramebufferBinding);
  glBindFramebuffer(kGlReadFramebuffer, target.framebuffer);
  // Alignment 1 packs the rows without padding: row r starts at byte r * width * 4, and the
  // destination must hold width * height * 4 bytes. The first row is the bottom one.
  glPixelStorei(kGlPackAlignment, 1);
  glReadPixels(static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(width),
               static_cast<GLsizei>(height), kGlRgba, kGlUnsignedByte, destination);
  glBindFramebuffer(kGlReadFramebuffer, static_cast<GLuint>(read));
}

void readFramebufferFloats(GlFramebuffer& target, std::int64_t x, std::int64_t y,
                           std::int64_t width, std::int64_t height, float* destination) {
  checkRect(x, y, width, height);
  GLint draw = binding(kGlDrawFramebufferBinding), read = binding(kGlReadFramebufferBinding);
  glBindFramebuffer(kGlFramebuffer, target.framebuffer);
  glPixelStorei(kGlPackAlignment, 1);
  // Reads depth, one float per pixel, so the destination must hold width * height floats.
  glReadPixels(static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(width),
               static_cast<GLsizei>(height), kGlDepthComponent, kGlFloat, destination);
  restoreBindings(draw, read);
}

float readFramebufferFloat(GlFramebuffer& target, std::int64_t x, std::int64_t y) {
  // The far end of the default depth range stands in for positions outside the target and for
  // targets without depth, so those never reach GL.
  float value = 1.0f;
  if (x < 0 || y < 0 || x >= target.width || y >= target.height || !framebufferHasDepth(target))
    return value;
  GLint read = binding(kGlReadFramebufferBinding);
  glBindFramebuffer(kGlReadFramebuffer, target.framebuffer);
  glReadPixels(static_cast<GLint>(x), static_cast<GLint>(y), 1, 1, kGlDepthComponent, kGlFloat,
               &value);
  glBindFramebuffer(kGlReadFramebuffer, static_cast<GLuint>(read));
  return value;
}

void readScreenPixels(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height,
                      std::uint8_t* destination) {
  // Binds nothing: the pixels come from the framebuffer currently bound for reading.
  checkRect(x, y, width, height);
  glPixelStorei(kGlPackAlignment, 1);
  glReadPixels(static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(width),
               static_cast<GLsizei>(height), kGlRgba, kGlUnsignedByte, destination);
}

GpuReadback startReadback(GlFramebuffer& target, std::int64_t x, std::int64_t y, std::int64_t width,
                          std::int64_t height) {
  checkRect(x, y, width, height);
  auto r = std::make_shared<GlReadback>();
  // Four bytes per RGBA pixel: 640 x 480 needs 1228800 bytes.
  r->byteSize = width * height * 4;
  glGenBuffers(1, &r->buffer);
  glBindBuffer(kGlPixelPackBuffer, r->buffer);
  // A null pointer reserves storage without filling it.
  glBufferData(kGlPixelPackBuffer, static_cast<GLsizeiptr>(r->byteSize), nullptr, kGlStreamRead);
  glBindBuffer(kGlPixelPackBuffer, 0);
  glBindBuffer(kGlPixelPackBuffer, r->buffer);
  glPixelStorei(kGlPackAlignment, 1);
  GLint read = binding(kGlReadFramebufferBinding);
  glBindFramebuffer(kGlReadFramebuffer, target.framebuffer);
  glReadBuffer(kGlColorAttachment0);
  // While a pack buffer is bound, the last argument is an offset into it, so null means its start.
  // The call can then return without waiting for the pixels.
  glReadPixels(static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(width),
               static_cast<GLsizei>(height), kGlRgba, kGlUnsignedByte, nullptr);
  glBindFramebuffer(kGlReadFramebuffer, static_cast<GLuint>(read));
  // Left bound, the buffer would turn the destination pointers of later glReadPixels calls into
  // offsets.
  glBindBuffer(kGlPixelPackBuffer, 0);
  // Placed after the read, so the fence is reached once the pixels are in the buffer.
  r->fence = glFenceSync(kGlSyncGpuCommandsComplete, 0);
  return r;
}

ReadbackState readbackStatus(GlReadback& readback, bool wait) {
  // No fence means that it was freed or could not be made.
  if (!readback.fence) return rsFailed;
  auto fence = static_cast<GLsync>(readback.fence);
  // A timeout of zero asks without blocking.
  GLenum r = glClientWaitSync(fence, 0, 0);
  // The waiting call also flushes, since a fence still sitting in the command queue might never be
  // reached. It gives up after 10,000,000,000 ns, or 10 seconds, and the state is then still
  // pending.
  if (r == kGlTimeoutExpired && wait)
    r = glClientWaitSync(fence, kGlSyncFlushCommandsBit, 10'000'000'000ull);
  if (r == kGlTimeoutExpired) return rsPending;
  return r == kGlWaitFailed ? rsFailed : rsReady;
}

bool fetchReadback(GlReadback& readback, std::uint8_t* destination) {
  if (!readback.buffer) return false;
  glBindBuffer(kGlPixelPackBuffer, readback.buffer);
  // Mapping waits for unfinished writes to the buffer, so calling this before readbackStatus says
  // ready can stall. The destination must hold byteSize bytes.
  void* mapped = glMapBufferRange(kGlPixelPackBuffer, 0, static_cast<GLsizeiptr>(readback.byteSize),
                                  kGlMapReadBit);
  // The mapping belongs to the buffer, not to the binding, so it survives this unbind; the buffer
  // is bound again to unmap it.
  glBindBuffer(kGlPixelPackBuffer, 0);
  if (!mapped) return false;
  std::memcpy(destination, mapped, static_cast<std::size_t>(readback.byteSize));
  glBindBuffer(kGlPixelPackBuffer, readback.buffer);
  glUnmapBuffer(kGlPixelPackBuffer);
  glBindBuffer(kGlPixelPackBuffer, 0);
  return true;
}

void freeGpuReadback(GlReadback& readback) {
  // Both handles are cleared afterwards, so a repeated call does nothing, readbackStatus reports
  // failure and fetchReadback returns false.
  if (readback.fence) glDeleteSync(static_cast<GLsync>(readback.fence));
  if (readback.buffer) glDeleteBuffers(1, &readback.buffer);
  readback.fence = nullptr;
  readback.buffer = 0;
}

GpuTimer newGpuTimer() {
  auto timer = std::make_shared<GlTimer>();
  // The loader leaves null for entry points it could not find. The timer is then returned without
  // works being set, and the other timer routines do nothing with it.
  if (!glGenQueries || !glBeginQuery || !glEndQuery || !glGetQueryObjectui64v ||
      !glGetQueryObjectuiv || !glDeleteQueries)
    return timer;
  glGenQueries(2, timer->queries);
  // Clears errors left by earlier calls so that the trial below is judged alone. The limit of 16
  // ends the loop even if GL keeps reporting an error.
  for (int i = 0; i < 16 && glHadError(); ++i) {}
  // An empty begin and end pair shows whether the driver accepts elapsed-time queries.
  glBeginQuery(kGlTimeElapsed, timer->queries[0]);
  glEndQuery(kGlTimeElapsed);
  if (!glHadError()) {
    timer->works = true;
    return timer;
  }
  for (int i = 0; i < 16 && glHadError(); ++i) {}
  // The trial failed, so the names are given back and zeroed.
  glDeleteQueries(2, timer->queries);
  timer->queries[0] = timer->queries[1] = 0;
  return timer;
}

void startGpuTimer(GlTimer& timer, std::int64_t tag) {
  if (!timer.works) return;
  // The two queries take turns, so the slot about to be reused holds the timing from two starts
  // ago, which gives the GPU time to finish it. Its result is collected here, and lastMs and
  // lastTag change together.
  int i = timer.current;
  if (timer.pending[i]) {
    GLuint available = 0;
    glGetQueryObjectuiv(timer.queries[i], kGlQueryResultAvailable, &available);
    // A result that is not ready is dropped rather than waited for; lastMs then keeps its previous
    // value.
    if (available) {
      GLuint64 nanoseconds = 0;
      glGetQueryObjectui64v(timer.queries[i], kGlQueryResult, &nanoseconds);
      // 2,500,000 ns become 2.5 ms. The floor of 0.001 keeps a measured time from being 0.
      double ms = static_cast<double>(nanoseconds) / 1'000'000.0;
      timer.lastMs = ms < 0.001 ? 0.001 : ms;
      timer.lastTag = timer.tags[i];
    }
  }
  // Starting a query again discards its old result, so this has to come after the collection
  // above. GL allows one elapsed-time query at a time, so timings must not be nested.
  glBeginQuery(kGlTimeElapsed, timer.queries[i]);
  timer.pending[i] = true;
  timer.tags[i] = tag;
}

void stopGpuTimer(GlTimer& timer) {
  if (!timer.works) return;
  glEndQuery(kGlTimeElapsed);
  // Switches between slots 0 and 1, so the next start leaves the query just ended alone.
  timer.current = 1 - timer.current;
}

// True while the slot the next startGpuTimer would take is unfinished, which means that starting
// now would lose its result.
bool gpuTimerBusy(GlTimer& timer) {
  if (!timer.works || !timer.pending[timer.current]) return false;
  GLuint available = 0;
  glGetQueryObjectuiv(timer.queries[timer.current], kGlQueryResultAvailable, &available);
  return available == 0;
}

bool gpuTimerPending(GlTimer& timer) {
  // The slot stopped most recently, in contrast to gpuTimerBusy, which looks at the one to be used
  // next.
  const int last = 1 - timer.current;
  if (!timer.works || !timer.pending[last]) return false;
  GLuint available = 0;
  glGetQueryObjectuiv(timer.queries[last], kGlQueryResultAvailable, &available);
  return available == 0;
}

void freeGpuTimer(GlTimer& timer) {
  if (!timer.works) return;
  glDeleteQueries(2, timer.queries);
  timer.queries[0] = timer.queries[1] = 0;
  // Turns later calls on this timer into no-ops, a second free included.
  timer.works = false;
}

// Blocks until the GPU has completed all commands issued so far.
void gpuFinish() { glFinish(); }

void releaseGlGlobals() {
  targetStack().clear();
  // Clearing a vector keeps its capacity, so the memory is asked back separately.
  targetStack().shrink_to_fit();
  forgetGlExtensions();
}

}  // namespace torlen::gl
