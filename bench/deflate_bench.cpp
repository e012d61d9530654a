// Deflate against zlib at the same levels: time per input and output size.
// Goals: level 6 output within 3% of zlib's size at no more than 1.5 times
// its time; level 1 no slower than zlib. Each case reports both arms' fastest
// times, time_x (ours over zlib's) and size_pct (our size against zlib's).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "imaging/compress/compress.h"
#include "side_by_side.h"
#include "support/byte_fixtures.h"

namespace {

using torlen::Bytes;

constexpr std::size_t kSize = 4 << 20;

Bytes makeText() {
  static const char* const kWords[] = {
      "the",     "cutter",  "moves",  "along",   "each",         "vector", "at",     "a",
      "depth",   "of",      "three",  "mm",      "with",         "feed",   "rate",   "set",
      "by",      "tool",    "and",    "spindle", "speed",        "pocket", "clears", "inside",
      "profile", "outside", "offset", "climb",   "conventional", "ramp",   "plunge", "tabs",
      "hold",    "parts",   "in",     "sheet"};
  std::mt19937 rng(1);
  std::geometric_distribution<int> pick(0.12);
  std::string s;
  while (s.size() < kSize) {
    s += kWords[static_cast<std::size_t>(pick(rng)) % std::size(kWords)];
    const unsigned r = rng() % 16;
    s += r == 0 ? ".\n" : r == 1 ? ", " : " ";
  }
  s.resize(kSize);
  return Bytes(s.begin(), s.end());
}

// A project document: many vector objects with coordinates.
Bytes makeJson() {
  std::mt19937 rng(2);
  std::uniform_real_distribution<double> coord(0.0, 1200.0);
  std::string s = "{\n  \"format\": 3,\n  \"vectors\": [\n";
  char buf[160];
  for (int id = 0; s.size() < kSize; ++id) {
    std::snprintf(buf, sizeof buf,
                  "    {\"id\": %d, \"layer\": \"Layer %d\", \"closed\": %s, \"points\": [", id,
                  id % 7, id % 3 ? "true" : "false");
    s += buf;
    const int count = 4 + static_cast<int>(rng() % 12);
    for (int k = 0; k < count; ++k) {
      std::snprintf(buf, sizeof buf, "%s{\"x\": %.4f, \"y\": %.4f, \"bulge\": %s}", k ? ", " : "",
                    coord(rng), coord(rng), rng() % 5 ? "0" : "0.4142");
      s += buf;
    }
    s += "]},\n";
  }
  s.resize(kSize);
  return Bytes(s.begin(), s.end());
}

// Rows of a rendered RGBA picture after the Sub filter, as the PNG encoder
// hands them over.
Bytes makeImage() {
  const int w = 1024;
  return torlen::test::filteredRows(w, static_cast<int>(kSize / (w * 4 + 1)), 128, 96, 3);
}

const Bytes& input(int which) {
  static const Bytes text = makeText();
  static const Bytes json = makeJson();
  static const Bytes image = makeImage();
  return which == 0 ? text : which == 1 ? json : image;
}

const char* const kNames[] = {"text", "json", "image"};

// Both compressors in turn within each iteration, so that a busy machine
// slows both alike; each arm's fastest time, the sizes and the ratios. Before
// timing, zlib must inflate our stream back to the input.
void BM_Deflate(benchmark::State& state) {
  const Bytes& in = input(static_cast<int>(state.range(0)));
  const int level = static_cast<int>(state.range(1));
  Bytes ours;
  Bytes zout(compressBound(static_cast<uLong>(in.size())));
  uLongf zlibSize = 0;
  auto runOurs = [&] { ours = torlen::zlibCompress(in, level); };
  auto runZlib = [&] {
    zlibSize = static_cast<uLongf>(zout.size());
    return compress2(zout.data(), &zlibSize, in.data(), static_cast<uLong>(in.size()), level);
  };

  runOurs();
  Bytes back(in.size());
  uLongf backSize = static_cast<uLongf>(back.size());
  if (runZlib() != Z_OK ||
      uncompress(back.data(), &backSize, ours.data(), static_cast<uLong>(ours.size())) != Z_OK ||
      backSize != in.size() || back != in) {
    state.SkipWithError("zlib does not inflate our stream back to the input");
    return;
  }

  torlen::bench::timeInTurns(state, "zlib", runOurs, runZlib);
  benchmark::DoNotOptimize(ours.data());
  benchmark::DoNotOptimize(zout.data());
  state.counters["torlen_bytes"] = static_cast<double>(ours.size());
  state.counters["zlib_bytes"] = static_cast<double>(zlibSize);
  state.counters["size_pct"] =
      100.0 * (static_cast<double>(ours.size()) / static_cast<double>(zlibSize) - 1.0);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
  state.SetLabel(kNames[state.range(0)]);
}

void args(benchmark::internal::Benchmark* b) {
  for (int data = 0; data < 3; ++data) {
    for (int level : {1, 6}) b->Args({data, level});
  }
  b->ArgNames({"data", "level"})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Deflate)->Apply(args)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
