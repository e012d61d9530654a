// Goal: buildUndercutSweep of a 100,000-segment thread-mill toolpath in at most 1 s and 200 MB,
// growing linearly with the segments; sweepCutAt at most 10 µs a call on that sweep.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "base/constants.h"
#include "simulation/sweep/sweep.h"
#include "tools/profile_samples.h"
#include "tools/toolfile/toolfile.h"

namespace torlen {
namespace {

// Helices of three turns in a row of bores, 64 pieces a turn, one move a piece: a thread-milling
// job of the M8 mill.
std::vector<ToolSegment> threadMillingPath(std::int64_t count) {
  std::vector<ToolSegment> path;
  const double radius = 1, pitch = 1.25;
  Vec3 last;
  // Every bore adds up to 192 segments, so a count of 100,000 takes 521 bores, the last one cut
  // short when the path reaches count.
  for (std::int64_t bore = 0; static_cast<std::int64_t>(path.size()) < count; ++bore) {
    // Bores stand 20 apart, 40 to a row: bore 41 has its centre at (20, 20).
    double cx = 20.0 * static_cast<double>(bore % 40), cy = 20.0 * static_cast<double>(bore / 40);
    // 193 points give 192 segments, three turns of 64; z climbs from -12 to -8.25.
    for (int k = 0; k <= 192 && static_cast<std::int64_t>(path.size()) < count; ++k) {
      double a = k * kPi / 32;
      Vec3 p{cx + radius * std::cos(a), cy + radius * std::sin(a), -12 + k * pitch / 64};
      // Point 0 only sets last, so no segment joins one bore to the next. The third field is the
      // segment's zero-based place in the path.
      if (k > 0) path.push_back({last, p, static_cast<std::int64_t>(path.size())});
      last = p;
    }
  }
  return path;
}

const ProfileSamples& m8Samples() {
  // Sampled on the first call, then shared by both benchmarks.
  static const ProfileSamples samples = profileSamples(builtinThreadMills()[1].get());
  return samples;
}

void BM_BuildUndercutSweep(benchmark::State& state) {
  std::vector<ToolSegment> path = threadMillingPath(state.range(0));
  auto moves = static_cast<std::int64_t>(path.size());
  std::int64_t bytes = 0;
  for (auto _ : state) {
    UndercutSweep sweep = buildUndercutSweep(m8Samples(), path, moves);
    // Counts the elements held, not spare capacity or the peak while building.
    bytes = static_cast<std::int64_t>(sweep.vertices.size() * sizeof(SweepVertex) +
                                      sweep.indices.size() * 4);
    benchmark::DoNotOptimize(sweep.indices.data());
  }
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
  // The oN fit needs this length for each run.
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_BuildUndercutSweep)
    ->Arg(25'000)
    ->Arg(50'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_SweepCutAt(benchmark::State& state) {
  std::vector<ToolSegment> path = threadMillingPath(100'000);
  UndercutSweep sweep =
      buildUndercutSweep(m8Samples(), path, static_cast<std::int64_t>(path.size()));
  // The fixed seed repeats the same queries in each run, and drawing them here keeps that cost out
  // of the timed loop.
  std::mt19937 random(7);
  std::uniform_int_distribution<std::int64_t> move(1, static_cast<std::int64_t>(path.size()));
  std::vector<std::pair<std::int64_t, Vec3>> queries;
  for (int i = 0; i < 1024; ++i) {
    std::int64_t m = move(random);
    // Moves count from 1, segments from 0: move 1 reads path[0].
    const ToolSegment& s = path[static_cast<std::size_t>(m - 1)];
    queries.push_back({m, s.start + (s.end - s.start) * 0.5});
  }
  std::size_t at = 0;
  for (auto _ : state) {
    // Wraps round, so call 1025 repeats the first query.
    const auto& [m, cutter] = queries[at++ % queries.size()];
    benchmark::DoNotOptimize(sweepCutAt(sweep, m, true, cutter));
  }
}
BENCHMARK(BM_SweepCutAt);

}  // namespace
}  // namespace torlen

BENCHMARK_MAIN();
