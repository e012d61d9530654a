// Oracle: Khronos' own header (GL/glcorearb.h) for every slot's type and every constant, and
// Mesa's driver for the real check.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "gl_fixture.h"
#include "gpu/gl/gl_steps.h"
#include "gpu/gl/gl_types.h"
#include "support/test_support.h"

#include <GL/glcorearb.h>

namespace torlen {
namespace {

using gl::GlProc;

// Each slot with Khronos' pointer type for it, in table order.
#define TORLEN_KHRONOS_TYPES(X)                                                          \
  X(glGetString, PFNGLGETSTRINGPROC)                                                     \
  X(glGetStringi, PFNGLGETSTRINGIPROC)                                                   \
  X(glGetIntegerv, PFNGLGETINTEGERVPROC)                                                 \
  X(glIsEnabled, PFNGLISENABLEDPROC)                                                     \
  X(glGetFloatv, PFNGLGETFLOATVPROC)                                                     \
  X(glGetError, PFNGLGETERRORPROC)                                                       \
  X(glEnable, PFNGLENABLEPROC)                                                           \
  X(glDisable, PFNGLDISABLEPROC)                                                         \
  X(glViewport, PFNGLVIEWPORTPROC)                                                       \
  X(glScissor, PFNGLSCISSORPROC)                                                         \
  X(glClearColor, PFNGLCLEARCOLORPROC)                                                   \
  X(glClearDepth, PFNGLCLEARDEPTHPROC)                                                   \
  X(glClearStencil, PFNGLCLEARSTENCILPROC)                                               \
  X(glClear, PFNGLCLEARPROC)                                                             \
  X(glDepthFunc, PFNGLDEPTHFUNCPROC)                                                     \
  X(glDepthMask, PFNGLDEPTHMASKPROC)                                                     \
  X(glDepthRange, PFNGLDEPTHRANGEPROC)                                                   \
  X(glColorMask, PFNGLCOLORMASKPROC)                                                     \
  X(glBlendFunc, PFNGLBLENDFUNCPROC)                                                     \
  X(glBlendFuncSeparate, PFNGLBLENDFUNCSEPARATEPROC)                                     \
  X(glBlendEquation, PFNGLBLENDEQUATIONPROC)                                             \
  X(glCullFace, PFNGLCULLFACEPROC)                                                       \
  X(glFrontFace, PFNGLFRONTFACEPROC)                                                     \
  X(glPolygonMode, PFNGLPOLYGONMODEPROC)                                                 \
  X(glPolygonOffset, PFNGLPOLYGONOFFSETPROC)                                             \
  X(glLineWidth, PFNGLLINEWIDTHPROC)                                                     \
  X(glPointSize, PFNGLPOINTSIZEPROC)                                                     \
  X(glPixelStorei, PFNGLPIXELSTOREIPROC)                                                 \
  X(glReadPixels, PFNGLREADPIXELSPROC)                                                   \
  X(glFlush, PFNGLFLUSHPROC)                                                             \
  X(glPrimitiveRestartIndex, PFNGLPRIMITIVERESTARTINDEXPROC)                             \
  X(glGenQueries, PFNGLGENQUERIESPROC)                                                   \
  X(glDeleteQueries, PFNGLDELETEQUERIESPROC)                                             \
  X(glBeginQuery, PFNGLBEGINQUERYPROC)                                                   \
  X(glEndQuery, PFNGLENDQUERYPROC)                                                       \
  X(glGetQueryObjectuiv, PFNGLGETQUERYOBJECTUIVPROC)                                     \
  X(glGetQueryObjectui64v, PFNGLGETQUERYOBJECTUI64VPROC)                                 \
  X(glFinish, PFNGLFINISHPROC)                                                           \
  X(glStencilFunc, PFNGLSTENCILFUNCPROC)                                                 \
  X(glStencilOp, PFNGLSTENCILOPPROC)                                                     \
  X(glStencilMask, PFNGLSTENCILMASKPROC)                                                 \
  X(glReadBuffer, PFNGLREADBUFFERPROC)                                                   \
  X(glDrawBuffer, PFNGLDRAWBUFFERPROC)                                                   \
  X(glDrawBuffers, PFNGLDRAWBUFFERSPROC)                                                 \
  X(glClearBufferuiv, PFNGLCLEARBUFFERUIVPROC)                                           \
  X(glGetBooleanv, PFNGLGETBOOLEANVPROC)                                                 \
  X(glGetFramebufferAttachmentParameteriv, PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC) \
  X(glGetRenderbufferParameteriv, PFNGLGETRENDERBUFFERPARAMETERIVPROC)                   \
  X(glClearDepthf, PFNGLCLEARDEPTHFPROC)                                                 \
  X(glDepthRangef, PFNGLDEPTHRANGEFPROC)                                                 \
  X(glCreateShader, PFNGLCREATESHADERPROC)                                               \
  X(glShaderSource, PFNGLSHADERSOURCEPROC)                                               \
  X(glCompileShader, PFNGLCOMPILESHADERPROC)                                             \
  X(glGetShaderiv, PFNGLGETSHADERIVPROC)                                                 \
  X(glGetShaderInfoLog, PFNGLGETSHADERINFOLOGPROC)                                       \
  X(glDeleteShader, PFNGLDELETESHADERPROC)                                               \
  X(glCreateProgram, PFNGLCREATEPROGRAMPROC)                                             \
  X(glAttachShader, PFNGLATTACHSHADERPROC)                                               \
  X(glLinkProgram, PFNGLLINKPROGRAMPROC)                                                 \
  X(glGetProgramiv, PFNGLGETPROGRAMIVPROC)                                               \
  X(glGetProgramInfoLog, PFNGLGETPROGRAMINFOLOGPROC)                                     \
  X(glUseProgram, PFNGLUSEPROGRAMPROC)                                                   \
  X(glDeleteProgram, PFNGLDELETEPROGRAMPROC)                                             \
  X(glGetUniformLocation, PFNGLGETUNIFORMLOCATIONPROC)                                   \
  X(glGetAttribLocation, PFNGLGETATTRIBLOCATIONPROC)                                     \
  X(glBindAttribLocation, PFNGLBINDATTRIBLOCATIONPROC)                                   \
  X(glBindFragDataLocation, PFNGLBINDFRAGDATALOCATIONPROC)                               \
  X(glUniform1i, PFNGLUNIFORM1IPROC)                                                     \
  X(glUniform1f, PFNGLUNIFORM1FPROC)                                                     \
  X(glUniform2i, PFNGLUNIFORM2IPROC)                                                     \
  X(glUniform4i, PFNGLUNIFORM4IPROC)                                                     \
  X(glUniform2f, PFNGLUNIFORM2FPROC)                                                     \
  X(glUniform3f, PFNGLUNIFORM3FPROC)                                                     \
  X(glUniform4f, PFNGLUNIFORM4FPROC)                                                     \
  X(glUniform1fv, PFNGLUNIFORM1FVPROC)                                                   \
  X(glUniform2fv, PFNGLUNIFORM2FVPROC)                                                   \
  X(glUniform3fv, PFNGLUNIFORM3FVPROC)                                                   \
  X(glUniform4fv, PFNGLUNIFORM4FVPROC)                                                   \
  X(glUniformMatrix3fv, PFNGLUNIFORMMATRIX3FVPROC)                                       \
  X(glUniformMatrix4fv, PFNGLUNIFORMMATRIX4FVPROC)                                       \
  X(glGenBuffers, PFNGLGENBUFFERSPROC)                                                   \
  X(glBindBuffer, PFNGLBINDBUFFERPROC)                                                   \
  X(glBufferData, PFNGLBUFFERDATAPROC)                                                   \
  X(glBufferSubData, PFNGLBUFFERSUBDATAPROC)                                             \
  X(glMapBufferRange, PFNGLMAPBUFFERRANGEPROC)                                           \
  X(glUnmapBuffer, PFNGLUNMAPBUFFERPROC)                                                 \
  X(glFenceSync, PFNGLFENCESYNCPROC)                                                     \
  X(glClientWaitSync, PFNGLCLIENTWAITSYNCPROC)                                           \
  X(glDeleteSync, PFNGLDELETESYNCPROC)                                                   \
  X(glDeleteBuffers, PFNGLDELETEBUFFERSPROC)                                             \
  X(glGenVertexArrays, PFNGLGENVERTEXARRAYSPROC)                                         \
  X(glBindVertexArray, PFNGLBINDVERTEXARRAYPROC)                                         \
  X(glDeleteVertexArrays, PFNGLDELETEVERTEXARRAYSPROC)                                   \
  X(glEnableVertexAttribArray, PFNGLENABLEVERTEXATTRIBARRAYPROC)                         \
  X(glDisableVertexAttribArray, PFNGLDISABLEVERTEXATTRIBARRAYPROC)                       \
  X(glVertexAttribPointer, PFNGLVERTEXATTRIBPOINTERPROC)                                 \
  X(glVertexAttribIPointer, PFNGLVERTEXATTRIBIPOINTERPROC)                               \
  X(glVertexAttribDivisor, PFNGLVERTEXATTRIBDIVISORPROC)                                 \
  X(glDrawArrays, PFNGLDRAWARRAYSPROC)                                                   \
  X(glDrawElements, PFNGLDRAWELEMENTSPROC)                                               \
  X(glDrawArraysInstanced, PFNGLDRAWARRAYSINSTANCEDPROC)                                 \
  X(glDrawElementsInstanced, PFNGLDRAWELEMENTSINSTANCEDPROC)                             \
  X(glGenTextures, PFNGLGENTEXTURESPROC)                                                 \
  X(glBindTexture, PFNGLBINDTEXTUREPROC)                                                 \
  X(glTexImage2D, PFNGLTEXIMAGE2DPROC)                                                   \
  X(glTexSubImage2D, PFNGLTEXSUBIMAGE2DPROC)                                             \
  X(glTexImage3D, PFNGLTEXIMAGE3DPROC)                                                   \
  X(glTexSubImage3D, PFNGLTEXSUBIMAGE3DPROC)                                             \
  X(glTexParameteri, PFNGLTEXPARAMETERIPROC)                                             \
  X(glTexParameteriv, PFNGLTEXPARAMETERIVPROC)                                           \
  X(glDeleteTextures, PFNGLDELETETEXTURESPROC)                                           \
  X(glActiveTexture, PFNGLACTIVETEXTUREPROC)                                             \
  X(glGenerateMipmap, PFNGLGENERATEMIPMAPPROC)                                           \
  X(glGenSamplers, PFNGLGENSAMPLERSPROC)                                                 \
  X(glDeleteSamplers, PFNGLDELETESAMPLERSPROC)                                           \
  X(glBindSampler, PFNGLBINDSAMPLERPROC)                                                 \
  X(glSamplerParameteri, PFNGLSAMPLERPARAMETERIPROC)                                     \
  X(glGetTexImage, PFNGLGETTEXIMAGEPROC)                                                 \
  X(glTexImage2DMultisample, PFNGLTEXIMAGE2DMULTISAMPLEPROC)                             \
  X(glGenFramebuffers, PFNGLGENFRAMEBUFFERSPROC)                                         \
  X(glBindFramebuffer, PFNGLBINDFRAMEBUFFERPROC)                                         \
  X(glFramebufferTexture2D, PFNGLFRAMEBUFFERTEXTURE2DPROC)                               \
  X(glFramebufferTextureLayer, PFNGLFRAMEBUFFERTEXTURELAYERPROC)                         \
  X(glCheckFramebufferStatus, PFNGLCHECKFRAMEBUFFERSTATUSPROC)                           \
  X(glDeleteFramebuffers, PFNGLDELETEFRAMEBUFFERSPROC)                                   \
  X(glGenRenderbuffers, PFNGLGENRENDERBUFFERSPROC)                                       \
  X(glBindRenderbuffer, PFNGLBINDRENDERBUFFERPROC)                                       \
  X(glRenderbufferStorage, PFNGLRENDERBUFFERSTORAGEPROC)                                 \
  X(glRenderbufferStorageMultisample, PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC)           \
  X(glFramebufferRenderbuffer, PFNGLFRAMEBUFFERRENDERBUFFERPROC)                         \
  X(glDeleteRenderbuffers, PFNGLDELETERENDERBUFFERSPROC)                                 \
  X(glBlitFramebuffer, PFNGLBLITFRAMEBUFFERPROC)

// The comparison is exact: parameter types, return type and calling convention all belong to the
// pointer type, so a slot that differs from the header in one argument, say a signed count for an
// unsigned one, stops the build with the slot's name in the message.
#define TORLEN_CHECK_SLOT(name, khronos) \
  static_assert(std::is_same_v<decltype(gl::name), khronos>, #name " type");
// Expands to one static_assert for each row, so these checks cost nothing at run time. A slot that
// the table has and the list lacks goes unnoticed here; the first test below catches that by
// comparing names.
TORLEN_KHRONOS_TYPES(TORLEN_CHECK_SLOT)
#undef TORLEN_CHECK_SLOT

#define TORLEN_CHECK_CONSTANT(name, glName, value) \
  static_assert(gl::name == glName, #name " value");
TORLEN_GL_CONSTANTS(TORLEN_CHECK_CONSTANT)
#undef TORLEN_CHECK_CONSTANT

TEST(GlEntryPoints, TableListsEveryCheckedSlotInOrder) {
// Keeps the name as a string literal and drops the type. The comma it leaves after the last name
// is allowed in a braced list.
#define TORLEN_NAME(name, khronos) #name,
  // Built from the same list as the type checks, so a name in here is one whose pointer type was
  // compared with the header.
  const std::vector<std::string> checked = {TORLEN_KHRONOS_TYPES(TORLEN_NAME)};
#undef TORLEN_NAME
  std::vector<std::string> table;
  // The slots are read in the order the table stores them, which the comparison with the list
  // depends on.
  for (const gl::GlEntryPoint& e : gl::glEntryPoints()) table.emplace_back(e.name);
  // A row added to the table needs this number, the list above and the positions below changed
  // together. The size has its own check so that a missing row shows as a count before the long
  // list of names is printed.
  EXPECT_EQ(table.size(), 132u);
  EXPECT_EQ(table, checked);
  // The fixed positions hold the order down independently of the list: if the table and the list
  // were both reordered in the same way, the comparison above would still pass, and these would
  // not.
  EXPECT_EQ(table[0], "glGetString");
  EXPECT_EQ(table[49], "glDepthRangef");
  EXPECT_EQ(table[131], "glBlitFramebuffer");
}

// Needs no context, since the parser works on text alone. A version counts when a number, a dot
// and a digit follow one another; otherwise both parts are 0, which compares below any real
// version.
TEST(GlEntryPoints, VersionTextsParse) {
  // The numbers are 64 bits wide because one case expects the largest such value.
  struct Case {
    const char* text;
    std::int64_t major, minor;
  };
  // Words before the first number are skipped, so "OpenGL ES 3.2 Mesa 23.2" gives 3 and 2 and the
  // later 23.2 is ignored. "4" and "4.x" have no digit after a dot and give 0 and 0, not 4 and 0.
  // "3.10" gives minor 1, so one digit of the minor part is expected. A major number too long for
  // 64 bits stops at INT64_MAX instead of wrapping, and the minor 5 after it is still read.
  const Case cases[] = {
      {"4.6.0 NVIDIA 535.54", 4, 6},
      {"3.2.0", 3, 2},
      {"OpenGL ES 3.2 Mesa 23.2", 3, 2},
      {"4", 0, 0},
      {"3.10", 3, 1},
      {"", 0, 0},
      {"no digits", 0, 0},
      {"4.x", 0, 0},
      {"99999999999999999999999999.5", INT64_MAX, 5},
      {"4.5 (Core Profile) Mesa 23.2.1", 4, 5},
  };
  for (const Case& c : cases) {
    // The text is added to each message because the numbers alone would not tell which row failed.
    auto [major, minor] = gl::parseGlVersion(c.text);
    EXPECT_EQ(major, c.major) << c.text;
    EXPECT_EQ(minor, c.minor) << c.text;
  }
}

// Scripted driver texts for the check.
const char* gVersion = nullptr;
// These are globals because glGetString is a plain function pointer and its replacement has
// nowhere else to carry data. A null pointer plays a driver that returns no text, which differs
// from one that returns an empty text.
const char* gRenderer = nullptr;
const char* gVendor = nullptr;
// Has the exact signature of the glGetString slot so that it can be put there. It answers the
// three names the verdict is built from and gives null for any other name.
const gl::GLubyte* scriptedString(gl::GLenum name) {
  const char* text = name == gl::kGlVersion    ? gVersion
                     : name == gl::kGlRenderer ? gRenderer
                     : name == gl::kGlVendor   ? gVendor
                                               : nullptr;
  // OpenGL hands out its texts as unsigned bytes, hence the cast. A null text stays null through
  // it, so the null rows reach the check as null.
  return reinterpret_cast<const gl::GLubyte*>(text);
}

// Puts a slot back when the case ends.
template <class Slot>
struct SlotSwap {
  // The old value is copied into saved_ in the initialiser list, before the body overwrites the
  // slot. Both arguments must have the same type for Slot to be deduced, which is why a bare
  // nullptr cannot be passed.
  SlotSwap(Slot& slot, Slot replacement) : slot_(slot), saved_(slot) { slot_ = replacement; }
  // Runs when the scope ends, also after an early return from a failed assertion. Swaps of the
  // same slot in nested or successive declarations undo in reverse order, which brings back the
  // first value.
  ~SlotSwap() { slot_ = saved_; }
  // A reference, so the slot has to outlive the swap; the slots used here are globals.
  Slot& slot_;
  Slot saved_;
};

// Runs without a context: the check reads its texts through the replaced slot and takes the
// missing names as an argument, so every sentence can be tried without a driver that has the
// fault.
TEST(GlDriverCheck, SentencesFollowTheDriverTexts) {
  // Stays in force to the end of the test, so whatever glGetString held before, loaded or not, is
  // what later tests find.
  SlotSwap swap(gl::glGetString, &scriptedString);
  // More names than the sentence will list, in the order in which they are expected to be quoted.
  std::vector<std::string> six = {"glFenceSync",      "glClientWaitSync", "glDeleteSync",
                                  "glMapBufferRange", "glUnmapBuffer",    "glBlitFramebuffer"};
  // An empty verdict means that the driver is good enough to draw with.
  struct Case {
    const char *version, *renderer, *vendor;
    std::vector<std::string> missing;
    std::string verdict;
  };
  // The version is judged before the missing names: an empty version with six names missing yields
  // the sentence about the version. A null renderer becomes "the graphics card", and an empty or
  // null vendor loses its brackets. glClearDepthf and glDepthRangef are never reported, and they
  // are dropped before counting: five names with one of them among them leave a, b, c, d and no
  // "more". Four names are quoted at most, so five give "and 1 more" and six give "and 2 more".
  const Case cases[] = {
      {"4.6.0 NVIDIA 535.54", "GeForce", "NVIDIA", {}, ""},
      {"3.2.0",
       "GeForce",
       "NVIDIA",
       {},
       "Torlen needs OpenGL 3.3 to draw, and GeForce (NVIDIA) offers OpenGL 3.2.0 only."},
      {"OpenGL ES 3.2",
       "Mali",
       "",
       {},
       "Torlen needs OpenGL 3.3 to draw, and Mali offers OpenGL ES 3.2 only."},
      {"4",
       nullptr,
       "Intel",
       {},
       "Torlen needs OpenGL 3.3 to draw, and the graphics card (Intel) offers OpenGL 4 only."},
      {"", "GeForce", "NVIDIA", six,
       "Torlen needs OpenGL 3.3 to draw, and the graphics driver did not say which OpenGL it "
       "has."},
      {nullptr,
       nullptr,
       nullptr,
       {},
       "Torlen needs OpenGL 3.3 to draw, and the graphics driver did not say which OpenGL it "
       "has."},
      {"3.3.0",
       "R",
       "V",
       {"glFenceSync"},
       "The graphics driver of R (V) (OpenGL 3.3.0) lacks parts of OpenGL that Torlen draws "
       "with: glFenceSync."},
      {"3.3.0", "R", "V", {"glClearDepthf", "glDepthRangef"}, ""},
      {"3.3.0",
       "R",
       "V",
       {"a", "b", "glClearDepthf", "c", "d"},
       "The graphics driver of R (V) (OpenGL 3.3.0) lacks parts of OpenGL that Torlen draws "
       "with: a, b, c, d."},
      {"3.3.0",
       "R",
       "V",
       {"a", "b", "c", "d", "e"},
       "The graphics driver of R (V) (OpenGL 3.3.0) lacks parts of OpenGL that Torlen draws "
       "with: a, b, c, d and 1 more."},
      {"4.5", "R", "", six,
       "The graphics driver of R (OpenGL 4.5) lacks parts of OpenGL that Torlen draws with: "
       "glFenceSync, glClientWaitSync, glDeleteSync, glMapBufferRange and 2 more."},
  };
  for (const Case& c : cases) {
    // The three texts have to be set before the call, because checkGlDriver fetches them through
    // the slot while it runs.
    gVersion = c.version;
    gRenderer = c.renderer;
    gVendor = c.vendor;
    EXPECT_EQ(gl::checkGlDriver(c.missing), c.verdict) << (c.version ? c.version : "null");
  }
  // The cast gives nullptr the slot's type so that Slot can be deduced. This swap saves
  // scriptedString, not the driver's function; being declared later it is undone first, and the
  // outer swap then puts back the original.
  SlotSwap noString(gl::glGetString, static_cast<decltype(gl::glGetString)>(nullptr));
  // With the slot itself null, glString must not call through it and gives an empty text instead.
  EXPECT_EQ(gl::glString(gl::kGlVersion), "");
  // A slot that was never loaded ends in the same sentence as a driver that returns null or an
  // empty version.
  EXPECT_EQ(gl::checkGlDriver({}),
            "Torlen needs OpenGL 3.3 to draw, and the graphics driver did not say which OpenGL "
            "it has.");
}

// A resolver that withholds some names from Mesa's.
std::vector<std::string> gWithheld;
// The loader takes a plain function, so the names to hold back come from the global list.
// Returning null is how a resolver says that the driver lacks a name; comparing with a std::string
// compares the characters, not the pointers.
GlProc withholding(const char* name) {
  for (const std::string& w : gWithheld)
    if (w == name) return nullptr;
  // The other names get their real addresses, so the context stays usable after a partial load.
  return test::offscreenGlProc(name);
}

// Gives the suite its own name while GlTest::SetUp makes the context current and loads the table
// before the first case.
class GlDriver : public test::GlTest {};

// Loading writes the global slots that all GPU cases share, so this case must end with a full
// load. Without it, later cases would call through null pointers.
TEST_F(GlDriver, MesaPassesAndWithheldNamesAreListed) {
  // missing_ is static and was filled by the first load in GlTest::SetUp, whichever case that ran
  // for.
  EXPECT_TRUE(missing_.empty()) << "Mesa answers every name";
  EXPECT_EQ(gl::checkGlDriver(missing_), "");
  // Listed out of table order on purpose of the next check: glDepthRangef is slot 49, glFenceSync
  // 86 and glBlitFramebuffer 131, and the loader must report them in that order.
  gWithheld = {"glFenceSync", "glDepthRangef", "glBlitFramebuffer"};
  std::vector<std::string> missing = gl::loadGlEntryPoints(&withholding);
  EXPECT_EQ(missing,
            (std::vector<std::string>{"glDepthRangef", "glFenceSync", "glBlitFramebuffer"}));
  // A name that was not found leaves null in its slot, even though an earlier load had filled it.
  EXPECT_EQ(gl::glFenceSync, nullptr);
  std::string verdict = gl::checkGlDriver(missing);
  // Just the start is compared, because the rest of the renderer and version text changes with the
  // installed driver.
  EXPECT_TRUE(verdict.starts_with("The graphics driver of llvmpipe")) << verdict;
  // Three names were missing, yet two are quoted: glDepthRangef is one of the two names that the
  // verdict leaves out.
  EXPECT_TRUE(verdict.ends_with("draws with: glFenceSync, glBlitFramebuffer.")) << verdict;
  // With nothing withheld the resolver passes every name on, so the load below fills the three
  // emptied slots again.
  gWithheld.clear();
  EXPECT_TRUE(gl::loadGlEntryPoints(&withholding).empty());
  EXPECT_NE(gl::glFenceSync, nullptr);
}

// Counts calls through the wrapper below, so it tells whether an answer came from the driver or
// from memory.
int gExtensionReads = 0;
// Holds the driver's function while the wrapper sits in the slot. Calling through the slot from
// the wrapper would call the wrapper itself without end.
decltype(gl::glGetStringi) gRealGetStringi = nullptr;
// Passes the call on unchanged, so the extension list is the driver's true one and counting has no
// effect on the answers.
const gl::GLubyte* countingGetStringi(gl::GLenum name, gl::GLuint index) {
  ++gExtensionReads;
  return gRealGetStringi(name, index);
}

// Walks through three stages in a fixed order: no way to ask the driver, the first real reading,
// and later questions answered without another reading.
TEST_F(GlDriver, ExtensionsAreReadOnce) {
  // An earlier case in the same process may already have had the list read, and then no calls
  // would be counted below.
  gl::forgetGlExtensions();
  {
    // The inner scope ends this swap before the real function is fetched below.
    SlotSwap noStringi(gl::glGetStringi, static_cast<decltype(gl::glGetStringi)>(nullptr));
    // Without glGetStringi the answer is no. That failure must not be remembered: the same
    // question gets yes further down with no forgetGlExtensions in between.
    EXPECT_FALSE(gl::hasGlExtension("GL_ARB_conservative_depth"));
  }
  // Has to come after the inner swap has restored the slot and before the wrapper goes in;
  // otherwise the wrapper would hold null or itself.
  gRealGetStringi = gl::glGetStringi;
  SlotSwap counting(gl::glGetStringi, &countingGetStringi);
  EXPECT_TRUE(gl::hasGlExtension("GL_ARB_conservative_depth"));
  int reads = gExtensionReads;
  // The driver is asked for one extension per index, so a full reading takes many calls. The limit
  // is loose because the exact number depends on the driver.
  EXPECT_GT(reads, 10);
  // One letter short of a name that exists, so a search that accepts a prefix or part of a longer
  // text would wrongly say yes.
  EXPECT_FALSE(gl::hasGlExtension("GL_ARB_conservative_dept"));
  EXPECT_FALSE(gl::hasGlExtension("GL_NO_SUCH_extension"));
  // Two names that are not there cost no further calls, so a miss does not cause the list to be
  // read again.
  EXPECT_EQ(gExtensionReads, reads);
}

TEST_F(GlDriver, InfoComesFromTheDriver) {
  GpuInfo info = gpuInfo();
  EXPECT_TRUE(info.vendor.starts_with("Mesa")) << info.vendor;
  EXPECT_TRUE(info.renderer.starts_with("llvmpipe")) << info.renderer;
  // Pairs compare the major number first and look at the minor one on a tie: 4.5 passes because 4
  // is above 3, and 3.2 fails on the minor. The outer brackets keep the comma inside the braces
  // from splitting the macro's arguments.
  EXPECT_GE(gl::parseGlVersion(info.version), (std::pair<std::int64_t, std::int64_t>{3, 3}));
  EXPECT_FALSE(info.shadingLanguageVersion.empty());
}

// The driver behind every GPU case, logged once with Mesa's own report.
class DriverLog : public testing::Environment {
 public:
  // GoogleTest runs this before the first case of the program.
  void SetUp() override {
    std::string reason;
    // Leaves without a failure, since this is just a log. The GPU cases report the reason
    // themselves through the assertion in GlTest::SetUp.
    if (!test::makeOffscreenGlContext(reason)) return;
    // SetUp can run again when the tests are repeated, and this keeps the load to one. It is
    // separate from the flag in GlTest, whose own load still happens and fills missing_.
    static bool loaded = false;
    if (!loaded) gl::loadGlEntryPoints(&test::offscreenGlProc);
    loaded = true;
    GpuInfo info = gl::gpuInfo();
    std::printf("GPU: %s | %s | %s | GLSL %s\n", info.vendor.c_str(), info.renderer.c_str(),
                info.version.c_str(), info.shadingLanguageVersion.c_str());
    // sed keeps the lines from the surfaceless platform's heading to its extension heading. Errors
    // are thrown away, so where eglinfo is not installed the report is simply empty.
    test::CommandResult eglinfo = test::runCommand(
        "eglinfo -B 2>/dev/null | sed -n '/^Surfaceless platform/,/^EGL extensions/p'");
    // Printed through "%s" so that a percent sign in the report is not read as a format.
    std::printf("%s", eglinfo.output.c_str());
    // Each GPU case asks for the context again in its own SetUp, so nothing here needs to keep it.
    test::releaseOffscreenGlContext();
  }
};
// The initialiser does the work: it registers the environment before main runs, in time for
// RUN_ALL_TESTS. GoogleTest takes ownership and deletes the object, so it must not be deleted
// here.
const auto* kDriverLog = testing::AddGlobalTestEnvironment(new DriverLog);

}  // namespace
}  // namespace torlen
