// Goals on the round-trip project (2,000 closed paths of 50 vertices, two 1600 x 1067 reliefs of
// 10 components each, 50 toolpaths of 500,000 moves in all, one sheet):
// - saveProject at most 1.1x the library path beneath it (BM_LibraryWrite: documentToJson and
//   reliefToJson packed by writeTorlen) plus its pictures, each picture (BM_SheetPicture) at
//   most 50 ms;
// - readProjectFile at most 1.05x loadTorlenJson plus documentFromJson and reliefFromJson of the
//   same file (BM_LibraryRead);
// - the frame's autosave: the copy taken on the UI thread (BM_AutosaveUiThread) at most 20 ms,
//   where writing the file there (BM_AutosaveProject, the direct write) stalls the frame;
// - importing a DXF of 50,000 entities at most 1.1x importDxf of its text.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "base/file_io.h"
#include "commands/command_fixtures.h"
#include "commands/components/components.h"
#include "commands/files/files.h"
#include "document/object_edit.h"
#include "document/projectjson/project_json.h"
#include "document/torlenfile.h"
#include "relief/relief_json.h"
#include "toolpaths/toolpath.h"
#include "vectorio/dxf/dxf.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void benchFail(const char* text) {
  std::fprintf(stderr, "project files bench: %s\n", text);
  std::exit(1);
}

struct BenchProject {
  fs::path dir = fs::temp_directory_path() / ("torlen-files-bench-" + std::to_string(::getpid()));
  AppStateRef app;
  std::string path;
};

BenchProject& benchProject() {
  static BenchProject* project = [] {
    auto* p = new BenchProject;
    fs::create_directories(p->dir);
    p->app = test::commandApp(600, 400, rsHigh);
    AppState& app = *p->app;
    app.settingsDir = (p->dir / "settings").string();
    JobSetup job = app.doc->job;
    job.doubleSided = true;
    setJobSetup(*app.doc, job);
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> at(20, 560), angle(0, 6.283185307179586);
    for (int i = 0; i < 2000; ++i) {
      Path path;
      path.closed = true;
      const double cx = at(rng), cy = at(rng) * 0.6, r = 5 + angle(rng);
      for (int k = 0; k < 50; ++k) {
        Vertex v;
        v.p = {cx + r * std::cos(k * 0.12566), cy + r * std::sin(k * 0.12566)};
        path.verts.push_back(v);
      }
      addPathObject(*app.doc, path, "Trace");
    }
    for (int t = 0; t < 50; ++t) {
      ToolpathPtr tp = newToolpath("Pass " + std::to_string(t), "Profile", nullptr);
      tp->id = newObjectId(*app.doc);
      tp->moves.resize(10000);
      for (std::size_t m = 0; m < tp->moves.size(); ++m)
        tp->moves[m] = {mkFeed, at(rng), at(rng) * 0.6, -1.5, 0, 0, 1200, 0, 0};
      app.doc->toolpaths.push_back(tp);
    }
    syncRelief(app);
    for (int side = 0; side < 2; ++side) {
      Relief& relief = *reliefOfSide(app, side);
      for (int c = 0; c < 10; ++c)
        test::commandLeaf(relief, 50 + c * 140, 100 + side * 300, 120, 120, 1 + c);
    }
    p->path = (p->dir / "round.torlen").string();
    saveProject(app, p->path);
    return p;
  }();
  return *project;
}

void BM_SaveProject(benchmark::State& state) {
  BenchProject& p = benchProject();
  for (auto _ : state) benchmark::DoNotOptimize(saveProject(*p.app, p.path));
}
BENCHMARK(BM_SaveProject)->Unit(benchmark::kMillisecond);

void BM_LibraryWrite(benchmark::State& state) {
  BenchProject& p = benchProject();
  AppState& app = *p.app;
  const std::string path = (p.dir / "library.torlen").string();
  for (auto _ : state) {
    nlohmann::ordered_json json = documentToJson(*app.doc);
    json["relief"] = reliefToJson(*app.sideReliefs[0]);
    json["reliefBottom"] = reliefToJson(*app.sideReliefs[1]);
    writeTorlen(path, "project", json, {}, {}, {});
  }
}
BENCHMARK(BM_LibraryWrite)->Unit(benchmark::kMillisecond);

