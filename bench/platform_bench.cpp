// The platform layer's frame costs on X11, on a private Xvfb with Mesa's software OpenGL
// (`make bench` starts one). No peer does this job, so the goals are absolute:
// pollWindowEvents with nothing pending under 0.1 ms (the idle frame loop polls every 4 ms);
// 10,000 pointer motions (XTest) queued in the window's connection, merge included, under
// 5 ms, growing linearly with the count. The present of a cleared 1500 x 900 frame is
// reported; it is Mesa's time.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"
#include "platform/x11/x11.h"

// The X headers last: their macros (None, CursorShape) would clash with the names above.
#include <GL/gl.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {

using namespace torlen;

[[noreturn]] void benchFail(const char* text) {
  std::fprintf(stderr, "platform bench: %s\n", text);
  std::exit(1);
}

template <class F>
F gl(const char* name) {
  F f = reinterpret_cast<F>(glProcAddress(name));
  if (!f) benchFail(name);
  return f;
}

// The main window at 96 dpi: 1500 x 900 pixels from the top-left corner of the screen.
OsWindow& mainWindow() {
  static OsWindowRef w = [] {
    OsWindowRef made = openOsWindow("Torlen", 1500, 900, false);
    if (made->width != 1500 || made->height != 900) benchFail("the window is not 1500 x 900");
    return made;
  }();
  return *w;
}

// A second client that moves the pointer, as the server's input devices would.
Display* pointerClient() {
  static Display* d = XOpenDisplay(nullptr);
  if (!d) benchFail("cannot open the X display");
  return d;
}

// Queues count motions over the window; the last one ends at (x, 500).
void queueMotions(int count, int x) {
  Display* d = pointerClient();
  for (int i = count - 1; i >= 0; --i)
    XTestFakeMotionEvent(d, 0, x - (i % 2) * 7, 500 - (i % 3), CurrentTime);
  XSync(d, False);
}

// Polls until the move to (x, 500) has come; returns the moves delivered.
int pollUntilMovedTo(OsWindow& w, int x) {
  int moves = 0;
  double deadline = elapsedSeconds() + 10;
  for (bool arrived = false; !arrived;) {
    if (elapsedSeconds() > deadline) benchFail("the queued motions did not arrive");
    for (const InputEvent& e : pollWindowEvents(w)) {
      if (e.kind != ieMouseMove) continue;
      ++moves;
      arrived = e.x == x && e.y == 500;
    }
  }
  return moves;
}

void BM_PollNothingPending(benchmark::State& state) {
  OsWindow& w = mainWindow();
  while (!pollWindowEvents(w).empty()) {}
  for (auto _ : state) benchmark::DoNotOptimize(pollWindowEvents(w));
}
BENCHMARK(BM_PollNothingPending)->Unit(benchmark::kMicrosecond);

// Times count motions queued in the window's connection, from their first read to the last
// merged move.
void BM_QueuedPointerMotions(benchmark::State& state) {
  OsWindow& w = mainWindow();
  const int count = static_cast<int>(state.range(0));
  // Once before timing: the motions arrive and merge into very few moves.
  queueMotions(count, 700);
  int moves = pollUntilMovedTo(w, 700);
  if (moves > count / 100) benchFail("queued motions were not merged");
  int x = 700;
  for (auto _ : state) {
    state.PauseTiming();
    x = x == 700 ? 800 : 700;
    queueMotions(count, x);
    // The reply comes after every event the server sent before it.
    XSync(static_cast<Display*>(nativeDisplay()), False);
    state.ResumeTiming();
    moves = pollUntilMovedTo(w, x);
  }
  state.counters["moves"] = moves;
  state.SetComplexityN(count);
}
BENCHMARK(BM_QueuedPointerMotions)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The pixel the server shows at (x, y) of the window, as 0xRRGGBB.
unsigned long serverPixel(const OsWindow& w, int x, int y) {
  Display* d = pointerClient();
  XImage* image = XGetImage(d, w.native->native, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) benchFail("cannot read the window's pixels");
  unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
  XDestroyImage(image);
  return pixel;
}

// Timed on the wall clock: most of the work is the server's and Mesa's threads'.
void BM_PresentClearedFrame(benchmark::State& state) {
  OsWindow& w = mainWindow();
  auto viewport = gl<void (*)(GLint, GLint, GLsizei, GLsizei)>("glViewport");
  auto clearColor = gl<void (*)(float, float, float, float)>("glClearColor");
  auto clear = gl<void (*)(GLbitfield)>("glClear");
  auto finish = gl<void (*)()>("glFinish");
  makeWindowCurrent(w);
  viewport(0, 0, 1500, 900);
  auto frame = [&](float green) {
    clearColor(0, green, 1, 1);
    clear(GL_COLOR_BUFFER_BIT);
    finish();
  };
  // Once before timing: the frame reaches the server.
  frame(1);
  presentWindow(w);
  finish();
  XSync(static_cast<Display*>(nativeDisplay()), False);
  if (serverPixel(w, 1499, 899) != 0x00FFFF) benchFail("the presented frame is not on screen");
  bool odd = false;
  for (auto _ : state) {
    state.PauseTiming();
    frame((odd = !odd) ? 0.0f : 1.0f);
    state.ResumeTiming();
    presentWindow(w);
    finish();
  }
}
BENCHMARK(BM_PresentClearedFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
