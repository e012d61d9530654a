#pragma once

// What the window and frame benchmarks share: this thread's CPU clock, a home of the bench's
// own, the program started in a window on the display (a private Xvfb with Mesa's software
// OpenGL, as `make bench` starts one), and a UI drawn off-screen into a target of its own.
// A benchmark that cannot have its window exits, since its figures would mean nothing.

#include <sys/stat.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/program.h"
#include "fonts/atlas/glyph_atlas.h"
#include "gpu/gpu.h"
#include "gpu/gpu_atlas.h"
#include "gpu/start/start.h"
#include "offscreen_gl.h"
#include "platform/platform.h"
#include "state/app_state.h"
#include "ui/core/context.h"
#include "ui/render/renderer2d.h"

namespace torlen::bench {

// The CPU time of the calling thread, in milliseconds.
inline double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1000 + static_cast<double>(t.tv_nsec) / 1e6;
}

[[noreturn]] inline void benchWindowFail(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::exit(1);
}

// A home of the bench's own, made on the first call (named after `name` then) and removed at
// exit: the XDG folders under one temporary folder, software OpenGL, no session bus.
inline const std::filesystem::path& benchHome(const std::string& name) {
  namespace fs = std::filesystem;
  static const fs::path home = [&] {
    std::string pattern = "/tmp/torlen-" + name + "-bench-XXXXXX";
    if (!::mkdtemp(pattern.data()))
      benchWindowFail(name + " bench: cannot make a temporary folder");
    const fs::path made = pattern;
    for (const char* folder : {"config", "data", "cache", "state", "runtime"})
      fs::create_directories(made / folder);
    ::chmod((made / "runtime").c_str(), 0700);
    ::setenv("HOME", made.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (made / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (made / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (made / "cache").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (made / "state").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (made / "runtime").c_str(), 1);
    ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(home, ignored);
    });
    return made;
  }();
  return home;
}

// The program's window of this size on the display with the application started in it, past
// its splash; the bench's home is made first.
struct BenchProgram {
  OsWindowRef window;
  AppStateRef app;
};
inline BenchProgram startBenchProgram(const std::string& name, int width, int height) {
  benchHome(name);
  BenchProgram out;
  out.window = startGraphics("Torlen", width, height, false);
  if (!out.window) benchWindowFail(name + " bench: no window");
  out.app = startApp(out.window);
  out.app->splash.startTime = 0;
  return out;
}

// Begins a frame of the program's window, cleared to grey `shade` (0 black, 1 white).
inline void beginBenchWindowFrame(OsWindow& window, double shade) {
  makeWindowCurrent(window);
  beginWindowFrame(window.width, window.height, shade, shade, shade, 1, true);
}

// A UI context for a window of this size that is never shown, with the UI's DejaVu faces, and
// an RGBA target of the same size that its frames draw into.
struct OffscreenUi {
  OsWindowRef window;
  UiContextRef ui;
  GpuFramebuffer target;
};
inline OffscreenUi offscreenUi(int width, int height) {
  startOffscreenGl();
  OffscreenUi out;
  out.window = std::make_shared<OsWindow>();
  out.window->width = width;
  out.window->height = height;
  out.ui = newUiContext(
      out.window, newRenderer2D(),
      loadGlyphAtlas("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", gpuAtlasTextureMaker()),
      loadGlyphAtlas("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                     gpuAtlasTextureMaker()));
  out.target = newGpuFramebuffer(width, height, false, 1, tfRGBA8, false);
  return out;
}

}  // namespace torlen::bench
