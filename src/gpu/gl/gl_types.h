/*
 * Declares the OpenGL names the back end calls and passes, from two macro lists that each take
 * another macro X and apply it to every row. The entry-point list expands here into function
 * pointers that are called with ordinary function syntax, so a call through a slot that is still
 * null is undefined behaviour. The constant list expands into typed GLenum values; its middle
 * column, OpenGL's own name, is not used by that expansion. Because the constants are unsigned,
 * code passing one where a signature takes GLint casts it, as the texture code does for filters
 * and wraps.
 */
#pragma once

// The OpenGL 3.3 core types, constants and entry-point slots that the OpenGL back end uses.
// Nothing links OpenGL: every slot is filled by name at run time (loadGlEntryPoints).

#include <cstddef>
#include <cstdint>

// The driver's sync object type; declared as OpenGL's headers do, so the slot types match.
struct __GLsync;

namespace torlen::gl {

using GLenum = unsigned int;
using GLboolean = unsigned char;
using GLbitfield = unsigned int;
using GLint = int;
using GLuint = unsigned int;
using GLsizei = int;
using GLfloat = float;
using GLdouble = double;
using GLubyte = std::uint8_t;
using GLchar = char;
using GLint64 = std::int64_t;
using GLuint64 = std::uint64_t;
using GLsizeiptr = long;
using GLintptr = long;
using GLsync = __GLsync*;

// The 132 entry points in table order: X(name, result, parameters).
#define TORLEN_GL_ENTRY_POINTS(X)                                                                 \
  X(glGetString, const GLubyte*, (GLenum))                                                        \
  X(glGetStringi, const GLubyte*, (GLenum, GLuint))                                               \
  X(glGetIntegerv, void, (GLenum, GLint*))                                                        \
  X(glIsEnabled, GLboolean, (GLenum))                                                             \
  X(glGetFloatv, void, (GLenum, GLfloat*))                                                        \
  X(glGetError, GLenum, ())                                                                       \
  X(glEnable, void, (GLenum))                                                                     \
  X(glDisable, void, (GLenum))                                                                    \
  X(glViewport, void, (GLint, GLint, GLsizei, GLsizei))                                           \
  X(glScissor, void, (GLint, GLint, GLsizei, GLsizei))                                            \
  X(glClearColor, void, (GLfloat, GLfloat, GLfloat, GLfloat))                                     \
  X(glClearDepth, void, (GLdouble))                                                               \
  X(glClearStencil, void, (GLint))                                                                \
  X(glClear, void, (GLbitfield))                                                                  \
  X(glDepthFunc, void, (GLenum))                                                                  \
  X(glDepthMask, void, (GLboolean))                                                               \
  X(glDepthRange, void, (GLdouble, GLdouble))                                                     \
  X(glColorMask, void, (GLboolean, GLboolean, GLboolean, GLboolean))                              \
  X(glBlendFunc, void, (GLenum, GLenum))                                                          \
  X(glBlendFuncSeparate, void, (GLenum, GLenum, GLenum, GLenum))                                  \
  X(glBlendEquation, void, (GLenum))                                                              \
  X(glCullFace, void, (GLenum))                                                                   \
  X(glFrontFace, void, (GLenum))                                                                  \
  X(glPolygonMode, void, (GLenum, GLenum))                                                        \
  X(glPolygonOffset, void, (GLfloat, GLfloat))                                                    \
  X(glLineWidth, void, (GLfloat))                                                                 \
  X(glPointSize, void, (GLfloat))                                                                 \
  X(glPixelStorei, void, (GLenum, GLint))                                                         \
  X(glReadPixels, void, (GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*))                  \
  X(glFlush, void, ())                                                                            \
  X(glPrimitiveRestartIndex, void, (GLuint))                                                      \
  X(glGenQueries, void, (GLsizei, GLuint*))                                                       \
  X(glDeleteQueries, void, (GLsizei, const GLuint*))                                              \
  X(glBeginQuery, void, (GLenum, GLuint))                                                         \
  X(glEndQuery, void, (GLenum))                                                                   \
  X(glGetQueryObjectuiv, void, (GLuint, GLenum, GLuint*))                                         \
  X(glGetQueryObjectui64v, void, (GLuint, GLenum, GLuint64*))                                     \
  X(glFinish, void, ())                                                                           \
  X(glStencilFunc, void, (GLenum, GLint, GLuint))                                                 \
  X(glStencilOp, void, (GLenum, GLenum, GLenum))                                                  \
  X(glStencilMask, void, (GLuint))                                                                \
  X(glReadBuffer, void, (GLenum))                                                                 \
  X(glDrawBuffer, void, (GLenum))                                                                 \
  X(glDrawBuffers, void, (GLsizei, const GLenum*))                                                \
  X(glClearBufferuiv, void, (GLenum, GLint, const GLuint*))                                       \
  X(glGetBooleanv, void, (GLenum, GLboolean*))                                                    \
  X(glGetFramebufferAttachmentParameteriv, void, (GLenum, GLenum, GLenum, GLint*))                \
  X(glGetRenderbufferParameteriv, void, (GLenum, GLenum, GLint*))                                 \
  X(glClearDepthf, void, (GLfloat))                                                               \
  X(glDepthRangef, void, (GLfloat, GLfloat))                                                      \
  X(glCreateShader, GLuint, (GLenum))                                                             \
  X(glShaderSource, void, (GLuint, GLsizei, const GLchar* const*, const GLint*))                  \
  X(glCompileShader, void, (GLuint))                                                              \
  X(glGetShaderiv, void, (GLuint, GLenum, GLint*))                                                \
  X(glGetShaderInfoLog, void, (GLuint, GLsizei, GLsizei*, GLchar*))                               \
  X(glDeleteShader, void, (GLuint))                                                               \
  X(glCreateProgram, GLuint, ())                                                                  \
  X(glAttachShader, void, (GLuint, GLuint))                                                       \
  X(glLinkProgram, void, (GLuint))                                                                \
  X(glGetProgramiv, void, (GLuint, GLenum, GLint*))                                               \
  X(glGetProgramInfoLog, void, (GLuint, GLsizei, GLsizei*, GLchar*))                              \
  X(glUseProgram, void, (GLuint))                                                                 \
  X(glDeleteProgram, void, (GLuint))                                                              \
  X(glGetUniformLocation, GLint, (GLuint, const GLchar*))                                         \
  X(glGetAttribLocation, GLint, (GLuint, const GLchar*))                                          \
  X(glBindAttribLocation, void, (GLuint, GLuint, const GLchar*))                                  \
  X(glBindFragDataLocation, void, (GLuint, GLuint, const GLchar*))                                \
  X(glUniform1i, void, (GLint, GLint))                                                            \
  X(glUniform1f, void, (GLint, GLfloat))                                                          \
  X(glUniform2i, void, (GLint, GLint, GLint))                                                     \
  X(glUniform4i, void, (GLint, GLint, GLint, GLint, GLint))                                       \
  X(glUniform2f, void, (GLint, GLfloat, GLfloat))                                                 \
  X(glUniform3f, void, (GLint, GLfloat, GLfloat, GLfloat))                                        \
  X(glUniform4f, void, (GLint, GLfloat, GLfloat, GLfloat, GLfloat))                               \
  X(glUniform1fv, void, (GLint, GLsizei, const GLfloat*))                                         \
  X(glUniform2fv, void, (GLint, GLsizei, const GLfloat*))                                         \
  X(glUniform3fv, void, (GLint, GLsizei, const GLfloat*))                                         \
  X(glUniform4fv, void, (GLint, GLsizei, const GLfloat*))                                         \
  X(glUniformMatrix3fv, void, (GLint, GLsizei, GLboolean, const GLfloat*))                        \
  X(glUniformMatrix4fv, void, (GLint, GLsizei, GLboolean, const GLfloat*))                        \
  X(glGenBuffers, void, (GLsizei, GLuint*))                                                       \
  X(glBindBuffer, void, (GLenum, GLuint))                                                         \
  X(glBufferData, void, (GLenum, GLsizeiptr, const void*, GLenum))                                \
  X(glBufferSubData, void, (GLenum, GLintptr, GLsizeiptr, const void*))                           \
  X(glMapBufferRange, void*, (GLenum, GLintptr, GLsizeiptr, GLbitfield))                          \
  X(glUnmapBuffer, GLboolean, (GLenum))                                                           \
  X(glFenceSync, GLsync, (GLenum, GLbitfield))                                                    \
  X(glClientWaitSync, GLenum, (GLsync, GLbitfield, GLuint64))                                     \
  X(glDeleteSync, void, (GLsync))                                                                 \
  X(glDeleteBuffers, void, (GLsizei, const GLuint*))                                              \
  X(glGenVertexArrays, void, (GLsizei, GLuint*))                                                  \
  X(glBindVertexArray, void, (GLuint))                                                            \
  X(glDeleteVertexArrays, void, (GLsizei, const GLuint*))                                         \
  X(glEnableVertexAttribArray, void, (GLuint))                                                    \
  X(glDisableVertexAttribArray, void, (GLuint))                                                   \
  X(glVertexAttribPointer, void, (GLuint, GLint, GLenum, GLboolean, GLsizei, const void*))        \
  X(glVertexAttribIPointer, void, (GLuint, GLint, GLenum, GLsizei, const void*))                  \
  X(glVertexAttribDivisor, void, (GLuint, GLuint))                                                \
  X(glDrawArrays, void, (GLenum, GLint, GLsizei))                                                 \
  X(glDrawElements, void, (GLenum, GLsizei, GLenum, const void*))                                 \
  X(glDrawArraysInstanced, void, (GLenum, GLint, GLsizei, GLsizei))                               \
  X(glDrawElementsInstanced, void, (GLenum, GLsizei, GLenum, const void*, GLsizei))               \
  X(glGenTextures, void, (GLsizei, GLuint*))                                                      \
  X(glBindTexture, void, (GLenum, GLuint))                                                        \
  X(glTexImage2D, void,                                                                           \
    (GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*))                 \
  X(glTexSubImage2D, void,                                                                        \
    (GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*))                 \
  X(glTexImage3D, void,                                                                           \
    (GLenum, GLint, GLint, GLsizei, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*))        \
  X(glTexSubImage3D, void,                                                                        \
    (GLenum, GLint, GLint, GLint, GLint, GLsizei, GLsizei, GLsizei, GLenum, GLenum, const void*)) \
  X(glTexParameteri, void, (GLenum, GLenum, GLint))                                               \
  X(glTexParameteriv, void, (GLenum, GLenum, const GLint*))                                       \
  X(glDeleteTextures, void, (GLsizei, const GLuint*))                                             \
  X(glActiveTexture, void, (GLenum))                                                              \
  X(glGenerateMipmap, void, (GLenum))                                                             \
  X(glGenSamplers, void, (GLsizei, GLuint*))                                                      \
  X(glDeleteSamplers, void, (GLsizei, const GLuint*))                                             \
  X(glBindSampler, void, (GLuint, GLuint))                                                        \
  X(glSamplerParameteri, void, (GLuint, GLenum, GLint))                                           \
  X(glGetTexImage, void, (GLenum, GLint, GLenum, GLenum, void*))                                  \
  X(glTexImage2DMultisample, void, (GLenum, GLsizei, GLenum, GLsizei, GLsizei, GLboolean))        \
  X(glGenFramebuffers, void, (GLsizei, GLuint*))                                                  \
  X(glBindFramebuffer, void, (GLenum, GLuint))                                                    \
  X(glFramebufferTexture2D, void, (GLenum, GLenum, GLenum, GLuint, GLint))                        \
  X(glFramebufferTextureLayer, void, (GLenum, GLenum, GLuint, GLint, GLint))                      \
  X(glCheckFramebufferStatus, GLenum, (GLenum))                                                   \
  X(glDeleteFramebuffers, void, (GLsizei, const GLuint*))                                         \
  X(glGenRenderbuffers, void, (GLsizei, GLuint*))                                                 \
  X(glBindRenderbuffer, void, (GLenum, GLuint))                                                   \
  X(glRenderbufferStorage, void, (GLenum, GLenum, GLsizei, GLsizei))                              \
  X(glRenderbufferStorageMultisample, void, (GLenum, GLsizei, GLenum, GLsizei, GLsizei))          \
  X(glFramebufferRenderbuffer, void, (GLenum, GLenum, GLenum, GLuint))                            \
  X(glDeleteRenderbuffers, void, (GLsizei, const GLuint*))                                        \
  X(glBlitFramebuffer, void,                                                                      \
    (GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum))

// One process-wide slot per entry point, null until loadGlEntryPoints fills it.
#define TORLEN_GL_SLOT(name, result, parameters) extern result(*name) parameters;
// Turns each row into a declaration: X(glGetError, GLenum, ()) becomes an extern pointer named
// glGetError to a function that takes nothing and returns GLenum. The parentheses around each
// parameter list keep its commas from splitting the macro's arguments. These lines only declare,
// so every slot also needs exactly one definition in a source file; expanding the same list there
// keeps names and types in step. The pointers live in torlen::gl, which keeps them apart from
// global functions of the same names. A signature that differs from the driver's still compiles,
// and calling through it is undefined behaviour.
TORLEN_GL_ENTRY_POINTS(TORLEN_GL_SLOT)
#undef TORLEN_GL_SLOT

// The constants the back end passes, as OpenGL's headers number them.
#define TORLEN_GL_CONSTANTS(X)                                         \
  X(kGlNoError, GL_NO_ERROR, 0)                                        \
  X(kGlOutOfMemory, GL_OUT_OF_MEMORY, 0x0505)                          \
  X(kGlVendor, GL_VENDOR, 0x1F00)                                      \
  X(kGlRenderer, GL_RENDERER, 0x1F01)                                  \
  X(kGlVersion, GL_VERSION, 0x1F02)                                    \
  X(kGlExtensions, GL_EXTENSIONS, 0x1F03)                              \
  X(kGlShadingLanguageVersion, GL_SHADING_LANGUAGE_VERSION, 0x8B8C)    \
  X(kGlNumExtensions, GL_NUM_EXTENSIONS, 0x821D)                       \
  X(kGlMaxTextureSize, GL_MAX_TEXTURE_SIZE, 0x0D33)                    \
  X(kGlVertexShader, GL_VERTEX_SHADER, 0x8B31)                         \
  X(kGlFragmentShader, GL_FRAGMENT_SHADER, 0x8B30)                     \
  X(kGlCompileStatus, GL_COMPILE_STATUS, 0x8B81)                       \
  X(kGlLinkStatus, GL_LINK_STATUS, 0x8B82)                             \
  X(kGlInfoLogLength, GL_INFO_LOG_LENGTH, 0x8B84)                      \
  X(kGlViewport, GL_VIEWPORT, 0x0BA2)                                  \
  X(kGlScissorTest, GL_SCISSOR_TEST, 0x0C11)                           \
  X(kGlScissorBox, GL_SCISSOR_BOX, 0x0C10)                             \
  X(kGlBlend, GL_BLEND, 0x0BE2)                                        \
  X(kGlDepthTest, GL_DEPTH_TEST, 0x0B71)                               \
  X(kGlDepthWritemask, GL_DEPTH_WRITEMASK, 0x0B72)                     \
  X(kGlColorWritemask, GL_COLOR_WRITEMASK, 0x0C23)                     \
  X(kGlCullFace, GL_CULL_FACE, 0x0B44)                                 \
  X(kGlFront, GL_FRONT, 0x0404)                                        \
  X(kGlBack, GL_BACK, 0x0405)                                          \
  X(kGlLess, GL_LESS, 0x0201)                                          \
  X(kGlLequal, GL_LEQUAL, 0x0203)                                      \
  X(kGlAlways, GL_ALWAYS, 0x0207)                                      \
  X(kGlFuncAdd, GL_FUNC_ADD, 0x8006)                                   \
  X(kGlMax, GL_MAX, 0x8008)                                            \
  X(kGlOne, GL_ONE, 1)                                                 \
  X(kGlSrcAlpha, GL_SRC_ALPHA, 0x0302)                                 \
  X(kGlOneMinusSrcAlpha, GL_ONE_MINUS_SRC_ALPHA, 0x0303)               \
  X(kGlLines, GL_LINES, 0x0001)                                        \
  X(kGlTriangles, GL_TRIANGLES, 0x0004)                                \
  X(kGlTriangleStrip, GL_TRIANGLE_STRIP, 0x0005)                       \
  X(kGlTriangleFan, GL_TRIANGLE_FAN, 0x0006)                           \
  X(kGlStaticDraw, GL_STATIC_DRAW, 0x88E4)                             \
  X(kGlDynamicDraw, GL_DYNAMIC_DRAW, 0x88E8)                           \
  X(kGlStreamDraw, GL_STREAM_DRAW, 0x88E0)                             \
  X(kGlStreamRead, GL_STREAM_READ, 0x88E1)                             \
  X(kGlArrayBuffer, GL_ARRAY_BUFFER, 0x8892)                           \
  X(kGlElementArrayBuffer, GL_ELEMENT_ARRAY_BUFFER, 0x8893)            \
  X(kGlPixelPackBuffer, GL_PIXEL_PACK_BUFFER, 0x88EB)                  \
  X(kGlPrimitiveRestart, GL_PRIMITIVE_RESTART, 0x8F9D)                 \
  X(kGlFloat, GL_FLOAT, 0x1406)                                        \
  X(kGlHalfFloat, GL_HALF_FLOAT, 0x140B)                               \
  X(kGlUnsignedByte, GL_UNSIGNED_BYTE, 0x1401)                         \
  X(kGlUnsignedShort, GL_UNSIGNED_SHORT, 0x1403)                       \
  X(kGlUnsignedInt, GL_UNSIGNED_INT, 0x1405)                           \
  X(kGlUnsignedInt2101010Rev, GL_UNSIGNED_INT_2_10_10_10_REV, 0x8368)  \
  X(kGlUnsignedInt248, GL_UNSIGNED_INT_24_8, 0x84FA)                   \
  X(kGlR8, GL_R8, 0x8229)                                              \
  X(kGlRgba8, GL_RGBA8, 0x8058)                                        \
  X(kGlRgb10A2, GL_RGB10_A2, 0x8059)                                   \
  X(kGlRgba16, GL_RGBA16, 0x805B)                                      \
  X(kGlR32f, GL_R32F, 0x822E)                                          \
  X(kGlRg32f, GL_RG32F, 0x8230)                                        \
  X(kGlRgba16f, GL_RGBA16F, 0x881A)                                    \
  X(kGlRgba32f, GL_RGBA32F, 0x8814)                                    \
  X(kGlRgba32ui, GL_RGBA32UI, 0x8D70)                                  \
  X(kGlDepthComponent32f, GL_DEPTH_COMPONENT32F, 0x8CAC)               \
  X(kGlDepth24Stencil8, GL_DEPTH24_STENCIL8, 0x88F0)                   \
  X(kGlRed, GL_RED, 0x1903)                                            \
  X(kGlRg, GL_RG, 0x8227)                                              \
  X(kGlRgba, GL_RGBA, 0x1908)                                          \
  X(kGlRgbaInteger, GL_RGBA_INTEGER, 0x8D99)                           \
  X(kGlDepthComponent, GL_DEPTH_COMPONENT, 0x1902)                     \
  X(kGlDepthStencil, GL_DEPTH_STENCIL, 0x84F9)                         \
  X(kGlTexture2D, GL_TEXTURE_2D, 0x0DE1)                               \
  X(kGlTexture2DArray, GL_TEXTURE_2D_ARRAY, 0x8C1A)                    \
  X(kGlTexture0, GL_TEXTURE0, 0x84C0)                                  \
  X(kGlUnpackAlignment, GL_UNPACK_ALIGNMENT, 0x0CF5)                   \
  X(kGlUnpackRowLength, GL_UNPACK_ROW_LENGTH, 0x0CF2)                  \
  X(kGlPackAlignment, GL_PACK_ALIGNMENT, 0x0D05)                       \
  X(kGlTextureMinFilter, GL_TEXTURE_MIN_FILTER, 0x2801)                \
  X(kGlTextureMagFilter, GL_TEXTURE_MAG_FILTER, 0x2800)                \
  X(kGlTextureWrapS, GL_TEXTURE_WRAP_S, 0x2802)                        \
  X(kGlTextureWrapT, GL_TEXTURE_WRAP_T, 0x2803)                        \
  X(kGlNearest, GL_NEAREST, 0x2600)                                    \
  X(kGlLinear, GL_LINEAR, 0x2601)                                      \
  X(kGlLinearMipmapLinear, GL_LINEAR_MIPMAP_LINEAR, 0x2703)            \
  X(kGlClampToEdge, GL_CLAMP_TO_EDGE, 0x812F)                          \
  X(kGlRepeat, GL_REPEAT, 0x2901)                                      \
  X(kGlFramebuffer, GL_FRAMEBUFFER, 0x8D40)                            \
  X(kGlReadFramebuffer, GL_READ_FRAMEBUFFER, 0x8CA8)                   \
  X(kGlDrawFramebuffer, GL_DRAW_FRAMEBUFFER, 0x8CA9)                   \
  X(kGlDrawFramebufferBinding, GL_DRAW_FRAMEBUFFER_BINDING, 0x8CA6)    \
  X(kGlReadFramebufferBinding, GL_READ_FRAMEBUFFER_BINDING, 0x8CAA)    \
  X(kGlRenderbuffer, GL_RENDERBUFFER, 0x8D41)                          \
  X(kGlColorAttachment0, GL_COLOR_ATTACHMENT0, 0x8CE0)                 \
  X(kGlDepthAttachment, GL_DEPTH_ATTACHMENT, 0x8D00)                   \
  X(kGlDepthStencilAttachment, GL_DEPTH_STENCIL_ATTACHMENT, 0x821A)    \
  X(kGlFramebufferComplete, GL_FRAMEBUFFER_COMPLETE, 0x8CD5)           \
  X(kGlNone, GL_NONE, 0)                                               \
  X(kGlColorBufferBit, GL_COLOR_BUFFER_BIT, 0x4000)                    \
  X(kGlDepthBufferBit, GL_DEPTH_BUFFER_BIT, 0x0100)                    \
  X(kGlMapReadBit, GL_MAP_READ_BIT, 0x0001)                            \
  X(kGlSyncGpuCommandsComplete, GL_SYNC_GPU_COMMANDS_COMPLETE, 0x9117) \
  X(kGlSyncFlushCommandsBit, GL_SYNC_FLUSH_COMMANDS_BIT, 0x1)          \
  X(kGlAlreadySignaled, GL_ALREADY_SIGNALED, 0x911A)                   \
  X(kGlTimeoutExpired, GL_TIMEOUT_EXPIRED, 0x911B)                     \
  X(kGlConditionSatisfied, GL_CONDITION_SATISFIED, 0x911C)             \
  X(kGlWaitFailed, GL_WAIT_FAILED, 0x911D)                             \
  X(kGlTimeElapsed, GL_TIME_ELAPSED, 0x88BF)                           \
  X(kGlQueryResult, GL_QUERY_RESULT, 0x8866)                           \
  X(kGlQueryResultAvailable, GL_QUERY_RESULT_AVAILABLE, 0x8867)

#define TORLEN_GL_CONSTANT(name, glName, value) inline constexpr GLenum name = value;
TORLEN_GL_CONSTANTS(TORLEN_GL_CONSTANT)
#undef TORLEN_GL_CONSTANT

}  // namespace torlen::gl
