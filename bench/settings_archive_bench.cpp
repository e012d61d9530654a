// Settings archives of 10,000 tools, 2,000 materials and 20 MB of clip art files.
// Goals: writeSettingsFile within 1.3 times the calls beneath it timed in the same run (dump(2)
// of the manifest and section texts, then zipBytes of the same entries at the same levels), and
// parseSettingsFile within 1.3 times unzipBytes plus nlohmann's parse of the same texts.
// planMerge of n items against n is linear: at 2,500, 5,000, 10,000 and 20,000 items the time per
// item (s_per_item) stays flat, a growth exponent of at most 1.1, and the 20,000 case takes at
// most 11 times the 2,000 one. What bounds it: the instructions per item stay the same from
// 2,000 to 160,000 items (about 300 in planMerge itself), but each file item reads a random item
// here (its record and its uid's bytes), and from about 5,000 items on those no longer fit the
// core's caches, so the time per item rises with the lists' size (about 25 ns at 2,500 items,
// 70 ns at 20,000 on a loaded machine, with the reads started ahead).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "settingsfile/settingsfile_steps.h"
#include "side_by_side.h"

namespace {

using namespace torlen;
using Json = nlohmann::ordered_json;

SettingsItem item(std::mt19937& rng, const std::string& word, int index, Json data) {
  SettingsItem out;
  out.name = word + " " + std::to_string(index);
  out.uid = itemUid(word, out.name);
  out.modified = 1.7e9 + static_cast<double>(rng() % 100000) / 8;
  out.data = JsonValue(std::move(data));
  return out;
}

const SettingsArchive& bigArchive() {
  static const SettingsArchive archive = [] {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> size(0.5, 25.0);
    SettingsArchive a;
    a.appVersion = "1.1.2";
    a.createdAt = 1777624200.5;
    a.device = {std::string(32, 'a'), "Bench", "linux", "desktop"};
    SettingsSection tools = newSettingsSection(sskTools);
    for (int i = 0; i < 10000; ++i)
      tools.items.push_back(item(rng, "tool", i,
                                 Json{{"id", i + 1},
                                      {"name", "End Mill " + std::to_string(i)},
                                      {"kind", i % 7},
                                      {"diameter", size(rng)},
                                      {"flutes", 1 + i % 4},
                                      {"feed", size(rng) * 100},
                                      {"plunge", size(rng) * 40},
                                      {"rpm", 18000},
                                      {"stepdown", size(rng) / 4},
                                      {"stepover", 0.4},
                                      {"notes", "bench tool"}}));
    SettingsSection materials = newSettingsSection(sskMaterials);
    for (int i = 0; i < 2000; ++i)
      materials.items.push_back(item(
          rng, "material", i,
          Json{{"name", "Wood " + std::to_string(i)}, {"density", size(rng) / 20}, {"colour", i}}));
    SettingsSection clipart = newSettingsSection(sskClipart);
    // 20 MB of SVG text in 400 files.
    for (int i = 0; i < 400; ++i) {
      std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\">\n";
      while (svg.size() < 50000) {
        char line[96];
        std::snprintf(line, sizeof line, "<path d=\"M%.2f %.2fL%.2f %.2f\"/>\n", size(rng),
                      size(rng), size(rng), size(rng));
        svg += line;
      }
      const std::string path = "Set" + std::to_string(i % 9) + "/c" + std::to_string(i) + ".svg";
      SettingsItem clip = item(rng, "clip", i, Json{{"path", path}});
      clip.file = "files/clipart/" + path;
      a.files[clip.file] = Bytes(svg.begin(), svg.end());
      clipart.items.push_back(std::move(clip));
    }
    a.sections = {{sskTools, tools}, {sskMaterials, materials}, {sskClipart, clipart}};
    return a;
  }();
  return archive;
}

void BM_WriteSettingsFile(benchmark::State& state) {
  const SettingsArchive& archive = bigArchive();
  // The texts beneath, as the writer makes them.
  const SettingsFileEntries packed = settingsFileEntries(archive);
  std::vector<Json> texts;
  for (std::size_t i = 1; i < packed.entries.size() && packed.entries[i].name.ends_with(".json");
       ++i)
    texts.push_back(Json::parse(packed.entries[i].data));
  const Bytes ours = writeSettingsFile(archive);
  if (unzipBytes(ours).size() != packed.entries.size()) std::abort();
  std::size_t sink = 0;
  const auto times = bench::timeArmsInTurns(
      state, [&] { sink += writeSettingsFile(archive).size(); },
      [&] {
        for (const Json& text : texts) sink += text.dump(2).size();
      },
      [&] {
        const auto* comment = reinterpret_cast<const std::uint8_t*>(kSettingsComment.data());
        sink += zipBytes(packed.entries, 6, packed.levels, {}, {comment, kSettingsComment.size()})
                    .size();
      });
  benchmark::DoNotOptimize(sink);
  state.counters["torlen_ms"] = times[0].bestMs;
  state.counters["dump_ms"] = times[1].bestMs;
  state.counters["zip_ms"] = times[2].bestMs;
  state.counters["time_x"] = times[0].bestMs / (times[1].bestMs + times[2].bestMs);
}
BENCHMARK(BM_WriteSettingsFile)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ParseSettingsFile(benchmark::State& state) {
  const Bytes file = writeSettingsFile(bigArchive());
  const std::vector<ZipEntry> entries = unzipBytes(file);
  if (parseSettingsFile(file).sections.size() != 3) std::abort();
  std::size_t sink = 0;
  const auto times = bench::timeArmsInTurns(
      state, [&] { sink += parseSettingsFile(file).files.size(); },
      [&] { sink += unzipBytes(file).size(); },
      [&] {
        for (const ZipEntry& entry : entries)
          if (entry.name.ends_with(".json")) sink += Json::parse(entry.data).size();
      });
  benchmark::DoNotOptimize(sink);
  state.counters["torlen_ms"] = times[0].bestMs;
  state.counters["unzip_ms"] = times[1].bestMs;
  state.counters["parse_ms"] = times[2].bestMs;
  state.counters["time_x"] = times[0].bestMs / (times[1].bestMs + times[2].bestMs);
}
BENCHMARK(BM_ParseSettingsFile)->Unit(benchmark::kMillisecond)->Iterations(5);

std::vector<MergeKey> mergeKeys(int count, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<MergeKey> keys;
  for (int i = 0; i < count; ++i) {
    const int n = static_cast<int>(rng() % static_cast<unsigned>(count + count / 4));
    keys.push_back({rng() % 4 ? itemUid("tool", std::to_string(n)) : "",
                    "Tool " + std::to_string(n), static_cast<double>(rng() % 1000),
                    std::to_string(rng() % 3)});
  }
  return keys;
}

void BM_PlanMerge(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::vector<MergeKey> here = mergeKeys(count, 1), file = mergeKeys(count, 2);
  if (planMerge(here, file, true).size() < file.size()) std::abort();
  for (auto _ : state) benchmark::DoNotOptimize(planMerge(here, file, state.range(1) != 0));
  state.counters["s_per_item"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlanMerge)
    ->Args({2000, 0})
    ->Args({2500, 0})
    ->Args({5000, 0})
    ->Args({10000, 0})
    ->Args({20000, 0})
    ->Args({20000, 1})

    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return torlen::bench::runBenchmarks(argc, argv); }
