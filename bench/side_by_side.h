#pragma once

// Timing of our decoder against a peer library in turns: on a shared machine
// separate benchmark blocks see different loads, while two runs one after the
// other inside each iteration see the same one.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>

namespace torlen::bench {

inline long minorPageFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// Each arm's best time in milliseconds and its minor page faults per run after
// the first (near 0 when its output and working memory come back warm).
struct ArmTimes {
  double bestMs = 1e30;
  double faultsPerRun = 0;
};

// Runs every arm once per iteration, in the order given.
template <class... Arms>
std::array<ArmTimes, sizeof...(Arms)> timeArmsInTurns(benchmark::State& state, Arms&&... arms) {
  using Clock = std::chrono::steady_clock;
  std::array<ArmTimes, sizeof...(Arms)> times{};
  std::array<long, sizeof...(Arms)> faults{};
  long runs = 0;
  for (auto _ : state) {
    std::size_t arm = 0;
    auto run = [&](auto& f) {
      const long faultsBefore = minorPageFaults();
      const auto start = Clock::now();
      f();
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      times[arm].bestMs = std::min(times[arm].bestMs, ms);
      if (runs > 0) faults[arm] += minorPageFaults() - faultsBefore;
      ++arm;
    };
    (run(arms), ...);
    ++runs;
  }
  const double laterRuns = static_cast<double>(std::max(runs - 1, 1L));
  for (std::size_t i = 0; i < times.size(); ++i) times[i].faultsPerRun = faults[i] / laterRuns;
  return times;
}

// Runs ours() and then peer() once per iteration. Reports each arm's best
// time in milliseconds, the ratio of the best times, and each arm's minor page
// faults per run after the first.
template <class Ours, class Peer>
void timeInTurns(benchmark::State& state, const std::string& peerName, Ours&& ours, Peer&& peer) {
  const auto times = timeArmsInTurns(state, ours, peer);
  state.counters["torlen_ms"] = times[0].bestMs;
  state.counters[peerName + "_ms"] = times[1].bestMs;
  state.counters["time_x"] = times[0].bestMs / times[1].bestMs;
  state.counters["torlen_faults"] = times[0].faultsPerRun;
  state.counters[peerName + "_faults"] = times[1].faultsPerRun;
}

// Runs the registered benchmarks with freed memory kept in the heap, so that
// each decoder's output image and working memory of one run are reused warm by
// the next instead of being faulted in afresh, which on virtual machines costs
// more than decoding and would hide the decoders' own speed. Both arms
// allocate from the same heap, so both are served alike.
inline int runBenchmarks(int argc, char** argv) {
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace torlen::bench
