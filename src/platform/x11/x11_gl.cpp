// The GPU face before the X headers: their macros (None, Bool) would clash with it.
#include "platform/x11/x11_gl.h"
#include "gpu/gl/gl.h"

#include <string_view>
#include <utility>
#include <vector>

#include "platform/x11/x11_steps.h"

namespace torlen {

namespace {
GlProcFilter gGlProcFilter;
}

void setGlProcFilter(GlProcFilter filter) { gGlProcFilter = std::move(filter); }

GlProc glProcAddress(const char* name) {
  // Mesa answers for any name, so a non-nil answer says nothing about support; callers check
  // the extension strings or the version first.
  GlProc answer = x11::glx().glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name));
  return gGlProcFilter ? gGlProcFilter(name, answer) : answer;
}

}  // namespace torlen

namespace torlen::x11 {

namespace {

bool listHas(const char* list, std::string_view name) {
  if (!list) return false;
  std::string_view all(list);
  std::size_t at = 0;
  while (at < all.size()) {
    std::size_t end = all.find(' ', at);
    if (end == std::string_view::npos) end = all.size();
    if (all.substr(at, end - at) == name) return true;
    at = end + 1;
  }
  return false;
}

bool hasGlxExtension(Connection& c, std::string_view name) {
  const GlxFunctions& g = glx();
  return listHas(g.glXQueryExtensionsString(c.display, c.screen), name) ||
         listHas(g.glXGetClientString(c.display, GLX_EXTENSIONS), name);
}

template <class F>
F lookUp(const char* name) {
  return reinterpret_cast<F>(glProcAddress(name));
}

}  // namespace

bool chooseFramebufferConfig(Connection& c) {
  if (c.fbConfig) return true;
  const int attributes[] = {GLX_X_RENDERABLE,
                            True,
                            GLX_DRAWABLE_TYPE,
                            GLX_WINDOW_BIT,
                            GLX_RENDER_TYPE,
                            GLX_RGBA_BIT,
                            GLX_X_VISUAL_TYPE,
                            GLX_TRUE_COLOR,
                            GLX_RED_SIZE,
                            8,
                            GLX_GREEN_SIZE,
                            8,
                            GLX_BLUE_SIZE,
                            8,
                            GLX_ALPHA_SIZE,
                            8,
                            GLX_DEPTH_SIZE,
                            24,
                            GLX_STENCIL_SIZE,
                            8,
                            GLX_DOUBLEBUFFER,
                            True,
                            None};
  const GlxFunctions& g = glx();
  int count = 0;
  GLXFBConfig* configs = g.glXChooseFBConfig(c.display, c.screen, attributes, &count);
  if (!configs) return false;
  // Prefer a configuration on a depth-24 visual: a 32-bit visual would make a compositing
  // window manager blend the window with what lies behind it.
  for (int pass = 0; pass < 2 && !c.fbConfig; ++pass) {
    for (int i = 0; i < count; ++i) {
      XVisualInfo* visual = g.glXGetVisualFromFBConfig(c.display, configs[i]);
      if (!visual) continue;
      if (pass == 1 || visual->depth == 24) {
        c.fbConfig = configs[i];
        c.visual = visual;
        break;
      }
      xlib().XFree(visual);
    }
  }
  xlib().XFree(configs);
  if (!c.fbConfig) return false;
  c.colormap = xlib().XCreateColormap(c.display, c.root, c.visual->visual, AllocNone);
  return true;
}

GLXContext createGlContext(Connection& c) {
  using CreateContextAttribs = GLXContext (*)(Display*, GLXFBConfig, GLXContext, Bool, const int*);
  // GLX needs no current context to look the attribs function up, so the core context comes
  // first and the first context only when it cannot be made.
  if (hasGlxExtension(c, "GLX_ARB_create_context") &&
      hasGlxExtension(c, "GLX_ARB_create_context_profile")) {
    auto create = lookUp<CreateContextAttribs>("glXCreateContextAttribsARB");
    if (create) {
      const int attributes[] = {GLX_CONTEXT_MAJOR_VERSION_ARB,
                                3,
                                GLX_CONTEXT_MINOR_VERSION_ARB,
                                3,
                                GLX_CONTEXT_PROFILE_MASK_ARB,
                                GLX_CONTEXT_CORE_PROFILE_BIT_ARB,
                                None};
      beginErrorTrap();
      GLXContext context = create(c.display, c.fbConfig, nullptr, True, attributes);
      int error = endErrorTrap();
      if (context && error == 0) return context;
      if (context) glx().glXDestroyContext(c.display, context);
    }
  }
  beginErrorTrap();
  GLXContext context =
      glx().glXCreateNewContext(c.display, c.fbConfig, GLX_RGBA_TYPE, nullptr, True);
  int error = endErrorTrap();
  if (context && error != 0) {
    glx().glXDestroyContext(c.display, context);
    context = nullptr;
  }
  return context;
}

std::string glDriverProblem() {
  // The entry points are looked up once per process, with the first window's context current;
  // every window's context is judged on its own driver texts.
  static bool loaded = false;
  static std::vector<std::string> missing;
  if (!loaded) {
    missing = gl::loadGlEntryPoints(&glProcAddress);
    loaded = true;
  }
  return gl::checkGlDriver(missing);
}

using CopySubBufferMesa = void (*)(Display*, GLXDrawable, int, int, int, int);

// Looked up once per process: the extension is the display's and the driver's, not a window's.
CopySubBufferMesa copySubBufferEntry(Connection& c) {
  static const CopySubBufferMesa entry = hasGlxExtension(c, "GLX_MESA_copy_sub_buffer")
                                             ? lookUp<CopySubBufferMesa>("glXCopySubBufferMESA")
                                             : nullptr;
  return entry;
}

bool copiesSubBuffer(Connection& c, X11Window& w) {
  return w.glxWindow != 0 && !w.surface && copySubBufferEntry(c) != nullptr;
}

void copySubBuffer(Connection& c, X11Window& w, int x, int y, int width, int height) {
  if (!copiesSubBuffer(c, w) || width <= 0 || height <= 0) return;
  copySubBufferEntry(c)(c.display, w.glxWindow, x, y, width, height);
}

void setSwapInterval(Connection& c, X11Window& w, int interval) {
  using SwapIntervalExt = void (*)(Display*, GLXDrawable, int);
  using SwapIntervalMesa = int (*)(unsigned);
  if (hasGlxExtension(c, "GLX_EXT_swap_control")) {
    auto swapInterval = lookUp<SwapIntervalExt>("glXSwapIntervalEXT");
    if (!swapInterval) return;
    beginErrorTrap();
    swapInterval(c.display, w.glxWindow, interval);
    endErrorTrap();
  } else if (hasGlxExtension(c, "GLX_MESA_swap_control")) {
    // This one sets the current drawable's interval: make w current for the call.
    auto swapInterval = lookUp<SwapIntervalMesa>("glXSwapIntervalMESA");
    if (!swapInterval) return;
    const GlxFunctions& g = glx();
    GLXContext previous = g.glXGetCurrentContext();
    GLXDrawable previousDrawable = g.glXGetCurrentDrawable();
    g.glXMakeContextCurrent(c.display, w.glxWindow, w.glxWindow,
                            static_cast<GLXContext>(w.glContext));
    swapInterval(static_cast<unsigned>(interval));
    if (previous) g.glXMakeContextCurrent(c.display, previousDrawable, previousDrawable, previous);
  }
}

}  // namespace torlen::x11
