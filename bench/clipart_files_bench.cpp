// The clip-art library's file work, warm page cache.
// Goals:
// - an unchanged rescan (scanClipFolder, then fileStamp, sideStamp and an index hit for every
//   file) within 1.5 times GNU find listing the same tree with stamps and sizes
//   (find DIR -type f -printf '%T@ %s %p\n'), at 1,000, 10,000 and 50,000 files in folders of
//   50; ours grows linearly (s_per_file about even across the three);
// - saveClipIndex and the first lookupClipIndex (the load) of a 10,000-entry index: at most
//   40 ms each;
// - renderComponentPreview of a 2,000 x 2,000 grid at 512 pixels: at most 150 ms on one core;
//   previewRings of a 30,000-point path: at most 3 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include "clipart/clips/clips.h"
#include "clipart/library/library.h"
#include "clipart/library/library_steps.h"
#include "side_by_side.h"

namespace {

using namespace torlen;

std::string shellQuote(const std::string& word) {
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string runCommand(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[65536];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

// A generated tree of n SVG files in folders of 50, under the system's temporary folder, made
// once per size; and a cache folder whose index knows every file.
struct Tree {
  std::string root;
  std::string cache;
};

const Tree& tree(std::int64_t files) {
  static std::map<std::int64_t, Tree> trees;
  Tree& t = trees[files];
  if (!t.root.empty()) return t;
  const std::filesystem::path base =
      std::filesystem::temp_directory_path() / ("torlen_clip_bench_" + std::to_string(files));
  std::filesystem::remove_all(base);
  t.root = (base / "lib").string();
  t.cache = (base / "cache").string();
  std::filesystem::create_directories(t.cache);
  runCommand("/usr/bin/python3 " +
             shellQuote(std::string(TORLEN_SOURCE_DIR) + "/tests/support/clipart_library.py") +
             " plain " + shellQuote(t.root) + " " + std::to_string(files) + " " +
             std::to_string(std::max<std::int64_t>(files / 50, 1)));
  std::vector<ClipFileEntry> listed;
  scanClipFolder(t.root, true, 0, listed);
  for (const auto& [folder, path] : listed)
    storeClipIndex(t.cache, path, fileStamp(path), sideStamp(path), readClipInfo(path));
  saveClipIndex(t.cache, false);
  return t;
}

// The rescan: the number of files listed and the number the index knew.
std::pair<std::size_t, std::size_t> rescan(const Tree& t) {
  std::vector<ClipFileEntry> listed;
  scanClipFolder(t.root, true, 0, listed);
  std::size_t hits = 0;
  ClipInfo info;
  for (const auto& [folder, path] : listed)
    hits += lookupClipIndex(t.cache, path, fileStamp(path), sideStamp(path), info);
  return {listed.size(), hits};
}

void BM_UnchangedRescan(benchmark::State& state) {
  const std::int64_t files = state.range(0);
  const Tree& t = tree(files);
  const auto [count, hits] = rescan(t);
  const std::string find = "find " + shellQuote(t.root) + " -type f -printf '%T@ %s %p\\n'";
  const std::string listing = runCommand(find);
  const auto lines = static_cast<std::int64_t>(std::count(listing.begin(), listing.end(), '\n'));
  if (static_cast<std::int64_t>(count) != files || count != hits || lines != files) {
    state.SkipWithError("the rescan or find did not see every file, or the index missed");
    return;
  }
  bench::timeInTurns(
      state, "find", [&] { benchmark::DoNotOptimize(rescan(t)); },
      [&] { benchmark::DoNotOptimize(runCommand(find)); });
  state.counters["s_per_file"] = state.counters["torlen_ms"] / 1000.0 / static_cast<double>(files);
}
BENCHMARK(BM_UnchangedRescan)->Arg(1000)->Arg(10000)->Arg(50000)->Iterations(5)->UseRealTime();

void BM_IndexSaveAndLoad(benchmark::State& state) {
  const Tree& t = tree(10000);
  std::vector<ClipFileEntry> listed;
  scanClipFolder(t.root, true, 0, listed);
  const std::string& first = listed.front().second;
  const FileStamp stamp = fileStamp(first), side = sideStamp(first);
  ClipInfo info;
  resetClipIndex();
  if (!lookupClipIndex(t.cache, first, stamp, side, info)) {
    state.SkipWithError("the index does not know the first file");
    return;
  }
  const auto times = bench::timeArmsInTurns(
      state,
      [&] {
        // A store marks the index changed, so that the save writes it.
        storeClipIndex(t.cache, first, stamp, side, info);
        saveClipIndex(t.cache, false);
      },
      [&] {
        resetClipIndex();
        benchmark::DoNotOptimize(lookupClipIndex(t.cache, first, stamp, side, info));
      });
  state.counters["save_ms"] = times[0].bestMs;
  state.counters["load_ms"] = times[1].bestMs;
}
BENCHMARK(BM_IndexSaveAndLoad)->Iterations(10)->UseRealTime();

void BM_ComponentPreview(benchmark::State& state) {
  Component c;
  c.field = std::make_shared<HeightGrid>();
  c.field->w = c.field->h = 2000;
  c.field->cell = 0.1;
  c.field->data.resize(2000 * 2000);
  for (std::int64_t y = 0; y < 2000; ++y)
    for (std::int64_t x = 0; x < 2000; ++x)
      c.field->data[static_cast<std::size_t>(x + y * 2000)] =
          static_cast<float>(std::sin(x * 0.01) * std::cos(y * 0.013) * 5);
  const Image check = renderComponentPreview(c, 512);
  if (check.pixels[(256 * 512 + 256) * 4 + 3] != 255) {
    state.SkipWithError("the picture's centre is not opaque");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(renderComponentPreview(c, 512));
}
BENCHMARK(BM_ComponentPreview)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PreviewRings(benchmark::State& state) {
  Path path;
  for (int i = 0; i < 30000; ++i) {
    Vertex v;
    v.p = {std::cos(i * 0.001) * (100 + i % 7), std::sin(i * 0.001) * (100 + i % 5)};
    path.verts.push_back(v);
  }
  path.closed = true;
  const Path paths[] = {path};
  const Rect box{-110, -110, 110, 110};
  if (previewRings(paths, box).size() != 1) {
    state.SkipWithError("the path did not give one ring");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(previewRings(paths, box));
}
BENCHMARK(BM_PreviewRings)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return torlen::bench::runBenchmarks(argc, argv); }
