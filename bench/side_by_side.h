#pragma once

// Ours and a peer timed in turn within each iteration, so that a busy
// machine slows both alike: the fastest time of each and their ratio.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace torlen::bench {

// Runs ours() then theirs() once per iteration and reports the counters
// torlen_ms, <peer>_ms and time_x (ours over theirs).
template <class Ours, class Theirs>
void timeInTurns(benchmark::State& state, const std::string& peer, Ours&& ours, Theirs&& theirs) {
  using Clock = std::chrono::steady_clock;
  double ourBest = 1e30;
  double theirBest = 1e30;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    ours();
    const auto t1 = Clock::now();
    theirs();
    const auto t2 = Clock::now();
    ourBest = std::min(ourBest, std::chrono::duration<double, std::milli>(t1 - t0).count());
    theirBest = std::min(theirBest, std::chrono::duration<double, std::milli>(t2 - t1).count());
  }
  state.counters["torlen_ms"] = ourBest;
  state.counters[peer + "_ms"] = theirBest;
  state.counters["time_x"] = ourBest / theirBest;
}

}  // namespace torlen::bench
