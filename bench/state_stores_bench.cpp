// Loading and saving tools.json of 1,000 and 10,000 tools on tmpfs (/dev/shm), against the library
// calls beneath them: nlohmann-json's parse of the same file, and its dump(2) of the same JSON
// written with the same atomic write. Ours also makes every tool's fingerprint and hash and
// keeps its uids unique on each load and save.
// Goals: each at most 1.5 times the peer (time_x), and linear in the tool count (the 10,000-tool
// runs near 10 times the 1,000-tool ones).
// The machining-time estimate on a warm cache: at most 1 us per toolpath (per_toolpath),
// with the feed rates as source and with a connected controller beside three saved profiles.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "base/file_io.h"
#include "base/json_parse.h"
#include "document/document.h"
#include "side_by_side.h"
#include "state/app_state.h"
#include "state/stores/stores.h"
#include "state/stores/stores_steps.h"
#include "state/toolpathform/toolpathform.h"
#include "toolpaths/motion/motion.h"
#include "tools/toolfile/toolfile.h"

namespace {

using namespace torlen;
using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

struct BenchFolder {
  fs::path path;
  BenchFolder()
      : path(fs::path("/dev/shm") / ("torlen-stores-bench-" + std::to_string(::getpid()))) {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~BenchFolder() { fs::remove_all(path); }
};

// A library of count tools made from the built-in set: other names, diameters and folders, and
// two cutting rates each.
std::vector<ToolPtr> benchLibrary(std::int64_t count) {
  const std::vector<ToolPtr> base = builtinTools();
  std::vector<ToolPtr> tools;
  for (std::int64_t i = 0; i < count; ++i) {
    ToolPtr tool = cloneTool(*base[i % base.size()]);
    tool->id = i + 1;
    tool->name += " #" + std::to_string(i);
    tool->diameter += static_cast<double>(i % 97) / 100;
    tool->folder = "Shop/Rack " + std::to_string(i % 12);
    for (const char* material : {"Oak", "MDF"}) {
      ToolRate rate = toolOwnRate(*tool);
      rate.material = material;
      rate.feedRate *= 0.8;
      tool->rates.push_back(rate);
    }
    tools.push_back(tool);
  }
  return tools;
}

AppStateRef benchStoreApp(const BenchFolder& folder, std::int64_t count) {
  AppStateRef app = newAppState(nullptr);
  app->settingsDir = folder.path.string();
  app->settings.toolLibraryVersion = 5;
  app->tools = benchLibrary(count);
  saveTools(*app);
  return app;
}

void BM_LoadTools(benchmark::State& state) {
  const BenchFolder folder;
  AppStateRef saved = benchStoreApp(folder, state.range(0));
  const fs::path file = folder.path / "tools.json";
  AppStateRef loaded = newAppState(nullptr);
  loaded->settingsDir = folder.path.string();
  loaded->settings.toolLibraryVersion = 5;
  loadTools(*loaded);
  // Once: what we load is what the peer parses.
  const Json peer = Json::parse(readWholeTextFile(file));
  if (peer.size() != loaded->tools.size() || toolToStore(*loaded->tools.back()) != peer.back()) {
    state.SkipWithError("the loaded tools differ from the file");
    return;
  }
  bench::timeInTurns(
      state, "nlohmann", [&] { loadTools(*loaded); },
      [&] { benchmark::DoNotOptimize(Json::parse(readWholeTextFile(file))); });
  state.counters["file_mb"] = static_cast<double>(fs::file_size(file)) / (1 << 20);
}
BENCHMARK(BM_LoadTools)->Arg(1000)->Arg(10000)->MinTime(2)->Unit(benchmark::kMillisecond);

void BM_SaveTools(benchmark::State& state) {
  const BenchFolder folder;
  AppStateRef app = benchStoreApp(folder, state.range(0));
  const fs::path file = folder.path / "tools.json";
  const fs::path peerFile = folder.path / "peer.json";
  const Json peer = parseJson(readWholeTextFile(file));
  // Once: our file holds what the peer writes.
  writeFileAtomic(peerFile, peer.dump(2));
  if (parseJson(readWholeTextFile(peerFile)) != peer) {
    state.SkipWithError("our tools.json differs from the peer's");
    return;
  }
  bench::timeInTurns(
      state, "nlohmann", [&] { saveTools(*app); },
      [&] { writeFileAtomic(peerFile, peer.dump(2)); });
}
BENCHMARK(BM_SaveTools)->Arg(1000)->Arg(10000)->MinTime(2)->Unit(benchmark::kMillisecond);

MachineProfile benchProfile(std::string name, std::string saved) {
  MachineProfile profile = newMachineProfile(name);
  profile.motionSaved = std::move(saved);
  for (std::int64_t n = 0; n < 40; ++n) profile.motion.push_back({n, "1"});
  for (std::int64_t n : {110, 111, 112, 120, 121, 122})
    profile.motion.push_back({n, n < 120 ? "5000.000" : "400.000"});
  return profile;
}

void BM_EstimateWarm(benchmark::State& state) {
  AppStateRef app = newAppState(nullptr);
  app->doc = newDocument();
  if (state.range(0) == 1) {
    app->machine.connected = true;
    for (std::int64_t n = 0; n < 40; ++n) app->machine.controllerSettings[n] = "1";
    for (std::int64_t n : {110, 111, 112}) app->machine.controllerSettings[n] = "5000.000";
    for (std::int64_t n : {120, 121, 122}) app->machine.controllerSettings[n] = "500.000";
    app->machine.controllerSettings[11] = "0.010";
    app->machines = {benchProfile("Router", "2024-01-02"), benchProfile("Laser", "2024-03-04"),
                     benchProfile("Mill", "2023-11-30")};
  }
  constexpr std::int64_t kToolpaths = 1000;
  for (std::int64_t id = 1; id <= kToolpaths; ++id) {
    ToolpathPtr tp = newToolpath("tp", "Profile", newTool("E", tkEndMill, 6));
    tp->id = id;
    for (int i = 0; i < 50; ++i) tp->moves.push_back({mkFeed, double(i), double(id % 7), -1});
    app->doc->toolpaths.push_back(tp);
  }
  for (const ToolpathPtr& tp : app->doc->toolpaths) estimateMachiningTime(*app, *tp);
  const std::int64_t computed = app->machiningTimeCache.computations;
  double total = 0;
  for (auto _ : state)
    for (const ToolpathPtr& tp : app->doc->toolpaths) total += estimateMachiningTime(*app, *tp);
  benchmark::DoNotOptimize(total);
  if (app->machiningTimeCache.computations != computed) state.SkipWithError("the cache missed");
  // Seconds per estimate, printed with its SI prefix.
  state.counters["per_toolpath"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kToolpaths),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetLabel(state.range(0) == 1 ? "connected, 3 profiles" : "feed rates");
}
BENCHMARK(BM_EstimateWarm)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return torlen::bench::runBenchmarks(argc, argv); }
