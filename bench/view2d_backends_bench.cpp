// One frame of the 2D view panning by a pixel, on Vulkan (lavapipe) beside OpenGL (llvmpipe), on
// a private Xvfb (`make bench` starts one), each back end in a process of its own (this program
// run again with --side), the same frames on both. The main window at 1500 x 900 shows the
// design of 2,000 objects with 50 calculated toolpaths; each frame is begun, drawn and shown as
// the main loop does (where the window keeps its picture, only what changed is drawn and shown)
// and finished with gpuFinish. Goal: Vulkan's wall time a frame at most 1.2 times OpenGL's
// (ratio_to_opengl), its present not waiting for a refresh that Xvfb does not have. Each side
// checks before timing that its frames ran on the back end asked for and drew into the window.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/app_steps.h"
#include "app/loop/frame.h"
#include "app/loop/loop_steps.h"
#include "base/version.h"
#include "bench_window.h"
#include "frame_design.h"
#include "gpu/gpu.h"
#include "gpu/graphics_api.h"
#include "platform/platform.h"
#include "state/app_state.h"
#include "ui/core/core.h"
#include "ui/render/renderer2d.h"
#include "ui/widgets/windows.h"

namespace {

using namespace torlen;
using Clock = std::chrono::steady_clock;

constexpr int kWarmFrames = 10, kTimedFrames = 100;

double msSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The side's figures as one line: frame, CPU and present milliseconds a frame.
struct SideFigures {
  double frameMs = 0, cpuMs = 0, presentMs = 0;
};

// Runs in the child: the frames on the back end named ("opengl" or "vulkan"); 0 when they ran.
int runSide(const std::string& api) {
  ::setenv("TORLEN_GRAPHICS", api.c_str(), 1);
  auto [window, app] = bench::startBenchProgram("2D back ends " + api, 1500, 900);
  const GraphicsApi wanted = api == "vulkan" ? gaVulkan : gaOpenGL;
  if (graphicsApi() != wanted) {
    std::fprintf(stderr, "2D back ends bench: %s did not start\n", api.c_str());
    return 1;
  }
  app->showWelcome = false;
  app->settings.eulaAccepted = kTorlenVersion;
  if (app->agreement.window) app->agreement.window->open = false;
  app->doc = newDocument();
  bench::fillFrameDesign(*app->doc, 2000);
  bench::addFrameToolpaths(*app->doc, 50, 2000);
  Renderer2D& renderer = *app->ui->renderer;
  const bool parts = keepsWindowPicture(*window);
  double presentMs = 0;
  const auto frame = [&] {
    makeWindowCurrent(*window);
    if (parts)
      beginKeptWindowFrame(window->width, window->height, 0, 0, 0, 1, true);
    else
      beginWindowFrame(window->width, window->height, 0, 0, 0, 1, true);
    app->view.view2D.center.x += 1 / app->view.view2D.zoom;
    renderer.redrawDamage = parts;
    runFrame(*app, 1.0 / 60);
    renderer.redrawDamage = false;
    const Clock::time_point p0 = Clock::now();
    if (parts) {
      presentDrawnParts(*window, renderer);
    } else {
      presentWindow(*window);
      forgetKeptPicture(renderer);
    }
    gpuFinish();
    presentMs = msSince(p0);
  };
  for (int i = 0; i < kWarmFrames; ++i) frame();
  if (renderer.damage.empty() || renderer.lastDrawCalls == 0 ||
      app->frameValues.toolpathSegments2D == 0) {
    std::fprintf(stderr, "2D back ends bench: %s's frames drew nothing\n", api.c_str());
    return 1;
  }
  SideFigures sum;
  for (int i = 0; i < kTimedFrames; ++i) {
    const Clock::time_point w0 = Clock::now();
    const double c0 = bench::threadCpuMs();
    frame();
    sum.cpuMs += bench::threadCpuMs() - c0;
    sum.frameMs += msSince(w0);
    sum.presentMs += presentMs;
  }
  std::printf("figures %.6f %.6f %.6f\n", sum.frameMs / kTimedFrames, sum.cpuMs / kTimedFrames,
              sum.presentMs / kTimedFrames);
  std::fflush(stdout);
  stopMachineForExit(*app);
  releaseApp(app);
  closeOsWindow(*window);
  return 0;
}

// This program run again for one side; false when it failed.
bool measureSide(const char* api, SideFigures& out) {
  char self[4096] = {};
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return false;
  const std::string command = std::string(self) + " --side=" + api;
  FILE* child = ::popen(command.c_str(), "r");
  if (!child) return false;
  int read = 0;
  char line[512];
  while (std::fgets(line, sizeof line, child))
    if (std::strncmp(line, "figures ", 8) == 0)
      read = std::sscanf(line + 8, "%lf %lf %lf", &out.frameMs, &out.cpuMs, &out.presentMs);
  return ::pclose(child) == 0 && read == 3;
}

void BM_PanFrame2D(benchmark::State& state) {
  static SideFigures opengl;
  const bool vulkan = state.range(0) == 1;
  SideFigures mean;
  int runs = 0;
  for (auto _ : state) {
    SideFigures figures;
    if (!measureSide(vulkan ? "vulkan" : "opengl", figures)) {
      state.SkipWithError("a side's frames did not run (see above)");
      return;
    }
    state.SetIterationTime(figures.frameMs / 1000);
    mean.frameMs += figures.frameMs;
    mean.cpuMs += figures.cpuMs;
    mean.presentMs += figures.presentMs;
    ++runs;
  }
  mean = {mean.frameMs / runs, mean.cpuMs / runs, mean.presentMs / runs};
  if (!vulkan) opengl = mean;
  state.counters["cpu_ms"] = mean.cpuMs;
  state.counters["present_ms"] = mean.presentMs;
  if (vulkan && opengl.frameMs > 0)
    state.counters["ratio_to_opengl"] = mean.frameMs / opengl.frameMs;
  state.SetLabel(vulkan ? "Vulkan (lavapipe)" : "OpenGL (llvmpipe)");
}
// OpenGL first: the Vulkan side's ratio is taken to its figure.
BENCHMARK(BM_PanFrame2D)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("vulkan")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--side=", 7) == 0) return runSide(argv[i] + 7);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
