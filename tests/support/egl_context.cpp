#include "support/egl_context.h"

#include <dlfcn.h>

#include <initializer_list>

#include <EGL/egl.h>
#include <EGL/eglext.h>

namespace torlen::test {

namespace {

using GetProcAddress = TestGlProc (*)(const char*);
GetProcAddress gGetProcAddress = nullptr;
// What makes the context current again after a window's context was.
EGLBoolean (*gMakeCurrent)(EGLDisplay, EGLSurface, EGLSurface, EGLContext) = nullptr;
EGLDisplay gDisplay = EGL_NO_DISPLAY;
EGLSurface gSurface = EGL_NO_SURFACE;
EGLContext gContext = EGL_NO_CONTEXT;

template <class F>
F eglFunction(void* library, const char* name) {
  return reinterpret_cast<F>(dlsym(library, name));
}

bool make(std::string& reason) {
  void* library = dlopen("libEGL.so.1", RTLD_NOW | RTLD_GLOBAL);
  if (!library) {
    reason = std::string("libEGL.so.1 cannot be opened: ") + dlerror();
    return false;
  }
  auto getProc = eglFunction<GetProcAddress>(library, "eglGetProcAddress");
  auto getDisplay = eglFunction<EGLDisplay (*)(EGLenum, void*, const EGLAttrib*)>(
      library, "eglGetPlatformDisplay");
  auto initialize =
      eglFunction<EGLBoolean (*)(EGLDisplay, EGLint*, EGLint*)>(library, "eglInitialize");
  auto chooseConfig =
      eglFunction<EGLBoolean (*)(EGLDisplay, const EGLint*, EGLConfig*, EGLint, EGLint*)>(
          library, "eglChooseConfig");
  auto configAttrib = eglFunction<EGLBoolean (*)(EGLDisplay, EGLConfig, EGLint, EGLint*)>(
      library, "eglGetConfigAttrib");
  auto bindApi = eglFunction<EGLBoolean (*)(EGLenum)>(library, "eglBindAPI");
  auto createContext =
      eglFunction<EGLContext (*)(EGLDisplay, EGLConfig, EGLContext, const EGLint*)>(
          library, "eglCreateContext");
  auto createPbuffer = eglFunction<EGLSurface (*)(EGLDisplay, EGLConfig, const EGLint*)>(
      library, "eglCreatePbufferSurface");
  auto makeCurrent = eglFunction<EGLBoolean (*)(EGLDisplay, EGLSurface, EGLSurface, EGLContext)>(
      library, "eglMakeCurrent");
  if (!getProc || !getDisplay || !initialize || !chooseConfig || !configAttrib || !bindApi ||
      !createContext || !createPbuffer || !makeCurrent) {
    reason = "libEGL.so.1 lacks EGL 1.5";
    return false;
  }
  EGLDisplay display = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major = 0, minor = 0;
  if (display == EGL_NO_DISPLAY || !initialize(display, &major, &minor)) {
    reason = "Mesa's surfaceless EGL display cannot be started";
    return false;
  }
  const EGLint configAttributes[] = {EGL_SURFACE_TYPE,
                                     EGL_PBUFFER_BIT,
                                     EGL_RENDERABLE_TYPE,
                                     EGL_OPENGL_BIT,
                                     EGL_RED_SIZE,
                                     8,
                                     EGL_GREEN_SIZE,
                                     8,
                                     EGL_BLUE_SIZE,
                                     8,
                                     EGL_ALPHA_SIZE,
                                     8,
                                     EGL_DEPTH_SIZE,
                                     24,
                                     EGL_STENCIL_SIZE,
                                     8,
                                     EGL_NONE};
  EGLConfig configs[64];
  EGLint count = 0;
  EGLConfig config = nullptr;
  // EGL lists deeper colour first: take the first of exactly 8 bits per channel.
  if (chooseConfig(display, configAttributes, configs, 64, &count)) {
    for (EGLint i = 0; i < count && !config; ++i) {
      bool eight = true;
      for (EGLint channel : {EGL_RED_SIZE, EGL_GREEN_SIZE, EGL_BLUE_SIZE, EGL_ALPHA_SIZE}) {
        EGLint bits = 0;
        eight = eight && configAttrib(display, configs[i], channel, &bits) && bits == 8;
      }
      if (eight) config = configs[i];
    }
  }
  if (!config) {
    reason = "no EGL configuration with a pbuffer, RGBA8, depth 24 and stencil 8";
    return false;
  }
  bindApi(EGL_OPENGL_API);
  const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                      3,
                                      EGL_CONTEXT_MINOR_VERSION,
                                      3,
                                      EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                      EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                      EGL_NONE};
  EGLContext context = createContext(display, config, EGL_NO_CONTEXT, contextAttributes);
  if (context == EGL_NO_CONTEXT) {
    reason = "no OpenGL 3.3 core context";
    return false;
  }
  const EGLint pbufferAttributes[] = {EGL_WIDTH, 64, EGL_HEIGHT, 64, EGL_NONE};
  EGLSurface surface = createPbuffer(display, config, pbufferAttributes);
  if (surface == EGL_NO_SURFACE || !makeCurrent(display, surface, surface, context)) {
    reason = "the context cannot be made current on a pbuffer";
    return false;
  }
  gGetProcAddress = getProc;
  gMakeCurrent = makeCurrent;
  gDisplay = display;
  gSurface = surface;
  gContext = context;
  return true;
}

}  // namespace

bool makeOffscreenGlContext(std::string& reason) {
  static std::string failure;
  static bool ok = make(failure);
  reason = failure;
  if (ok && !gMakeCurrent(gDisplay, gSurface, gSurface, gContext)) {
    reason = "the context cannot be made current again";
    return false;
  }
  return ok;
}

void releaseOffscreenGlContext() {
  if (gMakeCurrent) gMakeCurrent(gDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

TestGlProc offscreenGlProc(const char* name) {
  return gGetProcAddress ? gGetProcAddress(name) : nullptr;
}

}  // namespace torlen::test
