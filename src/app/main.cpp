#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "base/errors.h"
#include "gpu/gpu_errors.h"
#include "platform/platform.h"

// The X headers last: their macros (None, CursorShape) would clash with the names above.
#include <GL/gl.h>

namespace {

using namespace torlen;

constexpr const char* kVersion = "0.1.0";

// The idle frame loop polls at most every 4 ms.
constexpr auto kFrameInterval = std::chrono::milliseconds(4);

struct GlClear {
  void (*viewport)(GLint, GLint, GLsizei, GLsizei);
  void (*clearColor)(GLfloat, GLfloat, GLfloat, GLfloat);
  void (*clear)(GLbitfield);
};

template <class F>
F glFunction(const char* name) {
  auto f = reinterpret_cast<F>(glProcAddress(name));
  if (!f) throw GpuStartError(std::string("the OpenGL driver has no ") + name);
  return f;
}

// The main window, cleared every frame until it is closed.
int runMainWindow() {
  OsWindowRef w = openOsWindow("Torlen", 1500, 900, false);
  GlClear gl{glFunction<decltype(GlClear::viewport)>("glViewport"),
             glFunction<decltype(GlClear::clearColor)>("glClearColor"),
             glFunction<decltype(GlClear::clear)>("glClear")};
  while (!w->closeRequested) {
    auto frameStart = std::chrono::steady_clock::now();
    pollWindowEvents(*w);
    if (!isMinimized(*w)) {
      makeWindowCurrent(*w);
      gl.viewport(0, 0, static_cast<GLsizei>(w->width), static_cast<GLsizei>(w->height));
      gl.clearColor(0.18f, 0.19f, 0.21f, 1.0f);
      gl.clear(GL_COLOR_BUFFER_BIT);
      presentWindow(*w);
    }
    std::this_thread::sleep_until(frameStart + kFrameInterval);
  }
  closeOsWindow(*w);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("Torlen %s\n", kVersion);
    return 0;
  }
  try {
    return runMainWindow();
  } catch (const GpuStartError& e) {
    reportFatal("graphics", e.what());
  } catch (const OSError& e) {
    reportFatal("display", e.what());
  }
  return 1;
}
