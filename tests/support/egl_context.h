#pragma once

#include <string>

namespace torlen::test {

// An OpenGL 3.3 core context with no window: EGL on Mesa's surfaceless platform, current on a
// small pbuffer (so that framebuffer 0 exists), made once per process on the calling thread and
// made current again on every call.
// libEGL.so.1 is opened by name. False, with the reason, when it cannot be made.
bool makeOffscreenGlContext(std::string& reason);

// Leaves no EGL context current on the thread, so that a window's GLX context can be (the GL
// dispatch takes one API's context per thread).
void releaseOffscreenGlContext();

// eglGetProcAddress of the context's library; null before the context exists.
using TestGlProc = void (*)();
TestGlProc offscreenGlProc(const char* name);

}  // namespace torlen::test
