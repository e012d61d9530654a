/*
 * Creates, fills, resizes, binds and frees OpenGL 2D textures, and keeps a running total of the
 * bytes they are charged. Creation and resizing both end in specifyTexture, which uploads the
 * pixels, updates the charge and, for large textures, looks for a driver error or an exceeded
 * budget. A refusal deletes the texture's storage, takes its charge back and throws
 * GpuMemoryError. The size limit and the budget are each read on demand and then kept in gLimits
 * until forgetGlTextureLimits clears them. The functions that bind a texture to edit it use
 * whichever unit is active, so the unit-switching functions end on unit 0.
 */
#include <cstdlib>
#include <memory>
#include <string>

#include "gpu/gl/gl_common.h"
#include "gpu/gl/gl_steps.h"

namespace torlen::gl {

namespace {

// One row of kFormats: how the driver stores the texels, then the channel layout and component
// type of the caller's pixels. Rows are found by the numeric value of TextureFormat, so their
// order must follow that enum; a row out of place would upload pixels under the wrong layout
// without a compile error.
struct GlFormat {
  GLenum internalFormat, pixelFormat, type;
};

// Half floats are uploaded as half floats: the caller's pixels hold 8 bytes each.
constexpr GlFormat kFormats[kTextureFormatCount] = {
    {kGlR8, kGlRed, kGlUnsignedByte},
    {kGlRgba8, kGlRgba, kGlUnsignedByte},
    {kGlRgb10A2, kGlRgba, kGlUnsignedInt2101010Rev},
    {kGlRgba16, kGlRgba, kGlUnsignedShort},
    {kGlR32f, kGlRed, kGlFloat},
    {kGlRg32f, kGlRg, kGlFloat},
    {kGlRgba16f, kGlRgba, kGlHalfFloat},
    {kGlRgba32f, kGlRgba, kGlFloat},
    {kGlRgba32ui, kGlRgbaInteger, kGlUnsignedInt},
    {kGlDepthComponent32f, kGlDepthComponent, kGlFloat},
    {kGlDepth24Stencil8, kGlDepthStencil, kGlUnsignedInt248},
};

// A value at or past kTextureFormatCount gets the tfRGBA8 row, so the table is not read past its
// end.
const GlFormat& glFormat(TextureFormat format) {
  return kFormats[format < kTextureFormatCount ? format : tfRGBA8];
}

// The bound is inclusive: 2048 x 1024 at 4 bytes a pixel is exactly 8388608 bytes and is checked,
// while 1024 x 1024 at 4 bytes is 4194304 and is not.
constexpr std::int64_t kLargeTexture = 8388608;  // 8 MiB: smaller textures are never refused

// Answers kept after the first successful reading. The budget needs its own flag because 0 is a
// valid result for it, whereas a size of 0 can itself mean unread.
struct Limits {
  bool budgetRead = false;
  std::int64_t budget = 0;  // 0: none
  GLint maxSize = 0;        // 0: not read yet
};
Limits gLimits;
// The sum of countedBytes over the textures charged here. Each change to a texture's countedBytes
// must change this by the same amount, or the budget test drifts for the rest of the process.
std::int64_t gTotal = 0;
// Made by the first setLinearSampler call that turns sampling on, then bound to every unit that
// asks for it.
GLuint gSharedSampler = 0;

// Turns the environment variable's whole megabytes into bytes, with 0 standing for no budget. The
// whole text must be an optional sign and decimal digits: "512" and "+512" both give 536870912,
// while "512MB", "1.5", "512 " and "-512" all give 0.
std::int64_t readBudget() {
  const char* text = std::getenv("TORLEN_GL_MEMORY_MB");
  if (!text || !*text) return 0;
  std::string s(text);
  std::size_t at = 0;
  bool negative = false;
  // The index moves past the sign in the same expression that tests it, so the digit loop starts
  // on the first digit. A sign with nothing after it is caught by the next line.
  if (at < s.size() && (s[at] == '+' || s[at] == '-')) negative = s[at++] == '-';
  if (at == s.size()) return 0;
  std::int64_t megabytes = 0;
  for (; at < s.size(); ++at) {
    // One foreign character voids the whole text; the digits before it are not used as a partial
    // number.
    if (s[at] < '0' || s[at] > '9') return 0;
    // Builds the number digit by digit, so "512" passes through 5 and 51 to 512. The checked
    // builtins report overflow instead of letting signed arithmetic run into undefined behaviour.
    if (__builtin_mul_overflow(megabytes, std::int64_t{10}, &megabytes) ||
        __builtin_add_overflow(megabytes, std::int64_t{s[at] - '0'}, &megabytes))
      return 0;
  }
  std::int64_t bytes = 0;
  // A budget past what int64 counts is no budget.
  if (negative || __builtin_mul_overflow(megabytes, std::int64_t{1048576}, &bytes)) return 0;
  return bytes;
}

// Reads the environment once and then answers from gLimits, so a later change to the variable has
// no effect until forgetGlTextureLimits is called.
std::int64_t budget() {
  if (!gLimits.budgetRead) {
    gLimits.budgetRead = true;
    gLimits.budget = readBudget();
  }
  return gLimits.budget;
}

}  // namespace

// The largest width or height specifyTexture accepts. Only a positive answer from the driver is
// kept; until there is one, each call tries again and returns kGlLeastMaxTextureSize.
std::int64_t glMaxTextureSize() {
  if (gLimits.maxSize == 0) {
    // Without a current context there is nothing to ask. The fallback is returned but not stored,
    // so the real limit is still picked up once a context is current.
    if (!glContextCurrent()) return kGlLeastMaxTextureSize;
    // Starts at 0 because a failed glGetIntegerv leaves the variable unwritten, and the test below
    // then sees it as no answer.
    GLint size = 0;
    glGetIntegerv(kGlMaxTextureSize, &size);
    // A driver that answers nothing is asked again, and meanwhile held to the least size.
    if (size <= 0) return kGlLeastMaxTextureSize;
    gLimits.maxSize = size;
  }
  return gLimits.maxSize;
}

namespace {

// Zeroing the texture's own count makes a second call subtract nothing, so refusing a texture and
// later freeing it lowers the total only once.
void uncount(GlTexture& texture) {
  gTotal -= texture.countedBytes;
  texture.countedBytes = 0;
}

// Gives up a texture that is too large or that exceeded memory. It removes the name and the charge
// before throwing, so the caller has no storage to release. A refused resize loses the old image
// too: the texture is left with name 0 and the refused width and height, and the next
// specifyTexture generates a fresh name.
[[noreturn]] void refuse(GlTexture& texture) {
  glBindTexture(kGlTexture2D, 0);
  if (texture.name) glDeleteTextures(1, &texture.name);
  // Name 0 is the mark for no storage that specifyTexture and freeGpuTexture test; keeping the
  // deleted name could hit another texture, since OpenGL may hand the same number out again.
  texture.name = 0;
  uncount(texture);
  throw GpuMemoryError("The GPU is out of memory, for a texture of " +
                       std::to_string(texture.width) + " x " + std::to_string(texture.height) +
                       " (" + textureFormatName(texture.format) + ")");
}

// Takes pending errors off the driver and tells whether one of them was out of memory. Errors of
// other kinds are consumed as well, so a later glGetError does not report them again. A null slot
// counts as no error.
bool readOutOfMemory() {
  if (!glGetError) return false;
  bool outOfMemory = false;
  // OpenGL may hold several error flags and returns one per call, so a single call could miss the
  // one sought. The bound of 8 keeps the loop finite if the driver never answers kGlNoError.
  for (int i = 0; i < 8; ++i) {
    GLenum error = glGetError();
    if (error == kGlNoError) break;
    if (error == kGlOutOfMemory) outOfMemory = true;
  }
  return outOfMemory;
}

}  // namespace

GLenum glInternalFormat(TextureFormat format) { return glFormat(format).internalFormat; }

std::int64_t glTextureTotal() { return gTotal; }
// Leaves gTotal alone, since the live textures still hold their charges; only the budget and the
// size limit are read again.
void forgetGlTextureLimits() { gLimits = Limits{}; }

// Gives the texture storage of its current width, height and format, which the callers set
// beforehand, and replaces any earlier image under the same name. Null pixels allocate storage
// with undefined contents. On success the texture is charged, its filter and wrap are set, and
// nothing is left bound to the 2D target of the active unit; on refusal it throws GpuMemoryError.
void specifyTexture(GlTexture& texture, const std::byte* pixels, bool linear, bool clamp) {
  GLsizei width = glInt(texture.width), height = glInt(texture.height);
  // Comes before any name or storage is made, so an oversized request never reaches glTexImage2D.
  // A side equal to the limit is allowed.
  if (width > glMaxTextureSize() || height > glMaxTextureSize()) refuse(texture);
  // A texture whose storage was refused before gets a new name.
  if (!texture.name) glGenTextures(1, &texture.name);
  const GlFormat& f = glFormat(texture.format);
  glBindTexture(kGlTexture2D, texture.name);
  // Rows are tightly packed. Under OpenGL's default alignment of 4, a one-byte format 3 pixels
  // wide would be read as 4 bytes a row, which skews the image and reads past the end of the
  // pixels.
  glPixelStorei(kGlUnpackAlignment, 1);
  glTexImage2D(kGlTexture2D, 0, static_cast<GLint>(f.internalFormat), width, height, 0,
               f.pixelFormat, f.type, pixels);
  // Widening the first factor makes the whole product 64-bit: 32768 x 32768 at 4 bytes is
  // 4294967296, which a 32-bit int cannot hold.
  std::int64_t bytes = std::int64_t{width} * height * bytesPerPixel(texture.format);
  // Adds only the difference from the previous charge. A texture growing from 4194304 to 8388608
  // bytes raises the total by 4194304, and a new one, counted at 0, adds its full size.
  gTotal += bytes - texture.countedBytes;
  texture.countedBytes = bytes;
  if (bytes >= kLargeTexture) {
    // The charge is already booked here, and refuse relies on that: it subtracts countedBytes,
    // which leaves the total without this texture.
    if (readOutOfMemory()) refuse(texture);
    std::int64_t limit = budget();
    // The total already includes this texture. Reaching the budget exactly is allowed; one byte
    // more is refused.
    if (limit > 0 && gTotal > limit) refuse(texture);
  }
  texture.linear = linear;
  // The minifying filter has to be set even for plain textures: OpenGL's default expects mipmaps,
  // and a texture with only level 0 would be incomplete and sample as black.
  GLint filter = static_cast<GLint>(linear ? kGlLinear : kGlNearest);
  GLint wrap = static_cast<GLint>(clamp ? kGlClampToEdge : kGlRepeat);
  glTexParameteri(kGlTexture2D, kGlTextureMinFilter, filter);
  glTexParameteri(kGlTexture2D, kGlTextureMagFilter, filter);
  glTexParameteri(kGlTexture2D, kGlTextureWrapS, wrap);
  glTexParameteri(kGlTexture2D, kGlTextureWrapT, wrap);
  glBindTexture(kGlTexture2D, 0);
}

// Builds the record first and lets specifyTexture fill it. If that refuses, the name and the
// charge are already gone when the exception passes through, and the shared pointer releases the
// record.
GpuTexture newGpuTexture(std::int64_t width, std::int64_t height, TextureFormat format,
                         const std::byte* pixels, bool linear, bool clamp) {
  auto texture = std::make_shared<GlTexture>();
  texture->width = width;
  texture->height = height;
  texture->format = format;
  glInt(width);
  glInt(height);
  specifyTexture(*texture, pixels, linear, clamp);
  return texture;
}

// Respecifies the same texture object, so holders of it see the new image without being handed
// another one. Old contents are not carried over; the new image is whatever pixels supplies.
void resizeGpuTexture(GlTexture& texture, std::int64_t width, std::int64_t height,
                      const std::byte* pixels, bool linear, bool clamp) {
  // Both conversions run before the fields are written, so if one throws, the texture keeps its
  // old size and image.
  glInt(width);
  glInt(height);
  texture.width = width;
  texture.height = height;
  specifyTexture(texture, pixels, linear, clamp);
}

// Overwrites a rectangle of level 0 in place; storage and charge stay as they are. The pixels must
// be in the layout that the texture's format row names. rowLength is the source's row stride in
// pixels, and 0 means the rows are exactly width pixels long.
void updateGpuTexture(GlTexture& texture, std::int64_t x, std::int64_t y, std::int64_t width,
                      std::int64_t height, const std::byte* pixels, std::int64_t rowLength) {
  // All conversions come before the first OpenGL call, so one that throws leaves the bindings and
  // unpack state untouched.
  GLint gx = glInt(x), gy = glInt(y), w = glInt(width), h = glInt(height);
  GLint row = glInt(rowLength);
  const GlFormat& f = glFormat(texture.format);
  glBindTexture(kGlTexture2D, texture.name);
  glPixelStorei(kGlUnpackAlignment, 1);
  // Lets a part of a wider image be uploaded without copying it out: for 16 columns of an image
  // 256 pixels wide, a row length of 256 makes the driver step a full source row between lines.
  if (row != 0) glPixelStorei(kGlUnpackRowLength, row);
  glTexSubImage2D(kGlTexture2D, 0, gx, gy, w, h, f.pixelFormat, f.type, pixels);
  // Row length is context state, not texture state. Left set, it would make the next
  // specifyTexture, which does not set it, step through its pixels with the wrong stride.
  if (row != 0) glPixelStorei(kGlUnpackRowLength, 0);
  glBindTexture(kGlTexture2D, 0);
}

// Derives the smaller levels from level 0, so it has to follow the upload, and be called again
// when later updates should show in them. It switches minification to blend between levels; a
// later specifyTexture puts the plain filter back.
void generateMipmaps(GlTexture& texture) {
  glBindTexture(kGlTexture2D, texture.name);
  glGenerateMipmap(kGlTexture2D);
  glTexParameteri(kGlTexture2D, kGlTextureMinFilter, static_cast<GLint>(kGlLinearMipmapLinear));
  glBindTexture(kGlTexture2D, 0);
}

// Leaves the texture bound to the given unit for drawing. A texture bound to unit 0 stays only
// until the next upload, update or mipmap call here, since those bind and then clear the 2D target
// of the active unit.
void bindTexture(GlTexture& texture, std::int64_t unit) {
  GLenum u = static_cast<GLenum>(glInt(unit));
  glActiveTexture(kGlTexture0 + u);
  glBindTexture(kGlTexture2D, texture.name);
  // Unit 0 is made active again because the editing functions do not select a unit; otherwise they
  // would replace the binding just made on this one.
  if (u != 0) glActiveTexture(kGlTexture0);
}

// Each unit keeps a separate binding per target, so layered must match what was bound: clearing
// the 2D target leaves a 2D array texture bound on the same unit, and the reverse.
void unbindTexture(std::int64_t unit, bool layered) {
  GLenum u = static_cast<GLenum>(glInt(unit));
  glActiveTexture(kGlTexture0 + u);
  glBindTexture(layered ? kGlTexture2DArray : kGlTexture2D, 0);
  if (u != 0) glActiveTexture(kGlTexture0);
}

// Turns the shared linear, edge-clamped sampler on or off for one unit. While bound, a sampler
// object overrides the filter and wrap of whatever texture is on that unit, without changing the
// texture; sampler 0 lets the texture's own settings apply again.
void setLinearSampler(std::int64_t unit, bool on) {
  // glBindSampler takes the plain unit index, not kGlTexture0 plus the index, and does not depend
  // on the active unit, so nothing has to be restored afterwards.
  GLuint u = static_cast<GLuint>(glInt(unit));
  if (!on) {
    glBindSampler(u, 0);
    return;
  }
  if (!gSharedSampler) {
    glGenSamplers(1, &gSharedSampler);
    glSamplerParameteri(gSharedSampler, kGlTextureMinFilter, static_cast<GLint>(kGlLinear));
    glSamplerParameteri(gSharedSampler, kGlTextureMagFilter, static_cast<GLint>(kGlLinear));
    glSamplerParameteri(gSharedSampler, kGlTextureWrapS, static_cast<GLint>(kGlClampToEdge));
    glSamplerParameteri(gSharedSampler, kGlTextureWrapT, static_cast<GLint>(kGlClampToEdge));
  }
  glBindSampler(u, gSharedSampler);
}

// May be called again, or after a refusal: the name and the count are 0 by then, so nothing is
// deleted or subtracted twice. The record itself stays and can be given storage again through
// resizeGpuTexture.
void freeGpuTexture(GlTexture& texture) {
  if (texture.name) glDeleteTextures(1, &texture.name);
  texture.name = 0;
  uncount(texture);
}

// A pending GL_OUT_OF_MEMORY, or a budget that the live textures already exceed (textures below
// the large size are never refused, so they can go past it).
bool gpuOutOfMemory() {
  // Read before the budget is looked at, so pending errors are consumed on each call. A driver
  // report therefore shows once, while an exceeded budget keeps answering true until textures are
  // freed. With a budget of 1 MB, one 1024 x 1024 texture at 4 bytes a pixel is accepted as small,
  // yet its 4194304 bytes make this true.
  const bool reported = readOutOfMemory();
  const std::int64_t limit = budget();
  return reported || (limit > 0 && gTotal > limit);
}

}  // namespace torlen::gl
