// Exporting and importing the settings of an installation with 5,000 tools and a clip-art
// folder of 500 files (50 MB).
// Goals: exportSettingsTo within 2 times `zip -r -6` of the same settings and clip-art folders,
// run in the same iteration; applySettingsArchive of that archive in merge mode, into an
// installation that holds as many other tools, within the export's time and linear in the
// tool count (500 and 5,000 tools: the difference of the two over 4,500 tools is the cost per
// tool beside the fixed cost of the clip art).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "base/file_io.h"
#include "clipart/library/library.h"
#include "settingsfile/transfer.h"
#include "settingsfile/transfer_steps.h"
#include "side_by_side.h"
#include "state/app_state.h"
#include "state/settings/settings.h"
#include "state/stores/stores.h"
#include "tools/tool.h"

namespace {

using namespace torlen;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kClipFiles = 500;
constexpr std::size_t kClipBytes = 100 * 1024;  // 500 x 100 KB = 50 MB

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::vector<ToolPtr> benchTools(int count, const std::string& prefix) {
  std::vector<ToolPtr> tools;
  for (int i = 0; i < count; ++i) {
    ToolPtr tool = newTool(prefix + " " + std::to_string(i), tkEndMill, 1 + i * 0.001);
    tool->id = i + 1;
    tool->notes = "bench tool";
    tools.push_back(std::move(tool));
  }
  return tools;
}

// One installation below root: its settings folder and its data folder with the clip art.
struct Home {
  Home(const fs::path& root, const std::string& name) : app(newAppState(nullptr)) {
    config = root / (name + "-config");
    data = root / (name + "-data");
    fs::create_directories(config / "Torlen");
    fs::create_directories(data);
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    app->settingsDir = (config / "Torlen").string();
    loadSettings(*app);
    loadMaterials(*app);
  }
  void use() const { ::setenv("XDG_DATA_HOME", data.c_str(), 1); }
  fs::path config, data;
  AppStateRef app;
};

void writeClipArt(const Home& home) {
  home.use();
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> at(0, 400);
  const fs::path root = clipartFolder(*home.app);
  for (int i = 0; i < kClipFiles; ++i) {
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\">\n";
    while (svg.size() < kClipBytes) {
      char line[96];
      std::snprintf(line, sizeof line, "<path d=\"M%.2f %.2fL%.2f %.2f\"/>\n", at(rng), at(rng),
                    at(rng), at(rng));
      svg += line;
    }
    const fs::path path =
        root / ("Set" + std::to_string(i % 10)) / ("c" + std::to_string(i) + ".svg");
    fs::create_directories(path.parent_path());
    writeFileAtomic(path.string(), svg);
  }
}

struct Scene {
  fs::path root;
  std::unique_ptr<Home> a;
  std::string archive;
};

Scene makeScene(int tools) {
  Scene scene;
  scene.root = fs::temp_directory_path() / ("torlen-transfer-bench-" + std::to_string(::getpid()) +
                                            "-" + std::to_string(tools));
  fs::remove_all(scene.root);
  scene.a = std::make_unique<Home>(scene.root, "a");
  scene.a->app->tools = benchTools(tools, "End Mill");
  saveTools(*scene.a->app);
  writeClipArt(*scene.a);
  scene.archive = (scene.root / "all.torlensettings").string();
  return scene;
}

constexpr SettingsSectionSet kEverySection = 0xff;

void BM_ExportSettings(benchmark::State& state) {
  Scene scene = makeScene(5000);
  scene.a->use();
  if (!exportSettingsTo(*scene.a->app, scene.archive, kEverySection).empty()) std::abort();
  const SettingsArchive read = loadSettingsFile(scene.archive);
  if (read.sections.at(sskTools).items.size() != 5000 ||
      read.sections.at(sskClipart).items.size() != kClipFiles)
    std::abort();
  const std::string zipped = (scene.root / "peer.zip").string();
  const std::string command =
      "cd '" + scene.root.string() + "' && zip -qr -6 peer.zip a-config a-data";
  const auto times = bench::timeArmsInTurns(
      state,
      [&] {
        benchmark::DoNotOptimize(exportSettingsTo(*scene.a->app, scene.archive, kEverySection));
      },
      [&] {
        fs::remove(zipped);
        if (std::system(command.c_str()) != 0) std::abort();
      });
  state.counters["torlen_ms"] = times[0].bestMs;
  state.counters["zip_ms"] = times[1].bestMs;
  state.counters["time_x"] = times[0].bestMs / times[1].bestMs;
  state.counters["archive_MB"] = static_cast<double>(fs::file_size(scene.archive)) / 1048576.0;
  state.counters["zip_MB"] = static_cast<double>(fs::file_size(zipped)) / 1048576.0;
  fs::remove_all(scene.root);
}
BENCHMARK(BM_ExportSettings)->Unit(benchmark::kMillisecond)->Iterations(4);

// The import into a home holding as many other tools as the archive brings, put back as it was
// before each run (outside the timing); the export of the same archive is timed in turn.
void BM_ImportSettings(benchmark::State& state) {
  const int tools = static_cast<int>(state.range(0));
  Scene scene = makeScene(tools);
  Home b(scene.root, "b");
  b.app->tools = benchTools(tools, "V-Bit");
  saveTools(*b.app);
  const Settings settings = b.app->settings;
  const std::vector<ToolPtr> ownTools = b.app->tools;
  const auto materials = b.app->materials;
  const auto machines = b.app->machines;
  auto reset = [&] {
    b.app->settings = settings;
    b.app->tools.clear();
    for (const ToolPtr& tool : ownTools) b.app->tools.push_back(cloneTool(*tool));
    b.app->materials = materials;
    b.app->machines = machines;
    fs::remove_all(b.data);
    fs::create_directories(b.data);
  };
  scene.a->use();
  if (!exportSettingsTo(*scene.a->app, scene.archive, kEverySection).empty()) std::abort();
  const SettingsArchive archive = loadSettingsFile(scene.archive);
  b.use();
  const auto lines = applySettingsArchive(*b.app, archive, kEverySection, imMerge);
  if (b.app->tools.size() < static_cast<std::size_t>(2 * tools) ||
      std::find(lines.begin(), lines.end(),
                "My clipart: " + std::to_string(kClipFiles) + " added") == lines.end())
    std::abort();
  double bestImport = 1e30, bestExport = 1e30;
  for (auto _ : state) {
    scene.a->use();
    auto start = Clock::now();
    benchmark::DoNotOptimize(exportSettingsTo(*scene.a->app, scene.archive, kEverySection));
    bestExport = std::min(bestExport, msSince(start));
    b.use();
    reset();
    start = Clock::now();
    benchmark::DoNotOptimize(applySettingsArchive(*b.app, archive, kEverySection, imMerge));
    bestImport = std::min(bestImport, msSince(start));
  }
  state.counters["import_ms"] = bestImport;
  state.counters["export_ms"] = bestExport;
  state.counters["time_x"] = bestImport / bestExport;
  state.counters["tools"] = tools;
  fs::remove_all(scene.root);
}
BENCHMARK(BM_ImportSettings)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace

int main(int argc, char** argv) { return torlen::bench::runBenchmarks(argc, argv); }
