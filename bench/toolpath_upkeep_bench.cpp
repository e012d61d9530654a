// The toolpath upkeep of one frame, updateNeedsCalc then scheduleReachCheck, with nothing
// changed since the frame before, on a 600 x 400 x 18 mm job of 2,000 objects (200 letters,
// DejaVu Sans 20 mm, and 1,800 squares of 8 mm). Every toolpath is made from four letters and
// has 2,000 moves; every second one is rested, so it depends on the stock all the toolpaths
// before it leave. Goal: at most 1 ms of CPU with 50 toolpaths; 100 and 200 show how it grows.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "commands/toolpaths/toolpath_commands_steps.h"
#include "document/document.h"
#include "document/sheets.h"
#include "fonts/library/font_library.h"
#include "fonts/text/text_outlines.h"
#include "geometry/path/path_build.h"
#include "state/app_state.h"
#include "tools/tool.h"

namespace {

using namespace torlen;

constexpr const char* kUpkeepFontFolder = "/usr/share/fonts/truetype/dejavu";

struct UpkeepBenchProject {
  AppStateRef app;
  std::vector<std::int64_t> letterIds;
};

UpkeepBenchProject makeUpkeepBenchProject() {
  static FontLibrary fonts;
  fonts.folders = {kUpkeepFontFolder};
  UpkeepBenchProject p;
  p.app = newAppState(nullptr);
  p.app->doc = newDocument();
  JobSetup job = p.app->doc->job;
  job.width = 600;
  job.height = 400;
  job.thickness = 18;
  setJobSetup(*p.app->doc, job);
  const std::string letters = "TheQuickBrownFoxJumpsOverTheLazyDogSphinxofblackquartzjudgemyvow";
  for (std::int64_t i = 0; i < 200; ++i) {
    const Vec2 at{10.0 + 29.0 * static_cast<double>(i % 20),
                  10.0 + 38.0 * static_cast<double>(i / 20)};
    DocObjectPtr text =
        newTextObject(fonts, std::string(1, letters[static_cast<std::size_t>(i) % letters.size()]),
                      20, at, "DejaVu Sans", false, false, taLeft);
    updateTextOutlines(fonts, *text);
    text->id = p.app->doc->nextId++;
    p.app->doc->objects.push_back(text);
    p.letterIds.push_back(text->id);
  }
  for (std::int64_t i = 0; i < 1800; ++i) {
    auto square = std::make_shared<DocObject>();
    square->id = p.app->doc->nextId++;
    const double x = 5.0 + 12.0 * static_cast<double>(i % 48);
    const double y = 5.0 + 10.5 * static_cast<double>(i / 48);
    const std::vector<Vec2> corners = {{x, y}, {x + 8, y}, {x + 8, y + 8}, {x, y + 8}};
    square->path = pathFromPoints(corners, true);
    p.app->doc->objects.push_back(square);
  }
  return p;
}

// count toolpaths, each with its own 6 mm end mill, cutting 3 mm deep.
void addUpkeepToolpaths(UpkeepBenchProject& p, std::int64_t count) {
  p.app->doc->toolpaths.clear();
  for (std::int64_t i = 0; i < count; ++i) {
    ToolPtr mill = newTool("End mill " + std::to_string(i), tkEndMill, 6);
    auto tp = newToolpath("Toolpath " + std::to_string(i), i % 2 ? "Pocket" : "Profile", mill);
    tp->id = p.app->doc->nextId++;
    tp->rested = i % 2 == 1;
    for (std::int64_t k = 0; k < 4; ++k)
      tp->sourceIds.push_back(p.letterIds[static_cast<std::size_t>((i * 4 + k) % 200)]);
    for (std::int64_t m = 0; m < 2000; ++m)
      tp->moves.push_back({m % 50 == 0 ? mkRapid : mkFeed, static_cast<double>(m % 500),
                           static_cast<double>((m / 500) * 7 + i), -3});
    touchToolpathMoves(*tp);
    p.app->doc->toolpaths.push_back(tp);
  }
}

void UpkeepPerFrame(benchmark::State& state) {
  static UpkeepBenchProject p = makeUpkeepBenchProject();
  addUpkeepToolpaths(p, state.range(0));
  AppState& app = *p.app;
  updateNeedsCalc(app);
  scheduleReachCheck(app);
  for (const ToolpathPtr& tp : app.doc->toolpaths)
    if (tp->needsCalc != 0 || tp->shankCheck.key == 0 || app.command.reachCheck) {
      state.SkipWithError("the first frame left a toolpath flagged, unkeyed or checking");
      return;
    }
  for (auto _ : state) {
    updateNeedsCalc(app);
    scheduleReachCheck(app);
  }
}
BENCHMARK(UpkeepPerFrame)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