void BM_SheetPicture(benchmark::State& state) {
  BenchProject& p = benchProject();
  for (auto _ : state) benchmark::DoNotOptimize(sheetThumbnail(*p.app, 0, 0));
}
BENCHMARK(BM_SheetPicture)->Unit(benchmark::kMillisecond);

void BM_ReadProjectFile(benchmark::State& state) {
  BenchProject& p = benchProject();
  for (auto _ : state) benchmark::DoNotOptimize(readProjectFile(p.path));
}
BENCHMARK(BM_ReadProjectFile)->Unit(benchmark::kMillisecond);

void BM_LibraryRead(benchmark::State& state) {
  BenchProject& p = benchProject();
  for (auto _ : state) {
    const nlohmann::ordered_json json = loadTorlenJson(p.path, "project");
    DocumentPtr doc = documentFromJson(json);
    ReliefRef top = reliefFromJson(json["relief"]);
    ReliefRef bottom = reliefFromJson(json["reliefBottom"]);
    benchmark::DoNotOptimize(doc);
    benchmark::DoNotOptimize(bottom);
  }
}
BENCHMARK(BM_LibraryRead)->Unit(benchmark::kMillisecond);

void BM_AutosaveProject(benchmark::State& state) {
  BenchProject& p = benchProject();
  for (auto _ : state) benchmark::DoNotOptimize(autosaveProject(*p.app));
}
BENCHMARK(BM_AutosaveProject)->Unit(benchmark::kMillisecond);

// The frame's autosave: only the copy handed to the autosave worker is timed; the write that
// follows on the worker is waited for and checked against the direct write's file, untimed.
void BM_AutosaveUiThread(benchmark::State& state) {
  BenchProject& p = benchProject();
  AppState& app = *p.app;
  app.doc->changed = true;
  if (!autosaveProject(app)) benchFail("the autosave failed");
  const nlohmann::ordered_json direct = loadTorlenJson(autosavePath(app), "project");
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!postAutosave(app)) benchFail("nothing was posted");
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    waitForAutosave(app);
    if (loadTorlenJson(autosavePath(app), "project") != direct)
      benchFail("the worker's autosave differs from the direct one");
  }
  state.counters["objects"] = static_cast<double>(app.doc->objects.size());
}
BENCHMARK(BM_AutosaveUiThread)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

const std::string& plateDxf() {
  static const std::string text = [] {
    std::string s =
        "0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n4\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
    for (int i = 0; i < 50000; ++i) {
      const double x = (i % 250) * 2.0, y = (i / 250) * 2.0;
      s += "0\nLINE\n8\n0\n10\n" + std::to_string(x) + "\n20\n" + std::to_string(y) + "\n11\n" +
           std::to_string(x + 1.5) + "\n21\n" + std::to_string(y + 1) + "\n";
    }
    s += "0\nENDSEC\n0\nEOF\n";
    return s;
  }();
  return text;
}

void BM_ImportDxfFile(benchmark::State& state) {
  BenchProject& p = benchProject();
  const std::string path = (p.dir / "plate.dxf").string();
  writeFileAtomic(path, plateDxf());
  AppStateRef app = test::commandApp(600, 400);
  app->doc->undoLimit = 1;
  for (auto _ : state) {
    state.PauseTiming();
    app->doc->objects.clear();
    state.ResumeTiming();
    benchmark::DoNotOptimize(importVectorFile(*app, path, {}, false));
  }
}
BENCHMARK(BM_ImportDxfFile)->Unit(benchmark::kMillisecond);

void BM_ImportDxfText(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(importDxf(plateDxf()));
}
BENCHMARK(BM_ImportDxfText)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace torlen

BENCHMARK_MAIN();
