// Loading and saving settings.json of a full record (all 99 keys, a 4 KB dock layout, 8 recent
// files, a 20 KB lastForms), on tmpfs (/dev/shm) and on the disk (the working folder), against
// the library calls beneath them: nlohmann-json's parse of the file, and its dump(2) written with
// the same atomic write.
// Goals: a save costs at most 2 ms of CPU besides fsync (the counter save_cpu_ms; the atomic
// write's own wall time is fsync_ms); a save with nothing changed costs the JSON build only
// (unchanged_ms, near json_build_ms, with no write).
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "base/file_io.h"
#include "base/json_parse.h"
#include "side_by_side.h"
#include "state/app_state.h"
#include "state/settings/settings_steps.h"

namespace {

using namespace torlen;
using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double wallMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

void fillFullSettings(Settings& s) {
  initSettings(s);
  for (int i = 0; i < 8; ++i)
    s.recentFiles.push_back("/home/maker/Projects/Signs/job " + std::to_string(i) + ".torlen");
  std::string dock = R"({"left":[)";
  while (dock.size() < 4000)
    dock += R"({"panels":[0,1,2],"active":1,"size":312.5,"sections":["file","view","create"]},)";
  dock.back() = ']';
  s.dockLayout = dock + "}";
  Json forms = Json::object();
  for (int f = 0; forms.dump().size() < 20000; ++f)
    forms["form" + std::to_string(f)] = {{"depth", 6.35 + f},   {"stepover", 0.4},
                                         {"passes", {1, 2, 3}}, {"tool", "End Mill 6mm"},
                                         {"climb", f % 2 == 0}, {"notes", "roughing pass"}};
  s.lastForms.set(forms);
  s.toolbar = {"new", "open", "save", "|", "view2d", "view3d", "|", "zoomin", "zoomout"};
  s.companyName = "Oak & Ash Signs";
  s.companyAddress = "12 Mill Lane;Harrogate";
}

struct Folder {
  fs::path path;
  explicit Folder(const fs::path& parent)
      : path(parent / ("torlen-settings-bench-" + std::to_string(::getpid()))) {
    fs::create_directories(path);
  }
  ~Folder() { fs::remove_all(path); }
};

fs::path benchFolderParent(bool tmpfs) { return tmpfs ? fs::path("/dev/shm") : fs::current_path(); }

void BM_SaveSettings(benchmark::State& state) {
  const Folder folder(benchFolderParent(state.range(0) == 1));
  AppStateRef app = newAppState(nullptr);
  app->settingsDir = folder.path.string();
  fillFullSettings(app->settings);
  const fs::path peerFile = folder.path / "peer.json";
  // Once: our file holds what the peer writes.
  saveSettings(*app);
  const std::string peerText = settingsToJson(app->settings).dump(2);
  writeFileAtomic(peerFile, peerText);
  if (parseJson(readWholeTextFile(folder.path / "settings.json")) != parseJson(peerText)) {
    state.SkipWithError("our settings.json differs from the peer's");
    return;
  }
  double saveCpu = 1e30, build = 1e30, fsyncWall = 1e30;
  int flip = 0;
  const auto times = bench::timeArmsInTurns(
      state,
      [&] {
        app->settings.gridSpacing = ++flip % 2 ? 5.0 : 10.0;  // a change: the file is written
        const double cpu = threadCpuMs();
        saveSettings(*app);
        saveCpu = std::min(saveCpu, threadCpuMs() - cpu);
      },
      [&] { saveSettings(*app); },  // nothing changed: the JSON build only
      [&] {
        const double start = wallMs();
        const std::string text = settingsToJson(app->settings).dump(2);
        const double built = wallMs();
        writeFileAtomic(peerFile, text);
        build = std::min(build, built - start);
        fsyncWall = std::min(fsyncWall, wallMs() - built);
      });
  state.counters["torlen_ms"] = times[0].bestMs;
  state.counters["nlohmann_ms"] = times[2].bestMs;
  state.counters["time_x"] = times[0].bestMs / times[2].bestMs;
  state.counters["unchanged_ms"] = times[1].bestMs;
  state.counters["save_cpu_ms"] = saveCpu;
  state.counters["json_build_ms"] = build;
  state.counters["fsync_ms"] = fsyncWall;
}
BENCHMARK(BM_SaveSettings)->ArgName("tmpfs")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_LoadSettings(benchmark::State& state) {
  const Folder folder(benchFolderParent(state.range(0) == 1));
  AppStateRef app = newAppState(nullptr);
  app->settingsDir = folder.path.string();
  fillFullSettings(app->settings);
  saveSettings(*app);
  const std::string saved = readWholeTextFile(folder.path / "settings.json");
  AppStateRef loaded = newAppState(nullptr);
  loaded->settingsDir = folder.path.string();
  loadSettings(*loaded);
  if (settingsFileText(settingsToJson(loaded->settings)) != saved) {
    state.SkipWithError("the loaded settings differ from the saved ones");
    return;
  }
  const fs::path file = folder.path / "settings.json";
  bench::timeInTurns(
      state, "nlohmann", [&] { loadSettings(*loaded); },
      [&] { benchmark::DoNotOptimize(Json::parse(readWholeTextFile(file))); });
  state.counters["file_kb"] = static_cast<double>(saved.size()) / 1024;
}
BENCHMARK(BM_LoadSettings)->ArgName("tmpfs")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return torlen::bench::runBenchmarks(argc, argv); }
