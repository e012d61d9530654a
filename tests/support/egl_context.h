#pragma once

#include <string>

namespace torlen::test {

// An OpenGL 3.3 core context with no window: EGL on Mesa's surfaceless platform, current on a
// small pbuffer (so that framebuffer 0 exists), made once per process on the calling thread.
// libEGL.so.1 is opened by name. False, with the reason, when it cannot be made.
bool makeOffscreenGlContext(std::string& reason);

// eglGetProcAddress of the context's library; null before the context exists.
using TestGlProc = void (*)();
TestGlProc offscreenGlProc(const char* name);

}  // namespace torlen::test
