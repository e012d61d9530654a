// The help viewer on a private Xvfb with Mesa's software OpenGL (`make bench` starts one). No
// program here draws this viewer, so the goals are budgets, for the Release build:
// - one drawHelp frame of a 960 x 760 window on a 100 kB chapter with its layout kept: at most
//   1 ms of UI building;
// - a width change that lays that chapter out again: at most 10 ms;
// - from a query's post to its results in the list: at most 3 ms.
// The built-in manual has no chapters yet, so the chapter is made here, under TORLEN_HELP.

#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app/app_steps.h"
#include "gpu/gpu.h"
#include "gpu/start/start.h"
#include "help/printmanual/printmanual.h"
#include "help/search/search.h"
#include "help/viewer/viewer.h"
#include "help/viewer/viewer_steps.h"
#include "platform/platform.h"
#include "state/app_state.h"
#include "ui/core/core.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void helpBenchFail(const char* what) {
  std::fprintf(stderr, "help viewer bench: %s\n", what);
  std::exit(1);
}

double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1000 + static_cast<double>(t.tv_nsec) / 1e6;
}

// A home and a manual of the bench's own: one chapter of about 100 kB in 40 sections.
void makeHelpBenchHome() {
  char pattern[] = "/tmp/torlen-help-bench-XXXXXX";
  if (!::mkdtemp(pattern)) helpBenchFail("cannot make a temporary folder");
  const fs::path home = pattern;
  for (const char* name : {"config", "data", "cache", "state", "runtime", "manual"})
    fs::create_directories(home / name);
  ::chmod((home / "runtime").c_str(), 0700);
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  ::setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
  ::setenv("TORLEN_HELP", (home / "manual").c_str(), 1);
  std::ofstream chapter(home / "manual" / "01-long.md");
  chapter << "# A long chapter {#long}\n\n";
  for (int section = 0; chapter.tellp() < 100000; ++section) {
    chapter << "## Section " << section << " {#section-" << section << "}\n\n";
    for (int p = 0; p < 5; ++p)
      chapter << "The tool offset and the pass depth decide how a **profile** cuts; see "
                 "[the next section](#section-"
              << section + 1
              << ") for the feeds. A spindle turns the bit while the machine moves it along "
                 "the toolpath, one pass after another, until the depth is reached.\n\n";
  }
}

struct HelpBenchApp {
  OsWindowRef window;
  AppStateRef app;
};

HelpBenchApp& benchApp() {
  static HelpBenchApp held = [] {
    makeHelpBenchHome();
    HelpBenchApp made;
    made.window = startGraphics("Torlen", 960, 760, false);
    if (!made.window) helpBenchFail("no window");
    made.app = startApp(made.window);
    made.app->splash.startTime = 0;
    made.app->settings.helpPlace = 1;
    if (!ensureHelpBook(*made.app) || made.app->helpViewer.helpBook->topics.empty())
      helpBenchFail("the manual did not load");
    return made;
  }();
  return held;
}

// One UI frame of the viewer over the whole window; the CPU time of drawHelp alone.
double helpFrame(HelpBenchApp& b, double width) {
  UiContext& ui = *b.app->ui;
  makeWindowCurrent(*b.window);
  beginWindowFrame(b.window->width, b.window->height, 1, 1, 1, 1, true);
  beginUiFrame(ui, 1.0 / 60);
  const double t0 = threadCpuMs();
  drawHelp(*b.app, UiRect{0, 0, width, 760});
  const double t1 = threadCpuMs();
  endUiFrame(ui);
  presentWindow(*b.window);
  return t1 - t0;
}

void BM_HelpFrameLayoutKept(benchmark::State& state) {
  HelpBenchApp& b = benchApp();
  b.app->helpViewer.helpQuery.clear();
  helpFrame(b, 960);
  if (b.app->helpViewer.helpLayout.lines.empty()) {
    state.SkipWithError("the chapter was not laid out");
    return;
  }
  for (auto _ : state) state.SetIterationTime(helpFrame(b, 960) / 1000);
}
BENCHMARK(BM_HelpFrameLayoutKept)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_HelpFrameNewWidth(benchmark::State& state) {
  HelpBenchApp& b = benchApp();
  b.app->helpViewer.helpQuery.clear();
  bool wider = false;
  for (auto _ : state) {
    wider = !wider;
    // 960 and 958 give text widths of 780 and 778: each frame lays the chapter out again.
    state.SetIterationTime(helpFrame(b, wider ? 958 : 960) / 1000);
  }
  state.counters["layout_lines"] = static_cast<double>(b.app->helpViewer.helpLayout.lines.size());
}
BENCHMARK(BM_HelpFrameNewWidth)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_HelpQueryToResults(benchmark::State& state) {
  HelpBenchApp& b = benchApp();
  HelpViewerState& h = b.app->helpViewer;
  updateHelpSearch(*b.app, "tool offset");  // posts the book's entries once
  int n = 0;
  for (auto _ : state) {
    const std::string query = n++ % 2 ? "tool offset" : "pass depth";
    const auto t0 = std::chrono::steady_clock::now();
    updateHelpSearch(*b.app, query);
    while (h.helpResultsQuery != query) {
      std::this_thread::sleep_for(std::chrono::microseconds(20));
      updateHelpSearch(*b.app, query);
    }
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    if (h.helpResults.empty()) {
      state.SkipWithError("no hits");
      return;
    }
  }
}
BENCHMARK(BM_HelpQueryToResults)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace torlen

BENCHMARK_MAIN();
