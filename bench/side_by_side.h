#pragma once

// Timing of our decoder against a peer library in turns: on a shared machine
// separate benchmark blocks see different loads, while two runs one after the
// other inside each iteration see the same one.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace torlen::bench {

inline long minorPageFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// Runs ours() and then peer() once per iteration. Reports each arm's best
// time in milliseconds, the ratio of the best times, and each arm's minor page
// faults per run after the first (near 0 when its output and working memory
// come back warm from the heap).
template <class Ours, class Peer>
void timeInTurns(benchmark::State& state, const std::string& peerName, Ours&& ours, Peer&& peer) {
  using Clock = std::chrono::steady_clock;
  double best[2] = {1e30, 1e30};
  long faults[2] = {0, 0};
  long runs = 0;
  for (auto _ : state) {
    for (int arm = 0; arm < 2; ++arm) {
      const long faultsBefore = minorPageFaults();
      const auto start = Clock::now();
      if (arm == 0) {
        ours();
      } else {
        peer();
      }
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      best[arm] = std::min(best[arm], ms);
      if (runs > 0) faults[arm] += minorPageFaults() - faultsBefore;
    }
    ++runs;
  }
  const double laterRuns = static_cast<double>(std::max(runs - 1, 1L));
  state.counters["torlen_ms"] = best[0];
  state.counters[peerName + "_ms"] = best[1];
  state.counters["time_x"] = best[0] / best[1];
  state.counters["torlen_faults"] = static_cast<double>(faults[0]) / laterRuns;
  state.counters[peerName + "_faults"] = static_cast<double>(faults[1]) / laterRuns;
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
