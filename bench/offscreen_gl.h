#pragma once

// The GPU benchmarks' OpenGL: an off-screen EGL context on Mesa, made once; a benchmark that
// cannot have one exits, since its figures would mean nothing.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "gpu/gl/gl_steps.h"
#include "gpu/gpu.h"
#include "support/egl_context.h"

namespace torlen::bench {

inline void startOffscreenGl() {
  static bool started = false;
  if (started) return;
  started = true;
  std::string reason;
  if (!test::makeOffscreenGlContext(reason)) {
    std::fprintf(stderr, "no OpenGL context: %s\n", reason.c_str());
    std::exit(1);
  }
  gl::loadGlEntryPoints(&test::offscreenGlProc);
  setGraphicsApi(gaOpenGL);
}

}  // namespace torlen::bench
